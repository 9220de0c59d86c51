#include "OwnerOnlyPropertiesFile.h"

#include "OwnerOnlyFile.h"

OwnerOnlyPropertiesFile::OwnerOnlyPropertiesFile (const juce::File& f, const Options& o)
    : juce::PropertiesFile (f, o)
{
    // Automatic saving would go through the framework's writer, which creates world-readable
    // files; every save of this class goes through OwnerOnlyFile instead.
    jassert (o.millisecondsBeforeSaving < 0);
}

OwnerOnlyPropertiesFile::~OwnerOnlyPropertiesFile()
{
    saveAtomicallyIfNeeded();

    // Keeps the base class from trying again with its own writer.
    setNeedsToBeSaved (false);
}

juce::PropertiesFile::Options OwnerOnlyPropertiesFile::makeOptions (const juce::String& applicationName,
                                                                    const juce::String& filenameSuffix,
                                                                    const juce::String& folderName)
{
    Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = filenameSuffix;
    options.folderName = folderName;
    options.storageFormat = storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}

bool OwnerOnlyPropertiesFile::saveAtomically()
{
    // The lock is held across the write so a value set meanwhile is not marked as saved.
    const juce::ScopedLock sl (getLock());

    // The element and attribute names are the framework's own, so its reader loads the file.
    juce::XmlElement doc ("PROPERTIES");
    const auto& props = getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);
        e->setAttribute ("val", props.getAllValues()[i]);
    }

    if (! OwnerOnlyFile::writeText (getFile(), doc.toString()))
        return false;

    setNeedsToBeSaved (false);
    return true;
}

bool OwnerOnlyPropertiesFile::saveAtomicallyIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || saveAtomically();
}

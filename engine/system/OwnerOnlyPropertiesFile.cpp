#include "OwnerOnlyPropertiesFile.h"

#include "OwnerOnlyFile.h"

namespace
{
juce::String escapeAttribute (const juce::String& value)
{
    juce::String escaped;
    escaped.preallocateBytes (value.getNumBytesAsUTF8() + 16);

    for (auto p = value.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '&': escaped << "&amp;"; break;
            case '"': escaped << "&quot;"; break;
            case '<': escaped << "&lt;"; break;
            case '>': escaped << "&gt;"; break;
            default:
                if (c < 0x20)
                    escaped << "&#" << (int) c << ';';
                else
                    escaped += c;
                break;
        }
    }

    return escaped;
}
} // namespace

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
    // The text is put together by hand because this also runs while static objects are being
    // destroyed at process exit, when the framework's XML classes can no longer be used.
    const auto& props = getAllProperties();
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n");

    for (int i = 0; i < props.size(); ++i)
        text << "  <VALUE name=\"" << escapeAttribute (props.getAllKeys()[i])
             << "\" val=\"" << escapeAttribute (props.getAllValues()[i]) << "\"/>\n";

    text << "</PROPERTIES>\n";

    if (! OwnerOnlyFile::writeText (getFile(), text))
        return false;

    setNeedsToBeSaved (false);
    return true;
}

bool OwnerOnlyPropertiesFile::saveAtomicallyIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || saveAtomically();
}

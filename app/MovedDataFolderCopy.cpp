#include "app/MovedDataFolderCopy.h"

#include "app/NuvelStandaloneApp.h"
#include "engine/system/OwnerOnlyFile.h"

#include <initializer_list>

MovedDataFolderCopy::MovedDataFolderCopy (const juce::File& file, const juce::StringPairArray& atStart)
    : ownFile (file)
    , valuesAtStart (atStart)
{
}

juce::File MovedDataFolderCopy::findTarget() const
{
    const auto target = NuvelStandaloneApp::getSettingsFile();
    return target != ownFile ? target : juce::File();
}

bool MovedDataFolderCopy::isBehind() const
{
    const auto target = findTarget();
    const juce::ScopedLock sl (lock);
    return target != juce::File() && target != lastTarget;
}

bool MovedDataFolderCopy::write (const juce::StringPairArray& values, juce::String* problem, bool* written)
{
    const auto target = findTarget();

    // Held only for this: the message thread asks isBehind while a large file is written here.
    {
        const juce::ScopedLock sl (lock);
        lastTarget = target;
    }

    if (written != nullptr)
        *written = false;

    if (target == juce::File())
        return true;

    // Read as the next start reads it. A file there that does not read as settings is of no
    // use to that start either: it takes all of these, as a folder without one does.
    juce::PropertiesFile there (target, NuvelStandaloneApp::getSettingsOptions());
    const auto& held = there.getAllProperties();
    const bool takeEverything = ! target.existsAsFile() || ! there.isValidFile();
    auto merged = takeEverything ? values : held;
    auto& taken = keysTaken[target.getFullPathName()];

    // Otherwise only what this session changed goes over what that folder holds: the plug-in
    // state is one value, so a theme or an option changed here carries the whole state along.
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];

        if (takeEverything || taken.contains (key) || ! valuesAtStart.containsKey (key) || valuesAtStart[key] != value)
        {
            merged.set (key, value);
            taken.addIfNotAlreadyThere (key);
        }
    }

    for (const auto* removable : std::initializer_list<const juce::StringArray*> { &valuesAtStart.getAllKeys(), &taken })
        for (const auto& key : *removable)
            if (! values.containsKey (key))
                merged.remove (juce::StringRef (key));

    if (! takeEverything && merged == held)
        return true;

    // The framework's own file form, as the autosave and the quit write the settings file,
    // owner-only like every other settings file: the framework's writer would make it 0644.
    juce::PropertySet form (false);
    form.getAllProperties() = merged;
    juce::String whyNot;

    if (! OwnerOnlyFile::writeText (target, form.createXml ("PROPERTIES")->toString(), &whyNot))
    {
        if (problem != nullptr)
            *problem = whyNot.isNotEmpty() ? whyNot : "cannot write " + target.getFullPathName();

        return false;
    }

    if (written != nullptr)
        *written = true;

    return true;
}

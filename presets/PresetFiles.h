#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tovrin::presets
{
//==============================================================================
/** Preset files: reading, writing, naming, tag texts and the last-save file.

    A preset is one UTF-8 XML file whose root "TOVRIN_PRESET" carries the metadata as attributes
    and whose only child is the generation state tree. Older files have the state tree itself as
    root, with the name in "presetName".
*/
namespace PresetFiles
{
    /** Larger files are not read as presets (a preset is a few kilobytes). */
    constexpr juce::int64 maximumFileBytes = 2 * 1024 * 1024;
    /** Deeper element nesting is refused before parsing (a state tree is two levels deep). */
    constexpr int maximumNestingDepth = 64;
    /** The longest file or folder name a save makes, in UTF-8 bytes: what a file system takes
        (255) less what the temporary file of a write adds to the name (see
        temporaryFileFor). Longer names are shortened.
    */
    constexpr int maximumNameBytes = 240;

    //==============================================================================
    /** Parses preset XML held in memory. Refuses, with nullptr, text that is not valid UTF-8,
        holds a document type declaration, nests elements too deeply or does not parse; no file
        other than the one already loaded is ever read.
    */
    [[nodiscard]] std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes);

    /** Loads a preset file (at most maximumFileBytes) and parses it as parseXml does. */
    [[nodiscard]] std::unique_ptr<juce::XmlElement> loadXml (const juce::File& file);

    //==============================================================================
    /** ";" read as ",", split at ",", pieces trimmed, empty pieces and repeats dropped. */
    [[nodiscard]] juce::StringArray parseTags (const juce::String& text);

    /** The browser's file name for a preset name (lower case, "a-z0-9_-." only); may be empty. */
    [[nodiscard]] juce::String sanitisePresetFileName (const juce::String& name);

    /** The toolbar's cleaning: trimmed, each of \ / : * ? " < > | replaced by "_". */
    [[nodiscard]] juce::String cleanToolbarText (const juce::String& text);

    /** File name without extension, each "_", "-" and "." replaced by a blank, trimmed. */
    [[nodiscard]] juce::String displayNameFromFileName (const juce::File& file);

    /** displayNameFromFileName, replaced by the root's "name" attribute when the file has one. */
    [[nodiscard]] juce::String presetDisplayName (const juce::File& file);

    /** presetDisplayName for a file already parsed (root null when it did not parse). */
    [[nodiscard]] juce::String presetDisplayName (const juce::File& file, const juce::XmlElement* root);

    //==============================================================================
    /** What the scan takes from a preset file. */
    struct Metadata
    {
        juce::String name, author { "Unknown" }, type { "Uncategorized" }, style { "Uncategorized" }, package { "Initial" };
        juce::StringArray tags;
        juce::String description;
    };

    /** The name from the file name and the defaults, replaced by the root's attributes. */
    [[nodiscard]] Metadata readMetadata (const juce::File& file);

    /** A preset as the toolbar loads it: the state tree (invalid when nothing usable) and name. */
    struct Loaded
    {
        juce::ValueTree state;
        juce::String name;
    };

    [[nodiscard]] Loaded readPresetFile (const juce::File& file);

    //==============================================================================
    /** The metadata a save writes. */
    struct SaveFields
    {
        juce::String name, author, type, style, package, description;
        juce::StringArray tags; ///< browser saves: the parsed list
        juce::String tagsText;  ///< toolbar saves: the text as typed, trimmed
    };

    /** The root element with the browser's attribute set and the state as its child. */
    [[nodiscard]] std::unique_ptr<juce::XmlElement> makeBrowserPresetElement (const SaveFields& fields, juce::int64 savedTimeMs,
                                                                              const juce::ValueTree& state);

    /** The root element with the toolbar's attribute set and the state as its child. */
    [[nodiscard]] std::unique_ptr<juce::XmlElement> makeToolbarPresetElement (const SaveFields& fields, juce::Time created,
                                                                              juce::Time modified, const juce::ValueTree& state);

    /** ISO 8601 local time with milliseconds and the offset from UTC ("Z" for UTC). */
    [[nodiscard]] juce::String formatTimestamp (juce::Time time);

    /** The file a write of this file fills before it takes the file's place: a hidden sibling,
        "." + the file's name + "~" + 8 hexadecimal digits, that no free one is taken yet. Its
        name ends in no preset extension, so no listing or scan takes it for a preset, neither
        while a save runs nor when a crash mid-save left it behind.
    */
    [[nodiscard]] juce::File temporaryFileFor (const juce::File& file);

    /** Writes the element with the framework's default text format, making its folder; the old
        file is replaced only once the new one is complete. A failure says why; text longer than
        maximumFileBytes, which no reader would take, is not written.
    */
    [[nodiscard]] juce::Result writePresetFile (const juce::XmlElement& element, const juce::File& file);

    //==============================================================================
    /** The file a browser save writes: presets folder / author / package / sanitised name.xml.

        Author and package may nest folders with "/", but a ".." segment or an absolute path is
        refused (the texts can come from third-party presets). File and folder names are cut to
        maximumNameBytes. An existing file is replaced only when it is `replaceable` or holds a
        preset of exactly this name; otherwise the next free name (name_2.xml, name_3.xml ...)
        is taken, so two names that clean or shorten to the same file never overwrite each
        other.
    */
    [[nodiscard]] juce::Result browserPresetFile (const juce::File& presetsFolder, const juce::String& author,
                                                  const juce::String& package, const juce::String& name,
                                                  const juce::File& replaceable, juce::File& result);

    /** The file a toolbar save writes: preset folder / author folder / package folder / name +
        extension, with the toolbar's cleaning ("Unknown" and "Initial" for empty texts), and the
        same refusal and free-name rules as browserPresetFile.
    */
    [[nodiscard]] juce::Result toolbarPresetFile (const juce::File& presetFolder, const juce::String& author,
                                                  const juce::String& package, const juce::String& cleanedName,
                                                  const juce::String& extension, const juce::File& replaceable,
                                                  juce::File& result);

    /** Whether a library row's file may be deleted: a file below the presets folder with one of
        the preset extensions. Rows come from a shared file, so their paths are not trusted.
    */
    [[nodiscard]] bool isDeletablePresetFile (const juce::File& presetsFolder, const juce::String& filePath,
                                              const juce::StringArray& presetExtensions);

    //==============================================================================
    /** The category values of the last save, remembered beside the library file. */
    struct LastSave
    {
        juce::String author, type, style, package;
    };

    /** <database folder>/<database name without extension>.lastsave.json; empty for an empty path. */
    [[nodiscard]] juce::File lastSaveFileFor (const juce::File& dbFile);
    [[nodiscard]] LastSave readLastSave (const juce::File& dbFile);
    void writeLastSave (const juce::File& dbFile, const LastSave& values);
} // namespace PresetFiles

} // namespace tovrin::presets

/*
 * Reads, checks, names and writes preset XML files, plus the small JSON file that remembers the
 * last save's category values. Every read goes through loadXml and parseXml, which refuse
 * oversize, non-UTF-8, doctype-bearing or over-nested text before a tree is built. readMetadata,
 * readPresetFile and presetDisplayName then take attributes and the state child from that tree. A
 * save builds its root with makeBrowserPresetElement or makeToolbarPresetElement and picks a path
 * with browserPresetFile or toolbarPresetFile, both ending in freeFileIn. writePresetFile then
 * writes it through a hidden temporary sibling.
 */
#include "presets/PresetFiles.h"

#include "presets/LibraryFileList.h"

#include "engine/system/BoundedJson.h"
#include "engine/system/XmlTextCheck.h"
#include "engine/system/AsciiText.h"

#include <cstring>
#include <ctime>
#include <unordered_set>

namespace tovrin::presets::PresetFiles
{
namespace
{
    // Written with exactly this case; the readers also accept it in any ASCII case, so a root
    // differing only in case still counts as the new format.
    const char* const rootTag = "TOVRIN_PRESET";
    const char* const toolbarForbiddenCharacters = "\\/:*?\"<>|";

    // True only when all of text fits before size, so a match never reads past the buffer's end.
    bool startsWith (const char* data, size_t size, size_t at, const char* text)
    {
        const auto length = std::strlen (text);
        return at + length <= size && std::memcmp (data + at, text, length) == 0;
    }

    // Returns size when text is not found; callers add the terminator's length to that, which
    // pushes the index past size and ends their scan.
    size_t findFrom (const char* data, size_t size, size_t from, const char* text)
    {
        const auto length = std::strlen (text);

        for (auto i = from; i + length <= size; ++i)
            if (std::memcmp (data + i, text, length) == 0)
                return i;

        return size;
    }

    /** Refuses what the framework's XML reader handles badly: document type declarations (its
        entity expansion can recurse without end) and nesting deep enough to exhaust its
        recursive descent.
    */
    bool structureIsAcceptable (const char* data, size_t size)
    {
        // Counts open elements only; comments, CDATA sections and processing instructions are
        // skipped whole, so a '<' inside them changes nothing.
        int depth = 0;
        size_t i = 0;

        while (i < size)
        {
            if (data[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWith (data, size, i, "<!--"))
            {
                i = findFrom (data, size, i + 4, "-->") + 3;
                continue;
            }

            if (startsWith (data, size, i, "<![CDATA["))
            {
                i = findFrom (data, size, i + 9, "]]>") + 3;
                continue;
            }

            // Any other "<!" is a declaration such as a doctype, refused outright.
            if (startsWith (data, size, i, "<!"))
                return false;

            if (startsWith (data, size, i, "<?"))
            {
                i = findFrom (data, size, i + 2, "?>") + 2;
                continue;
            }

            // Scans to the tag's closing '>', passing over any '>' inside a quoted attribute
            // value; an unclosed quote runs j to size.
            const auto closing = startsWith (data, size, i, "</");
            auto j = i + 1;
            char quote = 0;

            for (; j < size; ++j)
            {
                const auto c = data[j];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }
            }

            // A close tag never takes depth below zero, and an open tag counts unless it ends in
            // "/>". Example: "<a><b/></a>" peaks at depth 1, while the 65th unclosed "<x>" in a
            // row is refused.
            if (closing)
                depth = juce::jmax (0, depth - 1);
            else if (! (j > i + 1 && j < size && data[j - 1] == '/') && ++depth > maximumNestingDepth)
                return false;

            // Resumes after the '>', or past size when none was found, which ends the walk.
            i = j + 1;
        }

        return true;
    }

    /** The longest start of text that takes at most maxBytes in UTF-8, cut between characters,
        without blanks at its end.
    */
    juce::String withinBytes (const juce::String& text, int maxBytes)
    {
        // A text that already fits comes back unchanged and untrimmed.
        if ((int) text.getNumBytesAsUTF8() <= maxBytes)
            return text;

        auto end = text.getCharPointer();
        int bytes = 0;

        // Each step measures one whole code point, so the cut never splits a multi-byte character:
        // "éé" (two bytes each) with maxBytes 3 keeps "é".
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto size = (int) juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance());

            if (bytes + size > maxBytes)
                break;

            bytes += size;
            end = p;
        }

        // Trimming after the cut drops the blank left where a word was cut off: "my preset" cut at
        // 3 bytes gives "my".
        return juce::String (text.getCharPointer(), end).trimEnd();
    }

    /** The name itself, unless the library walks would leave it out (a folder named like the
        trash or version control, a file starting with "._"): its leading "." then becomes "_",
        so that what a save writes is always listed.
    */
    juce::String listableName (juce::String name, bool isFolder)
    {
        // Repeats, since a name with its first character replaced may still be one the walks leave
        // out.
        while (isLeftOutOfLibraries (name, isFolder))
            name = "_" + name.substring (1);

        return name;
    }

    /** A folder below base for a text that may nest folders with "/" (or "\"), or an error for
        ".." segments and absolute paths.
    */
    juce::Result appendFolders (juce::File& folder, const juce::String& text)
    {
        // An empty text adds no folder.
        if (text.isEmpty())
            return juce::Result::ok();

        // A leading slash or backslash, or a drive form such as "C:", is refused before any
        // segment is read.
        if (text.startsWithChar ('/') || text.startsWithChar ('\\') || (text.length() >= 2 && text[1] == ':'))
            return juce::Result::fail ("A folder name cannot be an absolute path: " + text);

        auto path = folder.getFullPathName();

        // Backslashes count as separators and empty or "." segments are skipped: "a//./b" yields
        // folder/a/b, while "a/../b" is refused as a whole.
        for (const auto& segment : juce::StringArray::fromTokens (text.replaceCharacter ('\\', '/'), "/", {}))
        {
            if (segment.isEmpty() || segment == ".")
                continue;

            if (segment == "..")
                return juce::Result::fail ("A folder name cannot lead out of the presets folder: " + text);

            // Built as text: getChildFile would read a leading "~" as the home folder.
            path << "/" << withinBytes (listableName (segment, true), maximumNameBytes);
        }

        // folder is assigned only once every segment passed, so a failure leaves the caller's
        // folder as it was.
        folder = juce::File (path);
        return juce::Result::ok();
    }

    bool holdsPresetNamed (const juce::File& file, const juce::String& name)
    {
        if (! file.existsAsFile())
            return false;

        // A file that fails the reader's checks counts as holding no name, so it is never
        // replaced.
        if (auto root = loadXml (file))
        {
            // New-format roots must carry a "name" attribute equal to the name; older roots
            // compare "presetName", which reads as empty when missing.
            if (root->hasTagName (rootTag) || AsciiText::equalsIgnoreCase (root->getTagName(), rootTag))
                return root->hasAttribute ("name") && root->getStringAttribute ("name") == name;

            return root->getStringAttribute ("presetName") == name;
        }

        return false;
    }

    juce::Result freeFileIn (const juce::File& base, const juce::File& folder, const juce::String& stem,
                             const juce::String& extension, const juce::String& name, const juce::File& replaceable,
                             juce::File& result)
    {
        // A stem whose characters were all dropped by cleaning becomes "preset".
        const auto safeStem = stem.isEmpty() ? juce::String ("preset") : listableName (stem, false);

        // n = 1 tries the bare stem, then stem_2, stem_3 and so on up to 9999 before failing.
        for (int n = 1; n < 10000; ++n)
        {
            // A long name is shortened to what a file name can hold; the whole name stays inside
            // the file, and the file of another name that shortens alike is never taken.
            const auto suffix = (n == 1 ? juce::String() : "_" + juce::String (n)) + extension;
            // The stem is cut to leave room for the suffix: for n = 3 and ".xml", "_3.xml" takes 6
            // bytes, so at most 234 remain for the stem.
            const auto candidate = juce::File (folder.getFullPathName() + "/"
                                               + withinBytes (safeStem, maximumNameBytes - (int) suffix.getNumBytesAsUTF8()) + suffix);

            // Checked on every candidate, because the folders were built from text, so a returned
            // file always lies below base.
            if (! candidate.isAChildOf (base))
                return juce::Result::fail ("The preset file would lie outside the presets folder");

            // A folder of the same name cannot be replaced by a file, so the next number is tried.
            if (candidate.isDirectory())
                continue;

            // Taken when free, when it is the file being re-saved, or when it already holds this
            // very preset name; any other existing file keeps its content.
            if (! candidate.exists() || candidate == replaceable || holdsPresetNamed (candidate, name))
            {
                result = candidate;
                return juce::Result::ok();
            }
        }

        return juce::Result::fail ("No free file name for the preset " + name);
    }
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    // Null, empty or oversize input is refused before any byte is looked at.
    if (bytes == nullptr || numBytes == 0 || numBytes > (size_t) maximumFileBytes)
        return {};

    // A UTF-8 byte order mark is dropped so the checks and the reader see the text from its first
    // character.
    if (numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        numBytes -= 3;
    }

    // Embedded zero bytes are refused too; the count fits an int because it is at most
    // maximumFileBytes.
    if (std::memchr (bytes, 0, numBytes) != nullptr || ! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return {};

    // These text-level checks run before any tree is built, so a refused document costs only
    // linear scans.
    if (! structureIsAcceptable (bytes, numBytes) || ! XmlTextCheck::allReferencesAreWellFormed (bytes, numBytes)
        || XmlTextCheck::anyInstructionStallsTheReader (bytes, numBytes))
        return {};

    // Read in one pass from the text alone: nothing in the document can make the reader open
    // another file, and a value full of "&quot;" costs no more than its length (the framework's
    // reader takes time growing with the square of their number).
    juce::String whyRefused;
    auto root = XmlTextCheck::readPlainXml (bytes, numBytes, maximumNestingDepth, whyRefused);

    // Binary values claiming more than they hold would make the value tree allocate that much.
    if (root == nullptr || ! XmlTextCheck::binaryValuesFitTheirData (*root))
        return {};

    return root;
}

std::unique_ptr<juce::XmlElement> loadXml (const juce::File& file)
{
    // The size check keeps files too big to be presets from being opened at all.
    if (! file.existsAsFile() || file.getSize() > maximumFileBytes)
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    juce::MemoryBlock data;
    // Reads at most one byte over the limit, so a file that grew since the size check is caught
    // below without being read whole.
    in.readIntoMemoryBlock (data, maximumFileBytes + 1);

    if ((juce::int64) data.getSize() > maximumFileBytes)
        return {};

    return parseXml (data.getData(), data.getSize());
}

//==============================================================================
juce::StringArray parseTags (const juce::String& text)
{
    juce::StringArray tags;

    // A preset file may hold any number of tags: a repeat is found by hashing, not by a walk
    // through the tags kept so far, which would cost the square of their number. The pieces
    // are found and trimmed (as String::trim trims) in one walk over the text, and only a
    // tag becomes a String of its own.
    std::unordered_set<juce::String> seen;

    // Example: "a; b,,a , c" gives a, b, c; the empty piece between the commas and the second "a"
    // are dropped.
    for (auto p = text.getCharPointer();;)
    {
        auto start = p;

        while (! p.isEmpty() && *p != ',' && *p != ';')
            ++p;

        // Leading whitespace is skipped; end then walks back from the separator past trailing
        // whitespace, stopping at start for an all-blank piece.
        start.incrementToEndOfWhitespace();
        auto end = p;

        while (end > start)
        {
            if (! (--end).isWhitespace())
            {
                ++end;
                break;
            }
        }

        if (end > start)
        {
            const juce::String tag (start, end);

            if (seen.insert (tag).second)
                tags.add (tag);
        }

        // The loop ends only at the text's end, so a trailing separator just yields one empty
        // piece, which is dropped.
        if (p.isEmpty())
            break;

        ++p;
    }

    return tags;
}

juce::String sanitisePresetFileName (const juce::String& name)
{
    // Line breaks, tabs and no-break spaces become plain blanks first, so they later turn into
    // underscores instead of being dropped.
    auto text = name.trim()
                    .replaceCharacter ('\r', ' ')
                    .replaceCharacter ('\n', ' ')
                    .replaceCharacter ('\t', ' ')
                    .replaceCharacter ((juce::juce_wchar) 0x00a0, ' ')
                    .trim();

    // Lowered by ASCII rules: under a Turkish locale "I" would become a dotless i, which the
    // list below then drops.
    text = AsciiText::toLowerCase (text).replaceCharacter (' ', '_').retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_-.");

    // Example: "My  Preset!" lowers to "my  preset!", becomes "my__preset!", loses "!" and
    // collapses here to "my_preset"; then no underscore remains at either end.
    while (text.contains ("__"))
        text = text.replace ("__", "_");

    while (text.startsWithChar ('_'))
        text = text.substring (1);

    while (text.endsWithChar ('_'))
        text = text.dropLastCharacters (1);

    return text;
}

juce::String cleanToolbarText (const juce::String& text)
{
    auto cleaned = text.trim();

    // Each forbidden character is replaced in turn: "A/B:C" becomes "A_B_C", so a toolbar text
    // never nests folders.
    for (auto* c = toolbarForbiddenCharacters; *c != 0; ++c)
        cleaned = cleaned.replaceCharacter ((juce::juce_wchar) *c, '_');

    return cleaned;
}

juce::String displayNameFromFileName (const juce::File& file)
{
    // Example: "my_preset-v2.xml" shows as "my preset v2"; only the last extension is removed.
    return file.getFileNameWithoutExtension().replaceCharacter ('_', ' ').replaceCharacter ('-', ' ').replaceCharacter ('.', ' ').trim();
}

juce::String presetDisplayName (const juce::File& file)
{
    // Parses the whole file just for the name; the overload below reuses a root that is already
    // parsed.
    return presetDisplayName (file, loadXml (file).get());
}

juce::String presetDisplayName (const juce::File& file, const juce::XmlElement* root)
{
    // An empty "name" attribute is still taken, since only its presence is checked.
    if (root != nullptr && root->hasAttribute ("name"))
        return root->getStringAttribute ("name");

    return displayNameFromFileName (file);
}

Metadata readMetadata (const juce::File& file)
{
    Metadata metadata;
    // Starts from the file name and the struct's defaults; each attribute replaces a value only
    // when present, so an unreadable file yields just these.
    metadata.name = displayNameFromFileName (file);

    if (auto root = loadXml (file))
    {
        auto take = [&root] (const char* attribute, juce::String& value)
        {
            if (root->hasAttribute (attribute))
                value = root->getStringAttribute (attribute);
        };

        take ("name", metadata.name);
        take ("author", metadata.author);
        take ("type", metadata.type);
        take ("style", metadata.style);
        take ("package", metadata.package);
        take ("description", metadata.description);
        // Tags are always replaced: a missing attribute reads as empty and gives no tags.
        metadata.tags = parseTags (root->getStringAttribute ("tags"));
    }

    return metadata;
}

Loaded readPresetFile (const juce::File& file)
{
    Loaded loaded;
    // Returned with this name and an invalid state when the file does not parse.
    loaded.name = file.getFileNameWithoutExtension();

    auto root = loadXml (file);

    if (root == nullptr)
        return loaded;

    // Any case of the root tag is the new format; the state is the first child element, and a root
    // without one leaves the state invalid.
    if (AsciiText::equalsIgnoreCase (root->getTagName(), rootTag))
    {
        loaded.name = root->getStringAttribute ("name", loaded.name);

        if (auto* child = root->getFirstChildElement())
            loaded.state = juce::ValueTree::fromXml (*child);
    }
    else
    {
        // Older files: the root is the state tree itself, named by its "presetName" attribute.
        loaded.name = root->getStringAttribute ("presetName", loaded.name);
        loaded.state = juce::ValueTree::fromXml (*root);
    }

    return loaded;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> makeBrowserPresetElement (const SaveFields& fields, juce::int64 savedTimeMs,
                                                            const juce::ValueTree& state)
{
    // The browser's set stores the save time in milliseconds and the tag list joined with ",",
    // which parseTags splits again on reading.
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("name", fields.name);
    root->setAttribute ("author", fields.author);
    root->setAttribute ("type", fields.type);
    root->setAttribute ("style", fields.style);
    root->setAttribute ("package", fields.package);
    root->setAttribute ("description", fields.description);
    root->setAttribute ("tags", fields.tags.joinIntoString (","));
    root->setAttribute ("savedTimeMs", juce::String (savedTimeMs));

    // An invalid state gives a root with metadata only; release hands the child's ownership to
    // root.
    if (state.isValid())
        if (auto xml = state.createXml())
            root->addChildElement (xml.release());

    return root;
}

std::unique_ptr<juce::XmlElement> makeToolbarPresetElement (const SaveFields& fields, juce::Time created,
                                                            juce::Time modified, const juce::ValueTree& state)
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("name", fields.name);
    root->setAttribute ("author", fields.author);
    root->setAttribute ("type", fields.type);
    // The type is written twice, also as "category"; tags go out as typed, and both times as
    // formatTimestamp text.
    root->setAttribute ("category", fields.type);
    root->setAttribute ("style", fields.style);
    root->setAttribute ("package", fields.package);
    root->setAttribute ("description", fields.description);
    root->setAttribute ("tags", fields.tagsText);
    root->setAttribute ("created", formatTimestamp (created));
    root->setAttribute ("modified", formatTimestamp (modified));
    root->setAttribute ("factory", "0");

    if (state.isValid())
        if (auto xml = state.createXml())
            root->addChildElement (xml.release());

    return root;
}

juce::String formatTimestamp (juce::Time time)
{
    const auto millis = time.toMilliseconds();
    // Rounds toward minus infinity so ms is never negative: millis -1500 gives seconds -2 and ms
    // 500, where plain division would give -1 and -500.
    const auto seconds = (std::time_t) (millis >= 0 ? millis / 1000 : (millis - 999) / 1000);
    std::tm local {};
    ::localtime_r (&seconds, &local);

    const auto ms = (int) (millis - (juce::int64) seconds * 1000);
    char text[64];
    // Whole numbers only: a floating-point conversion would follow the locale's decimal mark
    // (a host may have set a decimal comma).
    std::snprintf (text, sizeof (text), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);

    juce::String result (text);
    // tm_gmtoff is the offset east of UTC in effect at that time, in seconds: 19800 gives
    // "+05:30", -18000 gives "-05:00".
    const auto offsetMinutes = (int) (local.tm_gmtoff / 60);

    if (offsetMinutes == 0)
        return result + "Z";

    const auto magnitude = std::abs (offsetMinutes);
    char offset[16];
    std::snprintf (offset, sizeof (offset), "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return result + juce::String (offset);
}

juce::File temporaryFileFor (const juce::File& file)
{
    for (;;)
    {
        // Each try draws new random digits; the loop returns the first name that does not exist.
        const auto digits = juce::String::toHexString ((int) juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
        const auto temporary = file.getSiblingFile ("." + file.getFileName() + "~" + digits);

        if (! temporary.exists())
            return temporary;
    }
}

juce::Result writePresetFile (const juce::XmlElement& element, const juce::File& file)
{
    juce::MemoryOutputStream text;
    // Written to memory first so the size limit is checked before anything touches the disk.
    element.writeTo (text, {});

    // A file the reader refuses would list a preset that loads nothing: it is not written.
    if ((juce::int64) text.getDataSize() > maximumFileBytes)
        return juce::Result::fail ("it would take " + juce::String ((juce::int64) text.getDataSize()) + " bytes, more than a preset file may hold ("
                                   + juce::String (maximumFileBytes) + " bytes); shorten the description or the instructions");

    // The whole parent chain is made; only when that fails is the chain searched for a file
    // blocking it.
    if (const auto folder = file.getParentDirectory().createDirectory(); folder.failed())
    {
        // The usual cause, said plainly: a file stands where one of the folders must go.
        for (auto f = file.getParentDirectory(); f != f.getParentDirectory(); f = f.getParentDirectory())
            if (f.existsAsFile())
                return juce::Result::fail (f.getFullPathName() + " is a file, not a folder");

        return juce::Result::fail ("its folder could not be made (" + folder.getErrorMessage() + ")");
    }

    // As XmlElement::writeTo (File) does, but keeping the system's reason for a failure, and
    // through a file that no listing takes for a preset.
    juce::TemporaryFile temporary (file, temporaryFileFor (file));

    {
        // The stream lives in its own block so the file is closed before it takes the target's
        // place.
        juce::FileOutputStream out (temporary.getFile());

        // On any early return the TemporaryFile destructor deletes the temporary file, leaving the
        // old preset as it was.
        if (! out.openedOk())
            return juce::Result::fail (out.getStatus().getErrorMessage());

        out.write (text.getData(), text.getDataSize());
        // Flushed before the status check so an error writing buffered data shows up here.
        out.flush();

        if (out.getStatus().failed())
            return juce::Result::fail (out.getStatus().getErrorMessage());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the written file could not take the old one's place");

    return juce::Result::ok();
}

//==============================================================================
juce::Result browserPresetFile (const juce::File& presetsFolder, const juce::String& author, const juce::String& package,
                                const juce::String& name, const juce::File& replaceable, juce::File& result)
{
    // A presets folder with an empty path fails before any name is built.
    if (presetsFolder.getFullPathName().isEmpty())
        return juce::Result::fail ("No presets folder");

    auto folder = presetsFolder;

    // Author, then package, each possibly several folders; a failure from either is returned as it
    // stands.
    if (auto r = appendFolders (folder, author); r.failed())
        return r;

    if (auto r = appendFolders (folder, package); r.failed())
        return r;

    // The file name comes from the sanitised name, while existing files are compared by the
    // trimmed name as given.
    return freeFileIn (presetsFolder, folder, sanitisePresetFileName (name), ".xml", name.trim(), replaceable, result);
}

juce::Result toolbarPresetFile (const juce::File& presetFolder, const juce::String& author, const juce::String& package,
                                const juce::String& cleanedName, const juce::String& extension,
                                const juce::File& replaceable, juce::File& result)
{
    if (presetFolder.getFullPathName().isEmpty())
        return juce::Result::fail ("No preset folder");

    auto authorFolder = cleanToolbarText (author);
    auto packageFolder = cleanToolbarText (package);

    // After cleaning, no slash or backslash is left, so only a whole ".." text could lead upward;
    // it is refused.
    for (auto* text : { &authorFolder, &packageFolder })
        if (*text == "..")
            return juce::Result::fail ("A folder name cannot lead out of the presets folder: " + *text);

    auto folder = presetFolder;
    (void) appendFolders (folder, authorFolder.isEmpty() || authorFolder == "." ? juce::String ("Unknown") : authorFolder);
    (void) appendFolders (folder, packageFolder.isEmpty() || packageFolder == "." ? juce::String ("Initial") : packageFolder);

    // An extension given without its dot gets one: "txt" becomes ".txt", and an empty one means
    // ".xml".
    const auto ext = extension.isEmpty() ? juce::String (".xml")
                                         : (extension.startsWithChar ('.') ? extension : "." + extension);
    // The cleaned name serves both as the file stem and as the name compared with existing
    // presets.
    return freeFileIn (presetFolder, folder, cleanedName, ext, cleanedName, replaceable, result);
}

bool isDeletablePresetFile (const juce::File& presetsFolder, const juce::String& filePath,
                            const juce::StringArray& presetExtensions)
{
    // Only paths starting with "/" are considered; any other form returns false.
    if (presetsFolder.getFullPathName().isEmpty() || ! filePath.startsWithChar ('/'))
        return false;

    const juce::File file (filePath);

    // isAChildOf rejects the presets folder itself and anything outside it; folders are never
    // deletable.
    if (! file.isAChildOf (presetsFolder) || file.isDirectory())
        return false;

    for (const auto& extension : presetExtensions)
    {
        const auto ext = extension.startsWithChar ('.') ? extension : "." + extension;

        // Case-insensitive, and the name must be longer than the extension, so a file named just
        // ".xml" is refused; an empty extension or "." matches nothing.
        if (ext.length() > 1 && AsciiText::endsWithIgnoreCase (file.getFileName(), ext) && file.getFileName().length() > ext.length())
            return true;
    }

    return false;
}

//==============================================================================
juce::File lastSaveFileFor (const juce::File& dbFile)
{
    if (dbFile.getFullPathName().isEmpty())
        return {};

    // Example: "/lib/presets.db" gives "/lib/presets.lastsave.json".
    return dbFile.getSiblingFile (dbFile.getFileNameWithoutExtension() + ".lastsave.json");
}

LastSave readLastSave (const juce::File& dbFile)
{
    LastSave values;
    const auto file = lastSaveFileFor (dbFile);

    // An empty path, a missing file or one over 64 KiB leaves every value empty.
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > 64 * 1024)
        return values;

    juce::MemoryBlock data;

    // Content that is not valid UTF-8 is refused before parsing.
    if (! file.loadFileAsData (data) || ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize()))
        return values;

    const auto parsed = BoundedJson::parse (data.toString());

    if (auto* object = parsed.getDynamicObject())
    {
        // Members that are absent or not strings read as empty.
        auto take = [object] (const char* member)
        {
            const auto& value = object->getProperty (member);
            return value.isString() ? value.toString() : juce::String();
        };

        values.author = take ("author");
        values.type = take ("type");
        values.style = take ("style");
        values.package = take ("package");
    }

    return values;
}

void writeLastSave (const juce::File& dbFile, const LastSave& values)
{
    const auto file = lastSaveFileFor (dbFile);

    if (file == juce::File())
        return;

    // The var below takes ownership of the object through reference counting.
    auto* object = new juce::DynamicObject();
    object->setProperty ("author", values.author);
    object->setProperty ("type", values.type);
    object->setProperty ("style", values.style);
    object->setProperty ("package", values.package);

    // The folder is made first so a library location that does not exist yet still gets the file;
    // failures of either step are ignored.
    file.getParentDirectory().createDirectory();
    (void) file.replaceWithText (juce::JSON::toString (juce::var (object), false, 15), false, false, "\r\n");
}

} // namespace tovrin::presets::PresetFiles

/*
 * Derives a sound file's name, author, package, type, style and tags from where it sits below a
 * sounds folder, and reads its root note from WAV or Ogg data. readSoundMetadata first walks
 * upward looking for a folder that holds package.txt. If its ##MAPPING line gives level words, the
 * file's subfolders are assigned by those words. Otherwise the file's depth below the sounds
 * folder decides fixed roles. readRootNote picks a reader by extension and returns a MIDI note
 * from 0 to 127, or -1, and describeRootNote formats that note for display.
 */
#include "presets/SoundMetadata.h"
#include "engine/system/AsciiText.h"

#include <cstring>
#include <optional>

namespace tovrin::presets
{
namespace
{
    juce::String nameFromFile (const juce::File& file)
    {
        // "Warm_Pad-02.wav" gives "Warm Pad 02".
        return file.getFileNameWithoutExtension().replaceCharacter ('_', ' ').replaceCharacter ('-', ' ').replaceCharacter ('.', ' ').trim();
    }

    bool isInsideOrSame (const juce::File& folder, const juce::File& root)
    {
        // Equality is included so that the upward walk also checks the sounds folder itself.
        return folder == root || folder.isAChildOf (root);
    }

    void addTagsFrom (const juce::String& part, juce::StringArray& tags)
    {
        // "dark, airy,, " adds "dark" and "airy"; empty pieces are skipped.
        for (const auto& piece : juce::StringArray::fromTokens (part, ",", {}))
            if (piece.trim().isNotEmpty())
                tags.add (piece.trim());
    }

    /** The path of file below folder split at "/", the file name last. */
    juce::StringArray relativeParts (const juce::File& file, const juce::File& folder)
    {
        // A file outside folder gives one part, its name, so the callers' loops over all but the
        // last part do nothing.
        if (! file.isAChildOf (folder))
            return { file.getFileName() };

        // Backslashes become slashes so either separator splits: "Pads\Warm\a.wav" gives "Pads",
        // "Warm", "a.wav".
        return juce::StringArray::fromTokens (file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'), "/", {});
    }

    juce::uint32 readLittleEndian32 (const juce::uint8* bytes)
    {
        // Bytes 01 02 00 00 give 0x0201, which is 513.
        return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16) | ((juce::uint32) bytes[3] << 24);
    }

    /** The unity note of the WAV sampler chunk, walking the chunk headers only (a declared
        chunk size is never allocated). Sizes are unsigned and checked against what is left of
        the file before the walk moves, so no declared size (up to the 64 bits of an RF64 "ds64"
        chunk) can overflow the position.
    */
    int readWavUnityNote (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return -1;

        juce::uint8 header[12];

        // The first 12 bytes are the "RIFF" or "RF64" id, a size, and the form type "WAVE".
        if (in.read (header, 12) != 12 || std::memcmp (header + 8, "WAVE", 4) != 0
            || (std::memcmp (header, "RIFF", 4) != 0 && std::memcmp (header, "RF64", 4) != 0))
            return -1;

        // An unknown length, which is negative, is clamped to 0, and the size check then ends the
        // walk at the first chunk.
        const auto fileSize = (juce::uint64) juce::jmax ((juce::int64) 0, in.getTotalLength());
        std::optional<juce::uint64> rf64DataSize;
        int instrumentNote = -1; // the "inst" chunk's note, used when there is no sampler chunk

        // The cap of 4096 chunk headers bounds the walk for files made of many tiny chunks.
        for (int chunk = 0; chunk < 4096 && ! in.isExhausted(); ++chunk)
        {
            juce::uint8 chunkHeader[8];

            if (in.read (chunkHeader, 8) != 8)
                return instrumentNote;

            // The size is held in 64 bits so that an RF64 data size can replace it.
            juce::uint64 size = readLittleEndian32 (chunkHeader + 4);
            const auto start = (juce::uint64) juce::jmax ((juce::int64) 0, in.getPosition());

            if (std::memcmp (chunkHeader, "smpl", 4) == 0)
            {
                juce::uint8 sampler[16];

                // A sampler chunk decides the result: its unity note is the fourth 32-bit field,
                // at offset 12. A note of 60 returns 60, while 200 or a short chunk returns -1,
                // even if an "inst" note was seen.
                if (size < 16 || in.read (sampler, 16) != 16)
                    return -1;

                const auto note = readLittleEndian32 (sampler + 12);
                return note <= 127 ? (int) note : -1;
            }

            // The "inst" note is kept and the walk goes on, so a later sampler chunk still wins.
            if (std::memcmp (chunkHeader, "inst", 4) == 0 && size >= 1)
            {
                juce::uint8 note = 0xff;

                if (in.read (&note, 1) == 1 && note <= 127)
                    instrumentNote = note;
            }

            if (std::memcmp (chunkHeader, "ds64", 4) == 0 && size >= 16)
            {
                juce::uint8 ds64[16];

                if (in.read (ds64, 16) != 16)
                    return -1;

                // The data size is the 64-bit value at offset 8, low word first.
                rf64DataSize = (juce::uint64) readLittleEndian32 (ds64 + 8) | ((juce::uint64) readLittleEndian32 (ds64 + 12) << 32);
            }

            // In RF64, a data chunk declaring 0xffffffff takes its real size from "ds64".
            if (std::memcmp (chunkHeader, "data", 4) == 0 && size == 0xffffffff && rf64DataSize.has_value())
                size = *rf64DataSize;

            // A chunk that runs past the end of the file (a declared size of up to 2^64 - 1, or
            // a recording cut short) is the last one: nothing after it can be found.
            if (start > fileSize || size > fileSize - start)
                return instrumentNote;

            // Chunks are padded to an even length: a size of 7 gives start + 8. The position is
            // measured from start, which undoes any bytes read inside the chunk.
            const auto next = start + size + (size & 1);

            if (! in.setPosition ((juce::int64) next))
                return instrumentNote;
        }

        return instrumentNote;
    }

    int readOggRootNote (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return -1;

        juce::HeapBlock<char> data (16384);
        // Only the first 16384 bytes are searched, so a key after them is not found.
        const auto numRead = in.read (data, 16384);
        const char key[] = "RootNote=";
        constexpr int keyLength = 9;

        for (int i = 0; i + keyLength <= numRead; ++i)
        {
            if (std::memcmp (data + i, key, keyLength) != 0)
                continue;

            int value = 0, digits = 0;

            // The value is capped at 1000 so a long run of digits cannot overflow. "RootNote=64"
            // returns 64, while "RootNote=300" is rejected and the search moves on to a later
            // match.
            for (int j = i + keyLength; j < numRead && data[j] >= '0' && data[j] <= '9'; ++j, ++digits)
                value = juce::jmin (1000, value * 10 + (data[j] - '0'));

            if (digits > 0 && value < 128)
                return value;
        }

        return -1;
    }
} // namespace

//==============================================================================
juce::StringArray readPackageMapping (const juce::File& packageTxt)
{
    juce::StringArray entries;

    // A missing file, or one over 1 MiB, gives an empty list.
    if (! packageTxt.existsAsFile() || packageTxt.getSize() > 1024 * 1024)
        return entries;

    const auto lines = juce::StringArray::fromLines (packageTxt.loadFileAsString());

    // The search stops before the last line, since the mapping is on the line after the marker;
    // only the first marker counts.
    for (int i = 0; i < lines.size() - 1; ++i)
    {
        if (AsciiText::equalsIgnoreCase (lines[i].trim(), "##MAPPING"))
        {
            // "Pkg/Type/Style/File" gives "Pkg", "Type", "Style", "File".
            for (const auto& piece : juce::StringArray::fromTokens (lines[i + 1], "/", {}))
                if (piece.trim().isNotEmpty())
                    entries.add (piece.trim());

            break;
        }
    }

    return entries;
}

SoundMetadata readSoundMetadata (const juce::File& soundsFolder, const juce::File& file)
{
    SoundMetadata meta;
    meta.name = nameFromFile (file);

    juce::File packageFolder;

    if (soundsFolder.getFullPathName().isNotEmpty())
    {
        // The walk runs from the file's folder up to the sounds folder, and the nearest
        // package.txt wins.
        for (auto folder = file.getParentDirectory(); isInsideOrSame (folder, soundsFolder); folder = folder.getParentDirectory())
        {
            if (folder.getChildFile ("package.txt").existsAsFile())
            {
                packageFolder = folder;
                break;
            }

            if (folder == soundsFolder)
                break;
        }
    }

    // A default File means that no package folder was found.
    if (packageFolder != juce::File())
    {
        meta.package = packageFolder.getFileName();
        auto levels = readPackageMapping (packageFolder.getChildFile ("package.txt"));

        // An empty mapping falls through to the depth rules below, which set the package again.
        if (! levels.isEmpty())
        {
            // After the first entry is dropped, levels[i] names the folder parts[i] below the
            // package folder.
            levels.remove (0);

            // A trailing "File" entry is dropped; the file name is not in the loop anyway.
            if (! levels.isEmpty() && AsciiText::equalsIgnoreCase (levels[levels.size() - 1], "File"))
                levels.remove (levels.size() - 1);

            const auto parts = relativeParts (file, packageFolder);

            // The last part, the file name, is skipped, and folders beyond the levels become tags.
            // For levels "Type", "Style" and parts "Bass", "Dark", "x", "f.wav", the type is Bass,
            // the style is Dark and x is a tag.
            for (int i = 0; i < parts.size() - 1; ++i)
            {
                if (i >= levels.size())
                {
                    addTagsFrom (parts[i], meta.tags);
                    continue;
                }

                const auto& word = levels[i];

                if (AsciiText::equalsIgnoreCase (word, "Tags"))
                    addTagsFrom (parts[i], meta.tags);
                else if (AsciiText::equalsIgnoreCase (word, "Type"))
                    meta.type = parts[i];
                else if (AsciiText::equalsIgnoreCase (word, "Style"))
                    meta.style = parts[i];
                else if (AsciiText::equalsIgnoreCase (word, "Author"))
                    meta.author = parts[i];
            }

            if (meta.type.isEmpty())
                meta.type = "Base";

            if (meta.style.isEmpty())
                meta.style = "unknown";

            if (meta.author.isEmpty())
            {
                const auto parent = packageFolder.getParentDirectory();
                // The author is the folder above the package when that folder is below the sounds
                // folder, else the sounds folder's name.
                meta.author = parent.isAChildOf (soundsFolder) ? parent.getFileName() : soundsFolder.getFileName();
            }

            return meta;
        }
    }

    const auto parts = relativeParts (file, soundsFolder);
    const auto n = parts.size();
    const auto soundsName = soundsFolder.getFileName();

    meta.author = soundsName;
    meta.package = "User";
    meta.type = "Base";
    meta.style = "unknown";

    // n counts the parts including the file name. "Lead/f.wav" gives n = 2 and the style Lead.
    // "A/P/T/S/x/f.wav" gives author A, package P, type T, style S and the tag x.
    if (n == 2)
    {
        meta.style = parts[0];
    }
    else if (n == 3)
    {
        meta.package = parts[0];
        meta.style = parts[1];
    }
    else if (n == 4)
    {
        meta.package = parts[0];
        meta.type = parts[1];
        meta.style = parts[2];
    }
    else if (n >= 5)
    {
        meta.author = parts[0];
        meta.package = parts[1];
        meta.type = parts[2];
        meta.style = parts[3];

        for (int i = 4; i < n - 1; ++i)
            addTagsFrom (parts[i], meta.tags);
    }

    // An empty sounds folder name, or an empty first part, falls back to "unknown".
    if (meta.author.isEmpty())
        meta.author = "unknown";

    return meta;
}

//==============================================================================
int readRootNote (const juce::File& soundFile)
{
    // Lowercased, so ".WAV" also matches.
    const auto extension = AsciiText::toLowerCase (soundFile.getFileExtension());

    if (extension == ".wav")
        return readWavUnityNote (soundFile);

    if (extension == ".ogg")
        return readOggRootNote (soundFile);

    return -1;
}

juce::String describeRootNote (const juce::File& soundFile)
{
    juce::String noteText ("n/a");
    const auto note = readRootNote (soundFile);

    if (note >= 0)
    {
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        // Note 60 gives names[0] and octave 60 / 12 - 2 = 3, so "C3 (60)"; note 0 gives "C-2 (0)".
        noteText = juce::String (names[note % 12]) + juce::String (note / 12 - 2) + " (" + juce::String (note) + ")";
    }

    // A note of -1 shows "n/a".
    return "Root: " + noteText + "   " + soundFile.getFileName();
}

} // namespace tovrin::presets

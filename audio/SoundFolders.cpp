/*
 * Holds the two package tables and the helpers that read sound file and folder names against them:
 * display names, percussive checks and preview defaults all go through matchPackageName, which
 * takes a base name with its extension removed, finds a variant suffix, and then looks the rest up
 * as a type id, ignoring case. The tables are built once on the heap and returned by reference, so
 * the returned rows and the pointers into them stay valid for the rest of the process. The sounds
 * folder paths and a folder creation helper sit beside them.
 */
#include "audio/SoundFolders.h"

#include "engine/system/ProductPaths.h"
#include "engine/system/AsciiText.h"

namespace tovrin::audio
{
// The tables are never destroyed: a sound package may still be written on its thread while a
// host ends the process, and the process's static objects go before that thread does.
const std::vector<PackageSoundType>& packageSoundTypeTable()
{
    // Rows are in typeId order, and isPercussiveSoundType names typeIds by number, so a row
    // inserted or moved here must be matched there.
    static const auto* const table = new std::vector<PackageSoundType> {
        { "bass", "Bass", 0, 36, 0.004, 0.18 },
        { "synth", "Synth", 1, 60, 0.01, 0.24 },
        { "pluck", "Pluck", 2, 60, 0.002, 0.1 },
        { "pad", "Pad", 3, 48, 0.24, 0.8 },
        { "chiptune", "Chiptune", 4, 72, 0.002, 0.08 },
        { "bell", "Bell", 5, 72, 0.008, 0.55 },
        { "analog", "Analog", 6, 48, 0.015, 0.3 },
        { "drone", "Drone", 7, 36, 0.5, 1.1 },
        { "80s", "80s", 8, 60, 0.006, 0.35 },
        { "modern", "Modern", 9, 48, 0.003, 0.18 },
        { "guitar", "Guitar", 10, 60, 0.002, 0.3 },
        { "flute", "Flute", 11, 72, 0.045, 0.18 },
        { "kalimba", "Kalimba", 12, 72, 0.002, 0.5 },
        { "choir", "Choir", 13, 60, 0.32, 0.9 },
        { "vintage", "Vintage", 14, 48, 0.02, 0.35 },
        // The preview default for a taiko file without a root note of its own; the generator
        // renders and tags taiko at a different note.
        { "taiko", "Taiko Drum", 15, 43, 0.001, 0.35 },
        { "analogbass", "Analog Bass", 16, 36, 0.004, 0.2 },
        { "shaker", "Shaker", 17, 72, 0.001, 0.12 },
        { "percussion", "Percussion", 18, 60, 0.001, 0.22 },
        { "aetherpad", "Aether Pad", 19, 72, 0.6, 1.0 },
        { "konga", "Konga", 20, 48, 0.001, 0.3 },
        { "edrums", "Electronic Drums", 21, 48, 0.001, 0.24 },
        { "synthwavedrums", "Synthwave Drums", 22, 60, 0.001, 0.28 },
        { "sid64", "SID64", 23, 48, 0.01, 0.3 },
        { "water", "Water", 24, 48, 0.02, 1.5 },
        { "christmasbell", "Christmas Bell", 25, 84, 0.002, 0.6 },
        { "organ", "Organ", 26, 60, 0.01, 0.35 },
    };

    return *table;
}

const std::vector<PackageVariant>& packageVariantTable()
{
    static const auto* const table = new std::vector<PackageVariant> {
        { 0, "normal", "Normal" },
        { 1, "resonant", "Resonant" },
        { 2, "delayed", "Delayed" },
        { 3, "modulated", "Modulated" },
        { 4, "reverbed", "Reverbed" },
    };

    return *table;
}

//==============================================================================
namespace
{
    // Both pointers are null when there is no match, and both are set when there is one; callers
    // test only the type pointer.
    struct PackageNameMatch
    {
        const PackageSoundType* type = nullptr;
        const PackageVariant* variant = nullptr;
    };

    /** Splits "type_variant" against the two tables, ignoring case; the first variant whose
    suffix leaves a known type id wins.
*/
    PackageNameMatch matchPackageName (const juce::String& baseName)
    {
        // A suffix that matches but leaves an unknown type moves on to the next variant. For
        // example, "analogbass_reverbed" drops "_reverbed" (nine characters) and leaves
        // "analogbass", which is row 16.
        for (const auto& variant : packageVariantTable())
        {
            auto suffix = "_" + variant.name;

            if (! AsciiText::endsWithIgnoreCase (baseName, suffix))
                continue;

            auto typePart = baseName.dropLastCharacters (suffix.length());

            for (const auto& type : packageSoundTypeTable())
                if (AsciiText::equalsIgnoreCase (typePart, type.id))
                    return { &type, &variant };
        }

        return {};
    }

    juce::String getBaseName (const juce::File& file)
    {
        auto name = file.getFileName();
        // Only the last dot counts ("a.b.wav" gives "a.b"), and a leading dot is kept, so ".wav"
        // stays whole.
        auto dot = name.lastIndexOfChar ('.');
        return dot > 0 ? name.substring (0, dot) : name;
    }

} // namespace

bool createFolderChain (const juce::File& folder)
{
    // Each lost race costs File::createDirectory one level, so a few rounds are plenty.
    for (int attempt = 0; attempt < 8; ++attempt)
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;

    // Reached only after eight attempts in which the folder was neither created nor found.
    return false;
}

juce::File getSoundsDirectory()
{
    return ProductPaths::getInstance().getDataDirectory().getChildFile ("Sounds");
}

juce::File getDocumentsSoundsDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Nuvel").getChildFile ("Sounds");
}

juce::Array<juce::File> getPreviewSoundFolders()
{
    // The order is kept, so the sounds folder is scanned first.
    return { getSoundsDirectory(), getDocumentsSoundsDirectory() };
}

juce::String getSoundDisplayName (const juce::File& file)
{
    auto base = getBaseName (file);
    auto match = matchPackageName (base);
    auto name = match.type != nullptr ? match.type->displayName + " " + match.variant->displayName : base;

    // The three parent steps go from the file to the variant folder, then the type folder, then
    // the package folder ("Package_3").
    auto packageFolderName = file.getParentDirectory().getParentDirectory().getParentDirectory().getFileName();

    if (AsciiText::startsWithIgnoreCase (packageFolderName, "Package_"))
    {
        auto number = packageFolderName.fromFirstOccurrenceOf ("_", false, false);

        // A suffix that is empty or not all digits, such as "Package_" or "Package_x", adds
        // nothing. A file whose name has no match still gets the number ("mysound 3").
        if (number.isNotEmpty() && number.containsOnly ("0123456789"))
            name << " " << number;
    }

    return name;
}

bool isPercussiveSoundType (int typeId) noexcept
{
    // These are the rows taiko, shaker, percussion, konga, edrums and synthwavedrums.
    return typeId == 15 || typeId == 17 || typeId == 18 || typeId == 20 || typeId == 21 || typeId == 22;
}

bool isPercussiveSound (const juce::File& file)
{
    const auto match = matchPackageName (getBaseName (file));

    if (match.type != nullptr && isPercussiveSoundType (match.type->typeId))
        return true;

    // The loop climbs until a folder is its own parent, so the file system root itself is never
    // compared. Each ancestor is tested against the display names of the percussive rows only.
    for (auto folder = file.getParentDirectory(); folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
        for (const auto& type : packageSoundTypeTable())
            if (isPercussiveSoundType (type.typeId) && AsciiText::equalsIgnoreCase (folder.getFileName(), type.displayName))
                return true;

    return false;
}

bool lookupSoundDefaults (const juce::String& baseName, int& rootNote, double& attackSeconds, double& releaseSeconds)
{
    auto match = matchPackageName (baseName);

    if (match.type == nullptr)
        return false;

    // For "taiko_normal" this gives 43, 0.001 and 0.35 from row 15.
    rootNote = match.type->rootNote;
    attackSeconds = match.type->attackSeconds;
    releaseSeconds = match.type->releaseSeconds;
    return true;
}

} // namespace tovrin::audio

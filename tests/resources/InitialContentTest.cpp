/*
 * Builds the initial preset set from two tables, styles and part types, writes it as XML and MIDI,
 * and checks the committed content against those tables. allPresets pairs each style with each
 * type to make the list. Each pair then becomes a set of GenerationParameters, a preset XML and a
 * deterministic note pattern, and each test walks that same list. The content folder and the
 * initial folder are fixed paths shared by every test. The regenerate test must have run after any
 * table change, or the comparison tests fail on the stale files.
 */
#include <gtest/gtest.h>

#include "engine/midi/GenerationParameters.h"
#include "engine/midi/MidiResult.h"
#include "engine/midi/MidiTransform.h"
#include "engine/network/AiModelCatalog.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/system/AppConfig.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <set>

// The initial presets of the content archive are authored here: the table below is their
// source, and DISABLED_RegenerateInitialPresets writes the preset files and, with our own MIDI
// writer, the default MIDI file beside each. Run it on demand after changing the table:
//   build/tests/NuvelTests --gtest_also_run_disabled_tests --gtest_filter='*RegenerateInitialPresets'
// The other tests check the committed files.

namespace
{
// Resolved from the test source directory, so the tests read the committed content tree, not a
// copy in the build folder.
const juce::File contentFolder = juce::File (NUVEL_TEST_SOURCE_DIR).getSiblingFile ("resources").getChildFile ("content");
const juce::File initialFolder = contentFolder.getChildFile ("Presets/Tovrin/Initial");

// One row per musical style; the style's fields fill the key, scale and the spicy and space values
// of every preset in that style.
struct StyleSpec
{
    // Name of the style's subfolder under the initial folder and the style attribute of its
    // presets.
    const char* folder;
    const char* word; ///< first word of each preset name
    // Key root passed to MidiTransform::rootIndex; it must be one of MidiTransform::getKeyNames,
    // which a later test checks.
    const char* root;
    // Scale name looked up with MidiTransform::findScale; patternOf asserts that the lookup
    // succeeds.
    const char* scale;
    int spicy, space; ///< 0..5: none to many extra notes, few to many rests
    const char* character; ///< how the style sounds, for the AI instructions
};

// Twenty-three rows, matched one to one by the expected folder set in
// EveryStyleHasItsPresetsWithTheirSettings, so both lists must change together.
const StyleSpec styles[] = {
    { "AfroHouse", "Savanna", "A", "minor", 1, 2, "percussive afro house groove with warm organic tones" },
    { "Ambient", "Drift", "D", "major", 1, 4, "slow evolving ambient textures with plenty of air" },
    { "Chiptune", "Pixel", "C", "major", 2, 1, "8-bit video game energy with square-wave agility" },
    { "Christmas", "Snowfall", "G", "major", 1, 2, "festive, warm holiday cheer with bell-like sparkle" },
    { "Cinematic", "Horizon", "D", "minor", 1, 3, "epic cinematic score that builds slowly with drama" },
    { "Classical", "Sonata", "F", "major", 1, 2, "classical voice leading with balanced phrases" },
    { "Darkwave", "Nocturne", "E", "phrygian", 2, 2, "cold gothic synth mood with brooding minor colour" },
    { "EDM", "Mainstage", "F", "minor", 2, 1, "big-room festival energy with punchy drops" },
    { "HardTechno", "Warehouse", "A", "phrygian", 3, 1, "relentless, driving hard techno at high intensity" },
    { "Jazz", "Late Set", "A#", "dorian", 3, 2, "swinging jazz harmony with extended chords" },
    { "LiquidDnB", "Riverflow", "C#", "minor", 2, 2, "smooth liquid drum and bass with soulful chords" },
    { "Lo-Fi", "Dusty", "F", "dorian", 2, 3, "dusty lo-fi hip hop with a lazy swing" },
    { "Medieval", "Tavern", "D", "dorian", 1, 2, "modal medieval tavern music over a drone" },
    { "MelodicHouse", "Sunset", "G", "minor", 1, 2, "emotive melodic house with rolling momentum" },
    { "MelodicTechno", "Pulse", "A", "minor", 2, 2, "hypnotic melodic techno with dark arpeggios" },
    { "Metal", "Iron", "E", "minor", 4, 1, "heavy palm-muted metal riffing" },
    { "Pop", "Radio", "C", "major", 1, 2, "catchy modern pop with clear hooks" },
    { "RnB", "Velvet", "D#", "dorian", 2, 2, "smooth R&B with lush extended chords" },
    { "RockAlt", "Garage", "G", "mixolydian", 2, 1, "alternative rock drive with open voicings" },
    { "Synthpop", "Neon", "F", "major", 1, 2, "bright eighties synthpop with shiny hooks" },
    { "Synthwave", "Outrun", "F#", "minor", 1, 2, "retro synthwave nights with neon pads" },
    { "Trance", "Euphoria", "B", "minor", 1, 2, "uplifting trance with soaring emotion" },
    { "Trap", "Midnight", "C", "harmonic minor", 3, 3, "dark trap with sliding 808s and sparse melodies" },
};

// One row per part type; the type's fields fill the register, length and complexity and density
// values, and its folder name picks the voicing in patternOf.
struct TypeSpec
{
    // Subfolder name, second word of the preset name, and the key that patternOf compares against
    // "Bass", "Pad", "Chords", "Arp" and "Lead".
    const char* folder;
    // Octave feeds the base note as 12 * (octave + 1) + root; bars sets how many four-beat bars
    // patternOf writes.
    int octave, bars;
    // Written to the state as 1 or 0.
    bool bass;
    int complexity, density; ///< -10..10 around the baseline 0
    const char* role; ///< what the part does, for the AI instructions
};

const TypeSpec types[] = {
    { "Bass", 2, 4, true, -2, -2, "a bass line locked to the groove" },
    { "Lead", 5, 4, false, 2, 2, "a lead line with a memorable hook" },
    { "Pad", 4, 8, false, -6, -6, "sustained pad chords that breathe" },
    { "Chords", 4, 4, false, -2, -2, "rhythmic chord stabs outlining the progression" },
    { "Arp", 5, 4, false, 4, 6, "a sixteenth-note arpeggio over the chords" },
    { "Melody", 5, 8, false, 0, 0, "a singable melody in two four-bar phrases" },
};

/** Styles whose music leans on melody get a Melody preset as well. */
const std::set<juce::String> melodyStyles { "Ambient", "Cinematic", "Classical", "Jazz", "Medieval" };

// A preset is a style row and a type row; the pointers refer to the static tables, so they stay
// valid for the whole run.
struct PresetSpec
{
    const StyleSpec* style;
    const TypeSpec* type;

    // For example "Savanna" and "Bass" give "Savanna Bass", which is also the file name without
    // its extension.
    [[nodiscard]] juce::String name() const { return juce::String (style->word) + " " + type->folder; }
    [[nodiscard]] juce::File file (const char* extension) const
    {
        // Lays presets out as Initial/<style folder>/<type folder>/<name><extension>, so the XML
        // and the MIDI of a preset sit side by side.
        return initialFolder.getChildFile (style->folder).getChildFile (type->folder).getChildFile (name() + extension);
    }
};

// Every style gets the five types other than Melody, and the five melody styles get Melody too: 23
// × 5 + 5 = 120 presets, in table order.
std::vector<PresetSpec> allPresets()
{
    std::vector<PresetSpec> list;

    for (const auto& s : styles)
        for (const auto& t : types)
            if (juce::String (t.folder) != "Melody" || melodyStyles.count (s.folder) > 0)
                list.push_back ({ &s, &t });

    return list;
}

// Copies the table values straight into the parameters; the style text joins the type role and the
// style character, e.g. "Write a bass line locked to the groove for percussive afro house groove
// with warm organic tones."
GenerationParameters parametersOf (const PresetSpec& p)
{
    GenerationParameters params;
    params.keyRoot = p.style->root;
    params.scaleMode = p.style->scale;
    params.octave = p.type->octave;
    params.bars = p.type->bars;
    params.bass = p.type->bass;
    params.spicy = p.style->spicy;
    params.space = p.style->space;
    params.complexity = p.type->complexity;
    params.density = p.type->density;
    params.style = juce::String ("Write ") + p.type->role + " for " + p.style->character + ".";
    params.presetName = p.name();
    return params;
}

// Builds the exact XML that is committed; the equivalence test also compares attribute order, so
// reordering these calls changes what counts as matching.
std::unique_ptr<juce::XmlElement> presetXml (const PresetSpec& p)
{
    const auto params = parametersOf (p);
    auto root = std::make_unique<juce::XmlElement> ("TOVRIN_PRESET");
    root->setAttribute ("name", p.name());
    root->setAttribute ("author", "Tovrin");
    root->setAttribute ("type", p.type->folder);
    root->setAttribute ("style", p.style->folder);
    root->setAttribute ("package", "Initial");
    // Capitalises the first letter of the character and appends the role, e.g. "Percussive afro
    // house groove with warm organic tones: a bass line locked to the groove."
    root->setAttribute ("description", juce::String (p.style->character).substring (0, 1).toUpperCase() + juce::String (p.style->character).substring (1) + ": " + p.type->role + ".");
    // Lower-cased style and type plus "initial", e.g. "afrohouse,bass,initial".
    root->setAttribute ("tags", juce::StringArray { juce::String (p.style->folder).toLowerCase(), juce::String (p.type->folder).toLowerCase(), "initial" }.joinIntoString (","));
    // A fixed timestamp keeps regenerated files byte-identical from run to run.
    root->setAttribute ("savedTimeMs", "1767225600000");

    auto* state = root->createNewChildElement ("NuvelGenerationState");
    state->setAttribute ("keyRoot", params.keyRoot);
    state->setAttribute ("scaleMode", params.scaleMode);
    state->setAttribute ("octave", params.octave);
    state->setAttribute ("bars", params.bars);
    state->setAttribute ("bass", params.bass ? 1 : 0);
    state->setAttribute ("spicy", params.spicy);
    state->setAttribute ("space", params.space);
    state->setAttribute ("complexity", params.complexity);
    state->setAttribute ("density", params.density);
    state->setAttribute ("style", params.style);
    // Presets start from the structured settings, with the free prompt off.
    state->setAttribute ("freePrompt", 0);
    return root;
}

//==============================================================================
/** A deterministic part for a preset: a four-chord progression on the preset's scale,
    voiced as the preset's type plays it. No randomness: a fixed index hash picks the steps of
    melodic lines.
*/
juce::Array<MidiNote> patternOf (const PresetSpec& p)
{
    const auto params = parametersOf (p);
    const auto* scale = MidiTransform::findScale (params.scaleMode);
    jassert (scale != nullptr);
    const auto root = MidiTransform::rootIndex (params.keyRoot);
    const auto base = 12 * (params.octave + 1) + root;
    const auto& offsets = scale->offsets;
    const auto degrees = offsets.size();

    // Scale degree d (any integer) to a note number.
    const auto pitch = [&] (int d) {
        // Floor division of d by the degree count, so negative degrees drop an octave: with seven
        // degrees, d = -1 gives octave -1, and d = 9 gives octave 1.
        const auto octave = (d >= 0 ? d / degrees : -((-d + degrees - 1) / degrees));
        // The remainder indexes the offsets, e.g. d = -1 uses offsets[6] an octave below base; the
        // result is clamped to the MIDI range 0..127.
        return juce::jlimit (0, 127, base + 12 * octave + offsets[d - octave * degrees]);
    };

    // A multiplicative hash on the slot index stands in for a random source, so the same preset
    // always yields the same line.
    const auto hash = [] (int i) { return static_cast<juce::uint32> (i) * 2654435761u; };
    // Zero-based scale degrees of the four chords; bars beyond four repeat the cycle through bar %
    // 4.
    const int progression[] = { 0, 5, 3, 4 };
    const juce::String type (p.type->folder);
    juce::Array<MidiNote> notes;

    for (int bar = 0; bar < params.bars; ++bar)
    {
        const auto chord = progression[bar % 4];
        // Each bar is four beats long, so bar 2 starts at beat 8.
        const auto t = bar * 4.0;

        if (type == "Bass")
        {
            // Root on the downbeat, root again at beat 1.5, then the degrees four and seven above
            // the chord at beats 2.5 and 3.5 with shorter lengths and lower velocities.
            notes.add ({ pitch (chord), t, 0.75, 110 });
            notes.add ({ pitch (chord), t + 1.5, 0.5, 90 });
            notes.add ({ pitch (chord + 4), t + 2.5, 0.5, 96 });
            notes.add ({ pitch (chord + 7), t + 3.5, 0.25, 84 });
        }
        else if (type == "Pad")
        {
            // Stacks degrees chord, chord+2 and chord+4 as one whole-bar triad.
            for (int v = 0; v < 3; ++v)
                notes.add ({ pitch (chord + 2 * v), t, 4.0, 76 });
        }
        else if (type == "Chords")
        {
            // The same triad struck three times, with the downbeat hit louder (100) than the
            // off-beat hits (86).
            for (const auto start : { 0.0, 1.5, 2.5 })
                for (int v = 0; v < 3; ++v)
                    notes.add ({ pitch (chord + 2 * v), t + start, 0.75, start == 0.0 ? 100 : 86 });
        }
        else if (type == "Arp")
        {
            // A six-step shape over sixteen sixteenths, so the pattern wraps across beat
            // boundaries; every fourth step, on each beat, is accented at 104.
            const int shape[] = { 0, 2, 4, 7, 4, 2 };

            for (int s = 0; s < 16; ++s)
                notes.add ({ pitch (chord + shape[s % 6]), t + s * 0.25, 0.25, s % 4 == 0 ? 104 : 80 });
        }
        else // Lead and Melody: a stepwise line around the chord, resting now and then
        {
            // Lead uses eight eighth-note slots per bar, Melody four quarter-note slots; the line
            // starts two degrees above the chord root.
            auto degree = chord + 2;
            const auto slots = type == "Lead" ? 8 : 4;
            const auto length = 4.0 / slots;

            for (int s = 0; s < slots; ++s)
            {
                const auto h = hash (bar * 16 + s);

                // The top four bits give 0..15, so each slot after the first rests with a chance
                // of 3 in 16; the first slot always sounds.
                if (s > 0 && (h >> 28) < 3)
                    continue; // a rest

                // Steps the line by -2..2 degrees, then keeps it within three degrees below and
                // nine above the chord root.
                degree += static_cast<int> ((h >> 8) % 5) - 2;
                degree = juce::jlimit (chord - 3, chord + 9, degree);
                // The line ends on the bar's last slot, or from the half-bar onward in every
                // fourth bar, landing seven degrees above the chord with a note half as long
                // again; velocity runs from 92 to 107.
                const auto last = s == slots - 1 || (bar % 4 == 3 && s >= slots / 2);
                notes.add ({ pitch (last ? chord + 7 : degree), t + s * length, last ? length * 1.5 : length * 0.9, 92 + static_cast<int> ((h >> 4) % 16) });

                if (last)
                    break;
            }
        }
    }

    return notes;
}
// Wraps the pattern with the preset name as the title, in the form the MIDI export takes.
MidiResult phraseOf (const PresetSpec& p)
{
    MidiResult phrase;
    phrase.notes = patternOf (p);
    phrase.title = p.name();
    return phrase;
}

/** Runs the system's Python with mido (an independent MIDI reader) on a script. */
juce::String runMido (const juce::String& script)
{
    juce::ChildProcess python;

    // A start failure returns a text that can never equal the expected report, so the calling test
    // fails instead of passing silently.
    if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script }))
        return "cannot start python";

    // Reads stdout until the process closes it; the following wait then bounds the exit at 60
    // seconds.
    const auto output = python.readAllProcessOutput();
    python.waitForProcessToFinish (60000);
    return output;
}
} // namespace

//==============================================================================
TEST (InitialContentTest, DISABLED_RegenerateInitialPresets)
{
    // Clears the old folder first, so presets dropped from the table leave no files behind.
    ASSERT_TRUE (initialFolder.deleteRecursively());

    for (const auto& p : allPresets())
    {
        const auto xmlFile = p.file (".xml");
        // Each style and type folder is created before its first file is written.
        ASSERT_TRUE (xmlFile.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (presetXml (p)->writeTo (xmlFile));
        // The MIDI is written with the same parameters as the XML, so the pattern matches the
        // preset's key, octave and bars.
        ASSERT_TRUE (phraseOf (p).exportToFile (parametersOf (p), p.file (".mid")).existsAsFile());
    }
}

TEST (InitialContentTest, EveryStyleHasItsPresetsWithTheirSettings)
{
    const std::set<juce::String> expectedStyles { "AfroHouse", "Ambient", "Chiptune", "Christmas", "Cinematic", "Classical",
                                                  "Darkwave", "EDM", "HardTechno", "Jazz", "LiquidDnB", "Lo-Fi", "Medieval",
                                                  "MelodicHouse", "MelodicTechno", "Metal", "Pop", "RnB", "RockAlt", "Synthpop",
                                                  "Synthwave", "Trance", "Trap" };
    std::set<juce::String> foundStyles;

    // Only the direct subfolders count, so a missing or extra style folder shows up as a set
    // difference.
    for (const auto& folder : initialFolder.findChildFiles (juce::File::findDirectories, false))
        foundStyles.insert (folder.getFileName());

    EXPECT_EQ (foundStyles, expectedStyles);

    const auto files = initialFolder.findChildFiles (juce::File::findFiles, true, "*.xml");
    // A recursive count against the 120 table entries catches stray XML files that the per-preset
    // loop would miss.
    EXPECT_EQ (files.size(), static_cast<int> (allPresets().size()));

    for (const auto& p : allPresets())
    {
        const auto file = p.file (".xml");
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr) << file.getFullPathName();

        // The committed file is what the table says.
        EXPECT_TRUE (xml->isEquivalentTo (presetXml (p).get(), false)) << file.getFullPathName();
        EXPECT_EQ (xml->getStringAttribute ("author"), "Tovrin");
        EXPECT_EQ (xml->getStringAttribute ("package"), "Initial");
        EXPECT_EQ (xml->getStringAttribute ("name"), file.getFileNameWithoutExtension());

        // Takes the first child as the generation state; presetXml writes it as the only child.
        const auto state = juce::ValueTree::fromXml (*xml->getFirstChildElement());
        EXPECT_TRUE (state.hasType ("NuvelGenerationState"));
        EXPECT_TRUE (MidiTransform::getKeyNames().contains (state["keyRoot"].toString()));
        EXPECT_NE (MidiTransform::findScale (state["scaleMode"].toString()), nullptr);
    }
}

TEST (InitialContentTest, EveryShippedPresetKeepsItsStyleValuesWithinTheKnobsRanges)
{
    // Allowed inclusive bounds for one integer attribute of the generation state.
    struct Range
    {
        const char* attribute;
        int lowest, highest;
    };
    // Spicy and Space mean 0 (none) to 5 (many) to the model; the knobs run -10..10.
    const Range ranges[] { { "spicy", 0, 5 }, { "space", 0, 5 }, { "complexity", -10, 10 }, { "density", -10, 10 } };

    const auto files = initialFolder.findChildFiles (juce::File::findFiles, true, "*.xml");
    ASSERT_EQ (files.size(), static_cast<int> (allPresets().size()));

    for (const auto& file : files)
    {
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr) << file.getFullPathName();
        const auto* state = xml->getChildByName ("NuvelGenerationState");
        ASSERT_NE (state, nullptr) << file.getFullPathName();

        for (const auto& range : ranges)
        {
            const auto text = state->getStringAttribute (range.attribute);
            const auto value = text.getIntValue();
            // Round-tripping through an int rejects text that is not a plain integer: "2.5" reads
            // as 2 and prints "2", and an empty value reads as 0 and prints "0", so both fail.
            EXPECT_EQ (juce::String (value), text) << file.getFileName() << " " << range.attribute << " is no whole number";
            EXPECT_GE (value, range.lowest) << file.getFileName() << " " << range.attribute;
            EXPECT_LE (value, range.highest) << file.getFileName() << " " << range.attribute;
        }
    }
}

TEST (InitialContentTest, EveryPresetHasItsOwnPatternAsDefaultMidi)
{
    for (const auto& p : allPresets())
    {
        const auto file = p.file (".mid");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        // The committed file holds exactly the pattern the generator makes today.
        const auto expected = phraseOf (p).buildMidiFile (parametersOf (p));
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (expected.midiFile.writeTo (bytes, 0));
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (file.loadFileAsData (onDisk));
        EXPECT_TRUE (onDisk == bytes.getMemoryBlock()) << file.getFullPathName();
    }

    // An independent reader agrees: format 0, 480 ticks, notes on channel 1, bars as set.
    const auto report = runMido (juce::String (R"(
import glob, mido
bad = []
)") + "root = " + juce::JSON::toString (initialFolder.getFullPathName()) +
                                 R"(
files = sorted(glob.glob(root + '/**/*.mid', recursive=True))
for f in files:
    m = mido.MidiFile(f)
    ons = [x for x in m.tracks[0] if x.type == 'note_on' and x.velocity > 0]
    if m.type != 0 or m.ticks_per_beat != 480 or len(ons) == 0 or any(x.channel != 0 for x in ons):
        bad.append(f)
print(len(files), len(bad))
)");
    // The script prints the file count and the bad count; with 120 presets it must print "120 0".
    // mido counts channels from zero, so channel 0 is MIDI channel 1.
    EXPECT_EQ (report.trim(), juce::String (allPresets().size()) + " 0");
}

TEST (InitialContentTest, TheCatalogueCoversEveryProviderAndItsDefaultModel)
{
    const auto catalogue = tovrin::network::AiModelCatalog::loadFromFile (contentFolder.getChildFile ("AIModels.json"));
    // One catalogue entry per registered provider, so a provider added to the registry without a
    // catalogue entry fails here.
    ASSERT_EQ (catalogue.size(), AiProviderRegistry::getProviders().size());

    // The settings tab finds a provider's models by its display name.
    for (const auto& descriptor : AiProviderRegistry::getProviders())
    {
        const auto* entry = std::find_if (catalogue.begin(), catalogue.end(), [&] (const auto& p) { return p.name == descriptor.displayName; });
        ASSERT_NE (entry, catalogue.end()) << descriptor.displayName;

        juce::StringArray codes;

        for (const auto& m : entry->models)
            codes.add (m.code);

        EXPECT_TRUE (codes.contains (descriptor.defaultModel)) << descriptor.displayName;
        auto unique = codes;
        // Case-sensitive removal, so the check flags only model codes that repeat exactly.
        unique.removeDuplicates (false);
        EXPECT_EQ (unique.size(), codes.size()) << descriptor.displayName;
    }
}

TEST (InitialContentTest, TheVersionFileNamesEveryContentPart)
{
    const auto text = contentFolder.getChildFile ("version.txt").loadFileAsString();
    // A single line is required: one CRLF ending is removed before the check, but any bare LF,
    // including a final newline, fails it.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);

    const auto values = AppConfig::parseKeyValueText (text);
    EXPECT_EQ (values["APP"], "1.0.1");

    // One version everywhere: the installed content, the program's settings and the plug-in
    // modules' descriptors all name the same one.
    EXPECT_EQ (values["APP"], AppConfig::getInstance().getVersion());
    // The plug-in build's version macro must agree with the configuration, which in turn must
    // match the content file.
    EXPECT_EQ (juce::String (JucePlugin_VersionString), AppConfig::getInstance().getVersion());

    // Every other content part carries its own version, separate from the APP version.
    for (const auto* key : { "SOUNDS", "PRESETS", "DOC", "OTHER" })
        EXPECT_EQ (values[key], "1.0.0") << key;
}

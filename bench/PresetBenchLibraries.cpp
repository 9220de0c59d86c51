/*
 * Builds the on-disk data the preset benchmarks read: preset library databases of a given row
 * count and folder trees of small preset XML files. They all live in one folder, which is emptied
 * on its first use in a process. Each file or tree is made only if it is not already there, so
 * benchmarks of the same size in one run share it.
 */
#include "PresetBenchLibraries.h"

#include "presets/PresetDatabase.h"

#include <random>

namespace nuvel::bench
{
juce::File benchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("NuvelPresetLibraryBench");
        f.deleteRecursively();
        f.createDirectory();
        return f;
    }();
    return folder;
}

namespace
{
const char* const words[] = { "warm", "pad", "lead", "bass", "bright", "dark", "soft", "glass", "air", "pluck",
                              "keys", "drone", "synth", "deep", "wide", "tape", "dust", "neon", "echo", "noir" };
} // namespace

juce::File libraryWithRows (int n)
{
    const auto file = benchFolder().getChildFile ("query-" + juce::String (n) + ".sqlite");

    if (file.existsAsFile())
        return file;

    // Seeding with the row count makes each size repeatable, and the serial in every name keeps
    // the names distinct.
    std::mt19937 random (1234u + (unsigned) n);
    tovrin::presets::PresetDatabase db;
    db.open (file);
    db.beginBatch();

    for (int i = 0; i < n; ++i)
    {
        juce::String name = juce::String (words[random() % 20]) + " " + words[random() % 20] + " " + juce::String (i);

        // Rows 7, 1007, 2007 and so on get the rare word, one row per thousand.
        if (i % 1000 == 7)
            name << " qzxjv";

        juce::StringArray tags;

        // There are up to three tag draws from 30 tags. A repeated draw is dropped, so a row can
        // have fewer tags than were drawn.
        for (unsigned t = 0, count = random() % 4; t < count; ++t)
            tags.addIfNotAlreadyThere ("tag" + juce::String ((int) (random() % 30)));

        const auto path = "/library/Presets/Author" + juce::String (i % 50) + "/p" + juce::String (i) + ".xml";
        db.upsert (path, i % 5 == 0 ? "sound" : "preset", name, "Author" + juce::String (i % 50), "Type" + juce::String (i % 10),
                   "Style" + juce::String (i % 7), "Pack" + juce::String (i % 20), tags, {});
    }

    db.commitBatch();
    db.beginBatch();

    // Favourites are picked by the database id of each row the empty filter returns, not by the
    // loop index.
    for (const auto& row : db.query ({}))
        if (row.id % 7 == 0)
            db.setFavorite (row.id, true);

    db.commitBatch();
    return file;
}

juce::File presetTree (int n)
{
    const auto root = benchFolder().getChildFile ("Presets" + juce::String (n));

    // An existing tree is reused as it is. The parent folders are made before each file is
    // written.
    if (! root.isDirectory())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto file = root.getChildFile ("Author" + juce::String (i % 20) + "/Pack" + juce::String (i % 7) + "/preset_" + juce::String (i) + ".xml");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TOVRIN_PRESET name=\"Preset " + juce::String (i)
                                  + "\" author=\"Author" + juce::String (i % 20) + "\" type=\"Pad\" style=\"Dark\" package=\"Pack"
                                  + juce::String (i % 7) + "\"\r\n  description=\"\" tags=\"warm,soft\" savedTimeMs=\"1\">\r\n"
                                  + "  <NuvelGenerationState keyRoot=\"C\" scaleMode=\"major\" octave=\"4\" bars=\"4\" tempo=\"120\"/>\r\n</TOVRIN_PRESET>\r\n");
        }
    }

    return root;
}
} // namespace nuvel::bench

// AI preset packages end to end: the real editor and AI front end against the fake provider on
// 127.0.0.1, preset files in the data folder, rows in the real library file read back by the
// sqlite3 program.

#include "AiWorkflowFixture.h"

#include "engine/system/ProductPaths.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTestSupport.h"

using nuvel::test::AiWorkflowFixture;
using nuvel::test::pumpUntil;

namespace
{
// Builds the fake provider's answer as compact JSON, one line. Several fields are out of range or
// oddly shaped on purpose: "style" has a slash, "tags" has an empty entry and a trailing space,
// "bass" is a text, and spicy 9 and complexity -30 are too large. The first test reads the saved
// file back to show how each is normalised. keyRoot, bars and octave can be set so a single answer
// can also carry bad musical values.
juce::String presetAnswer (const juce::String& name, const juce::String& keyRoot = "A", const juce::var& bars = 8,
                           const juce::var& octave = 4)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("name", name);
    o->setProperty ("type", "Lead");
    o->setProperty ("style", "Synth/wave");
    o->setProperty ("tags", "retro, , night ");
    o->setProperty ("description", "A gliding lead.");
    o->setProperty ("onlyPrompt", true);
    o->setProperty ("keyRoot", keyRoot);
    o->setProperty ("scaleMode", "Harmonic Minor");
    o->setProperty ("octave", octave);
    o->setProperty ("bars", bars);
    o->setProperty ("bass", "true");
    o->setProperty ("spicy", 9);
    o->setProperty ("space", 1);
    o->setProperty ("complexity", -30);
    o->setProperty ("density", 3);
    o->setProperty ("prompt", "Synthwave lead, 8 bars.");
    return juce::JSON::toString (juce::var (o), true);
}

// Adds the data paths and the package run controls to the AI workflow fixture, which supplies the
// editor, the fake provider server and the request helpers.
struct MainComponentPackagesTest : public AiWorkflowFixture
{
    static juce::File dataFolder() { return ProductPaths::getInstance().getDataDirectory(); }
    static juce::File library() { return dataFolder().getChildFile ("NuvelPresetLibrary.sqlite"); }
    // The run saves into a folder named after the cleaned package name, so callers pass the
    // cleaned form, e.g. "My/Pack:1" is looked up as "My_Pack_1".
    static juce::File packageFolder (const juce::String& name) { return dataFolder().getChildFile ("Presets/Tovrin/" + name); }

    // Starts a run the way the settings dialog does, by calling its onGeneratePackage callback
    // with a filled request. With direct false the prompt asks for text to be expanded by "AI
    // Enhance" rather than sent straight to MIDI generation. ASSERT_TRUE returns from this void
    // helper on failure, so a missing callback stops the test before the call.
    void start (const juce::String& packageName, int count, bool direct = true, const juce::String& description = "night drive")
    {
        SettingsDialog::PackageGenerationRequest request;
        request.packageName = packageName;
        request.description = description;
        request.directGenerationPrompts = direct;
        request.presetCount = count;
        // Through the dialog's callback, as the editor binds it.
        ASSERT_TRUE (editor->getSettingsDialog().onGeneratePackage != nullptr);
        // Refusals are reported synchronously: the last test reads the status right after this
        // call, with no pumping.
        editor->getSettingsDialog().onGeneratePackage (request);
    }

    // Pumps the message loop until the editor reports no run in progress, and gives up after the
    // 60000 limit; callers assert on the returned bool.
    bool waitForRunEnd() { return pumpUntil ([this] { return ! editor->isPackageGenerationRunning(); }, 60000); }

    juce::String lastStatus() const { return editor->getPackageStatusLog().strings.getLast(); }
};
} // namespace

//==============================================================================
TEST_F (MainComponentPackagesTest, EachAnswerBecomesAPresetFileAndALibraryRowWithARetryForABadAnswer)
{
    // The first answer is wrapped in a markdown code fence followed by prose and is still
    // accepted. Its c#, 3 bars and octave 9 come back as "c#", 4 and 6.
    enqueueAnswer ("```json\n" + presetAnswer ("Night Drive", "c#", 3, 9) + "\n```\nEnjoy!");
    // Prose with no JSON fails preset 2, which is retried once; the log shows "Generating 2/3
    // (retry 1)...".
    enqueueAnswer ("Sorry, I can only describe presets in prose.");
    // The retry succeeds, and its unknown key root "H" is saved as "C" in the second file.
    enqueueAnswer (presetAnswer ("Night Drive", "H"));
    enqueueAnswer (presetAnswer ("Night Drive"));

    // A slash and a colon in the package name become underscores in the folder and in the
    // "package" attribute.
    start ("My/Pack:1", 3);
    ASSERT_TRUE (waitForRunEnd());
    EXPECT_EQ (lastStatus(), "Package generation finished (3/3 saved)");
    EXPECT_TRUE (editor->getPackageStatusLog().contains ("Generating 2/3 (retry 1)..."));
    // Three presets plus one retry give four requests.
    ASSERT_EQ (server.getRequestCount(), 4u);

    // The main model, no schema, and the names used so far.
    const auto first = body (0), last = body (3);
    EXPECT_EQ (first["model"].toString(), "main-model");
    EXPECT_FALSE (first.hasProperty ("instructions")) << "one user prompt, no system prompt";
    EXPECT_TRUE (userText (first).startsWith ("SYSTEM INSTRUCTIONS:\nYou are designing ONE preset"));
    EXPECT_TRUE (userText (first).contains ("Overall theme for this whole preset package: \"night drive\"\nThis is preset 1 of 3 in the package"));
    EXPECT_TRUE (userText (first).contains ("will be sent directly to Nuvel's MIDI generation"));
    EXPECT_FALSE (userText (first).contains ("Names already used"));
    EXPECT_TRUE (userText (last).contains ("This is preset 3 of 3"));
    // The final prompt lists every name saved so far, duplicates included; the files themselves
    // are kept apart as "Night Drive 2" and "Night Drive 3".
    EXPECT_TRUE (userText (last).endsWith ("(do not repeat): Night Drive, Night Drive\n"));

    const auto folder = packageFolder ("My_Pack_1");
    const auto files = { folder.getChildFile ("Night Drive.xml"), folder.getChildFile ("Night Drive 2.xml"),
                         folder.getChildFile ("Night Drive 3.xml") };

    for (const auto& f : files)
        EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();

    // Values are normalised the way the editor will read them.
    const auto xml = juce::parseXML (folder.getChildFile ("Night Drive.xml"));
    ASSERT_NE (xml, nullptr);
    // The author is always "Tovrin", and the slash in the answer's style becomes an underscore.
    EXPECT_EQ (xml->getStringAttribute ("author"), "Tovrin");
    EXPECT_EQ (xml->getStringAttribute ("style"), "Synth_wave");
    EXPECT_EQ (xml->getStringAttribute ("package"), "My_Pack_1");
    const auto* state = xml->getChildByName ("NuvelGenerationState");
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("keyRoot"), "c#");
    EXPECT_EQ (state->getStringAttribute ("scaleMode"), "Harmonic Minor");
    EXPECT_EQ (state->getIntAttribute ("bars"), 4);
    EXPECT_EQ (state->getIntAttribute ("octave"), 6);
    EXPECT_EQ (state->getIntAttribute ("spicy"), 5);
    EXPECT_EQ (state->getIntAttribute ("complexity"), -10);
    EXPECT_EQ (state->getIntAttribute ("bass"), 1);
    // onlyPrompt true is stored as freePrompt 1, and the answer's "prompt" text goes into the
    // state's "style" attribute.
    EXPECT_EQ (state->getIntAttribute ("freePrompt"), 1);
    EXPECT_EQ (state->getStringAttribute ("style"), "Synthwave lead, 8 bars.");
    EXPECT_EQ (juce::parseXML (folder.getChildFile ("Night Drive 2.xml"))->getChildByName ("NuvelGenerationState")->getStringAttribute ("keyRoot"),
               "C");

    // The program the user has reads the rows the run wrote.
    EXPECT_EQ (nuvel::test::sqliteCli (library(), "SELECT count(*) FROM presets WHERE package='My_Pack_1' AND author='Tovrin' AND kind='preset';"),
               "3");
    // The answer's description lands in the notes column of the row for the third file.
    EXPECT_EQ (nuvel::test::sqliteCli (library(), "SELECT name || '|' || type || '|' || notes FROM presets WHERE file_path LIKE '%Night Drive 3.xml';"),
               "Night Drive|Lead|A gliding lead.");
}

TEST_F (MainComponentPackagesTest, ASecondFailureSkipsThePresetAndTheRunGoesOn)
{
    // Preset 1 fails twice, once on an empty name and once on a missing prompt. The skip message
    // gives the reason of the second failure only.
    enqueueAnswer (R"({"name": "", "prompt": "x"})");
    enqueueAnswer (R"({"name": "No prompt"})");
    // Two server errors in a row skip preset 2 after its one retry.
    server.enqueueJson (500, nuvel::test::FakeProviderServer::errorBody ("overloaded"));
    server.enqueueJson (500, nuvel::test::FakeProviderServer::errorBody ("overloaded"));
    enqueueAnswer (presetAnswer ("Kept"));

    // A name of only spaces falls back to "Generated". With direct false the prompt mentions "AI
    // Enhance".
    start ("  ", 3, false);
    ASSERT_TRUE (waitForRunEnd());
    // Two requests for each skipped preset plus one for the kept one.
    EXPECT_EQ (server.getRequestCount(), 5u);
    const auto& log = editor->getPackageStatusLog();
    EXPECT_TRUE (log.contains ("Skipped preset 1: AI response had no prompt text.")) << log.joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("Skipped preset 2: AI request failed.")) << log.joinIntoString ("\n");
    EXPECT_EQ (lastStatus(), "Package generation finished (1/3 saved)");
    EXPECT_TRUE (packageFolder ("Generated").getChildFile ("Kept.xml").existsAsFile()) << "a blank package name gives \"Generated\"";
    EXPECT_TRUE (userText (body (0)).contains ("expanded by pressing \"AI Enhance\""));
}

TEST_F (MainComponentPackagesTest, StopEndsTheRunWhenTheRequestInFlightAnswersAndDropsThatAnswer)
{
    // The held answer is not sent until its handle is signalled, which keeps the first request in
    // flight.
    const auto late = enqueueHeldAnswer (presetAnswer ("Late"));
    start ("Stopped", 5);
    ASSERT_TRUE (server.waitForRequests (1, 20000));
    // Stopping while a request is open only marks the run; the status changes at once, but the run
    // goes on until that request answers.
    editor->getSettingsDialog().onStopPackageGeneration();
    EXPECT_EQ (lastStatus(), "Stopping after the current request...");
    EXPECT_TRUE (editor->isPackageGenerationRunning());

    // Releasing the answer ends the run. The answer is dropped without a file, and no second
    // request is made.
    late->signal();
    ASSERT_TRUE (waitForRunEnd());
    EXPECT_EQ (lastStatus(), "Package generation stopped (0/5 saved)");
    EXPECT_EQ (server.getRequestCount(), 1u);
    EXPECT_FALSE (packageFolder ("Stopped").getChildFile ("Late.xml").exists());
}

TEST_F (MainComponentPackagesTest, RefusalsSendNothingAndCountsAreClamped)
{
    // A description of only spaces is refused before anything is sent.
    start ("P", 3, true, "   ");
    EXPECT_EQ (lastStatus(), "Enter a description first.");

    AiProviderSettings::setApiKey ("openai", "");
    start ("P", 3);
    EXPECT_EQ (lastStatus(), "No openai API key configured (API Keys tab).");
    // The key is put back so the later cases get past the key check.
    AiProviderSettings::setApiKey ("openai", testKey);

    // A library that cannot be opened is said at once, before any request is paid for.
    const auto blocked = library().getSiblingFile ("blocked");
    ASSERT_TRUE (blocked.createDirectory());
    // The data folder now points inside the scratch directory. Making the library path a directory
    // means it cannot be opened as a file.
    ASSERT_TRUE (ProductPaths::getInstance().setDataDirectoryOverride (blocked.getChildFile ("file")));
    ASSERT_TRUE (blocked.getChildFile ("file/NuvelPresetLibrary.sqlite").createDirectory());
    start ("P", 3);
    EXPECT_TRUE (lastStatus().startsWith ("Could not open the preset library ")) << lastStatus();
    EXPECT_FALSE (editor->isPackageGenerationRunning());
    EXPECT_EQ (server.getRequestCount(), 0u);
    // An empty File clears the override, so the clamp cases use the normal data folder again.
    ProductPaths::getInstance().setDataDirectoryOverride ({});

    struct Case
    {
        int asked;
        const char* firstStatus;
    };

    // The asked count is clamped to 1..20: 0 and -4 run one preset, 50 runs twenty. Index 0 of the
    // log holds the new run's first line, so each start begins a fresh log.
    for (const auto& c : { Case { 0, "Generating 1/1..." }, Case { -4, "Generating 1/1..." }, Case { 50, "Generating 1/20..." } })
    {
        enqueueAnswer ("not a preset", 2000);
        start ("P", c.asked);
        EXPECT_EQ (editor->getPackageStatusLog()[0], c.firstStatus);
        // Each run is stopped and waited out so the next start does not meet a run still going.
        editor->getSettingsDialog().onStopPackageGeneration();
        ASSERT_TRUE (waitForRunEnd());
    }
}

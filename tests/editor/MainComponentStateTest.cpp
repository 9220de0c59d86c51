// The editor's state in the processor's tree: what a new editor restores from it, what it
// clamps, and what it writes back while it is open.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "support/MessagePump.h"

#include <functional>

namespace
{
struct MainComponentStateTest : public ::testing::Test
{
    const bool soundWritten = nuvel::test::writeToneSound();
    NuvelAudioProcessor processor;
    std::unique_ptr<MainComponent> editor;

    void SetUp() override { ASSERT_TRUE (soundWritten); }

    /** Writes the keys into the processor's tree, then opens an editor on it. */
    void openWith (const std::function<void (juce::ValueTree&)>& edit)
    {
        auto t = processor.copyState();
        edit (t);
        processor.replaceState (t);
        editor = std::make_unique<MainComponent> (processor);
        nuvel::test::pumpMessages (30);
    }

    template <typename T>
    T& child (const char* id)
    {
        return *dynamic_cast<T*> (editor->findChildWithID (id));
    }

    juce::String comboText (const char* id) { return child<juce::ComboBox> (id).getText(); }
};

juce::String phraseJson (const juce::String& notes)
{
    return R"({"title":"t","rawJson":"","parseDiagnostics":"","notes":[)" + notes + "]}";
}
} // namespace

TEST_F (MainComponentStateTest, RestoreShowsEachKeyWithItsDefaultsAndClamps)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        std::function<void (MainComponentStateTest&)> check;
    };

    const Case cases[] = {
        { "no keyRoot shows C",
          [] (juce::ValueTree& t) { t.removeProperty ("keyRoot", nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.comboText ("keyBox"), "C"); } },
        { "a key that is no item stays free text and is sent unchanged",
          [] (juce::ValueTree& t) { t.setProperty ("keyRoot", "Db", nullptr); },
          [] (MainComponentStateTest& f) {
              EXPECT_EQ (f.comboText ("keyBox"), "Db");
              EXPECT_EQ (f.editor->getLastParameters().keyRoot, "Db");
          } },
        { "three bars of phrase restore as 4",
          [] (juce::ValueTree& t) {
              t.setProperty ("midiPreviewResult", phraseJson (R"({"note":60,"startBeat":8,"durationBeats":4,"velocity":90})"), nullptr);
          },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.comboText ("barsBox"), "4"); } },
        { "four and a half bars restore as 5 and a missing velocity as 100",
          [] (juce::ValueTree& t) {
              t.setProperty ("midiPreviewResult", phraseJson (R"({"note":60,"startBeat":16,"durationBeats":2})"), nullptr);
          },
          [] (MainComponentStateTest& f) {
              EXPECT_EQ (f.comboText ("barsBox"), "5");
              ASSERT_EQ (f.editor->getCurrentResult().notes.size(), 1);
              EXPECT_EQ (f.editor->getCurrentResult().notes[0].velocity, 100);
              EXPECT_EQ (f.editor->getMidiPreview().getNotes().size(), 1);
          } },
        { "a bad phrase is clamped before anything draws or plays it",
          [] (juce::ValueTree& t) {
              t.setProperty ("midiPreviewResult",
                             phraseJson (R"({"note":999,"startBeat":-5,"durationBeats":1e300,"velocity":5000},)"
                                         R"({"note":60,"startBeat":1e300,"durationBeats":1})"),
                             nullptr);
          },
          [] (MainComponentStateTest& f) {
              ASSERT_EQ (f.editor->getCurrentResult().notes.size(), 1);
              const auto& n = f.editor->getCurrentResult().notes[0];
              EXPECT_EQ (n.note, 127);
              EXPECT_EQ (n.velocity, 127);
              EXPECT_DOUBLE_EQ (n.startBeat, 0.0);
              EXPECT_LE (n.durationBeats, 1024.0);
              EXPECT_EQ (f.comboText ("barsBox"), "256");
          } },
        { "an absurd bar count without a phrase is clamped",
          [] (juce::ValueTree& t) { t.setProperty ("bars", 100000, nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.comboText ("barsBox"), "256"); } },
        { "a phrase text that is no object leaves the phrase empty",
          [] (juce::ValueTree& t) { t.setProperty ("midiPreviewResult", "[1,2,3]", nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_TRUE (f.editor->getCurrentResult().notes.isEmpty()); } },
        { "refresh rate 0 becomes 1 and variety -5 becomes 0",
          [] (juce::ValueTree& t) {
              t.setProperty ("guiRefreshRateHz", 0, nullptr);
              t.setProperty ("soundVariety", -5, nullptr);
          },
          [] (MainComponentStateTest& f) {
              EXPECT_EQ (f.editor->getTimerRateHz(), 1);
              EXPECT_EQ (f.processor.soundVariety, 0);
          } },
        { "refresh rate 60 becomes 30",
          [] (juce::ValueTree& t) { t.setProperty ("guiRefreshRateHz", 60, nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.editor->getTimerRateHz(), 30); } },
        { "knobs, switches, tempo and the view",
          [] (juce::ValueTree& t) {
              t.setProperty ("spicy", -4, nullptr);
              t.setProperty ("density", 40, nullptr);
              t.setProperty ("bass", true, nullptr);
              t.setProperty ("deterministicMode", false, nullptr);
              t.setProperty ("style", "airy pad", nullptr);
              t.setProperty ("midiPreviewRowHeightScale", 3.0, nullptr);
              t.setProperty ("midiPreviewHorizontalZoom", 99.0, nullptr);
              t.setProperty ("midiPreviewDragFormatWav", true, nullptr);
          },
          [] (MainComponentStateTest& f) {
              nuvel::test::pumpMessages (30); // knobs take their values asynchronously
              EXPECT_DOUBLE_EQ (f.child<juce::Slider> ("spicyKnob").getValue(), -4.0);
              EXPECT_DOUBLE_EQ (f.child<juce::Slider> ("densityKnob").getValue(), 10.0);
              EXPECT_TRUE (f.child<juce::Button> ("bassToggle").getToggleState());
              EXPECT_FALSE (f.child<juce::Button> ("deterministicToggle").getToggleState());
              EXPECT_EQ (f.child<juce::TextEditor> ("styleBox").getText(), "airy pad");
              EXPECT_FLOAT_EQ (f.editor->getMidiPreview().getRowHeightScale(), 3.0f);
              EXPECT_FLOAT_EQ (f.editor->getMidiPreview().getHorizontalZoom(), 3.0f);
              EXPECT_TRUE (f.editor->getMidiPreview().isDragFormatWav());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.reset();
        processor.replaceState (juce::ValueTree (NuvelAudioProcessor::stateType));
        openWith (c.edit);
        c.check (*this);
    }
}

TEST_F (MainComponentStateTest, MusicalControlsAreWrittenBackTheMomentTheyChange)
{
    openWith ([] (juce::ValueTree&) {});
    const auto tree = [this] { return processor.copyState(); };

    child<juce::ComboBox> ("keyBox").setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (tree()["keyRoot"].toString(), "E");
    child<juce::ComboBox> ("modeBox").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (tree()["scaleMode"].toString(), "minor");
    child<juce::ComboBox> ("octaveBox").setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ ((int) tree()["octave"], 6);
    child<juce::ComboBox> ("barsBox").setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ ((int) tree()["bars"], 16);
    EXPECT_EQ (editor->getLastParameters().bars, 16);

    child<juce::Slider> ("complexityKnob").setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ ((int) tree()["complexity"], 7);

    child<juce::Button> ("bassToggle").triggerClick();
    nuvel::test::pumpMessages (30);
    EXPECT_EQ ((bool) tree()["bass"], child<juce::Button> ("bassToggle").getToggleState());

    auto& style = child<juce::TextEditor> ("styleBox");
    style.setText ("", juce::dontSendNotification);
    style.insertTextAtCaret ("gritty acid line");
    nuvel::test::pumpMessages (30); // the editor reports typing asynchronously
    EXPECT_EQ (tree()["style"].toString(), "gritty acid line");
}

TEST_F (MainComponentStateTest, SavedPhraseAndViewRoundTripIntoTheNextEditor)
{
    openWith ([] (juce::ValueTree& t) {
        t.setProperty ("midiPreviewResult",
                       phraseJson (R"({"note":61,"startBeat":0.25,"durationBeats":0.75,"velocity":33},)"
                                   R"({"note":70,"startBeat":3,"durationBeats":1,"velocity":99})"),
                       nullptr);
    });
    editor->getMidiPreview().setRowHeightScale (2.5f);
    editor->setMidiPreviewHeight (410.0f);
    editor.reset(); // the destructor saves

    const auto t = processor.copyState();
    EXPECT_DOUBLE_EQ ((double) t["midiPreviewRowHeightScale"], 2.5);
    EXPECT_DOUBLE_EQ ((double) t["midiPreviewHeight"], 410.0);

    openWith ([] (juce::ValueTree&) {});
    const auto& notes = editor->getCurrentResult().notes;
    ASSERT_EQ (notes.size(), 2);
    EXPECT_EQ (notes[0].note, 61);
    EXPECT_DOUBLE_EQ (notes[0].startBeat, 0.25);
    EXPECT_DOUBLE_EQ (notes[0].durationBeats, 0.75);
    EXPECT_EQ (notes[0].velocity, 33);
    EXPECT_EQ (notes[1].velocity, 99);
    EXPECT_EQ (editor->getCurrentResult().title, "t");
    EXPECT_FLOAT_EQ (editor->getMidiPreview().getRowHeightScale(), 2.5f);
}

/*
 * Drives the real editor through its demo layer: the named targets it registers, the commands a
 * script calls by name, the overlays that follow each side window, and the built-in tour that
 * autoplay writes out and plays. A fixture builds a standalone-type processor and its editor with
 * a tone sound on disk and the script variable set empty. Each test calls commands on the editor,
 * pumps the message loop until the effect shows, and then checks controls, overlay states and the
 * runtime log. Teardown destroys the editor first and then pumps messages, so that whatever it
 * left queued is delivered before the next test.
 */
#include "editor/MainComponent.h"

#include "BinaryData.h"
#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "engine/system/ProductPaths.h"
#include "support/MessagePump.h"
#include "support/TestPictures.h"
#include "ui/TovrinMemoEditor.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Each test gets a fresh processor, created the way the standalone wrapper creates it, and an
// editor on it, both owned by the members below.
struct DemoEditorFixture : ::testing::Test
{
    void SetUp() override
    {
        // The script variable exists before the editor's threads start, so a test setting it
        // later replaces its value in place instead of growing the environment under a thread
        // reading it (the time-zone lookup in a local time does). Empty counts as not set.
        useDemoScript ("");
        // A tone in the sounds folder lets the editor find a usable sound, so it does not build a
        // sound package of its own while the test runs.
        ASSERT_TRUE (nuvel::test::writeToneSound());
        // The wrapper type is read when the processor is constructed, so it is set just around
        // that construction and reset to undefined afterwards, leaving later processors untouched.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<NuvelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor = std::make_unique<MainComponent> (*processor);
    }

    void TearDown() override
    {
        // The editor ends before the pump, so callbacks it posted are delivered here and not
        // during the next test.
        editor.reset();
        nuvel::test::pumpMessages (20);
    }

    // Looks a registered control up by name and casts it to the kind the test expects; an unknown
    // name or a control of another kind records a failure that carries the name.
    template <typename Kind>
    Kind& target (const char* name)
    {
        auto* found = dynamic_cast<Kind*> (editor->getDemoTargets().findTarget (name));
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }

    // The third argument of setenv allows replacing a value that already exists, which SetUp
    // relies on to create the variable early.
    static void useDemoScript (const juce::String& path) { ::setenv ("NUVEL_DEMO_SCRIPT", path.toRawUTF8(), 1); }

    // Sends the JSON text as the arguments of setControlValue; text that does not parse reaches
    // the command as a void value.
    bool setControl (const juce::String& json) { return editor->callCommand ("setControlValue", juce::JSON::parse (json)); }

    // The editor's demo events land in this log, and the tests look for lines such as "] Demo
    // started" ending in CRLF.
    [[nodiscard]] juce::String runtimeLog() const
    {
        return ProductPaths::getInstance().getDataDirectory().getChildFile ("Logs/runtime.log").loadFileAsString();
    }

    std::unique_ptr<NuvelAudioProcessor> processor;
    std::unique_ptr<MainComponent> editor;
};

// A ten-row list that draws nothing. Tests register it as a demo target to check how
// setControlValue picks rows.
struct RowsModel final : public juce::ListBoxModel
{
    int getNumRows() override { return 10; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
};
} // namespace

//==============================================================================
TEST_F (DemoEditorFixture, EveryControlIdAndThePresetToolbarAreRegistered)
{
    auto& targets = editor->getDemoTargets();

    // Every listed id must resolve to a child of the editor with the same component id, and none
    // may be bound to a parameter id.
    for (const auto* id : MainComponent::componentIds)
    {
        auto* component = targets.findTarget (id);
        ASSERT_NE (component, nullptr) << id;
        EXPECT_EQ (component->getComponentID(), juce::String (id));
        EXPECT_TRUE (editor->isParentOf (component)) << id;
        EXPECT_EQ (targets.getParameterId (id), "") << id;
    }

    // The preset toolbar is registered under its own name in addition to the listed ids.
    EXPECT_NE (targets.findTarget ("presetToolbar"), nullptr);
    // Before any side window opens, the main overlay is the active one and sits directly in the
    // editor.
    EXPECT_EQ (editor->getDemoController().getActiveOverlay(), &editor->getDemoOverlay (MainComponent::DemoOverlayIndex::main));
    EXPECT_EQ (editor->getDemoOverlay (MainComponent::DemoOverlayIndex::main).getParentComponent(), editor.get());
    EXPECT_TRUE (runtimeLog().contains ("] DemoController constructed\r\n"));
}

TEST_F (DemoEditorFixture, CommandsAnswerAsTheirTableSays)
{
    struct Case
    {
        const char* command;
        const char* arguments;
        bool expected;
    };

    // False means a refused call: an unknown name or one with different case, missing target or
    // file arguments, a file that does not exist, or arguments that are not an object. Closing
    // windows that were never opened and the play commands still answer true.
    const Case cases[] = {
        { "noSuchCommand", "{}", false },
        { "Generate", "{}", false }, // names are compared exactly
        { "highlightTarget", "{}", false },
        { "highlightTarget", R"({"target": "generateButton"})", true },
        { "loadMidiFromPath", "{}", false },
        { "loadMidiFromPath", R"({"file": "/nonexistent/phrase.mid"})", false },
        { "attachDemoOverlay", R"({"target": "elsewhere"})", true },
        { "closeSoundBrowser", "{}", true },
        { "closePresetBrowser", "{}", true },
        { "closeTransformPanel", "{}", true },
        { "setSettingsTab", "7", false },
        { "playPreview", "{}", true },
        { "auditionSound", "{}", true },
        { "setControlValue", "[]", false },
        { "setControlValue", R"({"target": "noSuchControl"})", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (editor->callCommand (c.command, juce::JSON::fromString (c.arguments)), c.expected) << c.command << " " << c.arguments;
}

TEST_F (DemoEditorFixture, HighlightTargetPointsAtTheControlOnTheMainOverlay)
{
    auto& overlay = editor->getDemoOverlay (MainComponent::DemoOverlayIndex::main);
    ASSERT_TRUE (editor->callCommand ("highlightTarget", juce::JSON::parse (R"({"target": "generateButton"})")));

    auto* button = editor->getDemoTargets().findTarget ("generateButton");
    ASSERT_NE (button, nullptr);
    // The highlight box is the button's bounds mapped into the overlay's coordinates, and the
    // pointer is shown with it.
    EXPECT_EQ (overlay.getState().highlightBounds, overlay.getLocalArea (button, button->getLocalBounds()).toFloat());
    EXPECT_TRUE (overlay.getState().showMouse);
}

TEST_F (DemoEditorFixture, TheTransformPanelOpensLeftOfTheEditorWithItsOverlay)
{
    ASSERT_TRUE (editor->callCommand ("openTransformPanel", {}));
    auto* window = editor->getTransformWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    // The window sits 12 pixels left of the editor. For example, with the editor at screen x 500
    // and a window 300 wide, the window's x is 188.
    EXPECT_EQ (window->getX(), editor->getScreenX() - window->getWidth() - 12);
    auto& overlay = editor->getDemoOverlay (MainComponent::DemoOverlayIndex::transform);
    EXPECT_EQ (editor->getDemoController().getActiveOverlay(), &overlay);
    // The transform overlay lives inside the window and becomes active; closing the panel hands
    // control back to the main overlay.
    EXPECT_TRUE (window->isParentOf (&overlay));

    ASSERT_TRUE (editor->callCommand ("closeTransformPanel", {}));
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (editor->getDemoController().getActiveOverlay(), &editor->getDemoOverlay (MainComponent::DemoOverlayIndex::main));
}

TEST_F (DemoEditorFixture, SettingsOpenWithTheirOverlayAndTabsAreClamped)
{
    // There is no settings dialog yet to switch tabs in, so the command refuses.
    EXPECT_FALSE (editor->callCommand ("setSettingsTab", juce::JSON::parse (R"({"index": 1})"))) << "no settings window yet";

    ASSERT_TRUE (editor->callCommand ("openSettings", {}));
    EXPECT_EQ (editor->getDemoController().getActiveOverlay(), &editor->getDemoOverlay (MainComponent::DemoOverlayIndex::settings));

    struct Case
    {
        const char* arguments;
        bool expected;
        int tab; // -1: the last tab
    };

    // The rows run in order, and each starts from the tab the row above left. Index 99 clamps to
    // the last tab and -1 to the first. Array arguments are refused, and the first tab set by the
    // row before stays.
    const Case cases[] = {
        { R"({"index": 1})", true, 1 },
        { R"({"index": 99})", true, -1 },
        { R"({"index": -1})", true, 0 },
        { "[2]", false, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (editor->callCommand ("setSettingsTab", juce::JSON::parse (c.arguments)), c.expected) << c.arguments;
        const auto& tabs = editor->getSettingsDialog().getTabs();
        // A negative expected tab stands for the last tab, whatever count the dialog has.
        EXPECT_EQ (tabs.getCurrentTabIndex(), c.tab < 0 ? tabs.getNumTabs() - 1 : c.tab) << c.arguments;
    }
}

TEST_F (DemoEditorFixture, TheBrowserCommandsOpenTheRealWindowsWithTheirOverlays)
{
    const auto& main = editor->getDemoOverlay (MainComponent::DemoOverlayIndex::main);

    ASSERT_TRUE (editor->callCommand ("openSoundBrowser", {}));
    auto* sounds = editor->getSoundsWindow();
    ASSERT_NE (sounds, nullptr);
    EXPECT_TRUE (sounds->isVisible());
    auto& soundOverlay = editor->getDemoOverlay (MainComponent::DemoOverlayIndex::soundBrowser);
    EXPECT_EQ (editor->getDemoController().getActiveOverlay(), &soundOverlay);
    EXPECT_TRUE (sounds->isParentOf (&soundOverlay));
    ASSERT_TRUE (editor->callCommand ("closeSoundBrowser", {}));
    EXPECT_FALSE (sounds->isVisible());
    EXPECT_EQ (editor->getDemoController().getActiveOverlay(), &main);

    ASSERT_TRUE (editor->callCommand ("openPresetBrowser", {}));
    auto* presets = editor->getPresetToolbar().getBrowserWindow();
    ASSERT_NE (presets, nullptr);
    EXPECT_TRUE (presets->isVisible());
    auto& presetOverlay = editor->getDemoOverlay (MainComponent::DemoOverlayIndex::presetBrowser);
    EXPECT_EQ (editor->getDemoController().getActiveOverlay(), &presetOverlay);
    EXPECT_TRUE (presets->isParentOf (&presetOverlay));
    // The preset overlay covers the whole browser window.
    EXPECT_EQ (presetOverlay.getBounds(), presets->getLocalBounds());
    // Opening it while it is already open gives back the same window, not a second one.
    ASSERT_TRUE (editor->callCommand ("openPresetBrowser", {}));
    EXPECT_EQ (editor->getPresetToolbar().getBrowserWindow(), presets) << "the window is reused";
    ASSERT_TRUE (editor->callCommand ("closePresetBrowser", {}));
    EXPECT_FALSE (presets->isVisible());
    EXPECT_EQ (editor->getDemoController().getActiveOverlay(), &main);
}

TEST_F (DemoEditorFixture, TheTourCaptionStaysReadableWhileThePresetBrowserLiesOverTheEditor)
{
    // The editor where the program's window puts it, the built-in tour installed.
    editor->addToDesktop (0);
    // The tour is measured on the desktop at the editor's usual size, so screen bounds compare as
    // they would for a user.
    editor->centreWithSize (900, 620);
    editor->setVisible (true);
    auto& controller = editor->getDemoController();
    ASSERT_TRUE (controller.loadScript (juce::String::createStringFromData (BinaryData::DefaultDemo_json, BinaryData::DefaultDemo_jsonSize)));

    const auto& actions = controller.getScript().actions;
    // Finds the tour's caption by the start of its text. If no caption starts that way, it records
    // a failure and returns an empty action, so later checks fail instead of reading garbage.
    const auto captionAt = [&actions] (const char* start) {
        for (const auto& a : actions)
            if (a.type == "caption" && a.text.startsWith (start))
                return a;
        ADD_FAILURE() << start;
        return tovrin::demo::DemoAction();
    };
    const auto presets = captionAt ("Presets keep whole setups");
    auto& main = editor->getDemoOverlay (MainComponent::DemoOverlayIndex::main);
    auto& browserOverlay = editor->getDemoOverlay (MainComponent::DemoOverlayIndex::presetBrowser);

    // The tour's steps as its timeline runs them: the caption, then the browser opens.
    ASSERT_TRUE (controller.executeAction (presets));
    // The caption runs first and the browser opens after, as on the tour's timeline; the checks
    // below expect the browser's overlay to take up the caption that is already showing.
    ASSERT_TRUE (editor->callCommand ("openPresetBrowser", {}));
    auto* window = editor->getPresetToolbar().getBrowserWindow();
    ASSERT_NE (window, nullptr);
    // Lets the window lay out and paint before its bounds are compared.
    nuvel::test::pumpMessages (20);

    // The browser window covers the editor's caption, so the caption shows at the foot of the
    // browser, in the tour's own style.
    ASSERT_TRUE (window->getScreenBounds().intersects (main.localAreaToGlobal (main.getCaptionArea())));
    EXPECT_EQ (browserOverlay.getState().captionText, presets.text);
    EXPECT_TRUE (browserOverlay.getState().showCaption);
    // The caption in the browser uses the same font size as the main overlay's.
    EXPECT_EQ (browserOverlay.getState().fontSize, main.getState().fontSize);
    const auto picture = window->createComponentSnapshot (window->getLocalBounds());
    // The snapshot paints the window, so a draw count above zero shows the caption really drew,
    // not only that its state was set.
    EXPECT_GT (browserOverlay.getLastCaptionDrawCount(), 0);
    nuvel::test::saveTestPicture (picture, "tour-preset-browser-caption.png");

    // Captions that come while it is open follow; closed, the browser keeps none for next time.
    const auto settings = captionAt ("Settings hold your provider");
    // A caption run while the browser is open goes to the browser's overlay too. Once the browser
    // closes, its overlay drops the text and the main overlay keeps the latest caption.
    ASSERT_TRUE (controller.executeAction (settings));
    EXPECT_EQ (browserOverlay.getState().captionText, settings.text);
    ASSERT_TRUE (editor->callCommand ("closePresetBrowser", {}));
    EXPECT_TRUE (browserOverlay.getState().captionText.isEmpty());
    EXPECT_EQ (main.getState().captionText, settings.text);

    // A side window that leaves the editor's caption free shows none: the transform panel opens
    // beside the editor.
    ASSERT_TRUE (editor->callCommand ("openTransformPanel", {}));
    // This has to hold for the next check to mean anything: the transform window must leave the
    // caption area uncovered.
    ASSERT_FALSE (editor->getTransformWindow()->getScreenBounds().intersects (main.localAreaToGlobal (main.getCaptionArea())));
    EXPECT_TRUE (editor->getDemoOverlay (MainComponent::DemoOverlayIndex::transform).getState().captionText.isEmpty());
    ASSERT_TRUE (editor->callCommand ("closeTransformPanel", {}));
}

TEST_F (DemoEditorFixture, AttachDemoOverlayPicksTheNamedOverlay)
{
    struct Case
    {
        const char* target;
        MainComponent::DemoOverlayIndex index;
    };

    // Names are compared exactly. An empty name and "Settings" with a capital both fall back to
    // the main overlay, and the call still answers true.
    const Case cases[] = {
        { "soundBrowser", MainComponent::DemoOverlayIndex::soundBrowser }, { "presetBrowser", MainComponent::DemoOverlayIndex::presetBrowser },
        { "settings", MainComponent::DemoOverlayIndex::settings },         { "transform", MainComponent::DemoOverlayIndex::transform },
        { "", MainComponent::DemoOverlayIndex::main },                     { "Settings", MainComponent::DemoOverlayIndex::main },
    };

    for (const auto& c : cases)
    {
        // The var takes the DynamicObject into its reference count and frees it when the last
        // reference goes.
        auto* arguments = new juce::DynamicObject();
        arguments->setProperty ("target", c.target);
        ASSERT_TRUE (editor->callCommand ("attachDemoOverlay", juce::var (arguments)));
        EXPECT_EQ (editor->getDemoController().getActiveOverlay(), &editor->getDemoOverlay (c.index)) << c.target;
    }

    // Side overlays never show captions; the main one keeps them.
    EXPECT_FALSE (editor->getDemoOverlay (MainComponent::DemoOverlayIndex::settings).getState().showCaption);
    // After the loop the main overlay is active, and the controller names it as the overlay that
    // shows captions.
    EXPECT_EQ (editor->getDemoController().getCaptionOverlay(), &editor->getDemoOverlay (MainComponent::DemoOverlayIndex::main));
}

//==============================================================================
TEST_F (DemoEditorFixture, ComboBoxesSelectAtOnceOrAfterThePopup)
{
    auto& keyBox = target<juce::ComboBox> ("keyBox");

    // With openPopup false the selection changes at once, and index 3 is the fourth item.
    ASSERT_TRUE (setControl (R"({"target": "keyBox", "openPopup": false, "index": 3})"));
    EXPECT_EQ (keyBox.getSelectedItemIndex(), 3);

    ASSERT_TRUE (setControl (R"({"target": "keyBox", "openPopup": false, "text": "F"})"));
    EXPECT_EQ (keyBox.getText(), "F");

    // Without openPopup the popup is shown, and the selection changes only once it runs, so the
    // index is not yet 2 right after the call. Pumping messages then completes the choice and
    // closes the popup.
    ASSERT_TRUE (setControl (R"({"target": "keyBox", "index": 2})"));
    EXPECT_NE (keyBox.getSelectedItemIndex(), 2) << "the selection follows the popup";
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return keyBox.getSelectedItemIndex() == 2; }, 20000));
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! keyBox.isPopupActive(); }, 20000));
}

TEST_F (DemoEditorFixture, SlidersAnimateInStepsOfThirtyFiveMilliseconds)
{
    auto& creativity = target<juce::Slider> ("creativitySlider");

    struct Case
    {
        const char* arguments;
        int steps;
    };

    // Steps are the duration divided by 35 ms, rounded down, with at least one. So 1000 ms gives
    // 28 (1000 / 35 is 28.57), 10 ms gives 1, and no duration gives the usual 14.
    const Case cases[] = {
        { R"({"target": "creativitySlider", "value": 80, "durationMs": 1000})", 28 },
        { R"({"target": "creativitySlider", "value": 10, "durationMs": 10})", 1 },
        { R"({"target": "creativitySlider", "value": 60})", 14 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (setControl (c.arguments));
        // Each animated call adds an animator, and the last one in the list belongs to this call.
        auto* animator = editor->getSliderAnimators().getLast();
        ASSERT_NE (animator, nullptr);
        EXPECT_EQ (animator->getTotalSteps(), c.steps) << c.arguments;
        EXPECT_EQ (animator->getIntervalMs(), 35);
        // Each ramp ends before the next row starts, so the knob finishes at the last row's value,
        // 60.
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return animator->isFinished(); }, 30000)) << c.arguments;
    }

    EXPECT_DOUBLE_EQ (creativity.getValue(), 60.0);

    ASSERT_TRUE (setControl (R"({"target": "creativitySlider", "value": 25, "animate": false})"));
    EXPECT_DOUBLE_EQ (creativity.getValue(), 25.0);
}

TEST_F (DemoEditorFixture, NumbersThatAreNotFiniteLeaveTheControlsAsTheyWere)
{
    auto& spicy = target<juce::Slider> ("spicyKnob");
    spicy.setValue (4.0, juce::sendNotificationSync);

    // Straight from the script's JSON: "1e999" reads as infinity, a text "nan" as NaN.
    for (const auto* value : { R"("nan")", R"("-nan")", "1e999", "-1e999", R"("inf")" })
    {
        const auto now = juce::String (R"({"target": "spicyKnob", "animate": false, "value": )") + value + "}";
        ASSERT_TRUE (setControl (now)) << now;
        EXPECT_EQ (spicy.getValue(), 4.0) << now;

        // Animated, the ramp still runs to its end but leaves the knob where it was.
        const auto animated = juce::String (R"({"target": "spicyKnob", "durationMs": 35, "value": )") + value + "}";
        ASSERT_TRUE (setControl (animated)) << animated;
        auto* animator = editor->getSliderAnimators().getLast();
        ASSERT_NE (animator, nullptr) << animated;
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return animator->isFinished(); }, 30000)) << animated;
        EXPECT_EQ (spicy.getValue(), 4.0) << animated;
    }

    // A finite value out of range is clamped; a duration that is no finite number takes the
    // usual 14 steps, a huge one at most ten minutes of them.
    ASSERT_TRUE (setControl (R"({"target": "spicyKnob", "animate": false, "value": -1e300})"));
    // -1e300 is clamped to the knob's lowest value, -10.
    EXPECT_EQ (spicy.getValue(), -10.0);

    // 1e300 ms is capped at ten minutes, so it takes 600000 / 35, which is 17142 steps.
    for (const auto& [duration, steps] : { std::pair<const char*, int> { R"("nan")", 14 }, { "1e999", 14 }, { "1e300", 600000 / 35 } })
    {
        ASSERT_TRUE (setControl (juce::String (R"({"target": "spicyKnob", "value": 2, "durationMs": )") + duration + "}"));
        ASSERT_NE (editor->getSliderAnimators().getLast(), nullptr) << duration;
        EXPECT_EQ (editor->getSliderAnimators().getLast()->getTotalSteps(), steps) << duration;
    }

    // Indexes: the control keeps its selection.
    auto& keyBox = target<juce::ComboBox> ("keyBox");
    keyBox.setSelectedItemIndex (5, juce::sendNotificationSync);
    // An index that is not finite leaves the combo box on item 5, whether it comes as the text
    // "nan" or as 1e999.
    ASSERT_TRUE (setControl (R"({"target": "keyBox", "openPopup": false, "index": "nan"})"));
    EXPECT_EQ (keyBox.getSelectedItemIndex(), 5);
    ASSERT_TRUE (setControl (R"({"target": "keyBox", "openPopup": false, "index": 1e999})"));
    EXPECT_EQ (keyBox.getSelectedItemIndex(), 5);

    RowsModel model;
    juce::ListBox list ("rows", &model);
    list.setBounds (0, 0, 200, 300);
    list.updateContent();
    list.selectRow (3);
    // A list the test registers is set the same way the editor's own lists are, and its selection
    // stays on row 3.
    editor->getDemoTargets().registerTarget ("testList", &list, {});
    ASSERT_TRUE (setControl (R"({"target": "testList", "index": "-nan"})"));
    EXPECT_EQ (list.getSelectedRow(), 3);

    editor->callCommand ("openSettings", {});
    auto& tabs = editor->getSettingsDialog().getTabs();
    tabs.setCurrentTabIndex (1);
    // The tab command still answers true for a NaN index but leaves tab 1 showing.
    EXPECT_TRUE (editor->callCommand ("setSettingsTab", juce::JSON::parse (R"({"index": "nan"})")));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);
}

TEST_F (DemoEditorFixture, ButtonsAreClickedUnlessAlreadyInTheWantedState)
{
    auto& bass = target<juce::Button> ("bassToggle");
    bass.setToggleState (true, juce::sendNotificationSync);

    // The toggle is already on, so asking for true clicks nothing. The pump gives any stray click
    // time to land before the state is read.
    ASSERT_TRUE (setControl (R"({"target": "bassToggle", "value": true})"));
    nuvel::test::pumpMessages (100);
    EXPECT_TRUE (bass.getToggleState());

    // With no value the button is clicked, which turns it off through the message loop.
    ASSERT_TRUE (setControl (R"({"target": "bassToggle"})"));
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! bass.getToggleState(); }, 20000));
}

TEST_F (DemoEditorFixture, TextEditorsListsAndOtherKindsAreSetByKind)
{
    // Each kind of control takes its own field: text for text editors and index for lists.
    ASSERT_TRUE (setControl (R"({"target": "styleBox", "text": "dark ambient pulse"})"));
    EXPECT_EQ (target<juce::TextEditor> ("styleBox").getText(), "dark ambient pulse");

    RowsModel model;
    juce::ListBox list ("rows", &model);
    list.setBounds (0, 0, 200, 300);
    list.updateContent();
    editor->getDemoTargets().registerTarget ("testList", &list, {});
    // Index 4 selects the fifth of the model's ten rows.
    ASSERT_TRUE (setControl (R"({"target": "testList", "index": 4})"));
    EXPECT_EQ (list.getSelectedRow(), 4);

    juce::Component plain;
    editor->getDemoTargets().registerTarget ("plain", &plain, {});
    // A plain component has nothing to set, so the call is refused.
    EXPECT_FALSE (setControl (R"({"target": "plain"})"));
}

TEST_F (DemoEditorFixture, AScriptsTextOverWhatTheInstructionsTakeIsRefusedWholeAndTheUserToldSo)
{
    constexpr auto limit = tovrin::ui::TovrinMemoEditor::maximumLength;
    // The numbers follow from the limit: the script's text is one character over the 1,000,000 the
    // field takes.
    const juce::String refusal ("The demo script's text holds 1,000,001 characters, more than the field takes (1,000,000 characters); "
                                "your instructions are unchanged.");
    auto& box = target<juce::TextEditor> ("styleBox");
    const auto banner = [this] {
        auto* overlay = editor->getValidationOverlay();
        return overlay != nullptr && overlay->isVisible() ? overlay->message : juce::String();
    };

    // What the box takes, a script puts in.
    const auto atTheLimit = juce::String::repeatedString ("x", limit);
    auto* arguments = new juce::DynamicObject();
    arguments->setProperty ("target", "styleBox");
    arguments->setProperty ("text", atTheLimit);
    ASSERT_TRUE (editor->callCommand ("setControlValue", juce::var (arguments)));
    // Text exactly at the limit goes in whole.
    ASSERT_EQ (box.getText().length(), limit);
    // A short text replaces the long one, so the last check can tell whether any of the refused
    // text reached the box.
    box.setText ("my own idea", false);

    // One character more, through a running script: nothing of it goes in.
    const auto script = juce::File::createTempFile (".json");
    ASSERT_TRUE (script.replaceWithText (R"({"duration": 0.5, "actions": [
        {"type": "callCommand", "command": "setControlValue", "arguments": {"target": "styleBox", "text": ")"
                                         + juce::String::repeatedString ("y", limit + 1) + R"("}},
        {"type": "highlight", "target": "playButton", "at": 0.1}]})"));
    useDemoScript (script.getFullPathName());

    editor->startScriptedDemo();
    // On failure the banner and status are cut to 200 characters, since they may quote a very long
    // text.
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return banner() == refusal; }, 30000))
        << "banner: " << banner().substring (0, 200) << ", status: " << editor->getStatusText().substring (0, 200);
    // The check on the box waits until the script has finished running.
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getDemoController().isRunning(); }, 30000));
    // This uses a plain comparison inside EXPECT_TRUE, so a failure prints only the length and not
    // a million characters.
    EXPECT_TRUE (box.getText() == "my own idea") << "the script's text reached the box: it holds " << box.getText().length() << " characters";
    script.deleteFile();
}

TEST_F (DemoEditorFixture, RunningSliderAnimatorsEndWithTheEditor)
{
    // A five-second ramp is still running when the editor is destroyed, and messages are then
    // pumped. The test passes if neither step crashes.
    ASSERT_TRUE (setControl (R"({"target": "spicyKnob", "value": 90, "durationMs": 5000})"));
    ASSERT_EQ (editor->getSliderAnimators().size(), 1);
    editor.reset();
    nuvel::test::pumpMessages (300);
}

//==============================================================================
TEST (DefaultDemoScriptTest, TheBuiltInTourIsAOneMinuteScriptThatNeedsNoNarrationTools)
{
    // Parses the same embedded bytes the editor uses, outside any editor. On failure it prints the
    // first error's path and message.
    const juce::MemoryBlock bytes (BinaryData::DefaultDemo_json, (size_t) BinaryData::DefaultDemo_jsonSize);
    tovrin::demo::DemoScript script;
    juce::Array<tovrin::demo::DemoScriptError> errors;
    ASSERT_TRUE (tovrin::demo::parseDemoScriptBytes (bytes, script, errors)) << (errors.isEmpty() ? "" : errors[0].path + ": " + errors[0].message);

    // The tour must last between 55 and 65 seconds.
    EXPECT_GE (script.duration, 55.0);
    EXPECT_LE (script.duration, 65.0);
    EXPECT_TRUE (script.openai.isVoid()) << "no narration settings: captions only";

    juce::StringArray types, commands;
    // Records when each knob's latest ramp ends. For example, a ramp at 10 s with durationMs 2000
    // ends at 12 s, and the next ramp of that knob may not start earlier.
    std::map<juce::String, double> knobRampEnds; // knob -> end of its latest ramp, in script seconds
    std::map<juce::String, double> knobFinalValues;

    for (const auto& action : script.actions)
    {
        types.addIfNotAlreadyThere (action.type);
        EXPECT_NE (action.type, "tts") << "narration would need edge-tts or a speech service";
        // Actions are flat: none holds nested actions, and each one starts before the tour ends.
        EXPECT_TRUE (action.actions.isEmpty()) << action.type;
        EXPECT_LT (action.at, script.duration) << action.type << " " << action.target;

        if (action.type != "callCommand")
            continue;

        commands.addIfNotAlreadyThere (action.command);
        EXPECT_NE (action.command, "generate") << "the tour never calls a provider";
        const auto target = action.arguments.getProperty ("target", {}).toString();

        if (action.command == "setControlValue" && target.endsWith ("Knob"))
        {
            // Ramps of one knob follow each other, so the last one decides where it stays.
            EXPECT_GE (action.at, knobRampEnds[target]) << target;
            knobRampEnds[target] = action.at + (double) action.arguments.getProperty ("durationMs", 0) / 1000.0;
            // Later ramps overwrite earlier ones, so after the loop each entry holds the knob's
            // last target value.
            knobFinalValues[target] = (double) action.arguments.getProperty ("value", {});
            EXPECT_LE (knobRampEnds[target], script.duration) << target;
        }
    }

    for (const auto* type : { "caption", "highlight", "mouse", "callCommand" })
        EXPECT_TRUE (types.contains (type)) << type;

    for (const auto* command : { "setControlValue", "openPresetBrowser", "closePresetBrowser" })
        EXPECT_TRUE (commands.contains (command)) << command;

    EXPECT_FALSE (knobFinalValues.empty()) << "the tour ramps the knobs";
    // Every ramped knob has to end at 0.
    for (const auto& [knob, value] : knobFinalValues)
        EXPECT_EQ (value, 0.0) << knob << " is left at its default";
}

TEST_F (DemoEditorFixture, AutoplayWithoutTheVariablePlaysTheBuiltInTourToItsEnd)
{
    useDemoScript ("");
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The timeline runs thirty times faster than the wall clock.
    auto& controller = editor->getDemoController();
    // This clock replaces wall time. Two real seconds read as sixty script seconds, so the
    // minute-long tour ends in about two seconds.
    controller.setClock ([startMs = juce::Time::getMillisecondCounterHiRes()] {
        return startMs + (juce::Time::getMillisecondCounterHiRes() - startMs) * 30.0;
    });

    editor->startScriptedDemo();

    const auto file = MainComponent::getDefaultDemoScriptFile();
    // With the variable empty, autoplay writes the embedded tour into the Demo folder of the
    // default data directory, byte for byte.
    EXPECT_EQ (file, ProductPaths::getDefaultDataDirectoryFor ("Nuvel").getChildFile ("Demo/DefaultDemo.json"));
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, juce::MemoryBlock (BinaryData::DefaultDemo_json, (size_t) BinaryData::DefaultDemo_jsonSize));

    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return runtimeLog().contains ("] Demo started\r\n"); }, 60000)) << runtimeLog();
    EXPECT_EQ (controller.getScript().id, "nuvel-main-view-tour");
    // Waits up to three real minutes for the run to end with no start still pending.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! controller.isRunning() && ! controller.isStartPending(); }, 180000));

    // The natural end: the whole timeline ran and nothing stopped it.
    EXPECT_EQ (controller.getTime(), controller.getScript().duration);
    // The time equals the duration only when the timeline reached its end.
    EXPECT_TRUE (controller.getLastError().isEmpty()) << controller.getLastError();
    const auto log = runtimeLog();
    // Only the log after the last start is searched, so stop lines from earlier tests in the same
    // log do not count.
    EXPECT_FALSE (log.fromLastOccurrenceOf ("] Demo started", false, false).contains ("Demo stopped")) << log;
    EXPECT_FALSE (log.contains ("Action failed")) << log;

    // The preset browser was opened and closed again, and the overlays are clear.
    auto* browser = editor->getPresetToolbar().getBrowserWindow();
    ASSERT_NE (browser, nullptr);
    EXPECT_FALSE (browser->isVisible());
    auto& main = editor->getDemoOverlay (MainComponent::DemoOverlayIndex::main);
    EXPECT_EQ (controller.getActiveOverlay(), &main);
    EXPECT_TRUE (main.getState().captionText.isEmpty());
    EXPECT_EQ (main.getState().progress, 0.0f);
    EXPECT_TRUE (main.getState().highlightBounds.isEmpty());
    EXPECT_TRUE (editor->getDemoOverlay (MainComponent::DemoOverlayIndex::presetBrowser).getState().highlightBounds.isEmpty())
        << "no box is left for the next time the browser opens";
    // At the end the tour moves the pointer below the editor's bottom edge, and it may still be
    // moving when the run ends, hence the wait.
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return main.getState().pointerPosition.y >= (float) main.getHeight(); }, 30000))
        << "the pointer leaves the editor";
    // The preset browser's search box is registered under this name and must be left empty.
    EXPECT_EQ (target<juce::TextEditor> ("TovrinPresetBrowser_TextEditor_search").getText(), "");

    // Every control the tour names is one the editor really registered.
    for (const auto& action : controller.getScript().actions)
    {
        // callCommand actions name their control in the target argument; other actions carry it in
        // their own target field.
        const auto name = action.type == "callCommand" ? action.arguments.getProperty ("target", {}).toString() : action.target;

        if (name.isNotEmpty())
        {
            EXPECT_NE (editor->getDemoTargets().findTarget (name), nullptr) << name;
        }
    }

    // Let the knob ramps, which run on their own timers, finish while the editor lives.
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] {
        // Any unfinished animator keeps the wait going; an empty list counts as done.
        for (auto* animator : editor->getSliderAnimators())
            if (! animator->isFinished())
                return false;
        return true;
    }, 60000));
}

TEST_F (DemoEditorFixture, AutoplayPlaysAnEditedDefaultScriptAndLeavesItAlone)
{
    useDemoScript ("");
    const auto file = MainComponent::getDefaultDemoScriptFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const juce::String edited (R"({"id": "my-tour", "duration": 0.2, "actions": [{"type": "caption", "text": "Mine"}]})");
    // A file already at the default path is played as it stands and is not overwritten by the
    // embedded tour.
    ASSERT_TRUE (file.replaceWithText (edited));

    editor->startScriptedDemo();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return runtimeLog().contains ("] Demo started\r\n"); }, 60000)) << runtimeLog();
    EXPECT_EQ (editor->getDemoController().getScript().id, "my-tour");
    EXPECT_EQ (file.loadFileAsString(), edited);
}

TEST_F (DemoEditorFixture, AutoplayPlaysTheBuiltInTourWhenItsFileCannotBeWritten)
{
    useDemoScript ("");
    const auto file = MainComponent::getDefaultDemoScriptFile();
    // A directory where the file belongs makes writing fail; autoplay logs why and plays the
    // embedded tour from memory.
    ASSERT_TRUE (file.createDirectory().wasOk()) << "a folder where the file belongs";

    editor->startScriptedDemo();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return runtimeLog().contains ("] Demo started\r\n"); }, 60000)) << runtimeLog();
    EXPECT_TRUE (runtimeLog().contains ("] Default demo script not written | " + file.getFullPathName() + " is not a file")) << runtimeLog();
    EXPECT_EQ (editor->getDemoController().getScript().id, "nuvel-main-view-tour");
    EXPECT_TRUE (file.isDirectory());
    // Stops the tour so it does not keep running while the fixture tears down.
    editor->getDemoController().stop();
}

TEST_F (DemoEditorFixture, AutoplayOfAMissingFileLeavesTheErrorSet)
{
    useDemoScript ("/nonexistent/demo.json");
    // A script path that does not exist fails at once: the error is set, and the demo neither runs
    // nor waits to start.
    editor->startScriptedDemo();
    EXPECT_FALSE (editor->getDemoController().getLastError().isEmpty());
    EXPECT_FALSE (editor->getDemoController().isRunning());
    EXPECT_FALSE (editor->getDemoController().isStartPending());
}

TEST_F (DemoEditorFixture, AScriptDrivesTheEditorThroughItsCommands)
{
    const auto script = juce::File::createTempFile (".json");
    // A half-second script whose command fills the style box, followed by a highlight at 0.1 s.
    script.replaceWithText (R"({"duration": 0.5, "actions": [
        {"type": "callCommand", "command": "setControlValue", "arguments": {"target": "styleBox", "text": "from the script"}},
        {"type": "highlight", "target": "playButton", "at": 0.1}]})");
    useDemoScript (script.getFullPathName());

    editor->startScriptedDemo();
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return target<juce::TextEditor> ("styleBox").getText() == "from the script"; }, 30000));
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return runtimeLog().contains ("] Demo started\r\n"); }, 30000));
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getDemoController().isRunning(); }, 30000));
    script.deleteFile();
}

/*
 * Drives MainComponent, the editor's main view, through GoogleTest cases, each on a processor made
 * as a chosen JUCE wrapper type. The cases check the controls and their defaults, the layout at
 * the default and the smallest sizes, and Only prompt switching. They also check the status line
 * and banner, parked generation answers, tooltips, preview playback, the tempo box's typed values,
 * clipboard pastes served by an X11 selection owner, held-back stored instructions and refused
 * state blobs. EditorFixture builds its standalone processor first and opens the editor only when
 * a case calls open() or openOnDesktop(), so a case can prepare processor state before the editor
 * reads it. Cases that need real keys, the clipboard or a window peer prepare a bare X server and
 * put the editor on the desktop. Many cases save a snapshot in each review theme through the
 * picture helpers.
 */
#include "editor/MainComponent.h"

#include "BinaryData.h"
#include "ui/ControlStyle.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/AppConfig.h"
#include "engine/system/ProductPaths.h"
#include "plugin/NuvelPluginEditor.h"
#include "support/ProcessOfItsOwn.h"
#include "support/ContrastAudit.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
#include "support/TestPictures.h"
#include "support/X11SelectionOwner.h"
#include "support/X11TestDisplay.h"
#include "support/MissingNeed.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// A provider reply in the form the editor receives it: a JSON object whose text field holds, as an
// escaped JSON string, a notes array of two one-beat notes (60 at beat 0 and 64 at beat 1, both at
// velocity 100). Cases pass it to handleGenerationResult or park it as a pending result, and they
// expect it to give a non-empty result.
const char* const answerWithNotes = R"({"text":"{\"notes\":[{\"note\":60,\"startBeat\":0,\"durationBeats\":1,\"velocity\":100},)"
                                    R"({\"note\":64,\"startBeat\":1,\"durationBeats\":1,\"velocity\":100}]}"})";

// Looks a child up by component ID among the editor's direct children and casts it to the expected
// kind. The result is null both when no child has the ID and when the child is of another type, so
// an ASSERT_NE on it checks the kind as well as the presence.
template <typename Kind>
Kind* find (MainComponent& editor, const char* id)
{
    return dynamic_cast<Kind*> (editor.findChildWithID (id));
}

/** A processor of the given wrapper type, as the framework's wrappers create it. */
std::unique_ptr<NuvelAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    // JUCE reads this static value while the processor is being constructed, so it must be set
    // before make_unique runs. Resetting it to undefined afterwards keeps processors made later
    // from picking up the same wrapper type.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<NuvelAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// The processor member is built when each case starts, before any editor exists, so a case can
// begin a generation, park an answer or replace the tree before calling open(). Until then the
// editor pointer stays null.
struct EditorFixture : ::testing::Test
{
    std::unique_ptr<NuvelAudioProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<MainComponent> editor;

    // The new editor is constructed before the assignment releases the old one, so for a moment
    // two editors are attached to the same processor when open() is called twice.
    void open() { editor = std::make_unique<MainComponent> (*processor); }

    /** Opens the editor in a window of its own on the screen, where keys and the clipboard reach it. */
    void openOnDesktop()
    {
        open();
        editor->setSize (900, 620);
        // Style flags of 0 give a window with no title bar or other decoration. The peer this
        // creates is what PeerInput key presses, performAnyPendingRepaintsNow and the clipboard
        // cases need.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        // The editor is released explicitly, before the processor member is destroyed, so that the
        // pump below can deliver the editor's posted callbacks while the processor still exists.
        editor.reset();
        // Twenty rounds of the message loop let messages posted by the closing editor run before
        // the next case begins.
        nuvel::test::pumpMessages (20);
    }
};
} // namespace

//==============================================================================
TEST_F (EditorFixture, EveryControlCarriesItsIdentifierKindAndDefault)
{
    open();

    // Each ID in the list must name an existing child and must be inserted only once, so a
    // duplicate fails at the insert and the set's size counts distinct IDs.
    std::set<juce::String> seen;
    for (const auto* id : MainComponent::componentIds)
    {
        SCOPED_TRACE (id);
        ASSERT_NE (editor->findChildWithID (id), nullptr);
        EXPECT_TRUE (seen.insert (id).second);
    }
    // Each of the 33 IDs passed both the lookup and the insert, so exactly 33 distinct controls
    // are listed; adding an ID to componentIds means raising this count.
    EXPECT_EQ (seen.size(), 33u);

    struct ComboCase
    {
        const char* id;
        int numItems;
        const char* first;
        const char* last;
        const char* selected;
    };
    // Item IDs are expected to run from 1 to numItems, so the last item's ID equals the item
    // count. The selected text is the default shown: for example, octave 4 out of the range 2 to
    // 6, and 4 bars out of seven choices from 1 to 32.
    const ComboCase combos[] {
        { "keyBox", 12, "C", "B", "C" },
        { "modeBox", 14, "major", "blues", "major" },
        { "octaveBox", 5, "2", "6", "4" },
        { "barsBox", 7, "1", "32", "4" },
    };
    for (const auto& c : combos)
    {
        SCOPED_TRACE (c.id);
        auto* box = find<tovrin::ui::TovrinComboBox> (*editor, c.id);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getNumItems(), c.numItems);
        EXPECT_EQ (box->getItemText (0), c.first);
        EXPECT_EQ (box->getItemText (c.numItems - 1), c.last);
        EXPECT_EQ (box->getItemId (c.numItems - 1), c.numItems);
        EXPECT_EQ (box->getText(), c.selected);
        EXPECT_FALSE (box->getTooltip().isEmpty());
    }

    struct SliderCase
    {
        const char* id;
        double minimum, maximum, value;
    };
    // Every slider moves in whole steps (interval 1). The four character knobs are centred on 0 in
    // a range of -10 to 10, and creativity starts at 50 of 100.
    const SliderCase sliders[] {
        { "spicyKnob", -10, 10, 0 },
        { "spaceKnob", -10, 10, 0 },
        { "complexityKnob", -10, 10, 0 },
        { "densityKnob", -10, 10, 0 },
        { "creativitySlider", 0, 100, 50 },
        { "bpmSlider", 40, 300, 120 },
    };
    for (const auto& c : sliders)
    {
        SCOPED_TRACE (c.id);
        auto* slider = find<juce::Slider> (*editor, c.id);
        ASSERT_NE (slider, nullptr);
        EXPECT_EQ (slider->getMinimum(), c.minimum);
        EXPECT_EQ (slider->getMaximum(), c.maximum);
        EXPECT_EQ (slider->getValue(), c.value);
        EXPECT_EQ (slider->getInterval(), 1.0);
    }
    // The four character knobs must also be of the rotary type; find returns null for a knob of
    // any other type.
    for (const auto* id : { "spicyKnob", "spaceKnob", "complexityKnob", "densityKnob" })
        EXPECT_NE (find<tovrin::ui::TovrinPlasticFlutedLiveRotary> (*editor, id), nullptr) << id;

    struct SwitchCase
    {
        const char* id;
        bool on;
    };
    // A fresh processor's tree carries its own defaults, which the restore shows (Bass on).
    for (const auto& c : { SwitchCase { "bassToggle", (bool) processor->copyState()["bass"] }, SwitchCase { "freePromptToggle", false },
                           SwitchCase { "deterministicToggle", true }, SwitchCase { "autoBpmToggle", false } })
    {
        // Each switch must be of the pill type, and its state is whatever the editor restored from
        // the processor's tree.
        auto* pill = find<tovrin::ui::TovrinPillSwitch> (*editor, c.id);
        ASSERT_NE (pill, nullptr) << c.id;
        EXPECT_EQ (pill->getToggleState(), c.on) << c.id;
    }

    struct ButtonCase
    {
        const char* id;
        const char* text;
    };
    // Each action is an icon-with-text button whose caption is compared exactly, case included,
    // and whose tooltip must not be empty.
    const ButtonCase buttons[] {
        { "generateButton", "Generate" },
        { "exportButton", "Open" },
        { "checkResponseButton", "Accuracy" },
        { "detailsButton", "Details" },
        { "aiEnhanceButton", "AI Enhance" },
        { "randomizeButton", "Random" },
        { "helpButton", "?" },
        { "settingsButton", "settings" },
    };
    for (const auto& c : buttons)
    {
        auto* button = find<tovrin::ui::TovrinIconTextButton> (*editor, c.id);
        ASSERT_NE (button, nullptr) << c.id;
        EXPECT_EQ (button->getButtonText(), c.text);
        EXPECT_FALSE (button->getTooltip().isEmpty()) << c.id;
    }

    // Details starts hidden and disabled; the smallest-size case makes it visible by hand to lay
    // out a full action row.
    auto* details = find<juce::Button> (*editor, "detailsButton");
    EXPECT_FALSE (details->isVisible());
    EXPECT_FALSE (details->isEnabled());
    // Loop latches: each click flips its toggle state, unlike the other transport buttons.
    EXPECT_TRUE (find<juce::Button> (*editor, "loopButton")->getClickingTogglesState());
    // Save and load MIDI exist as children but are not shown.
    for (const auto* hidden : { "saveMidiButton", "loadMidiButton" })
        EXPECT_FALSE (editor->findChildWithID (hidden)->isVisible()) << hidden;

    // The built-in control style is on every knob and the three switches.
    const auto builtIn = tovrin::ui::ControlStyle::fromJson (juce::String::fromUTF8 (BinaryData::ControlsDefault_json, BinaryData::ControlsDefault_jsonSize));
    // Two knobs are paired with each of the three switches, six combinations in all. Each
    // combination is compared as JSON text, so every field fromControls reads must match the
    // built-in style in value and in order.
    for (const auto* knobId : { "spicyKnob", "densityKnob" })
    {
        for (const auto* pillId : { "bassToggle", "freePromptToggle", "deterministicToggle" })
        {
            const auto shown = tovrin::ui::ControlStyle::fromControls (*find<tovrin::ui::TovrinPlasticFlutedLiveRotary> (*editor, knobId),
                                                                       find<tovrin::ui::TovrinPillSwitch> (*editor, pillId));
            EXPECT_EQ (juce::JSON::toString (shown.toVar()), juce::JSON::toString (builtIn.toVar())) << knobId << " " << pillId;
        }
    }
    // The built-in style's LED count is pinned at 21.
    EXPECT_EQ (builtIn.numLeds, 21);

    // The instructions box is multi-line and starts out with the tree's style text. The editor
    // also opens at 900 by 620 with its refresh timer at 20 Hz.
    auto* style = find<tovrin::ui::TovrinMemoEditor> (*editor, "styleBox");
    ASSERT_NE (style, nullptr);
    EXPECT_TRUE (style->isMultiLine());
    EXPECT_EQ (style->getText(), processor->copyState()["style"].toString()) << "the tree's own default text";
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 620);
    EXPECT_EQ (editor->getTimerRateHz(), 20);
}

TEST (MainComponentTest, TempoRowIsShownOnlyInTheStandaloneProgram)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        bool visible;
    };

    // Each iteration uses one standalone processor and one VST3 processor. Only the standalone one
    // may show the BPM slider, the auto-BPM switch and their two labels.
    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_Standalone, true }, Case { juce::AudioProcessor::wrapperType_VST3, false } })
    {
        SCOPED_TRACE ((int) c.type);
        auto processor = makeProcessor (c.type);
        {
            // The editor lives in its own block, so it is destroyed before the pump and before its
            // processor goes out of scope at the end of the iteration.
            MainComponent editor (*processor);
            EXPECT_EQ (editor.findChildWithID ("bpmSlider")->isVisible(), c.visible);
            EXPECT_EQ (editor.findChildWithID ("autoBpmToggle")->isVisible(), c.visible);
            EXPECT_EQ (editor.getBpmLabel().isVisible(), c.visible);
            EXPECT_EQ (editor.getAutoBpmLabel().isVisible(), c.visible);

            // In a plug-in the action row is the last row: nothing was laid out below it.
            if (! c.visible)
            {
                // A hidden tempo slider receives no bounds from the layout, so its rectangle stays
                // empty.
                EXPECT_TRUE (editor.findChildWithID ("bpmSlider")->getBounds().isEmpty());
            }
        }
        // Messages posted by the destroyed editor run here, before the next wrapper type builds a
        // new processor.
        nuvel::test::pumpMessages (20);
    }
}

TEST_F (EditorFixture, LaysItselfOutAt900By620)
{
    open();

    struct Case
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    // The expected rectangles show the grid. The left column runs from x 18 to 438, and the roll's
    // column from 448 to 882, leaving 18 px at each side of 900. For example, keyBox at 18 plus
    // 205 plus a 10 px gap puts modeBox at 233. The knobs step by 107 and the last one is 99 wide
    // so that it ends at 438. The action buttons step by 88 and the last one is 82 wide so that it
    // ends at 882. Transport buttons step by 39 from 448, and the sound browser fills 682 to 882.
    const Case cases[] {
        { "settingsButton", { 792, 22, 90, 34 } },
        { "helpButton", { 498, 22, 34, 34 } },
        { "keyBox", { 18, 88, 205, 38 } },
        { "modeBox", { 233, 88, 205, 38 } },
        { "octaveBox", { 18, 154, 205, 38 } },
        { "barsBox", { 233, 154, 205, 38 } },
        { "bassToggle", { 18, 204, 40, 20 } },
        { "freePromptToggle", { 114, 204, 40, 20 } },
        { "deterministicToggle", { 308, 204, 40, 20 } },
        { "styleBox", { 18, 262, 420, 120 } },
        { "spicyKnob", { 18, 410, 97, 86 } },
        { "spaceKnob", { 125, 410, 97, 86 } },
        { "complexityKnob", { 232, 410, 97, 86 } },
        { "densityKnob", { 339, 410, 99, 86 } },
        { "saveDefaultMidiButton", { 828, 298, 34, 30 } },
        { "playButton", { 448, 442, 34, 34 } },
        { "pauseButton", { 487, 442, 34, 34 } },
        { "loopButton", { 526, 442, 34, 34 } },
        { "setDefaultSoundButton", { 565, 442, 34, 34 } },
        { "prevPresetButton", { 604, 442, 34, 34 } },
        { "nextPresetButton", { 643, 442, 34, 34 } },
        { "soundBrowserButton", { 682, 442, 200, 34 } },
        { "generateButton", { 448, 484, 78, 34 } },
        { "checkResponseButton", { 536, 484, 78, 34 } },
        { "detailsButton", { 624, 484, 78, 34 } },
        { "exportButton", { 712, 484, 78, 34 } },
        { "randomizeButton", { 800, 484, 82, 34 } },
        { "autoBpmToggle", { 488, 527, 40, 20 } },
        { "bpmSlider", { 600, 524, 130, 26 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (editor->findChildWithID (c.id)->getBounds().toString(), c.bounds.toString()) << c.id;

    // The roll fills its column from y 74 to 434; the transport row follows 8 px lower at 442, and
    // the action row at 484.
    EXPECT_EQ (editor->getMidiPreview().getBounds(), juce::Rectangle<int> (448, 74, 434, 360));
    EXPECT_EQ (editor->getAiInstructionsLabel().getBounds(), juce::Rectangle<int> (18, 236, 120, 22));
    EXPECT_EQ (editor->getAutoBpmLabel().getBounds(), juce::Rectangle<int> (534, 524, 58, 26));
    // Both overlays are centred across the width: (900 - 420) / 2 = 240 and (900 - 520) / 2 = 190.
    // Vertically, each sits 20 px below the centre.
    EXPECT_EQ (editor->getCommunicationOverlay()->getBounds(), juce::Rectangle<int> (240, 255, 420, 150));
    EXPECT_EQ (editor->getValidationOverlay()->getBounds(), juce::Rectangle<int> (190, 240, 520, 180));

    // A narrow editor squeezes the banner to its width less 60.
    editor->setSize (400, 620);
    // At a width of 400 both overlays become 400 - 60 = 340 wide, narrower than their 420 and 520
    // widths at 900.
    EXPECT_EQ (editor->getValidationOverlay()->getWidth(), 340);
    EXPECT_EQ (editor->getCommunicationOverlay()->getWidth(), 340);
}

namespace
{
/** Whether a label shows all of its text as the framework draws it: squeezed down to its
    smallest horizontal scale and wrapped onto the lines its height holds, but not cut short
    with an ellipsis. */
bool showsWholeText (const juce::Label& label)
{
    // Rebuilds the label's text with the same font, border, justification and minimum horizontal
    // scale that its look-and-feel uses. It allows as many lines as the text area's height holds
    // whole: for example, a 22 px area with a 15 px font gives one line. At least one line is
    // always allowed, even when the area is shorter than the font.
    auto& lf = label.getLookAndFeel();
    // The look-and-feel methods take a non-const label, so the cast is needed to call them from a
    // const reference.
    const auto font = lf.getLabelFont (const_cast<juce::Label&> (label));
    const auto area = lf.getLabelBorderSize (const_cast<juce::Label&> (label)).subtractedFrom (label.getLocalBounds()).toFloat();
    const auto lines = juce::jmax (1, (int) (area.getHeight() / font.getHeight()));
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, label.getText(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), label.getJustificationType(), lines,
                          label.getMinimumHorizontalScale());
    juce::String shown;

    // Glyphs are collected without whitespace and compared with the text stripped of spaces, tabs
    // and line breaks. Wrapping at a space therefore counts as whole, while an ellipsis or dropped
    // characters make the strings differ.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (! glyphs.getGlyph (i).isWhitespace())
            shown << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

    return shown == label.getText().removeCharacters (" \t\r\n");
}

/** What a person sees of the main view, one by one: the controls, labels and panels it holds
    (the overlays and the status line, which fits any message to its place, left out). */
std::vector<juce::Component*> shownParts (MainComponent& editor)
{
    // Only direct, visible children are collected. Demo overlays, FittingLabels and the two
    // message overlays are skipped, so the overlap and bounds checks see only the fixed parts.
    std::vector<juce::Component*> parts;

    for (auto* c : editor.getChildren())
        if (c->isVisible() && dynamic_cast<tovrin::demo::DemoOverlay*> (c) == nullptr && c != editor.getCommunicationOverlay() && c != editor.getValidationOverlay() && dynamic_cast<tovrin::ui::FittingLabel*> (c) == nullptr)
            parts.push_back (c);

    return parts;
}

/** Every caption of the main view and of the piano roll's footer that is cut short at the
    editor's present size, named. */
juce::StringArray cutCaptions (MainComponent& editor)
{
    // The parts cover the main view's shown children plus the roll's visible children. The roll's
    // children are not direct children of the editor, so shownParts alone would miss the footer's
    // captions.
    juce::StringArray cut;
    std::vector<juce::Component*> parts = shownParts (editor);

    for (auto* c : editor.getMidiPreview().getChildren())
        if (c->isVisible())
            parts.push_back (c);

    for (auto* c : parts)
    {
        // A label is judged by rebuilding its fitted text. A button is judged by comparing its
        // width with the width it reports for its whole caption: a 78 px button whose caption
        // needs 84 is listed as "... in 78 px, needs 84".
        if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getText().isNotEmpty() && ! showsWholeText (*label))
            cut.add ("\"" + label->getText() + "\" in " + juce::String (label->getWidth()) + " px");

        if (auto* button = dynamic_cast<tovrin::ui::TovrinIconTextButton*> (c);
            button != nullptr && button->getButtonText().isNotEmpty() && button->getWidth() < button->getWidthForWholeText())
            cut.add ("\"" + button->getButtonText() + "\" in " + juce::String (button->getWidth()) + " px, needs " + juce::String (button->getWidthForWholeText()));
    }

    return cut;
}
} // namespace

TEST (MainComponentTest, AtItsSmallestSizeNothingOverlapsNothingVanishesAndEveryCaptionIsWhole)
{
    // The plug-in window and its snapshots need a display, so a bare X server is prepared first.
    nuvel::test::prepareBareXServer();

    // The standalone program shows the tempo row below the action row, a plug-in does not;
    // Only prompt brings the AI Enhance button, the creativity slider and its label.
    for (const auto type : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        for (const bool onlyPrompt : { false, true })
        {
            // The form names the wrapper type and switch state, and the trace adds it to every
            // failure in this iteration.
            const juce::String form = juce::String (type == juce::AudioProcessor::wrapperType_Standalone ? "standalone" : "plug-in") + (onlyPrompt ? ", Only prompt" : "");
            SCOPED_TRACE (form);
            auto processor = makeProcessor (type);
            // The processor builds its own editor window. MainComponent is expected as its first
            // child and must fill the window exactly.
            std::unique_ptr<juce::AudioProcessorEditor> window (processor->createEditorIfNeeded());
            ASSERT_NE (window, nullptr);
            auto* editor = dynamic_cast<MainComponent*> (window->getChildComponent (0));
            ASSERT_NE (editor, nullptr);

            // As small as a person can drag it; the piano roll keeps the height it was stored with.
            window->setBoundsConstrained ({ 0, 0, 10, 10 });
            // setBoundsConstrained raises the 10 by 10 request to the plug-in editor's minimum
            // width and height.
            EXPECT_EQ (window->getWidth(), NuvelPluginEditor::minimumWidth);
            EXPECT_EQ (window->getHeight(), NuvelPluginEditor::minimumHeight);
            ASSERT_EQ (editor->getBounds(), window->getLocalBounds());

            // sendNotificationSync runs the switch's listeners immediately, so the Only prompt
            // layout is in place without pumping messages.
            if (onlyPrompt)
                find<juce::Button> (*editor, "freePromptToggle")->setToggleState (true, juce::sendNotificationSync);

            // Details shows once an accuracy check has reported: all five actions in their row.
            editor->findChildWithID ("detailsButton")->setVisible (true);
            // Making Details visible changes nothing on screen until resized lays the action row
            // out again with five buttons.
            editor->resized();

            // The remaining checks assume the enhance button follows the switch, so a mismatch
            // stops the iteration.
            ASSERT_EQ (editor->findChildWithID ("aiEnhanceButton")->isVisible(), onlyPrompt);
            const auto parts = shownParts (*editor);

            for (auto* c : parts)
            {
                // A part without an ID is named by its component name plus its C++ type name, so a
                // failure still says which part it was.
                const auto name = c->getComponentID().isNotEmpty() ? c->getComponentID() : c->getName() + typeid (*c).name();
                EXPECT_FALSE (c->getBounds().isEmpty()) << name.toStdString() << " vanished";
                // Every shown part must have a size and lie wholly inside the editor.
                EXPECT_TRUE (editor->getLocalBounds().contains (c->getBounds())) << name.toStdString() << " " << c->getBounds().toString();
            }

            // The set-default-MIDI button stands in the piano roll's column of buttons, by design
            // over the roll, but over none of the roll's own controls.
            auto* saveDefault = editor->findChildWithID ("saveDefaultMidiButton");
            auto& roll = editor->getMidiPreview();

            // Each unordered pair is checked once, because j starts after i. The save-default
            // button and the roll itself are the only pair allowed to overlap.
            for (size_t i = 0; i < parts.size(); ++i)
                for (size_t j = i + 1; j < parts.size(); ++j)
                {
                    const auto* a = parts[i];
                    const auto* b = parts[j];

                    if ((a == saveDefault && b == &roll) || (a == &roll && b == saveDefault))
                        continue;

                    EXPECT_FALSE (a->getBounds().intersects (b->getBounds()))
                        << (a->getComponentID() + " " + a->getBounds().toString() + " overlaps " + b->getComponentID() + " " + b->getBounds().toString()).toStdString();
                }

            for (auto* c : roll.getChildren())
                if (c->isVisible())
                {
                    // The roll's children have bounds in the roll's coordinates, so each one is
                    // mapped into the editor's coordinates before it is tested against the button.
                    EXPECT_FALSE (editor->getLocalArea (&roll, c->getBounds()).intersects (saveDefault->getBounds())) << c->getComponentID();
                }

            // Each cut caption is reported as a separate failure, so every one of them is named.
            for (const auto& cut : cutCaptions (*editor))
                ADD_FAILURE() << "cut caption: " << cut;

            // Pictures are saved only for the form without Only prompt, once per wrapper type and
            // review theme.
            if (! onlyPrompt)
            {
                const auto kind = type == juce::AudioProcessor::wrapperType_Standalone ? "standalone" : "plugin";

                for (const auto& themeName : nuvel::test::reviewThemeNames())
                {
                    editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
                    nuvel::test::saveTestPicture (editor->createComponentSnapshot (editor->getLocalBounds()),
                                                  juce::String ("smallest-window-") + kind + "-" + nuvel::test::pictureSlug (themeName) + ".png");
                }
            }

            // The window is destroyed and its messages are pumped before the next form builds a
            // new processor.
            window.reset();
            nuvel::test::pumpMessages (20);
        }
    }
}

TEST_F (EditorFixture, PianoRollHeightStaysBetween300AndTheRoomBelowIt)
{
    open();

    struct Case
    {
        float stored;
        int editorHeight;
        int expected;
    };
    // The piano roll's top is 74 at every size and the bottom line takes the last 60: below
    // the roll the standalone program's column still holds the transport, action and tempo rows
    // with their gaps (116), so H - 250 is the most the roll may take.
    const Case cases[] {
        { 120.0f, 620, 300 },
        { 360.0f, 620, 360 },
        { 5000.0f, 620, 370 },
        { 5000.0f, 1200, 950 },
        { 400.0f, 560, 310 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The stored height is set first, then the size, and a layout pass then applies both
        // limits.
        editor->setMidiPreviewHeight (c.stored);
        editor->setSize (900, c.editorHeight);
        editor->resized();
        EXPECT_EQ (editor->getMidiPreview().getHeight(), c.expected);
        // The clamped height is written back, so the getter returns the clamp rather than the
        // requested value.
        EXPECT_EQ (editor->getMidiPreviewHeight(), (float) c.expected);
        // Every row below keeps its height, above the bottom line.
        EXPECT_EQ (editor->findChildWithID ("randomizeButton")->getHeight(), 34);
        EXPECT_EQ (editor->findChildWithID ("bpmSlider")->getHeight(), 26);
        // The tempo slider's bottom must stay at or above the height less 60, where the bottom
        // line starts.
        EXPECT_LE (editor->findChildWithID ("bpmSlider")->getBounds().getBottom(), c.editorHeight - 60);
    }

    // Dragging the handle up by more than the roll is high above 300 stops at 300, and the height
    // goes into the processor's state.
    editor->setSize (900, 620);
    editor->setMidiPreviewHeight (360.0f);
    editor->resized();
    // A drag opens with onResizeStart, as pressing the handle would. Moving 500 up from 360 would
    // leave -140, which the 300 floor raises, and the result lands in the state's
    // midiPreviewHeight.
    editor->getMidiPreview().onResizeStart();
    editor->getMidiPreview().onResizeDrag (-500.0f);
    EXPECT_EQ (editor->getMidiPreview().getHeight(), 300);
    EXPECT_EQ ((double) processor->copyState().getProperty ("midiPreviewHeight"), 300.0);
}

TEST_F (EditorFixture, OnlyPromptSwitchesTheMusicalControlsAndShowsEnhance)
{
    open();

    auto* onlyPrompt = find<juce::Button> (*editor, "freePromptToggle");
    auto* enhance = editor->findChildWithID ("aiEnhanceButton");
    auto* creativity = editor->findChildWithID ("creativitySlider");
    // These musical controls are the ones Only prompt disables; switching it off must enable them
    // again.
    const char* musical[] { "keyBox", "modeBox", "octaveBox", "barsBox", "bassToggle", "spicyKnob", "spaceKnob", "complexityKnob", "densityKnob" };

    EXPECT_FALSE (enhance->isVisible());
    EXPECT_FALSE (creativity->isVisible());
    EXPECT_FALSE (editor->getCreativeLabel().isVisible());
    for (const auto* id : musical)
        EXPECT_TRUE (editor->findChildWithID (id)->isEnabled()) << id;

    // triggerClick posts the click rather than running it at once, so messages are pumped before
    // any check.
    onlyPrompt->triggerClick();
    nuvel::test::pumpMessages (50);

    ASSERT_TRUE (onlyPrompt->getToggleState());
    EXPECT_TRUE (enhance->isVisible());
    EXPECT_TRUE (enhance->isEnabled());
    EXPECT_TRUE (creativity->isVisible());
    EXPECT_TRUE (editor->getCreativeLabel().isVisible());
    for (const auto* id : musical)
        EXPECT_FALSE (editor->findChildWithID (id)->isEnabled()) << id;
    // The switch itself, Generate and the instructions box stay usable while the musical controls
    // are off.
    for (const auto* id : { "freePromptToggle", "generateButton", "styleBox" })
        EXPECT_TRUE (editor->findChildWithID (id)->isEnabled()) << id;

    // In Only prompt, the row at y 236 holds, from left to right: the instructions label (18 to
    // 138), the creative label (152 to 204), the creativity slider (210 to 340) and the enhance
    // button (348 to 438).
    EXPECT_EQ (enhance->getBounds(), juce::Rectangle<int> (348, 236, 90, 22));
    EXPECT_EQ (creativity->getBounds(), juce::Rectangle<int> (210, 236, 130, 22));
    EXPECT_EQ (editor->getCreativeLabel().getBounds(), juce::Rectangle<int> (152, 236, 52, 22));
    EXPECT_EQ (editor->getAiInstructionsLabel().getBounds(), juce::Rectangle<int> (18, 236, 120, 22));

    // A second click turns Only prompt off; keyBox stands for all the musical controls enabled
    // again.
    onlyPrompt->triggerClick();
    nuvel::test::pumpMessages (50);
    EXPECT_FALSE (enhance->isVisible());
    EXPECT_TRUE (editor->findChildWithID ("keyBox")->isEnabled());
}

TEST_F (EditorFixture, StatusLineNamesKeyPhraseAndBuildAndCountsOnlyTopLevelMidiFiles)
{
    open();
    const auto version = AppConfig::getInstance().getVersion();

    // With nothing generated and no key saved, both lines show their empty forms, and the version
    // from AppConfig ends the status.
    editor->refreshStatusLine();
    EXPECT_EQ (editor->getGeneratedFilesText(), "Generated MIDI files: 0");
    EXPECT_EQ (editor->getStatusText(), "API key missing (OpenAI) | No MIDI | Build: " + version);

    // Only files directly in the folder whose names end in .mid, in any case, are counted: a.mid
    // and b.MID make 2, while notes.txt and sub/c.mid are not counted.
    const auto folder = editor->getMidiFolder();
    EXPECT_TRUE (folder.isDirectory());
    folder.getChildFile ("a.mid").replaceWithText ("x");
    folder.getChildFile ("b.MID").replaceWithText ("x");
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("sub").getChildFile ("c.mid").create();
    // After a provider is selected and given a key, the status names that provider with the key
    // saved.
    AiProviderSettings::setSelectedProvider ("groq");
    AiProviderSettings::setApiKey ("groq", "gsk-test");

    // An answer with notes turns "No MIDI" into "MIDI ready"; refreshStatusLine is called again
    // because the status text is only rebuilt there.
    editor->handleGenerationResult (answerWithNotes, 4);
    editor->refreshStatusLine();
    EXPECT_EQ (editor->getGeneratedFilesText(), "Generated MIDI files: 2");
    EXPECT_EQ (editor->getStatusText(), "API key saved (Groq) | MIDI ready | Build: " + version);
}

TEST_F (EditorFixture, BannerIsTimedOrPersistentAndReplacesTheOlderMessage)
{
    open();
    auto* banner = editor->getValidationOverlay();
    ASSERT_NE (banner, nullptr);
    EXPECT_FALSE (banner->isVisible());

    // The hide time must fall within 9000 ms of the call. Reading the clock before and after the
    // call allows for the time the call itself takes.
    const auto before = juce::Time::getMillisecondCounter();
    editor->showValidationMessage ("First", false, false);
    EXPECT_TRUE (banner->isVisible());
    EXPECT_EQ (banner->message, "First");
    EXPECT_FALSE (banner->isSuccess);
    EXPECT_GE (editor->getValidationHideAtMs(), before + 9000);
    EXPECT_LE (editor->getValidationHideAtMs(), juce::Time::getMillisecondCounter() + 9000);

    // Not yet due: stays; due: hides and forgets the time.
    editor->hideValidationMessageIfDue (editor->getValidationHideAtMs() - 1);
    EXPECT_TRUE (banner->isVisible());
    editor->hideValidationMessageIfDue (editor->getValidationHideAtMs());
    EXPECT_FALSE (banner->isVisible());
    // A hide time of 0 means that no hide is pending.
    EXPECT_EQ (editor->getValidationHideAtMs(), 0u);

    // A persistent success after a timed one clears the pending hide; ticks leave it up.
    editor->showValidationMessage ("Timed", false, false);
    // With both flags true, the message shows as a success and has no hide time, replacing the
    // timed one.
    editor->showValidationMessage ("Saved", true, true);
    EXPECT_EQ (banner->message, "Saved");
    EXPECT_TRUE (banner->isSuccess);
    EXPECT_EQ (editor->getValidationHideAtMs(), 0u);
    // Neither a due check far in the future nor a timer tick hides a message that has no hide
    // time.
    editor->hideValidationMessageIfDue (juce::Time::getMillisecondCounter() + 100000);
    editor->timerCallback();
    EXPECT_TRUE (banner->isVisible());

    // An empty message changes nothing; the close button hides it.
    editor->showValidationMessage ({}, false, false);
    EXPECT_EQ (banner->message, "Saved");
    // The close button's click is posted, so messages are pumped before the visibility check.
    banner->closeButton.triggerClick();
    nuvel::test::pumpMessages (50);
    EXPECT_FALSE (banner->isVisible());
    // The close button's caption is a single fixed character, written here as its UTF-8 bytes.
    EXPECT_EQ (banner->closeButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xc3\x97")));
}

TEST_F (EditorFixture, FailedAnswerStaysReadableInTheBannerAfterTheStatusLineIsRewritten)
{
    // These answers come without a request, so they are described with the error of the last
    // request the process made, which a request of an earlier case may have left.
    NUVEL_FIRST_USE_IN_A_PROCESS_OF_ITS_OWN();
    open();

    // A whitespace-only reply counts as no response at all. The banner keeps the failure after
    // refreshStatusLine has rewritten the status.
    editor->handleGenerationResult ("  ", 4);
    editor->refreshStatusLine();

    EXPECT_TRUE (editor->getStatusText().contains ("No MIDI"));
    ASSERT_TRUE (editor->getValidationOverlay()->isVisible());
    EXPECT_EQ (editor->getValidationOverlay()->message, "Generation failed: the provider returned no MIDI response.");

    // A reply with text but no notes gives a second, different failure, and failures stay up with
    // no hide time.
    editor->handleGenerationResult (R"({"text":"I cannot help with that."})", 4);
    EXPECT_EQ (editor->getValidationOverlay()->message, "Generation failed: the AI's response did not contain any notes.");
    EXPECT_EQ (editor->getValidationHideAtMs(), 0u);
}

TEST_F (EditorFixture, ALongRefusalInTheBannerKeepsItsReasonAndShortOnesTheirLineBreaks)
{
    openOnDesktop();
    // The reason comes after a very long path, whose file name repeats one word 60 times. Any
    // cutting that keeps the end of the message must therefore give up part of the path, not the
    // reason.
    const juce::String reason = "it would take 2100000 bytes, more than a preset file may hold (2097152 bytes); shorten the description or the instructions";
    const auto path = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile (".config/Tovrin/Nuvel/Presets/Me/Pack/" + juce::String::repeatedString ("long", 60) + ".xml");
    const auto message = "Could not write the preset file " + path.getFullPathName() + ": " + reason;
    auto* banner = editor->getValidationOverlay();

    // The banner's width differs at the two editor sizes, so wrapping and cutting are checked at
    // both.
    for (const auto& [width, height] : { std::pair (800, 560), std::pair (900, 620) })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, height);
        editor->showRefusal (message);
        ASSERT_TRUE (banner->isVisible());

        // The framework's fitting cut this at its end, where the reason is.
        const auto lines = banner->getShownLines();
        // A message this long must wrap onto at least two lines and be cut to no more than four.
        ASSERT_GE (lines.size(), 2);
        EXPECT_LE (lines.size(), 4);

        // Each line must fit the banner's width less 44 px in a 15-point font.
        for (const auto& line : lines)
            EXPECT_LE (juce::Font (15.0f).getStringWidthFloat (line), (float) banner->getWidth() - 44.0f) << line;

        // The lines are joined with spaces: the start of the path and the whole reason must both
        // survive.
        const auto shown = lines.joinIntoString (" ");
        EXPECT_TRUE (shown.startsWith ("Could not write the preset file")) << shown;
        EXPECT_TRUE (shown.endsWith (": " + reason)) << shown;

        for (const auto& themeName : nuvel::test::reviewThemeNames())
        {
            editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
            nuvel::test::pumpMessages (3);
            EXPECT_TRUE (nuvel::test::saveTestPicture (editor->createComponentSnapshot (editor->getLocalBounds()),
                                                       "banner-long-refusal-" + juce::String (width) + "-" + nuvel::test::pictureSlug (themeName) + ".png")
                             .existsAsFile());
        }
    }

    // A short message keeps its own line breaks.
    editor->showRefusal ("The settings were not saved.\nThe data folder cannot be written.");
    // The two given lines come back unchanged, with no extra wrapping.
    EXPECT_EQ (banner->getShownLines(), (juce::StringArray { "The settings were not saved.", "The data folder cannot be written." }));
}

TEST_F (EditorFixture, TakesOverAnAnswerParkedBeforeItOpened)
{
    GenerationParameters parameters;
    parameters.bars = 2;
    // beginGeneration registers a request. The parked answer is stored under the current
    // generation counter, and the request ends before any editor exists.
    ASSERT_TRUE (processor->beginGeneration (parameters));
    PendingGenerationResult parked;
    parked.kind = PendingGenerationResult::generationAnswer;
    parked.responseText = answerWithNotes;
    parked.parameters = parameters;
    processor->storePendingResult (parked, processor->generationCounter.load());
    processor->endGeneration();

    // The editor is opened only now and must take over the parked answer while it is being built.
    open();

    // The expected count comes from the same parse and normalisation to 2 bars, so the editor is
    // compared with what MidiResult makes of the answer, not with a fixed number.
    const auto expected = MidiResult::fromAiAnswer (answerWithNotes).normalisedToBars (2).notes.size();
    EXPECT_GT (expected, 0);
    EXPECT_EQ (editor->getCurrentResult().notes.size(), expected);
    EXPECT_EQ (editor->getLastParameters().bars, 2);
    // The parked answer's parameters reach the controls: the bars box shows 2.
    EXPECT_EQ (find<juce::ComboBox> (*editor, "barsBox")->getText(), "2");
    EXPECT_FALSE (editor->isRequestInFlight());
    EXPECT_FALSE (editor->getCommunicationOverlay()->isVisible());
    EXPECT_EQ (editor->getMidiPreview().getNumNotes(), expected);
    // Taking over consumes the parked answer, so nothing is left to take.
    PendingGenerationResult none;
    EXPECT_FALSE (processor->takePendingResult (none));
}

TEST_F (EditorFixture, RefreshTimerCollectsTheAnswerOfARequestAnEarlierEditorSent)
{
    GenerationParameters parameters;
    parameters.bars = 4;
    // A request is already in flight when the editor opens, so the editor starts with the waiting
    // overlay animating and Generate disabled.
    ASSERT_TRUE (processor->beginGeneration (parameters));

    open();

    auto* overlay = editor->getCommunicationOverlay();
    EXPECT_TRUE (editor->isRequestInFlight());
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_TRUE (overlay->isAnimating());
    EXPECT_EQ (overlay->statusText, "Generate MIDI...");
    // The model line is built by describeProviderModel from the provider ID and its saved model.
    EXPECT_EQ (overlay->modelText, MainComponent::describeProviderModel ("openai", AiProviderSettings::getModel ("openai"), {}));
    EXPECT_FALSE (find<juce::Button> (*editor, "generateButton")->isEnabled());
    EXPECT_EQ (editor->getStatusText(), "Generating MIDI...");

    // The earlier editor's completion finds no editor of its own and parks the answer.
    PendingGenerationResult parked;
    parked.kind = PendingGenerationResult::generationAnswer;
    parked.responseText = answerWithNotes;
    parked.parameters = parameters;
    // The answer is parked only after the editor exists, so the editor has to find it on a timer
    // tick rather than at construction.
    processor->storePendingResult (parked, processor->generationCounter.load());
    processor->endGeneration();

    // A single timer tick takes over the answer, stops and hides the overlay, and enables Generate
    // again.
    editor->timerCallback();

    EXPECT_EQ (editor->getCurrentResult().notes.size(), MidiResult::fromAiAnswer (answerWithNotes).normalisedToBars (4).notes.size());
    EXPECT_FALSE (editor->getCurrentResult().notes.isEmpty());
    EXPECT_FALSE (editor->isRequestInFlight());
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_FALSE (overlay->isAnimating());
    EXPECT_TRUE (find<juce::Button> (*editor, "generateButton")->isEnabled());
}

TEST_F (EditorFixture, CancelMovesTheCounterOnAndHidesTheOverlay)
{
    ASSERT_TRUE (processor->beginGeneration ({}));
    // The counter is read after beginGeneration, so the cancel is expected to move it on by
    // exactly one.
    const auto counter = processor->generationCounter.load();
    open();
    ASSERT_TRUE (editor->getCommunicationOverlay()->isVisible());

    // Closing the overlay cancels the request. The processor's counter advances, its in-flight
    // flag clears, and the editor is ready for a new request.
    editor->getCommunicationOverlay()->closeButton.triggerClick();
    nuvel::test::pumpMessages (50);

    EXPECT_EQ (processor->generationCounter.load(), counter + 1);
    EXPECT_FALSE (processor->generationInFlight.load());
    EXPECT_FALSE (editor->isRequestInFlight());
    EXPECT_FALSE (editor->getCommunicationOverlay()->isVisible());
    EXPECT_TRUE (find<juce::Button> (*editor, "generateButton")->isEnabled());
}

TEST (MainComponentTest, IndicatorPhaseWrapsWithinOneTurnAndOverlaysLetClicksThrough)
{
    MainComponent::CommunicationOverlayComponent overlay;
    // The phase is checked after each of 1000 steps and must stay within 0 to 2π inclusive.
    for (int i = 0; i < 1000; ++i)
    {
        overlay.advanceAnimation();
        ASSERT_GE (overlay.animationPhase, 0.0f);
        ASSERT_LE (overlay.animationPhase, juce::MathConstants<float>::twoPi);
    }

    // Both flags start with the opposite of the expected values, so the call must set each of
    // them. The overlay lets clicks pass through itself, while its children still take clicks.
    bool clicksSelf = true, clicksChildren = false;
    overlay.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_TRUE (clicksChildren);

    // At 420 by 150 the close button sits 6 px from the top and right edges: 420 - 6 - 24 = 390.
    overlay.setSize (420, 150);
    EXPECT_EQ (overlay.closeButton.getBounds(), juce::Rectangle<int> (390, 6, 24, 24));
}

TEST_F (EditorFixture, HintsOffSilenceEveryTooltip)
{
    open();
    MainComponent::HintTooltipWindow tips (*editor);
    auto* generate = editor->findChildWithID ("generateButton");

    // With hints on it answers as the framework's own window does (which also asks whether the
    // program is in the foreground); with hints off it never answers.
    juce::TooltipWindow plain (nullptr, 700);
    // Generate has a tooltip, so an empty answer after hints are turned off can only come from the
    // hints setting.
    EXPECT_FALSE (dynamic_cast<juce::TooltipClient*> (generate)->getTooltip().isEmpty());
    // With hints on, the answer must equal whatever a plain tooltip window gives for the same
    // component.
    EXPECT_EQ (tips.getTipFor (*generate), plain.getTipFor (*generate));
    editor->setShowHints (false);
    EXPECT_TRUE (tips.getTipFor (*generate).isEmpty());
}

TEST_F (EditorFixture, ClosingRightAfterOpeningWaitsForTheInstallAndDropsItsMessage)
{
    // Three editors are opened and destroyed at once, before any of their messages can be
    // delivered.
    for (int i = 0; i < 3; ++i)
    {
        open();
        editor.reset();
    }

    // The posted follow-ups arrive after their editors are gone and must do nothing.
    nuvel::test::pumpMessages (100);
    // The only check is that the state holds midiPreviewHeight. Otherwise the case passes by
    // running the late messages without failing.
    EXPECT_TRUE (processor->copyState().hasProperty ("midiPreviewHeight"));
}

TEST_F (EditorFixture, InstallsTheContentArchiveThenStartsASoundPackageWhenNoSoundIsUsable)
{
    open();
    // The wait allows up to 120 seconds for the content install to finish.
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! editor->isContentInstallPending(); }, 120000));

    // The installed archive leaves AIModels.json in the data folder.
    EXPECT_TRUE (ProductPaths::getInstance().getDataDirectory().getChildFile ("AIModels.json").existsAsFile());

    // When this home already has a usable preview sound, no sound package is started, so the case
    // reports the need as missing instead of failing.
    if (processor->hasUsablePreviewSounds())
        NUVEL_NEED_MISSING ("a usable preview sound exists in this home");

    EXPECT_TRUE (editor->getStatusText().containsIgnoreCase ("sound package")) << editor->getStatusText();
}

TEST_F (EditorFixture, AFinishedSoundPackageIsListedAndSelectableAtOnce)
{
    ASSERT_TRUE (nuvel::test::writeToneSound());
    open();
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! editor->isContentInstallPending(); }, 120000));
    // After the install, the written tone is the only preview sound.
    ASSERT_EQ (processor->getNumPreviewSounds(), 1);

    // What a package run leaves behind, then its report.
    const auto sounds = tovrin::audio::getSoundsDirectory();
    const auto packaged = sounds.getChildFile ("Package_1/Bass/Normal/bass_normal.wav");
    ASSERT_TRUE (packaged.getParentDirectory().createDirectory());
    ASSERT_TRUE (sounds.getChildFile ("a_tone.wav").copyFileTo (packaged));
    // Posting the report makes the processor read the sound list again, and the copied file
    // becomes a second sound.
    processor->postStatus ("Sound package generated. Generated 1 sounds in package \"Package_1\"");

    // Without another editor: the report has the list read again, off the message thread.
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return processor->getNumPreviewSounds() == 2; }, 60000));
    // The order of the two sounds is not fixed, so either slot may hold the packaged one.
    EXPECT_TRUE (processor->getPreviewSoundPath (0) == packaged.getFullPathName() || processor->getPreviewSoundPath (1) == packaged.getFullPathName());
}

TEST (MainComponentTest, PlayWithNoRunningAudioSaysSoAndClaimsNothingIsPlaying)
{
    ASSERT_TRUE (nuvel::test::writeToneSound());

    // Each audio path case supplies a processor. A case with an empty noOutputText is one in which
    // audio runs and the preview plays.
    for (const auto& c : nuvel::test::audioPathCases())
    {
        SCOPED_TRACE (c.name);
        auto processor = nuvel::test::makeProcessorFor (c);
        const bool plays = c.noOutputText.isEmpty();
        // Playing cases must show "Preview playing: " followed by more text; the others must show
        // their own no-output text.
        const auto status = plays ? juce::String ("Preview playing: ") : c.noOutputText;

        auto editor = std::make_unique<MainComponent> (*processor);
        // Play needs both a finished install and a usable sound; the wait allows up to 60 seconds.
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->isContentInstallPending() && processor->hasUsablePreviewSounds(); }, 60000));
        processor->selectPreviewSound (0);
        // The answer gives the preview notes to play.
        editor->handleGenerationResult (answerWithNotes, 4);

        auto* play = find<juce::Button> (*editor, "playButton");
        ASSERT_TRUE (play->isEnabled());
        play->triggerClick();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getStatusText().startsWith (status); }, 20000)) << editor->getStatusText();

        // A timer tick updates the buttons from the transport. While playing, the transport state
        // is 1, Play is disabled, Pause is enabled and the playhead is at or past 0. Otherwise
        // every one of these is reversed.
        editor->timerCallback();
        EXPECT_EQ (processor->getPreviewTransportState(), plays ? 1 : 0);
        EXPECT_EQ (play->isEnabled(), ! plays);
        EXPECT_EQ (find<juce::Button> (*editor, "pauseButton")->isEnabled(), plays);
        EXPECT_EQ (processor->getPreviewPlayheadBeats() >= 0.0, plays);

        // Pictures of the no-output status are saved only for the case in which audio never
        // started.
        if (c.audio == nuvel::test::AudioPathCase::neverStarted)
        {
            const juce::String kind (c.type == juce::AudioProcessor::wrapperType_Standalone ? "standalone" : "plugin");

            for (const auto& themeName : nuvel::test::reviewThemeNames())
            {
                editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
                const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
                const auto name = "no-audio-status-" + kind + "-" + nuvel::test::pictureSlug (themeName) + ".png";
                EXPECT_TRUE (nuvel::test::saveTestPicture (picture, name).existsAsFile());
            }
        }

        // The preview is stopped before the editor goes, so the next case starts with a quiet
        // processor.
        processor->stopPreview();
        editor.reset();
    }
}

TEST_F (EditorFixture, TheTempoBoxKeepsItsValueForTextThatIsNoNumberAndClampsWholeNumbers)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    openOnDesktop();

    auto& slider = *find<juce::Slider> (*editor, "bpmSlider");
    juce::Label* box = nullptr;

    // The slider's text box is a Label child; the last Label found among its children is the one
    // used.
    for (auto* c : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            box = label;

    ASSERT_NE (box, nullptr);
    nuvel::test::PeerInput input;

    // A person clicks into the box, types and presses Return. The box edits in a modal state
    // of its own, which the framework takes down after the box has closed its field, and the
    // slider shows its new value after that: the next click waits for both, as a person's
    // would come after them.
    const auto settled = [&] {
        // Settled means no field is open, no modal component is up, and the box shows the slider's
        // formatted value.
        return ! box->isBeingEdited() && juce::Component::getCurrentlyModalComponent() == nullptr
            && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 && box->getText() == slider.getTextFromValue (slider.getValue());
    };
    const auto type = [&] (const juce::String& text) {
        ASSERT_TRUE (nuvel::test::pumpUntil (settled, 20000)) << "the box is still being edited";
        // Ctrl+A first selects what the field holds, so the typed text replaces it, and Return
        // commits the edit.
        juce::Array<juce::KeyPress> keys { juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0) };

        for (auto c : text)
            keys.add (juce::KeyPress ((int) c, {}, c));

        keys.add (juce::KeyPress (juce::KeyPress::returnKey));
        // The click goes to the box's centre through the peer, as a person's click would.
        ASSERT_TRUE (input.editInLabel (*box, box->getLocalBounds().getCentre(), keys)) << "the click opened no field, or it took no keys";
        ASSERT_TRUE (nuvel::test::pumpUntil (settled, 20000)) << "Return left the field open";
    };

    const struct
    {
        const char* typed;
        double value;
    } cases[] = {
        { "97", 97.0 }, { "abc", 97.0 }, { "1e9", 300.0 }, { "12 beats", 300.0 }, { "  88 ", 88.0 },
        { "-5", 40.0 }, { "", 40.0 },    { "1.5e2", 150.0 }, { "1e999", 300.0 }, { "nan", 300.0 },
    };

    for (const auto& c : cases)
    {
        type (c.typed);
        EXPECT_DOUBLE_EQ (slider.getValue(), c.value) << "typed \"" << c.typed << "\"";
        // The box must then show the value as a whole number with no decimals.
        EXPECT_EQ (box->getText(), juce::String ((int) c.value)) << "typed \"" << c.typed << "\"";
    }
}

namespace
{
/** A message posted now arrives: the message thread came back to its queue. */
bool windowAnswers()
{
    // The flag is shared, so it still exists if the message arrives after this function has given
    // up waiting and returned.
    auto answered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([answered] { *answered = true; });
    return nuvel::test::pumpUntil ([answered] { return *answered; }, 120000);
}

/** The paste under way in the box has ended (its text arrived, or the reason it did not). */
bool pasteEnded (const tovrin::ui::TovrinMemoEditor& box)
{
    return nuvel::test::pumpUntil ([&box] { return ! box.isPasting(); }, 120000);
}

juce::String textOf (int length, bool spaced, char letter)
{
    // Makes the same bytes the selection owner serves into a JUCE string, so the box's text can be
    // compared with what was offered.
    const auto bytes = nuvel::test::X11SelectionOwner::textBytes (length, spaced, letter);
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}
} // namespace

TEST_F (EditorFixture, TwoHundredThousandCharactersFromTheClipboardStayAsWrittenThroughSelectAllPasteTypingAndUndo)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());

    for (const auto spaced : { false, true })
    {
        SCOPED_TRACE (spaced ? "a space every 8 characters" : "no space at all");
        openOnDesktop();
        auto* style = find<tovrin::ui::TovrinMemoEditor> (*editor, "styleBox");
        ASSERT_NE (style, nullptr);

        const auto first = textOf (200000, spaced, 'x');
        const auto second = textOf (200000, spaced, 'z');
        // A key that is not taken fails with the box's read-only state and whether a modal window
        // is up, the two usual reasons a key goes nowhere.
        const auto key = [&] (const juce::KeyPress& k) {
            ASSERT_TRUE (nuvel::test::PeerInput::pressKeyInto (*style, k))
                << k.getTextDescription() << " was not taken; the box " << (style->isReadOnly() ? "is" : "is not") << " read-only, "
                << (juce::Component::getCurrentlyModalComponent() != nullptr ? "a modal window is up" : "no modal window is up");
        };
        const auto ctrl = [] (int c) { return juce::KeyPress (c, juce::ModifierKeys::ctrlModifier, 0); };
        const auto stored = [&] { return processor->copyState()["style"].toString(); };

        // What the box says goes to the status line and the banner, where later news may
        // replace it: kept here as well.
        juce::StringArray said;
        // The box's notice handler is wrapped. Each message is recorded and then passed on to the
        // handler the editor had set, if there is one.
        style->onNotice = [&said, toEditor = style->onNotice] (const juce::String& message) {
            said.add (message);

            if (toEditor != nullptr)
                toEditor (message);
        };

        // Another program offers the first text in INCR pieces, as xclip does; the user
        // selects the instructions and pastes over them.
        {
            // The owner lives in its own block, so it gives up the clipboard once the paste has
            // ended.
            nuvel::test::X11SelectionOwner owner ({ nuvel::test::X11SelectionOwner::textBytes (200000, spaced, 'x'), true, 65536 });
            ASSERT_TRUE (owner.holdsTheClipboard());
            key (ctrl ('a'));
            key (ctrl ('v'));
            ASSERT_TRUE (pasteEnded (*style));
        }

        // The message thread is back at its queue, so the paste's follow-up messages have run
        // before the text is compared.
        ASSERT_TRUE (windowAnswers());
        EXPECT_TRUE (style->getText() == first) << "the box holds " << style->getTotalNumChars() << " characters; the box said: "
                                                << said.joinIntoString (" | ");
        // The state is written later than the box, so it is polled for up to 60 seconds.
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return stored() == first; }, 60000)) << "the state holds " << stored().length() << " characters";

        // Everything selected and painted, in a snapshot and through the window itself.
        key (ctrl ('a'));
        // Ctrl+A must select all 200,000 characters, from 0 to 200000.
        EXPECT_EQ (style->getHighlightedRegion(), juce::Range<int> (0, 200000));
        EXPECT_TRUE (editor->createComponentSnapshot (editor->getLocalBounds()).isValid());
        editor->repaint();
        // Painting at once through the peer makes drawing the whole selected text happen before
        // the check that the window still answers.
        editor->getPeer()->performAnyPendingRepaintsNow();
        ASSERT_TRUE (windowAnswers());

        // The second text is this program's own copy, pasted over the whole selection.
        juce::SystemClipboard::copyTextToClipboard (second);
        ASSERT_TRUE (juce::SystemClipboard::getTextFromClipboard() == second);
        key (ctrl ('v'));
        ASSERT_TRUE (pasteEnded (*style));
        ASSERT_TRUE (windowAnswers());
        EXPECT_TRUE (style->getText() == second) << "the box holds " << style->getTotalNumChars() << " characters, starting "
                                                 << style->getText().substring (0, 24) << "; the status line says \""
                                                 << editor->getStatusText() << "\"; the box said: " << said.joinIntoString (" | ");
        // Pasting this program's own copy must not raise any notice.
        EXPECT_TRUE (said.isEmpty()) << said.joinIntoString (" | ");

        // A key that moves the caret closes the paste as an undo step; then one typed character.
        key (juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::ctrlModifier, 0));
        key (juce::KeyPress ('q', {}, 'q'));
        ASSERT_TRUE (windowAnswers());
        EXPECT_TRUE (style->getText() == second + "q");

        // The first undo removes the typed q; the second removes the whole second paste, bringing
        // back the first text, which then reaches the state again.
        key (ctrl ('z'));
        ASSERT_TRUE (windowAnswers());
        EXPECT_TRUE (style->getText() == second);

        key (ctrl ('z'));
        ASSERT_TRUE (windowAnswers());
        EXPECT_TRUE (style->getText() == first);
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return stored() == first; }, 60000));
        EXPECT_FALSE (editor->getValidationOverlay()->isVisible()) << editor->getValidationOverlay()->message;

        // The long text selected, in the themes the pictures are reviewed in.
        key (ctrl ('a'));

        for (const auto& themeName : nuvel::test::reviewThemeNames())
        {
            editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
            const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
            EXPECT_TRUE (nuvel::test::saveTestPicture (picture, juce::String ("long-instructions-selected-") + (spaced ? "spaced-" : "unbroken-")
                                                                    + nuvel::test::pictureSlug (themeName) + ".png")
                             .existsAsFile());
        }

        // The editor is destroyed inside the loop, so the next form opens a fresh one on the
        // desktop.
        editor.reset();
    }
}

TEST_F (EditorFixture, WhatTheClipboardHoldsIsPastedWholeOrRefusedWithAWord)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    openOnDesktop();
    auto* style = find<tovrin::ui::TovrinMemoEditor> (*editor, "styleBox");
    ASSERT_NE (style, nullptr);

    using Owner = nuvel::test::X11SelectionOwner;
    const auto limit = tovrin::ui::TovrinMemoEditor::maximumLength;

    struct Case
    {
        const char* name;
        Owner::Offer offer;
        juce::String pasted; // empty: nothing is pasted
        const char* said;    // what the banner starts with; empty: no banner
    };

    // Each case offers bytes and expects either the exact pasted text, or the earlier text kept
    // plus a banner starting with the given words. Where a text is expected, textOf builds it from
    // the same bytes.
    const Case cases[] = {
        // More than the 400,000 bytes the framework's own reader takes.
        { "500,000 characters offered whole", { Owner::textBytes (500000, true, 'p') }, textOf (500000, true, 'p'), "" },
        { "5 MB offered in INCR pieces", { Owner::textBytes (5000000, true, 'f'), true, 65536 }, {}, "Nothing was pasted: the clipboard holds" },
        { "one character more than the field takes", { Owner::textBytes (limit + 1, false, 'o'), true, 65536 }, {}, "Nothing was added: the field would hold" },
        { "as many characters as the field takes", { Owner::textBytes (limit, true, 'k'), true, 65536 }, textOf (limit, true, 'k'), "" },
        { "UTF-8 cut at the end", { juce::MemoryBlock ("abc\x80\xc3", 5) }, juce::String (juce::CharPointer_UTF8 ("abc\xef\xbf\xbd\xef\xbf\xbd")),
          "Pasted; bytes on the clipboard that were not text" },
        { "an owner that never answers", { juce::MemoryBlock ("zz", 2), true, 0, false }, {}, "Nothing was pasted: the clipboard's text could not be read" },
        // A host serves what it copied from its GUI thread, the thread the editor runs on.
        { "a track name copied in the host", { juce::MemoryBlock ("Vocals", 6), true, 0, true, -1, true }, "Vocals", "" },
        { "300,000 characters copied in the host", { Owner::textBytes (300000, true, 'g'), true, 65536, true, -1, true }, textOf (300000, true, 'g'), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the same earlier text with the banner hidden, so any banner that
        // shows belongs to this case.
        const juce::String before ("the user's own instructions");
        style->setText (before, false);
        editor->hideValidationMessage();

        // The owner holds the clipboard for this iteration only and lets go when it is destroyed
        // at the end of the loop body.
        Owner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());
        ASSERT_TRUE (nuvel::test::PeerInput::pressKeyInto (*style, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0)));
        ASSERT_TRUE (nuvel::test::PeerInput::pressKeyInto (*style, juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0)));
        ASSERT_TRUE (pasteEnded (*style));
        ASSERT_TRUE (windowAnswers());

        EXPECT_TRUE (style->getText() == (c.pasted.isEmpty() ? before : c.pasted)) << "the box holds " << style->getTotalNumChars() << " characters";

        if (juce::String (c.said).isEmpty())
        {
            EXPECT_FALSE (editor->getValidationOverlay()->isVisible()) << editor->getValidationOverlay()->message;
        }
        else
        {
            EXPECT_TRUE (editor->getValidationOverlay()->isVisible());
            EXPECT_TRUE (editor->getValidationOverlay()->message.startsWith (c.said)) << editor->getValidationOverlay()->message;
        }
    }
}

TEST_F (EditorFixture, StoredInstructionsLongerThanTheFieldTakesAreKeptUnchangedAndSaidUntilTheUserTypesNewOnes)
{
    // The text is one character longer than the field takes, so it must be held back rather than
    // shown.
    const auto tooLong = textOf (tovrin::ui::TovrinMemoEditor::maximumLength + 1, true, 'h');
    const auto fits = textOf (300000, false, 'f');

    struct Case
    {
        const char* name;
        std::function<void()> store;
    };

    // Puts the text into the processor's tree before any editor exists and then opens one, as a
    // restored project would.
    const auto asProject = [&] (const juce::String& style) {
        return [this, style] {
            auto state = processor->copyState();
            state.setProperty ("style", style, nullptr);
            processor->replaceState (state);
            open();
        };
    };
    // Opens the editor first and then applies a generation state carrying the text, as loading a
    // preset would.
    const auto asPreset = [&] (const juce::String& style) {
        return [this, style] {
            open();
            auto preset = editor->createGenerationState();
            preset.setProperty ("style", style, nullptr);
            editor->applyGenerationState (preset);
        };
    };

    const Case cases[] = { { "a project", asProject (tooLong) }, { "a preset", asPreset (tooLong) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.store();
        auto* style = find<tovrin::ui::TovrinMemoEditor> (*editor, "styleBox");
        ASSERT_NE (style, nullptr);

        // Not shown, said, and saved back as it came.
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getValidationOverlay()->isVisible(); }, 30000));
        // The count in the message is maximumLength + 1, so this expects a field limit of one
        // million characters.
        EXPECT_TRUE (editor->getValidationOverlay()->message.startsWith ("The stored AI instructions hold 1,000,001 characters"))
            << editor->getValidationOverlay()->message;
        EXPECT_TRUE (style->isEmpty());

        // The box says why it is empty, on one line, readable in every theme it is switched to.
        if (juce::String (c.name) == "a project")
        {
            editor->setSize (900, 620);
            // The placeholder must fit on one line: its width in the box's font must be within the
            // box's width less its border and left indent.
            const auto placeholder = style->getTextToShowWhenEmpty();
            EXPECT_TRUE (placeholder.isNotEmpty());
            EXPECT_LE (style->getFont().getStringWidthFloat (placeholder),
                       (float) (style->getWidth() - style->getBorder().getLeftAndRight() - style->getLeftIndent()))
                << placeholder;

            for (const auto& themeName : nuvel::test::reviewThemeNames())
            {
                editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
                const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
                EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "instructions-held-back-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
            }

            // With the banner gone, as after its time.
            editor->getValidationOverlay()->setVisible (false);

            // Readability is measured for every theme, not only the review themes. Each finding
            // for styleBox must pass, and at least one must concern the placeholder, matched by
            // its first 20 characters.
            for (int theme = 0; theme < tovrin::ui::getThemeList().size(); ++theme)
            {
                editor->applyTheme (theme);
                bool placeholderJudged = false;

                for (const auto& finding : nuvel::test::measureReadability (*editor, editor->createComponentSnapshot (editor->getLocalBounds())))
                {
                    if (! finding.what.startsWith ("styleBox"))
                        continue;

                    placeholderJudged = placeholderJudged || finding.what.contains (placeholder.substring (0, 20));
                    EXPECT_TRUE (finding.passes()) << tovrin::ui::getThemeList()[theme].name << ": " << finding.describe();
                }

                EXPECT_TRUE (placeholderJudged) << tovrin::ui::getThemeList()[theme].name;
            }
        }

        // Saving writes the held-back text back unchanged, both to the processor's state and to a
        // new generation state.
        editor->saveState();
        EXPECT_TRUE (processor->copyState()["style"].toString() == tooLong);
        EXPECT_TRUE (editor->createGenerationState()["style"].toString() == tooLong);

        // The user's own words take their place.
        style->insertTextAtCaret ("airy pad");
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return processor->copyState()["style"].toString() == "airy pad"; }, 30000));
        editor.reset();
    }

    // Long instructions within what the field takes come back as they were stored.
    asProject (fits)();
    EXPECT_TRUE (find<tovrin::ui::TovrinMemoEditor> (*editor, "styleBox")->getText() == fits);
    editor->saveState();
    EXPECT_TRUE (processor->copyState()["style"].toString() == fits);
}

TEST_F (EditorFixture, ARefusedStateSaysSoInTheStatusLineAndChangesNothing)
{
    open();
    // Messages from opening the editor are pumped before the state is copied, so later comparisons
    // start from a settled tree.
    nuvel::test::pumpMessages (30);
    const auto before = processor->copyState();

    // What Options > Load a saved state hands the processor: the chosen file's bytes.
    const auto blobOf = [] (const juce::String& xmlText) {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1);
        out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
        out.writeByte (0);
        out.flush();
        return block;
    };

    // The deep text nests 200,000 elements inside the outer element.
    const auto deep = juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000);
    const juce::String otherKind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVRIN_PRESET name=\"Warm\"><NuvelGenerationState keyRoot=\"D\"/></TOVRIN_PRESET>\n");
    const struct
    {
        const char* name;
        juce::MemoryBlock data;
    } cases[] = {
        { "200,000-deep nesting", blobOf ("<NUVEL_UI keyRoot=\"E\">" + deep + "</NUVEL_UI>") },
        { "plain XML of another kind", juce::MemoryBlock (otherKind.toRawUTF8(), otherKind.getNumBytesAsUTF8()) },
        { "a state blob of another kind", blobOf (otherKind.fromFirstOccurrenceOf ("\n", false, false)) },
        { "bytes that are no state", juce::MemoryBlock ("\x01\x02garbage", 9) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The status is refreshed first, so any refusal text found afterwards comes from this
        // case's blob.
        editor->refreshStatusLine();
        processor->setStateInformation (c.data.getData(), (int) c.data.getSize());
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getStatusText().startsWith (NuvelAudioProcessor::refusedStateText); }, 20000))
            << editor->getStatusText();
        // The refused blob must leave the processor's tree exactly as it was before.
        EXPECT_TRUE (processor->copyState().isEquivalentTo (before));

        // Whole in the banner too: the status line cuts it, and the next status replaces it.
        EXPECT_TRUE (editor->getValidationOverlay()->isVisible());
        EXPECT_EQ (editor->getValidationOverlay()->message, editor->getStatusText());

        // The refused bytes are kept, and the status line says where.
        const auto kept = juce::File (editor->getStatusText().fromFirstOccurrenceOf (" The refused state is kept as ", false, false).dropLastCharacters (1));
        juce::MemoryBlock keptBytes;
        ASSERT_TRUE (kept.loadFileAsData (keptBytes)) << editor->getStatusText();
        // The kept file must hold the refused bytes exactly as they were handed over.
        EXPECT_EQ (keptBytes, c.data);
    }

    editor->setSize (900, 620);

    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "state-refused-status-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
    }

    // A state of ours still loads, and says nothing of a refusal.
    juce::MemoryBlock good;
    // A blob the processor wrote itself must load without the refused text appearing in the status
    // line.
    processor->getStateInformation (good);
    editor->refreshStatusLine();
    processor->setStateInformation (good.getData(), (int) good.getSize());
    nuvel::test::pumpMessages (30);
    EXPECT_FALSE (editor->getStatusText().startsWith (NuvelAudioProcessor::refusedStateText));
}

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor/MidiPreviewComponent.h"
#include "support/MessagePump.h"
#include "support/PixelChecks.h"
#include "ui/ColourTheme.h"

#include <vector>

using tovrin::ui::MidiPreviewComponent;
using Note = MidiPreviewComponent::PreviewNote;
using nuvel::test::coloursNear;

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods,
                          juce::Point<float> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                             &c, now, downAt, now, 1, false);
}

juce::MouseWheelDetails wheelOf (float deltaY)
{
    juce::MouseWheelDetails w {};
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

tovrin::ui::ColourTheme vividTheme()
{
    tovrin::ui::ColourTheme t;
    t.panelBackground = juce::Colour (0xff000000);
    t.surfaceRaised = juce::Colour (0xff000010);
    t.surfaceSunken = juce::Colour (0xff000008);
    t.secondaryAccent = juce::Colour (0xff00ff00); // notes
    t.focusOutline = juce::Colour (0xffff00ff);    // sounding notes
    t.warning = juce::Colour (0xffffff00);         // playhead
    t.controlOutline = juce::Colour (0xff000000);
    return t;
}

struct Fixture
{
    MidiPreviewComponent roll;

    Fixture (int w = 600, int h = 400, bool controls = true)
    {
        roll.setControlsVisible (controls);
        roll.setSize (w, h);
    }
};
} // namespace

//==============================================================================
TEST (MidiPreviewComponentTest, NoteAreaFollowsTheBandsControlsAndScrollBar)
{
    struct Case
    {
        int w, h;
        bool controls;
        double lastBeat; // notes up to this beat (0 = none)
        juce::Rectangle<float> expected;
        bool scrollBar;
    };

    const Case cases[] = {
        { 600, 400, true, 0.0, { 54.0f, 34.0f, 482.0f, 312.0f }, false },
        { 600, 400, false, 0.0, { 54.0f, 34.0f, 536.0f, 312.0f }, false },
        // 40 beats at 28 px are wider than the area: the scroll bar takes 14 px off the bottom.
        { 600, 400, true, 40.0, { 54.0f, 34.0f, 482.0f, 298.0f }, true },
        // A component too small for its bands gives an empty area, never a negative one.
        { 50, 40, true, 0.0, { 54.0f, 30.0f, 0.0f, 0.0f }, true },
    };

    for (const auto& c : cases)
    {
        Fixture f (c.w, c.h, c.controls);

        if (c.lastBeat > 0.0)
            f.roll.setNotes ({ Note { 60, 0.0, c.lastBeat } });

        const auto area = f.roll.getNoteArea();
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " controls " + juce::String ((int) c.controls));
        EXPECT_EQ (f.roll.isScrollBarShown(), c.scrollBar);
        EXPECT_FLOAT_EQ (area.getWidth(), c.expected.getWidth());
        EXPECT_FLOAT_EQ (area.getHeight(), c.expected.getHeight());

        if (c.expected.getWidth() > 0.0f)
        {
            EXPECT_FLOAT_EQ (area.getX(), c.expected.getX());
            EXPECT_FLOAT_EQ (area.getY(), c.expected.getY());
        }
    }

    Fixture f;
    EXPECT_EQ (f.roll.getControlButton (MidiPreviewComponent::Control::octaveUp).getBounds(),
               juce::Rectangle<int> (546, 20, 34, 30));
    EXPECT_EQ (f.roll.getControlButton (MidiPreviewComponent::Control::transform).getBounds(),
               juce::Rectangle<int> (546, 20 + 5 * 34, 34, 30));
    EXPECT_EQ (f.roll.getDragFormatButton().getBounds(), juce::Rectangle<int> (504, 364, 86, 26));
    EXPECT_EQ (f.roll.getNameEditor().getBounds(), juce::Rectangle<int> (86, 364, 412, 26));
    EXPECT_EQ (f.roll.getResizeHandle().getBounds(), juce::Rectangle<int> (578, 378, 22, 22));
}

TEST (MidiPreviewComponentTest, RowsCentreTheNotesClampThePanAndFitOrShowAllRows)
{
    Fixture f;
    const auto area = f.roll.getNoteArea(); // 312 px tall

    // Without notes the default rows 36..84 are shown; at scale 1.45 they overflow the area,
    // so the block is placed to centre note 60 and clamped into the area.
    const float rh = 312.0f / 49.0f * 1.45f;
    EXPECT_FLOAT_EQ (f.roll.getRowHeight(), rh);
    const float slack = 312.0f - 49.0f * rh;
    const float expectedOffset = juce::jlimit (slack, 0.0f, 156.0f - 24.0f * rh);
    EXPECT_FLOAT_EQ (f.roll.getRowTopForNote (84), area.getY() + expectedOffset);
    EXPECT_DOUBLE_EQ (f.roll.getContentBeats(), 4.0);

    // Notes outside the visible rows land on the top or the bottom row.
    EXPECT_FLOAT_EQ (f.roll.getRowTopForNote (120), f.roll.getRowTopForNote (84));
    EXPECT_FLOAT_EQ (f.roll.getRowTopForNote (3), f.roll.getRowTopForNote (36));

    // Fitting off shows all 128 rows; on again restores the fitted range.
    f.roll.setNoteRange (66, 54);
    EXPECT_EQ (f.roll.getLowestRow(), 54);
    EXPECT_EQ (f.roll.getHighestRow(), 66);
    f.roll.setFitToNoteRange (false);
    EXPECT_EQ (f.roll.getLowestRow(), 0);
    EXPECT_EQ (f.roll.getHighestRow(), 127);
    f.roll.setNoteRange (-5, 300); // clamped, not shown while fitting is off
    EXPECT_EQ (f.roll.getHighestRow(), 127);
    f.roll.setFitToNoteRange (true);
    EXPECT_EQ (f.roll.getLowestRow(), 0);
    EXPECT_EQ (f.roll.getHighestRow(), 127);

    // When the rows fit (small scale), the block is centred and a right-drag pans nothing.
    f.roll.setNoteRange (54, 66);
    f.roll.setRowHeightScale (0.65f);
    const auto before = f.roll.getRowTopForNote (66);
    const auto rows = 13.0f;
    EXPECT_FLOAT_EQ (before, area.getY() + (312.0f - rows * (312.0f / rows * 0.65f)) / 2.0f);
    const juce::Point<float> start (200.0f, 200.0f);
    f.roll.mouseDown (mouseAt (f.roll, start, juce::ModifierKeys::rightButtonModifier, start));
    f.roll.mouseDrag (mouseAt (f.roll, { 200.0f, 260.0f }, juce::ModifierKeys::rightButtonModifier, start));
    EXPECT_FLOAT_EQ (f.roll.getRowTopForNote (66), before);

    // Overflowing rows pan with the right button, up to the block's edges.
    f.roll.setRowHeightScale (4.0f);
    const auto top = f.roll.getRowTopForNote (66);
    f.roll.mouseDown (mouseAt (f.roll, start, juce::ModifierKeys::rightButtonModifier, start));
    f.roll.mouseDrag (mouseAt (f.roll, { 200.0f, 230.0f }, juce::ModifierKeys::rightButtonModifier, start));
    EXPECT_FLOAT_EQ (f.roll.getRowTopForNote (66), top + 30.0f);
    f.roll.mouseDrag (mouseAt (f.roll, { 200.0f, 5000.0f }, juce::ModifierKeys::rightButtonModifier, start));
    EXPECT_FLOAT_EQ (f.roll.getRowTopForNote (66), area.getY()) << "the top row stops at the area's top";
}

TEST (MidiPreviewComponentTest, ZoomAndRowScaleAreClampedAndSettleIntoOneViewChange)
{
    Fixture f;
    int viewChanges = 0;
    f.roll.onViewChanged = [&] { ++viewChanges; };

    struct Case
    {
        float zoomIn, zoomOut, scaleIn, scaleOut;
    };
    const Case cases[] = { { 5.0f, 3.0f, 30.0f, 24.0f }, { 0.01f, 0.08f, 0.1f, 0.65f }, { 1.5f, 1.5f, 2.0f, 2.0f } };

    for (const auto& c : cases)
    {
        f.roll.setHorizontalZoom (c.zoomIn);
        f.roll.setRowHeightScale (c.scaleIn);
        EXPECT_FLOAT_EQ (f.roll.getHorizontalZoom(), c.zoomOut);
        EXPECT_FLOAT_EQ (f.roll.getRowHeightScale(), c.scaleOut);
    }

    EXPECT_FLOAT_EQ (f.roll.getPixelsPerBeat(), 1.5f * 28.0f);
    f.roll.setHorizontalZoom (0.05f);
    EXPECT_FLOAT_EQ (f.roll.getPixelsPerBeat(), 2.24f) << "0.08 x 28";

    // A change at the limit changes nothing but still restarts the timer: one settle afterwards,
    // 900 ms after the last change. No messages are dispatched between the two changes, so the
    // first change's timer cannot have fired in between however slowly this runs.
    f.roll.setHorizontalZoom (3.0f);
    const auto firstChange = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - firstChange < 500)
        juce::Thread::sleep (5);

    f.roll.setHorizontalZoom (9.0f);
    const auto lastChange = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (f.roll.isViewTimerRunning());
    EXPECT_EQ (viewChanges, 0);

    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return viewChanges > 0; }, 30000));

    // JUCE's timer thread counts the time it spent waiting for a blocked message thread (up to
    // about 300 ms) against a timer started meanwhile, so when other timers run in this process
    // the settle may come that much early. The first change's timer would have come at most
    // 400 ms after the last change.
    EXPECT_GE (juce::Time::getMillisecondCounter() - lastChange, 500u) << "the 900 ms run from the last change";
    EXPECT_EQ (viewChanges, 1);
    EXPECT_FALSE (f.roll.isViewTimerRunning()) << "nothing more can follow";
}

TEST (MidiPreviewComponentTest, ANewPhraseShowsItsWholePitchRangeUntilTheUserScalesTheRows)
{
    struct Case
    {
        int low, high;     // the rows shown (compact range, or all)
        std::vector<int> pitches;
        bool compact;
    };

    const Case cases[] = {
        { 45, 76, { 45, 52, 60, 69, 76 }, true },  // A2..E5, generated
        { 43, 72, { 43, 55, 60, 67, 72 }, true },  // G2..C5, loaded
        { 0, 127, { 43, 50, 72 }, false },         // all rows shown
        { 0, 127, { 0, 64, 127 }, false },         // fits only at the smallest scale's limit: centred
        { 54, 66, { 60 }, true },                  // one pitch: the user's scale fits as it is
    };

    for (const auto& c : cases)
    {
        Fixture f;
        f.roll.setRowHeightScale (1.45f);
        f.roll.setFitToNoteRange (c.compact);
        f.roll.setNoteRange (c.low, c.high);

        juce::Array<Note> phrase;
        for (size_t i = 0; i < c.pitches.size(); ++i)
            phrase.add (Note { c.pitches[i], (double) i, 1.0 });

        f.roll.setNotes (phrase);
        const auto area = f.roll.getNoteArea();
        const auto rowHeight = f.roll.getRowHeight();
        const float span = (float) (c.pitches.back() - c.pitches.front() + 1);
        SCOPED_TRACE (juce::String (c.pitches.front()) + ".." + juce::String (c.pitches.back()));

        EXPECT_FLOAT_EQ (f.roll.getRowHeightScale(), 1.45f) << "the user's scale is kept for later";
        EXPECT_GE (f.roll.getShownRowScale(), 0.65f);

        if (span * area.getHeight() / (float) (c.high - c.low + 1) * 0.65f <= area.getHeight())
        {
            for (int pitch : c.pitches)
            {
                EXPECT_GE (f.roll.getRowTopForNote (pitch), area.getY() - 0.01f) << pitch;
                EXPECT_LE (f.roll.getRowTopForNote (pitch) + rowHeight, area.getBottom() + 0.01f) << pitch;
            }
        }

        if (c.pitches.size() == 1)
        {
            EXPECT_FLOAT_EQ (f.roll.getShownRowScale(), 1.45f);
        }
    }

    // The user's row-scale gesture takes over from the rows as shown, and holds.
    Fixture f;
    f.roll.setNoteRange (45, 76);
    f.roll.setNotes ({ Note { 45, 0.0, 1.0 }, Note { 76, 1.0, 1.0 } });
    const auto fitted = f.roll.getShownRowScale();
    ASSERT_LT (fitted, 1.45f);
    f.roll.mouseWheelMove (mouseAt (f.roll, { 20.0f, 100.0f }, {}), wheelOf (1.0f));
    EXPECT_FLOAT_EQ (f.roll.getRowHeightScale(), fitted + 0.35f);
    EXPECT_FLOAT_EQ (f.roll.getShownRowScale(), fitted + 0.35f);

    // A restored scale is the user's too; a new phrase fits again.
    f.roll.setRowHeightScale (6.0f);
    EXPECT_FLOAT_EQ (f.roll.getShownRowScale(), 6.0f);
    f.roll.setNotes ({ Note { 45, 0.0, 1.0 }, Note { 76, 1.0, 1.0 } });
    EXPECT_FLOAT_EQ (f.roll.getShownRowScale(), fitted);
    EXPECT_FLOAT_EQ (f.roll.getRowHeightScale(), 6.0f);
}

TEST (MidiPreviewComponentTest, KeyNamesSkipRowsTooSmallForTheirFont)
{
    struct Case
    {
        int w, h;
        bool compact;
    };

    const Case cases[] = { { 600, 400, true }, { 600, 400, false }, { 600, 200, false }, { 600, 1200, false }, { 600, 140, false } };

    for (const auto& c : cases)
    {
        Fixture f (c.w, c.h);
        f.roll.setFitToNoteRange (c.compact);
        const auto rowHeight = f.roll.getRowHeight();
        const int step = f.roll.getKeyLabelStep();
        SCOPED_TRACE (juce::String (c.h) + (c.compact ? " compact" : " all rows"));

        if (rowHeight >= 12.0f)
            EXPECT_EQ (step, 1);
        else
            EXPECT_GE ((float) step * rowHeight, 12.0f) << "labels do not overlap";

        EXPECT_TRUE (12 % step == 0 || step % 12 == 0) << "C keeps its name: " << step;

        // In the painted key strip every name stands apart: no run of inked scanlines is taller
        // than one name, as it would be where names overlap.
        juce::Image image (juce::Image::ARGB, c.w, c.h, true);
        {
            juce::Graphics g (image);
            f.roll.paintEntireComponent (g, false);
        }

        const auto background = f.roll.getBackgroundColour();
        const auto area = f.roll.getNoteArea().toNearestInt();
        int run = 0, longestRun = 0, runs = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            bool inked = false;
            for (int x = 14; x < 44 && ! inked; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                inked = std::abs ((int) p.getRed() - (int) background.getRed()) > 40
                        || std::abs ((int) p.getGreen() - (int) background.getGreen()) > 40
                        || std::abs ((int) p.getBlue() - (int) background.getBlue()) > 40;
            }

            run = inked ? run + 1 : 0;
            runs += run == 1 ? 1 : 0;
            longestRun = juce::jmax (longestRun, run);
        }

        EXPECT_GT (runs, 1);
        EXPECT_LE (longestRun, 11);
    }
}

TEST (MidiPreviewComponentTest, WheelScalesRowsOverTheKeyStripAndZoomsOnlyInTheNoteArea)
{
    Fixture f;
    const juce::Point<float> keyStrip (20.0f, 100.0f), noteArea (200.0f, 100.0f), footer (200.0f, 375.0f),
        controls (560.0f, 40.0f);

    // Row scale: exactly 0.35 per event whatever the wheel's size.
    f.roll.mouseWheelMove (mouseAt (f.roll, keyStrip, {}), wheelOf (0.02f));
    EXPECT_FLOAT_EQ (f.roll.getRowHeightScale(), 1.8f);
    f.roll.mouseWheelMove (mouseAt (f.roll, keyStrip, {}), wheelOf (-3.0f));
    EXPECT_FLOAT_EQ (f.roll.getRowHeightScale(), 1.45f);

    // The gesture keeps its mode while events follow within 400 ms, even off the strip.
    f.roll.mouseWheelMove (mouseAt (f.roll, noteArea, {}), wheelOf (1.0f));
    EXPECT_FLOAT_EQ (f.roll.getRowHeightScale(), 1.8f);
    EXPECT_FLOAT_EQ (f.roll.getHorizontalZoom(), 1.0f);

    juce::Thread::sleep (450);
    f.roll.mouseWheelMove (mouseAt (f.roll, noteArea, {}), wheelOf (1.0f));
    EXPECT_FLOAT_EQ (f.roll.getHorizontalZoom(), 1.18f);
    EXPECT_FLOAT_EQ (f.roll.getRowHeightScale(), 1.8f);

    // Zoom mode outside the note area does nothing; a zero vertical delta is ignored.
    for (auto p : { footer, controls })
        f.roll.mouseWheelMove (mouseAt (f.roll, p, {}), wheelOf (1.0f));
    f.roll.mouseWheelMove (mouseAt (f.roll, noteArea, {}), wheelOf (0.0f));
    EXPECT_FLOAT_EQ (f.roll.getHorizontalZoom(), 1.18f);
}

TEST (MidiPreviewComponentTest, LeftDragFiresDragOutOncePastSevenPixelsAndOnlyFromTheNoteArea)
{
    struct Case
    {
        juce::Point<float> down;
        std::vector<float> dragDx;
        int expectedFires;
    };
    const Case cases[] = {
        { { 200.0f, 100.0f }, { 6.0f }, 0 },
        { { 200.0f, 100.0f }, { 6.0f, 7.0f }, 1 },
        { { 200.0f, 100.0f }, { 7.0f, 20.0f, 40.0f }, 1 },
        { { 20.0f, 100.0f }, { 30.0f }, 0 },  // key strip
        { { 200.0f, 375.0f }, { 30.0f }, 0 }, // footer
    };

    for (const auto& c : cases)
    {
        Fixture f;
        int fires = 0;
        f.roll.onDragOut = [&] { ++fires; };
        f.roll.mouseDown (mouseAt (f.roll, c.down, juce::ModifierKeys::leftButtonModifier, c.down));

        for (auto dx : c.dragDx)
            f.roll.mouseDrag (mouseAt (f.roll, c.down + juce::Point<float> (dx, 0.0f),
                                       juce::ModifierKeys::leftButtonModifier, c.down));

        EXPECT_EQ (fires, c.expectedFires);
    }
}

TEST (MidiPreviewComponentTest, DragFormatToggleRaisesTheNewFormatAndSetterRaisesNothing)
{
    Fixture f;
    std::vector<bool> raised;
    f.roll.onDragFormatChanged = [&] (bool wav) { raised.push_back (wav); };
    juce::Image midiIcon (juce::Image::ARGB, 4, 4, true), wavIcon (juce::Image::ARGB, 5, 5, true);
    f.roll.setDragFormatIcons (midiIcon, wavIcon);

    auto& button = f.roll.getDragFormatButton();
    EXPECT_EQ (button.getButtonText(), "MIDI");
    button.triggerClick();
    nuvel::test::pumpMessages (50);
    EXPECT_EQ (button.getButtonText(), "WAV");
    EXPECT_EQ (button.getIcon().getWidth(), 5);
    button.triggerClick();
    nuvel::test::pumpMessages (50);
    EXPECT_EQ (button.getButtonText(), "MIDI");
    EXPECT_EQ (raised, (std::vector<bool> { true, false }));

    f.roll.setDragFormatWav (true);
    EXPECT_TRUE (f.roll.isDragFormatWav());
    EXPECT_EQ (button.getButtonText(), "WAV");
    EXPECT_EQ (raised.size(), 2u);
}

TEST (MidiPreviewComponentTest, ControlButtonsRaiseTheirControlAndCarryTheirIds)
{
    Fixture f;
    std::vector<int> raised;
    f.roll.onControl = [&] (MidiPreviewComponent::Control c) { raised.push_back ((int) c); };

    const char* ids[] = { "midiPreviewOctaveUpButton", "midiPreviewOctaveDownButton", "midiPreviewSaveButton",
                          "midiPreviewLoadButton", "midiPreviewClearButton", "midiPreviewTransformButton" };

    for (int i = 0; i < 6; ++i)
    {
        auto& b = f.roll.getControlButton ((MidiPreviewComponent::Control) i);
        EXPECT_EQ (b.getComponentID(), ids[i]);
        EXPECT_TRUE (b.isVisible());
        b.triggerClick();
    }

    nuvel::test::pumpMessages (50);
    EXPECT_EQ (raised, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));

    f.roll.setControlsVisible (false);
    EXPECT_FALSE (f.roll.getControlButton (MidiPreviewComponent::Control::save).isVisible());
}

TEST (MidiPreviewComponentTest, PlayheadKeepsItselfInsideTheLeftSeventyPercentWhileScrolling)
{
    Fixture f;
    f.roll.setNotes ({ Note { 60, 0.0, 64.0 } }); // 64 beats x 28 px: far wider than 482 px
    ASSERT_TRUE (f.roll.isScrollBarShown());
    const auto w = f.roll.getNoteArea().getWidth();

    f.roll.setPlayheadBeat (5.0);
    EXPECT_FLOAT_EQ (f.roll.getScrollOffset(), 0.0f);
    f.roll.setPlayheadBeat (20.0);
    EXPECT_FLOAT_EQ (f.roll.getScrollOffset(), 20.0f * 28.0f - 0.7f * w);
    f.roll.setPlayheadBeat (64.0);
    EXPECT_FLOAT_EQ (f.roll.getScrollOffset(), 64.0f * 28.0f - w) << "never past the content's end";
    f.roll.setPlayheadBeat (1.0);
    EXPECT_FLOAT_EQ (f.roll.getScrollOffset(), 28.0f);
    f.roll.setPlayheadBeat (-1.0);
    EXPECT_FLOAT_EQ (f.roll.getScrollOffset(), 28.0f) << "no playhead, no scrolling";

    // New notes keep the horizontal offset, clamped to the new content.
    f.roll.setNotes ({ Note { 60, 0.0, 2.0 } });
    EXPECT_FALSE (f.roll.isScrollBarShown());
    EXPECT_FLOAT_EQ (f.roll.getScrollOffset(), 0.0f);
}

TEST (MidiPreviewComponentTest, PaintShowsNotesMinimumSizesSoundingNotesAndThePlayhead)
{
    Fixture f;
    const auto theme = vividTheme();
    f.roll.applyTheme (theme);
    f.roll.setNoteRange (0, 127);
    f.roll.setRowHeightScale (0.65f); // 128 rows in 312 px: rows of about 1.6 px

    // A very short note (0.05 beat = 1.4 px) and a long one.
    f.roll.setNotes ({ Note { 60, 1.0, 0.05 }, Note { 72, 2.0, 1.0 } });
    auto image = nuvel::test::paintComponent (f.roll);

    const auto measure = [&] (const juce::Image& img, double beat, int note, juce::Colour colour) {
        const float x0 = f.roll.getBeatX (beat) + 1.0f;
        const float rowTop = f.roll.getRowTopForNote (note);
        const float yc = rowTop + f.roll.getRowHeight() / 2.0f;
        int width = 0, height = 0;

        for (int x = (int) x0 - 3; x < (int) x0 + 40; ++x)
            if (coloursNear (img.getPixelAt (x, juce::roundToInt (yc)), colour, 100))
                ++width;

        for (int y = (int) yc - 10; y <= (int) yc + 10; ++y)
            if (coloursNear (img.getPixelAt (juce::roundToInt (x0 + 4.0f), y), colour, 100))
                ++height;

        return std::pair<int, int> (width, height);
    };

    const auto [shortW, shortH] = measure (image, 1.0, 60, theme.secondaryAccent);
    EXPECT_NEAR (shortW, 8, 1) << "a short note is still drawn 8 px wide";
    EXPECT_NEAR (shortH, 8, 1) << "thin rows still get 8 px tall note bars";
    const auto [longW, longH] = measure (image, 2.0, 72, theme.secondaryAccent);
    EXPECT_NEAR (longW, 26, 1);

    // Playhead inside the long note: it is redrawn in the active colour, the line in the
    // playhead colour.
    f.roll.setPlayheadBeat (2.5);
    image = nuvel::test::paintComponent (f.roll);
    EXPECT_GT (measure (image, 2.0, 72, theme.focusOutline).first, 10);
    EXPECT_NEAR (measure (image, 1.0, 60, theme.secondaryAccent).first, 8, 1) << "the short note is not sounding";

    const auto playX = juce::roundToInt (f.roll.getBeatX (2.5));
    const auto midY = juce::roundToInt (f.roll.getNoteArea().getCentreY() + 30.0f);
    bool found = false;

    for (int x = playX - 1; x <= playX + 1; ++x)
        found = found || coloursNear (image.getPixelAt (x, midY), theme.warning, 80);

    EXPECT_TRUE (found) << "playhead line at beat 2.5";
}

TEST (MidiPreviewComponentTest, EmptyRollPaintsTheGridOverFourBeatsWithTheEmptyText)
{
    Fixture f;
    const auto theme = vividTheme();
    f.roll.applyTheme (theme);
    auto withText = nuvel::test::paintComponent (f.roll);

    // The empty text is the only thing painted in the labelText colour inside the note area.
    const auto area = f.roll.getNoteArea().toNearestInt();
    int textPixels = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursNear (withText.getPixelAt (x, y), theme.labelText, 40))
                ++textPixels;

    EXPECT_GT (textPixels, 20);

    // Bar lines at beats 0 and 4 only: the grid spans exactly four beats.
    EXPECT_DOUBLE_EQ (f.roll.getContentBeats(), 4.0);
    EXPECT_FLOAT_EQ (f.roll.getBeatX (4.0), 54.0f + 4.0f * 28.0f);
}

TEST (MidiPreviewComponentTest, ResizeHandleReportsScreenDistanceFromItsPress)
{
    Fixture f;
    int starts = 0;
    std::vector<float> drags;
    f.roll.onResizeStart = [&] { ++starts; };
    f.roll.onResizeDrag = [&] (float d) { drags.push_back (d); };

    auto& handle = f.roll.getResizeHandle();
    const juce::Point<float> p (10.0f, 10.0f);
    handle.mouseDown (mouseAt (handle, p, juce::ModifierKeys::leftButtonModifier, p));
    handle.mouseDrag (mouseAt (handle, { 10.0f, 35.0f }, juce::ModifierKeys::leftButtonModifier, p));
    handle.mouseDrag (mouseAt (handle, { 10.0f, -5.0f }, juce::ModifierKeys::leftButtonModifier, p));

    EXPECT_EQ (starts, 1);
    EXPECT_EQ (drags, (std::vector<float> { 25.0f, -15.0f }));
}

TEST (MidiPreviewComponentTest, NameEditorShowsTheNameReadOnlyAndThemeTextColour)
{
    Fixture f;
    f.roll.setMidiName ("lead_001.mid");
    EXPECT_EQ (f.roll.getShownMidiName(), "lead_001.mid");
    EXPECT_TRUE (f.roll.getNameEditor().isReadOnly());
    EXPECT_FALSE (f.roll.getNameEditor().getWantsKeyboardFocus());
    f.roll.setTextColour (juce::Colour (0xff123456));
    EXPECT_EQ (f.roll.getNameLabel().findColour (juce::Label::textColourId), juce::Colour (0xff123456));
    EXPECT_EQ (f.roll.getNameEditor().findColour (juce::TextEditor::textColourId), juce::Colour (0xff123456));
}

TEST (MidiPreviewComponentTest, CachedNoteBarsPaintTheSamePixelsAsBarsDrawnInPlace)
{
    struct Case
    {
        float zoom, rowScale;
        double playhead;
    };
    const Case cases[] = { { 1.0f, 1.45f, -1.0 }, { 0.08f, 0.65f, 3.3 }, { 2.3f, 6.0f, 1.1 } };

    for (const auto& c : cases)
    {
        Fixture f;
        f.roll.applyTheme (vividTheme());
        f.roll.setFitToNoteRange (false);
        f.roll.setHorizontalZoom (c.zoom);
        f.roll.setRowHeightScale (c.rowScale);
        juce::Array<Note> notes;
        juce::Random random (7);

        for (int i = 0; i < 300; ++i)
            notes.add ({ 40 + random.nextInt (40), random.nextDouble() * 30.0, 0.05 + random.nextDouble() * 3.0 });

        f.roll.setNotes (notes);
        f.roll.setPlayheadBeat (c.playhead);

        f.roll.setNoteSpritesEnabled (false);
        const auto direct = nuvel::test::paintComponent (f.roll);
        f.roll.setNoteSpritesEnabled (true);
        nuvel::test::paintComponent (f.roll); // fills the cache
        const auto cached = nuvel::test::paintComponent (f.roll);

        int worst = 0, differing = 0;

        for (int y = 0; y < direct.getHeight(); ++y)
            for (int x = 0; x < direct.getWidth(); ++x)
            {
                const auto a = direct.getPixelAt (x, y), b = cached.getPixelAt (x, y);
                const int d = juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                                          std::abs ((int) a.getBlue() - (int) b.getBlue()));
                worst = juce::jmax (worst, d);
                differing += d > 2 ? 1 : 0;
            }

        EXPECT_LT (differing, direct.getWidth() * direct.getHeight() / 20) << "only edge pixels may differ";

        // Positions are kept to an eighth of a pixel, so edge pixels may differ a little.
        EXPECT_LE (worst, 40) << "zoom " << c.zoom;
    }
}

TEST (MidiPreviewComponentTest, ALongPhrasePaintsExactlyAsItsNotesInView)
{
    // Painting looks only at the notes that reach into view; what it draws must be what drawing
    // every note would draw. The phrase ends at beat 200; the view is scrolled to about beat 89.
    const Note last { 66, 199.0, 1.0 };
    Fixture f;
    const auto theme = vividTheme();
    f.roll.applyTheme (theme);
    f.roll.setFitToNoteRange (false);
    f.roll.setNotes ({ last });
    f.roll.setPlayheadBeat (101.0);
    const auto viewStart = f.roll.getScrollOffset() / f.roll.getPixelsPerBeat();
    ASSERT_GT (viewStart, 85.0);

    struct Seen
    {
        Note note;
        double atBeat; // where its bar must show (a beat in view, or the view's start)
        bool sounding;
    };

    const std::vector<std::vector<Seen>> cases {
        {
            { { 60, 40.0, 80.0 }, 95.0, true },         // from far back, reaching over the view
            { { 64, 101.0, 1.0 }, 101.5, true },        // at the playhead
            { { 64, 101.5, 2.0 }, 103.0, false },       // over the one before, on the same row
            { { 70, viewStart + 14.0, 0.25 }, viewStart + 14.1, false },
        },
        {
            { { 62, viewStart - 0.2, 0.01 }, viewStart, false }, // ends before the view; its bar is 10 px wide
            { { 60, viewStart - 0.1, 9.0 }, viewStart + 3.0, false },
        },
    };

    for (const auto& inView : cases)
    {
        juce::Array<Note> phrase, shownAlone;
        juce::Random random (11);

        for (int i = 0; i < 20000; ++i)
        {
            // Before and after the view, in no order of start.
            const auto start = random.nextBool() ? random.nextDouble() * 80.0 : 130.0 + random.nextDouble() * 60.0;
            phrase.add ({ 61 + random.nextInt (9), start, 0.25 });

            if (i % 4000 == 0 && (size_t) i / 4000 < inView.size())
            {
                phrase.add (inView[(size_t) i / 4000].note);
                shownAlone.add (inView[(size_t) i / 4000].note);
            }
        }

        // The same range of pitches in both, out of view.
        for (const auto& n : { last, Note { 60, 1.0, 0.25 }, Note { 70, 150.0, 0.25 } })
        {
            phrase.add (n);
            shownAlone.add (n);
        }

        const auto paint = [&f] (const juce::Array<Note>& notes) {
            f.roll.setNotes (notes);
            f.roll.setPlayheadBeat (101.0);
            return nuvel::test::paintComponent (f.roll);
        };

        const auto all = paint (phrase);
        const auto alone = paint (shownAlone);
        ASSERT_NEAR (f.roll.getScrollOffset() / f.roll.getPixelsPerBeat(), viewStart, 1.0e-3);
        int differing = 0;

        for (int y = 0; y < all.getHeight(); ++y)
            for (int x = 0; x < all.getWidth(); ++x)
                differing += all.getPixelAt (x, y) != alone.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0);

        for (const auto& seen : inView)
        {
            const auto x = juce::jmax (juce::roundToInt (f.roll.getBeatX (seen.atBeat)), juce::roundToInt (f.roll.getNoteArea().getX()) + 1);
            const auto y = juce::roundToInt (f.roll.getRowTopForNote (seen.note.note) + f.roll.getRowHeight() / 2.0f);
            EXPECT_TRUE (coloursNear (all.getPixelAt (x, y), seen.sounding ? theme.focusOutline : theme.secondaryAccent, 100))
                << "note " << seen.note.note << " from beat " << seen.note.startBeat;
        }
    }
}

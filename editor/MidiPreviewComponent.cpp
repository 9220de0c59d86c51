/*
 * Draws a MIDI phrase as a piano roll: a strip of key names, a ruler of bar numbers, a beat grid,
 * note bars and a playhead, above a footer that holds the name field and a MIDI/WAV drag-format
 * toggle. An optional column of control buttons reports clicks through onControl. setNotes indexes
 * the notes by start and records a running latest end, so paint only visits notes that reach the
 * visible beats. All geometry is recomputed from the current size, zoom, row scale and the two
 * scroll offsets: scrollOffset is shared with the horizontal scrollbar, and verticalOffset is set
 * by right-button panning. Wheel gestures change row height over the key strip and horizontal zoom
 * over the notes. Each change restarts a timer that calls onViewChanged once the view settles.
 */
#include "editor/MidiPreviewComponent.h"

#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrin::ui
{

namespace
{
    // Inset of the inner box from the component's edges.
    constexpr int margin = 10;
    // Height reserved below the rounded frame for the footer row.
    constexpr int footerBand = 34;
    constexpr int footerRow = 26;
    constexpr float keyStripWidth = 34.0f;
    constexpr float keyStripGap = 10.0f;
    constexpr float controlColumnWidth = 34.0f;
    constexpr float rulerBand = 24.0f;
    constexpr float scrollBarBand = 14.0f;
    // Horizontal pixels per beat at zoom 1, so zoom 0.5 gives 14 px per beat.
    constexpr float basePixelsPerBeat = 28.0f;
    constexpr int handleSize = 22;
    // Pointer travel in pixels before a left-button drag becomes a drag-out.
    constexpr float dragOutThreshold = 7.0f;
    // Delay after the last view change before onViewChanged is called.
    constexpr int viewSettleMs = 900;
    // Wheel events closer together than this belong to one gesture and keep the target (key strip
    // or notes) the gesture started on.
    constexpr juce::uint32 wheelGestureGapMs = 400;
    // Change of row scale for each wheel event over the key strip.
    constexpr float rowScaleStep = 0.35f;
    constexpr float minimumRowScale = 0.65f;
    // Vertical room one key name needs (10 px font and its hover glow) without touching the next.
    constexpr float keyLabelSpace = 12.0f;
    // Zoom added per unit of wheel deltaY over the notes.
    constexpr float zoomPerWheelUnit = 0.18f;
    // "No notes yet" and the plate it gets where no colour reads on every row stripe.
    juce::Font emptyMessageFont() { return juce::Font (11.0f, juce::Font::bold); }
    constexpr int emptyPlateMarginX = 8, emptyPlateMarginY = 4;

    // The name field's placeholder and its grey.
    const char* const namePlaceholder = "MIDI file";
    constexpr juce::uint32 namePlaceholderGrey = 0xff808080;

    const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    bool isBlackKey (int note) noexcept
    {
        // Adding 12 before the second modulo keeps the pitch class in 0..11 even for a negative
        // note: -1 gives 11.
        const int pc = ((note % 12) + 12) % 12;
        return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    }

    juce::String noteName (int note)
    {
        const int pc = ((note % 12) + 12) % 12;
        // Integer division truncates towards zero, which gives the conventional octave numbers for
        // every MIDI note (0..127 are never negative).
        return juce::String (noteNames[pc]) + juce::String (note / 12 - 1);
    }

    juce::String upArrow()
    {
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb2"));
    }
    juce::String downArrow()
    {
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xbc"));
    }
} // namespace

//==============================================================================
MidiPreviewComponent::MidiPreviewComponent()
    : octaveUpButton (upArrow())
    , octaveDownButton (downArrow())
{
    // One table entry per control button. It sets the button's ID and tooltip, and its click
    // forwards the button's Control value to onControl when that is set.
    struct ButtonSetup
    {
        TovrinIconTextButton* button;
        Control control;
        const char* id;
        const char* tip;
    };

    const ButtonSetup setups[] = {
        { &octaveUpButton, Control::octaveUp, "midiPreviewOctaveUpButton", "Shift MIDI up one octave" },
        { &octaveDownButton, Control::octaveDown, "midiPreviewOctaveDownButton", "Shift MIDI down one octave" },
        { &saveButton, Control::save, "midiPreviewSaveButton", "Save MIDI" },
        { &loadButton, Control::load, "midiPreviewLoadButton", "Load MIDI" },
        { &clearButton, Control::clear, "midiPreviewClearButton", "Clear the MIDI (removes all notes and the MIDI name)" },
        { &transformButton, Control::transform, "midiPreviewTransformButton",
          "Open the mood/brightness/complexity transform panel" },
    };

    for (const auto& s : setups)
    {
        s.button->setComponentID (s.id);
        s.button->setTooltip (s.tip);
        // The control is copied so each lambda captures its own value by copy.
        const auto control = s.control;
        s.button->onClick = [this, control] {
            if (onControl)
                onControl (control);
        };
        addAndMakeVisible (*s.button);
    }

    dragFormatButton.setComponentID ("midiPreviewDragFormatButton");
    dragFormatButton.setTooltip (
        "Choose whether dragging this preview out exports the MIDI file or the fully rendered WAV audio");
    dragFormatButton.onClick = [this] { toggleDragFormat(); };
    addAndMakeVisible (dragFormatButton);

    resizeHandle = std::make_unique<MidiPreviewResizeHandle>();
    resizeHandle->onDragStart = [this] {
        if (onResizeStart)
            onResizeStart();
    };
    resizeHandle->onDrag = [this] (float distance) {
        if (onResizeDrag)
            onResizeDrag (distance);
    };
    addAndMakeVisible (*resizeHandle);

    // This component listens to the scrollbar. The destructor removes the listener again.
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);
    // Hidden until updateScrollBar finds the content wider than the note area.
    scrollBar.setVisible (false);

    nameLabel.setText ("MIDI name", juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    // The name field is for display only: it cannot be edited and never takes keyboard focus.
    nameEditor.setReadOnly (true);
    nameEditor.setMultiLine (false);
    nameEditor.setScrollbarsShown (false);
    nameEditor.setCaretVisible (false);
    nameEditor.setWantsKeyboardFocus (false);
    nameEditor.setMouseClickGrabsKeyboardFocus (false);
    nameEditor.setTextToShowWhenEmpty (namePlaceholder, juce::Colour (namePlaceholderGrey));
    nameEditor.setTooltip ("Name of the currently loaded MIDI file");
    addAndMakeVisible (nameEditor);

    // The control buttons start hidden; setControlsVisible shows them and makes room for their
    // column.
    for (auto* b : { &octaveUpButton, &octaveDownButton, &saveButton, &loadButton, &clearButton, &transformButton })
        b->setVisible (false);

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Lays out the children at whatever size the component has when built.
    resized();
}

MidiPreviewComponent::~MidiPreviewComponent()
{
    scrollBar.removeListener (this);
}

//==============================================================================
void MidiPreviewComponent::setNotes (const juce::Array<PreviewNote>& newNotes)
{
    // A new phrase rebuilds the index and drops the vertical pan. fitNewPhrase lets the row scale
    // fit the phrase's pitches until the user wheels on the key strip. The scrollbar is updated
    // because the content width follows the last note end.
    notes = newNotes;
    indexNotes();
    verticalOffset = 0.0f;
    fitNewPhrase = true;
    updateScrollBar();
    resized();
    repaint();
}

void MidiPreviewComponent::setMidiName (const juce::String& name)
{
    midiName = name;
    nameEditor.setText (name, false);
}

juce::String MidiPreviewComponent::getShownMidiName() const
{
    return nameEditor.getText();
}

void MidiPreviewComponent::setPlayheadBeat (double beat)
{
    // A negative beat means no playhead.
    playheadBeat = beat;

    // Auto-scroll keeps the playhead inside the first 70% of the view. With a 500 px view, offset
    // 0 and the playhead at x 400, 400 > 350 moves the offset to 50. A playhead left of the view
    // moves the offset to the playhead itself.
    if (beat >= 0.0 && scrollBarShown)
    {
        const auto x = (float) (beat * getPixelsPerBeat());
        const auto w = getNoteArea().getWidth();

        if (x - scrollOffset > 0.7f * w)
            scrollOffset = x - 0.7f * w;
        else if (x - scrollOffset < 0.0f)
            scrollOffset = juce::jmax (0.0f, x);

        // The offset is clamped so the view never runs past the content's end.
        scrollOffset = juce::jlimit (0.0f, juce::jmax (0.0f, computeContentWidth() - w), scrollOffset);
        // The asynchronous notification brings scrollBarMoved back with the same offset.
        scrollBar.setCurrentRange (scrollOffset, w, juce::sendNotificationAsync);
    }

    repaint();
}

void MidiPreviewComponent::applyRowHeightScale (float scale)
{
    // The timer restarts even when the value is unchanged, so onViewChanged comes 900 ms after the
    // last call.
    startTimer (viewSettleMs);
    // The row scale stays within 0.65 to 24.
    const auto clamped = juce::jlimit (minimumRowScale, 24.0f, scale);

    if (juce::approximatelyEqual (clamped, rowHeightScale))
        return;

    rowHeightScale = clamped;
    repaint();
}

void MidiPreviewComponent::applyHorizontalZoom (float zoom)
{
    startTimer (viewSettleMs);
    // Zoom stays within 0.08 to 3.
    const auto clamped = juce::jlimit (0.08f, 3.0f, zoom);

    if (juce::approximatelyEqual (clamped, horizontalZoom))
        return;

    horizontalZoom = clamped;
    // resized is called because the content width, and so the scrollbar, depends on the zoom.
    resized();
    repaint();
}

void MidiPreviewComponent::setRowHeightScale (float scale)
{
    // Calls from outside restart the settle timer too, so they also end in an onViewChanged call.
    applyRowHeightScale (scale);
}
void MidiPreviewComponent::setHorizontalZoom (float zoom)
{
    applyHorizontalZoom (zoom);
}

void MidiPreviewComponent::setDragFormatWav (bool wav)
{
    dragFormatWav = wav;
    showDragFormat();
}

void MidiPreviewComponent::showDragFormat()
{
    // Only toggleDragFormat calls onDragFormatChanged. Setting the format from outside updates the
    // button silently.
    dragFormatButton.setButtonText (dragFormatWav ? "WAV" : "MIDI");
    dragFormatButton.setIcon (dragFormatWav ? wavFormatIcon : midiFormatIcon);
}

void MidiPreviewComponent::toggleDragFormat()
{
    dragFormatWav = ! dragFormatWav;
    showDragFormat();

    if (onDragFormatChanged)
        onDragFormatChanged (dragFormatWav);
}

void MidiPreviewComponent::setDragFormatIcons (juce::Image midiIcon, juce::Image wavIcon)
{
    midiFormatIcon = midiIcon;
    wavFormatIcon = wavIcon;
    dragFormatButton.setIcon (dragFormatWav ? wavFormatIcon : midiFormatIcon);
}

TovrinIconTextButton& MidiPreviewComponent::getControlButton (Control control)
{
    // transform, and any value not listed, maps to transformButton.
    switch (control)
    {
        case Control::octaveUp: return octaveUpButton;
        case Control::octaveDown: return octaveDownButton;
        case Control::save: return saveButton;
        case Control::load: return loadButton;
        case Control::clear: return clearButton;
        case Control::transform: break;
    }

    return transformButton;
}

void MidiPreviewComponent::setControlIcon (Control control, juce::Image icon, float size)
{
    auto& button = getControlButton (control);
    button.setIcon (icon);
    button.setIconSize (size);
}

void MidiPreviewComponent::setControlsVisible (bool shouldBeVisible)
{
    controlsVisible = shouldBeVisible;

    for (auto* b : { &octaveUpButton, &octaveDownButton, &saveButton, &loadButton, &clearButton, &transformButton })
        b->setVisible (shouldBeVisible);

    // The note area depends on controlsVisible, so the layout is redone.
    resized();
}

void MidiPreviewComponent::setFitToNoteRange (bool fit)
{
    fitToNoteRange = fit;
    // Fitting shows only the stored fitLow..fitHigh rows; otherwise all 128 notes, 0..127, are
    // rows.
    lowestRow = fit ? fitLow : 0;
    highestRow = fit ? fitHigh : 127;
    updateScrollBar();
    repaint();
    resized();
}

void MidiPreviewComponent::setNoteRange (int a, int b)
{
    // The argument order does not matter, and both ends are clamped to 0..127: (72, 48) gives rows
    // 48..72. When fitting is off the range is only stored for later.
    fitLow = juce::jlimit (0, 127, juce::jmin (a, b));
    fitHigh = juce::jlimit (fitLow, 127, juce::jmax (a, b));

    if (fitToNoteRange)
    {
        lowestRow = fitLow;
        highestRow = fitHigh;
    }

    repaint();
}

void MidiPreviewComponent::setTextColour (juce::Colour colour)
{
    nameEditor.setColour (juce::TextEditor::textColourId, colour);
    nameEditor.applyColourToAllText (colour);
    nameLabel.setColour (juce::Label::textColourId, colour);
}

void MidiPreviewComponent::applyTheme (const ColourTheme& theme)
{
    backgroundColour = theme.panelBackground;
    frameColour = theme.border;
    whiteRowColour = theme.surfaceRaised;
    blackRowColour = theme.surfaceSunken;
    gridColour = theme.controlOutline.withAlpha (0.35f);
    noteOutlineColour = juce::Colours::black.withAlpha (0.25f);
    emptyTextColour = theme.labelText;
    keyTextColour = theme.labelText;
    playheadColour = theme.warning;
    noteColour = theme.secondaryAccent;
    repaint();
    // activeColour is used for sounding notes, the key-strip hover and the sprite cache check.
    activeColour = theme.focusOutline;

    for (auto* b : { &octaveUpButton, &octaveDownButton, &saveButton, &loadButton, &clearButton, &transformButton,
                     &dragFormatButton })
        b->applyTheme (theme);

    nameEditor.setColour (juce::TextEditor::backgroundColourId, theme.controlBackground);
    nameEditor.setColour (juce::TextEditor::textColourId, theme.controlText);
    nameEditor.applyColourToAllText (theme.controlText);
    nameEditor.setColour (juce::TextEditor::outlineColourId, ColourContrast::fieldOutline (theme));
    // The placeholder keeps its grey wherever that reads in the field.
    nameEditor.setTextToShowWhenEmpty (namePlaceholder, ColourContrast::readableOn (ColourContrast::shownControl (theme),
                                                                                  juce::Colour (namePlaceholderGrey)));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, theme.focusOutline);
    nameLabel.setColour (juce::Label::textColourId, theme.labelText);
    resizeHandle->setColour (theme.focusOutline);
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, theme.controlBackground);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, theme.focusOutline);
}

juce::Colour MidiPreviewComponent::getKeyLabelColour (bool sharp) const
{
    // The names are small: what shows of them is fainter than the colour they are drawn in.
    return ColourContrast::readableInThinStrokesOn (backgroundColour, keyTextColour.withAlpha (sharp ? 0.42f : 0.95f),
                                                    ColourContrast::smallTextStrokeCoverage);
}

juce::Colour MidiPreviewComponent::getEmptyTextColour() const
{
    // On the plate the text only has to read on the background. Without a plate it must read on
    // every row tone.
    return needsEmptyTextPlate() ? ColourContrast::readableOn (backgroundColour, emptyTextColour) : getEmptyTextColourOnRows();
}

juce::Colour MidiPreviewComponent::getEmptyTextColourOnRows() const
{
    // The message lies across the rows' stripes and the lines at their tops: it must read on
    // each of them.
    auto colour = emptyTextColour;

    // Each pass adjusts the colour against one tone. A later pass can undo an earlier one, which
    // is why needsEmptyTextPlate checks the result against all of them.
    for (const auto& under : getRowTones())
        colour = ColourContrast::readableOn (under, colour);

    return colour;
}

bool MidiPreviewComponent::needsEmptyTextPlate() const
{
    // Where the stripes lie on both sides of the middle grey no colour reads on all of them:
    // the message then stands on a plate of the roll's own background.
    const auto colour = getEmptyTextColourOnRows();

    for (const auto& under : getRowTones())
        if (ColourContrast::ratioOn (colour, under) < ColourContrast::minimumTextRatio)
            return true;

    return false;
}

std::array<juce::Colour, 4> MidiPreviewComponent::getRowTones() const
{
    // These must match the fills and line alphas that paint uses for the rows: tones 0 and 1 are
    // the row fills, and 2 and 3 are the grid lines laid over them.
    const auto whiteFill = whiteRowColour.brighter (0.06f);
    const auto blackFill = blackRowColour.darker (0.16f);
    return { whiteFill, blackFill, ColourContrast::shownOver (gridColour.withAlpha (0.42f), whiteFill),
             ColourContrast::shownOver (gridColour.withAlpha (0.22f), blackFill) };
}

//==============================================================================
juce::Rectangle<int> MidiPreviewComponent::getInnerBox() const
{
    // jmax keeps the box's size non-negative when the component is smaller than twice the margin.
    return { margin, margin, juce::jmax (0, getWidth() - 2 * margin), juce::jmax (0, getHeight() - 2 * margin) };
}

juce::Rectangle<float> MidiPreviewComponent::getNoteArea() const
{
    // Inside the inner box, the note area excludes the footer, the key strip and its gap, the
    // control column (10 + 34 + 10 px) when it is shown, the ruler band, a 10 px bottom gap, and
    // the scrollbar band when the scrollbar is shown.
    auto area = getInnerBox().toFloat();
    area.removeFromBottom ((float) footerBand);
    area.removeFromLeft (keyStripWidth);
    area.removeFromLeft (keyStripGap);

    if (controlsVisible)
        area.removeFromRight (10.0f + controlColumnWidth + 10.0f);

    area.removeFromTop (rulerBand);
    area.removeFromBottom (10.0f);

    if (scrollBarShown)
        area.removeFromBottom (scrollBarBand);

    return area;
}

double MidiPreviewComponent::orderedStart (const PreviewNote& note) noexcept
{
    // A start that is no number sorts first and is never drawn; it must not break the order.
    return std::isnan (note.startBeat) ? -std::numeric_limits<double>::infinity() : note.startBeat;
}

void MidiPreviewComponent::indexNotes()
{
    // The index is reset first; an empty phrase keeps it in its default state.
    noteIndex = {};

    if (notes.isEmpty())
        return;

    // Lowest and highest note are seeded from the first note, so any phrase size gives real
    // bounds.
    noteIndex.lowestNote = noteIndex.highestNote = notes.getReference (0).note;
    noteIndex.byStart.resize ((size_t) notes.size());

    for (int i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes.getReference (i);
        noteIndex.lowestNote = juce::jmin (noteIndex.lowestNote, n.note);
        noteIndex.highestNote = juce::jmax (noteIndex.highestNote, n.note);
        noteIndex.endBeat = juce::jmax (noteIndex.endBeat, n.startBeat + n.durationBeats);
        noteIndex.byStart[(size_t) i] = i;
    }

    const auto startOf = [this] (int i) { return orderedStart (notes.getReference (i)); };
    // stable_sort keeps notes with equal starts in phrase order.
    std::stable_sort (noteIndex.byStart.begin(), noteIndex.byStart.end(), [&startOf] (int a, int b) { return startOf (a) < startOf (b); });

    // latestEnd[i] is the greatest end among the first i + 1 notes in start order, so it never
    // decreases. Ends of 4, 2 and 6 give 4, 4, 6.
    noteIndex.latestEnd.resize (noteIndex.byStart.size());
    double latest = -std::numeric_limits<double>::infinity();

    for (size_t i = 0; i < noteIndex.byStart.size(); ++i)
    {
        const auto& n = notes.getReference (noteIndex.byStart[i]);
        latest = juce::jmax (latest, n.startBeat + n.durationBeats);
        noteIndex.latestEnd[i] = latest;
    }
}

// Returns indices, in phrase order, of notes whose start lies at or before lastBeat and whose
// running latest end, or start plus minimumLength, reaches firstBeat. Because the running end is a
// maximum, the list can also hold notes that end before firstBeat, and callers filter them out.
std::vector<int> MidiPreviewComponent::findNotesReaching (double firstBeat, double lastBeat, double minimumLength) const
{
    const auto& order = noteIndex.byStart;
    const auto startOf = [this, &order] (size_t i) { return orderedStart (notes.getReference (order[i])); };

    // Both bounds grow along the order of starts, so each end of the run is a binary search.
    size_t from = 0, to = order.size();

    for (size_t lo = 0, hi = order.size(); lo < hi;)
    {
        const auto mid = lo + (hi - lo) / 2;

        // Positions before `from` all end, even when stretched to minimumLength, before firstBeat.
        if (juce::jmax (noteIndex.latestEnd[mid], startOf (mid) + minimumLength) < firstBeat)
            lo = from = mid + 1;
        else
            hi = mid;
    }

    for (size_t lo = from, hi = order.size(); lo < hi;)
    {
        const auto mid = lo + (hi - lo) / 2;

        // `to` becomes the first position whose start lies after lastBeat. It stays at the end
        // when there is none.
        if (startOf (mid) <= lastBeat)
            lo = mid + 1;
        else
            hi = to = mid;
    }

    // jmax gives an empty list when the two searches cross. Sorting restores phrase order, so
    // later notes are drawn over earlier ones.
    std::vector<int> found (order.begin() + (std::ptrdiff_t) from, order.begin() + (std::ptrdiff_t) juce::jmax (from, to));
    std::sort (found.begin(), found.end());
    return found;
}

double MidiPreviewComponent::computeCentreNote() const
{
    // With no notes, the centre is the middle of the visible rows. Otherwise it is the middle of
    // the phrase's pitches: 48 and 72 give 60.
    if (notes.isEmpty())
        return (lowestRow + highestRow) / 2.0;

    return (noteIndex.lowestNote + noteIndex.highestNote) / 2.0;
}

MidiPreviewComponent::RowLayout MidiPreviewComponent::computeRows (const juce::Rectangle<float>& area) const
{
    RowLayout r;
    // The row height is the area height divided by the row count and multiplied by the shown
    // scale, and at least 1 px: 128 rows in 256 px at scale 1 give 2 px.
    r.rows = juce::jmax (1, highestRow - lowestRow + 1);
    r.rowHeight = juce::jmax (1.0f, area.getHeight() / (float) r.rows * getShownRowScale());
    r.centreNote = computeCentreNote();
    r.slack = area.getHeight() - (float) r.rows * r.rowHeight;

    // Positive slack centres the row block in the area. Otherwise the offset places centreNote's
    // row at the area's middle shifted by verticalOffset, clamped between slack and 0 so the block
    // always covers the area.
    if (r.slack > 0.0f)
        r.blockOffset = r.slack / 2.0f;
    else
        r.blockOffset = juce::jlimit (r.slack, 0.0f,
                                      verticalOffset + area.getHeight() / 2.0f - (float) (highestRow - r.centreNote) * r.rowHeight);

    return r;
}

float MidiPreviewComponent::getShownRowScale() const
{
    // The user's scale applies once fitNewPhrase is cleared, or when there are no notes.
    if (! fitNewPhrase || notes.isEmpty())
        return rowHeightScale;

    // The phrase's pitches as drawn: notes outside the visible rows sit on the edge rows.
    const int lo = juce::jlimit (lowestRow, highestRow, noteIndex.lowestNote);
    const int hi = juce::jlimit (lowestRow, highestRow, noteIndex.highestNote);

    // At scale s the area shows rows / s rows; a hair less than the exact ratio keeps the
    // outermost rows inside the area despite rounding.
    const int rows = juce::jmax (1, highestRow - lowestRow + 1);
    // For 128 rows and a phrase from 48 to 72 (25 rows), fitting is 128 / 25 × 0.999 ≈ 5.11. The
    // result never exceeds the user's scale and never drops below 0.65.
    const float fitting = (float) rows / (float) (hi - lo + 1) * 0.999f;
    return juce::jmin (rowHeightScale, juce::jmax (minimumRowScale, fitting));
}

int MidiPreviewComponent::getKeyLabelStep() const
{
    // A row taller than 12 px labels every key. Otherwise the smallest step whose rows add up to
    // 12 px is used: 5 px rows give step 3. Paint labels only notes divisible by the step, so step
    // 12 labels only the Cs.
    const auto rowHeight = getRowHeight();

    if (rowHeight >= keyLabelSpace)
        return 1;

    // Steps that divide an octave keep the labelled notes in the same places in every octave.
    for (int step : { 2, 3, 4, 6, 12 })
        if ((float) step * rowHeight >= keyLabelSpace)
            return step;

    return 12 * (int) std::ceil (keyLabelSpace / (12.0f * rowHeight));
}

float MidiPreviewComponent::getRowHeight() const
{
    return computeRows (getNoteArea()).rowHeight;
}

float MidiPreviewComponent::getRowTopForNote (int note) const
{
    const auto area = getNoteArea();
    const auto r = computeRows (area);
    // Notes outside the visible rows are placed on the nearest edge row.
    const int row = highestRow - juce::jlimit (lowestRow, highestRow, note);
    return area.getY() + r.blockOffset + (float) row * r.rowHeight;
}

float MidiPreviewComponent::getPixelsPerBeat() const noexcept
{
    // Never less than 2 px per beat, so beat positions stay apart at any zoom.
    return juce::jmax (2.0f, horizontalZoom * basePixelsPerBeat);
}

double MidiPreviewComponent::getContentBeats() const
{
    // The content spans at least minimumBeats, and otherwise reaches the end of the last note.
    return notes.isEmpty() ? minimumBeats : juce::jmax (minimumBeats, noteIndex.endBeat);
}

float MidiPreviewComponent::computeContentWidth() const
{
    return (float) getContentBeats() * getPixelsPerBeat();
}

float MidiPreviewComponent::getBeatX (double beat) const
{
    // Converts a beat to an x position in component coordinates, taking the horizontal scroll into
    // account.
    return getNoteArea().getX() - scrollOffset + (float) beat * getPixelsPerBeat();
}

void MidiPreviewComponent::updateScrollBar()
{
    const auto contentWidth = computeContentWidth();
    auto areaWidth = getNoteArea().getWidth();

    // The scrollbar is shown exactly when the content is wider than the note area. The area is
    // read again after the flag changes, because getNoteArea depends on it.
    if ((contentWidth > areaWidth) != scrollBarShown)
    {
        scrollBarShown = contentWidth > areaWidth;
        areaWidth = getNoteArea().getWidth();
    }

    // Clamping keeps the view inside the content: 1000 px of content in a 400 px area allows
    // offsets 0..600.
    scrollOffset = juce::jlimit (0.0f, juce::jmax (0.0f, contentWidth - areaWidth), scrollOffset);
    scrollBar.setVisible (scrollBarShown);

    if (scrollBarShown)
    {
        scrollBar.setRangeLimits (0.0, contentWidth, juce::sendNotificationAsync);
        scrollBar.setCurrentRange (scrollOffset, areaWidth, juce::sendNotificationAsync);
    }
}

void MidiPreviewComponent::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // The scrollbar's start position is the horizontal scroll offset in pixels.
    scrollOffset = (float) newRangeStart;
    repaint();
}

void MidiPreviewComponent::timerCallback()
{
    // The timer is one-shot, so each settle produces one onViewChanged call.
    stopTimer();

    if (onViewChanged)
        onViewChanged();
}

void MidiPreviewComponent::resized()
{
    const auto inner = getInnerBox();

    if (controlsVisible)
    {
        // The control column sits at the right of the inner box above the footer, 10 px in from
        // its edge. Its buttons are 30 px tall with 4 px gaps, in the same order as the table.
        auto column = inner.withTrimmedBottom (juce::jmin (footerBand, inner.getHeight()));
        column = column.removeFromRight (juce::jmin (column.getWidth(), 10 + (int) controlColumnWidth))
                     .withTrimmedRight (juce::jmin (10, column.getWidth()));
        column.removeFromTop (10);

        for (auto* b : { &octaveUpButton, &octaveDownButton, &saveButton, &loadButton, &clearButton, &transformButton })
        {
            b->setBounds (column.removeFromTop (30));
            column.removeFromTop (4);
        }
    }

    // Must run before the scrollbar is placed, since its bounds depend on scrollBarShown.
    updateScrollBar();

    auto footer = inner;
    // The footer row holds the label (70 px), a 6 px gap, the name field taking the rest, another
    // gap, and the drag-format button (86 px) at the right.
    footer = footer.removeFromBottom (footerRow);
    nameLabel.setBounds (footer.removeFromLeft (70));
    footer.removeFromLeft (6);
    dragFormatButton.setBounds (footer.removeFromRight (86));
    footer.removeFromRight (6);
    nameEditor.setBounds (footer);

    // A 22 px square at the component's bottom-right corner. mouseMove tests the same square to
    // choose the resize cursor.
    resizeHandle->setBounds (getLocalBounds().removeFromBottom (handleSize).removeFromRight (handleSize));

    if (scrollBarShown)
    {
        const auto area = getNoteArea();
        // The bar sits 2 px below the note area and is 12 px tall, inside the 14 px band
        // getNoteArea reserves for it.
        scrollBar.setBounds (juce::Rectangle<float> (area.getX(), area.getBottom() + 2.0f, area.getWidth(), 12.0f)
                                 .toNearestInt());
    }
}

//==============================================================================
void MidiPreviewComponent::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto area = getNoteArea();
    const auto rows = computeRows (area);
    const auto ppb = getPixelsPerBeat();
    const auto contentBeats = getContentBeats();

    g.fillAll (backgroundColour);

    g.setColour (frameColour);
    // The frame surrounds the inner box without the footer.
    g.drawRoundedRectangle (getInnerBox().withTrimmedBottom (footerBand).toFloat(), 10.0f, 1.0f);

    const auto rowTop = [&] (int i) { return area.getY() + rows.blockOffset + (float) i * rows.rowHeight; };
    // True when any part of row i lies between top and bottom, so rows cut by the edge are still
    // drawn.
    const auto rowVisible = [&] (int i, float top, float bottom) {
        const auto y = rowTop (i);
        return y + rows.rowHeight >= top && y <= bottom;
    };

    // Note names in the key strip.
    {
        juce::Graphics::ScopedSaveState state (g);
        // The key names are clipped to the strip and to the note area's height, and narrowed on a
        // very narrow component.
        g.reduceClipRegion (juce::Rectangle<float> (10.0f, area.getY(), (float) juce::jmin (34, W - 20), area.getHeight())
                                .getSmallestIntegerContainer());
        const juce::Font plain (10.0f);
        const int labelStep = getKeyLabelStep();
        const auto naturalKeyText = getKeyLabelColour (false);
        const auto sharpKeyText = getKeyLabelColour (true);

        for (int i = 0; i < rows.rows; ++i)
        {
            if (! rowVisible (i, area.getY(), area.getBottom()))
                continue;

            const int note = highestRow - i;

            if (note % labelStep != 0)
                continue;

            const auto text = noteName (note);
            const juce::Rectangle<float> box (10.0f, rowTop (i), keyStripWidth, rows.rowHeight);
            const auto rounded = box.toNearestInt();

            if (keyStripHover)
            {
                // On hover, three bold copies that grow wider, larger and fainter are drawn behind
                // the name as a glow. The name itself is then drawn bold in the active colour.
                for (int k = 3; k >= 1; --k)
                {
                    g.setColour (activeColour.withAlpha (0.055f * (float) k));
                    g.setFont (juce::Font (10.0f + 1.1f * (float) k, juce::Font::bold));
                    g.drawText (text, rounded.expanded (k, 0), juce::Justification::centredRight, false);
                }

                g.setColour (activeColour);
                g.setFont (juce::Font (10.0f, juce::Font::bold));
            }
            else
            {
                g.setColour (isBlackKey (note) ? sharpKeyText : naturalKeyText);
                g.setFont (plain);
            }

            g.drawText (text, rounded, juce::Justification::centredRight, false);
        }
    }

    // The clip reaches 18 px above the note area so the bar numbers, drawn 16 px above it, are
    // kept. jmin keeps the clip height from going negative when the area has no height.
    const auto clipTop = juce::jmin (area.getBottom() + 1.0f, area.getY() - 18.0f);
    const juce::Rectangle<float> clip (area.getX() - 1.0f, clipTop, area.getWidth() + 2.0f,
                                       area.getBottom() + 1.0f - clipTop);
    g.reduceClipRegion (clip.getSmallestIntegerContainer());

    // Rows.
    {
        const auto tones = getRowTones();
        const auto whiteFill = tones[0];
        const auto blackFill = tones[1];
        const auto whiteLine = gridColour.withAlpha (0.42f);
        const auto blackLine = gridColour.withAlpha (0.22f);

        for (int i = 0; i < rows.rows; ++i)
        {
            if (! rowVisible (i, clip.getY(), clip.getBottom()))
                continue;

            const bool black = isBlackKey (highestRow - i);
            const auto y = rowTop (i);
            g.setColour (black ? blackFill : whiteFill);
            g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), rows.rowHeight));
            g.setColour (black ? blackLine : whiteLine);
            g.drawLine (area.getX(), y, area.getRight(), y, 1.0f);
        }
    }

    // Beat and bar lines with the bar numbers.
    {
        // Beats from 4 before the first visible one up to one past the last visible one are drawn,
        // capped at the content's end.
        const int lastBeat = (int) std::ceil (contentBeats);
        const auto firstVisible = (int) std::floor (scrollOffset / ppb) - 4;
        const auto lastVisible = (int) std::ceil ((scrollOffset + area.getWidth()) / ppb) + 1;
        const juce::Font barFont (11.0f, juce::Font::bold);
        g.setFont (barFont);
        const auto barNumberText = ColourContrast::readableOn (backgroundColour, keyTextColour.withAlpha (0.85f));

        for (int b = juce::jmax (0, firstVisible); b <= juce::jmin (lastBeat, lastVisible); ++b)
        {
            const auto x = area.getX() - scrollOffset + (float) b * ppb;

            // Every fourth beat is a thicker bar line with its number b / 4 + 1, so beat 8 is
            // labelled bar 3.
            if (b % 4 == 0)
            {
                g.setColour (gridColour.withAlpha (1.0f));
                g.drawLine (x, area.getY(), x, area.getBottom(), 1.8f);
                g.setColour (barNumberText);
                g.drawText (juce::String (b / 4 + 1), juce::Rectangle<float> (x, area.getY() - 16.0f, 4.0f * ppb, 14.0f),
                            juce::Justification::centredLeft, false);
            }
            else
            {
                g.setColour (gridColour.withAlpha (0.28f));
                g.drawLine (x, area.getY(), x, area.getBottom(), 1.0f);
            }
        }
    }

    // Notes.
    const auto noteHeight = juce::jmax (10.0f, rows.rowHeight * 0.82f);
    const auto noteBox = [&] (const PreviewNote& n) {
        const int row = highestRow - juce::jlimit (lowestRow, highestRow, n.note);
        const auto x = area.getX() - scrollOffset + (float) n.startBeat * ppb + 1.0f;
        const auto y = rowTop (row) + (rows.rowHeight - noteHeight) / 2.0f + 1.0f;
        // Bars are at least 10 px long before the 1 px inset on each side, so very short notes
        // stay visible.
        const auto w = juce::jmax (0.0f, juce::jmax (10.0f, (float) n.durationBeats * ppb) - 2.0f);
        const auto h = juce::jmax (0.0f, noteHeight - 2.0f);
        return juce::Rectangle<float> (x, y, w, h);
    };
    const auto inClip = [&] (const juce::Rectangle<float>& r) {
        return r.getRight() >= clip.getX() && r.getX() <= clip.getRight() && r.getBottom() >= clip.getY() && r.getY() <= clip.getBottom();
    };
    const auto sounding = [&] (const PreviewNote& n) {
        // A note sounds from its start up to, but not including, its end.
        return playheadBeat >= 0.0 && n.startBeat <= playheadBeat && playheadBeat < n.startBeat + n.durationBeats;
    };

    // Sprites are bitmaps at one pixel per unit, so they are used only when the context draws at a
    // physical scale of 1.
    const bool useSprites = noteSpritesEnabled && juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);

    // Only the notes that reach into the clip's beats are looked at, in phrase order (later
    // notes lie over earlier ones); every bar is at least 10 px wide.
    const auto clipBeat = [&] (float x) { return (double) ((x - area.getX() + scrollOffset) / ppb); };
    // 10 px expressed in beats is passed as the minimum length, so a note shorter than its 10 px
    // bar is still found when only its bar reaches the clip.
    const auto inView = findNotesReaching (clipBeat (clip.getX() - 1.0f), clipBeat (clip.getRight()), 10.0 / ppb);

    for (const auto i : inView)
    {
        const auto r = noteBox (notes.getReference (i));

        if (inClip (r))
            drawNoteBar (g, r, false, useSprites);
    }

    // Sounding notes are drawn a second time on top in the active colour. A zero-length search at
    // the playhead finds them, and the sounding test drops those whose end lies before it.
    if (playheadBeat >= 0.0)
    {
        for (const auto i : findNotesReaching (playheadBeat, playheadBeat, 0.0))
        {
            const auto& n = notes.getReference (i);

            if (! sounding (n))
                continue;

            const auto r = noteBox (n);

            if (inClip (r))
                drawNoteBar (g, r, true, useSprites);
        }
    }

    if (notes.isEmpty())
    {
        const auto font = emptyMessageFont();

        // The plate is the text's size plus its margins, centred on the note area, in the roll's
        // background colour.
        if (needsEmptyTextPlate())
        {
            g.setColour (backgroundColour);
            g.fillRoundedRectangle (juce::Rectangle<float> (font.getStringWidthFloat (emptyText), font.getHeight())
                                        .withCentre (area.getCentre())
                                        .expanded ((float) emptyPlateMarginX, (float) emptyPlateMarginY),
                                    4.0f);
        }

        g.setColour (getEmptyTextColour());
        g.setFont (font);
        g.drawText (emptyText, area, juce::Justification::centred, false);
    }

    // The playhead is drawn last so it lies over the notes.
    if (playheadBeat >= 0.0)
    {
        const auto x = area.getX() - scrollOffset + (float) playheadBeat * ppb;
        g.setColour (playheadColour);
        g.drawLine (x, area.getY(), x, area.getBottom(), 1.5f);
    }

    juce::ignoreUnused (H);
}

void MidiPreviewComponent::drawNoteBar (juce::Graphics& g, const juce::Rectangle<float>& r, bool sounding, bool useSprites)
{
    const auto fill = sounding ? activeColour : noteColour;
    const auto outline = sounding ? activeColour.brighter (0.6f) : noteOutlineColour;
    const auto thickness = sounding ? 2.0f : 1.0f;

    const auto drawDirect = [&] (juce::Graphics& target, const juce::Rectangle<float>& box) {
        target.setColour (fill);
        target.fillRoundedRectangle (box, 3.0f);
        target.setColour (outline);
        target.drawRoundedRectangle (box, 3.0f, thickness);
    };

    // Filling and stroking a rounded path costs far more than copying a few hundred pixels, and
    // a phrase repeats the same few note shapes: each shape, at its sub-pixel offset (in eighths
    // of a pixel), is drawn once into a small image that later paints copy. Compositing the
    // image gives the same pixels as drawing the bar in place, since "over" is associative.
    constexpr float maxSpriteWidth = 256.0f, maxSpriteHeight = 128.0f;

    // Bars larger than 256 × 128 px, or sprites turned off, are drawn in place.
    if (! useSprites || r.getWidth() > maxSpriteWidth || r.getHeight() > maxSpriteHeight)
    {
        drawDirect (g, r);
        return;
    }

    // Sprites hold baked colours, so any colour change empties the cache. The cache is also
    // emptied when it holds more than 4096 images.
    if (spriteFill != noteColour || spriteOutline != noteOutlineColour || spriteActive != activeColour || noteSprites.size() > 4096)
    {
        noteSprites.clear();
        spriteFill = noteColour;
        spriteOutline = noteOutlineColour;
        spriteActive = activeColour;
    }

    // Positions and sizes are counted in eighths of a pixel. x = 10.3 gives x8 = 82, a whole-pixel
    // position of 10 and a fraction of 2 eighths.
    const auto quantise = [] (float v) { return (int) std::lround (v * 8.0f); };
    auto x8 = quantise (r.getX()), y8 = quantise (r.getY());
    const int ix = (int) std::floor ((float) x8 / 8.0f), iy = (int) std::floor ((float) y8 / 8.0f);
    const int fx = x8 - ix * 8, fy = y8 - iy * 8;
    const int w8 = quantise (r.getWidth()), h8 = quantise (r.getHeight());
    // The key packs width and height in eighths, both sub-pixel offsets and the sounding flag, so
    // each distinct shape at each offset has its own image.
    const auto key = ((juce::int64) w8 << 24) | ((juce::int64) h8 << 8) | (fx << 5) | (fy << 2) | (sounding ? 1 : 0);

    auto found = noteSprites.find (key);

    if (found == noteSprites.end())
    {
        constexpr int pad = 2; // room for the outline outside the bar
        const juce::Rectangle<float> local ((float) pad + (float) fx / 8.0f, (float) pad + (float) fy / 8.0f, (float) w8 / 8.0f,
                                            (float) h8 / 8.0f);
        // The image is transparent and sized to hold the bar at its sub-pixel offset plus the
        // padding on every side.
        juce::Image sprite (juce::Image::ARGB, (int) std::ceil (local.getRight()) + pad, (int) std::ceil (local.getBottom()) + pad, true);
        {
            juce::Graphics sg (sprite);
            drawDirect (sg, local);
        }
        found = noteSprites.emplace (key, sprite).first;
    }

    g.setOpacity (1.0f);
    // Drawing at the whole-pixel position minus the padding puts the bar at its whole pixel plus
    // fx / 8, within a sixteenth of a pixel of r.
    g.drawImageAt (found->second, ix - 2, iy - 2);
}

//==============================================================================
void MidiPreviewComponent::mouseMove (const juce::MouseEvent& e)
{
    const bool overHandle = getLocalBounds().removeFromBottom (handleSize).removeFromRight (handleSize).contains (e.getPosition());
    // Over the resize handle's corner the cursor becomes a vertical resize cursor; anywhere else
    // it is the dragging hand.
    setMouseCursor (overHandle ? juce::MouseCursor::BottomEdgeResizeCursor : juce::MouseCursor::DraggingHandCursor);

    const bool hover = isKeyStripX (e.position.x);

    // The component repaints only when the hover state actually changes.
    if (hover != keyStripHover)
    {
        keyStripHover = hover;
        repaint();
    }
}

void MidiPreviewComponent::mouseExit (const juce::MouseEvent&)
{
    if (keyStripHover)
    {
        keyStripHover = false;
        repaint();
    }
}

void MidiPreviewComponent::mouseDown (const juce::MouseEvent& e)
{
    // A left press inside the note area arms the drag-out, and a right press arms vertical
    // panning. Both record the start y and offset that mouseDrag works from.
    const bool inside = getNoteArea().contains (e.position);
    dragOutArmed = e.mods.isLeftButtonDown() && inside;
    panArmed = e.mods.isRightButtonDown() && inside;
    dragStartY = e.position.y;
    dragStartOffset = verticalOffset;
}

void MidiPreviewComponent::mouseDrag (const juce::MouseEvent& e)
{
    // A drag with neither button held is ignored.
    if (! (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown()))
        return;

    if (dragOutArmed)
    {
        if (e.position.getDistanceFrom (e.mouseDownPosition) < dragOutThreshold)
            return;

        // The drag-out fires once, after 7 px of travel, and is then disarmed so further drag
        // events do not repeat it.
        dragOutArmed = false;

        if (onDragOut)
            onDragOut();

        return;
    }

    if (panArmed)
    {
        const auto area = getNoteArea();
        const auto rows = computeRows (area);
        // base is the block offset computeRows would give with no vertical pan. The candidate is
        // clamped the way computeRows clamps it, and only the clamped difference is stored, so
        // dragging past an edge builds up no hidden offset.
        const auto base = area.getHeight() / 2.0f - (float) (highestRow - rows.centreNote) * rows.rowHeight;
        const auto candidate = base + dragStartOffset + (e.position.y - dragStartY);
        const auto clamped = rows.slack > 0.0f ? rows.slack / 2.0f : juce::jlimit (rows.slack, 0.0f, candidate);
        verticalOffset = clamped - base;
        repaint();
    }
}

void MidiPreviewComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    // The target is chosen only on the first event of a gesture, so a pointer drifting across the
    // strip's edge mid-gesture does not switch between row height and zoom.
    if (now - lastWheelTime > wheelGestureGapMs)
        wheelOnKeyStrip = keyStripHover || isKeyStripX (e.position.x);

    lastWheelTime = now;

    if (wheelOnKeyStrip)
    {
        // The step goes from the rows as the user sees them; from now on the user's scale holds.
        const auto shown = getShownRowScale();
        fitNewPhrase = false;
        applyRowHeightScale (shown + (wheel.deltaY > 0.0f ? rowScaleStep : -rowScaleStep));
        repaint();
        return;
    }

    if (getNoteArea().contains (e.position))
    {
        // Zoom changes by deltaY × 0.18, so a deltaY of 0.5 adds 0.09. A wheel outside both the
        // key strip and the note area changes nothing.
        applyHorizontalZoom (horizontalZoom + wheel.deltaY * zoomPerWheelUnit);
        resized();
        repaint();
    }
}

} // namespace tovrin::ui

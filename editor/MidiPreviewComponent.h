#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/MidiPreviewResizeHandle.h"
#include "ui/TovrinIconTextButton.h"

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** The piano roll of the main editor.

    It draws a copy of the phrase's notes over pitch rows and beats, with note names on the
    left, bar numbers above, a playhead, six control buttons on the right and a footer holding
    the phrase's file name and the drag-out format toggle. It knows nothing of files, the
    processor or the AI: everything the user asks of it leaves through the std::function
    callbacks, which its owner binds. Message thread only.
*/
class MidiPreviewComponent final : public juce::Component,
                                   private juce::ScrollBar::Listener,
                                   private juce::Timer
{
public:
    enum class Control
    {
        octaveUp = 0,
        octaveDown = 1,
        save = 2,
        load = 3,
        clear = 4,
        transform = 5
    };

    /** One drawn note; the piano roll has no use for velocities. */
    struct PreviewNote
    {
        int note = 60;
        double startBeat = 0.0;
        double durationBeats = 1.0;
    };

    MidiPreviewComponent();
    ~MidiPreviewComponent() override;

    /** Raised after the user toggled the drag-out format; true means WAV. */
    std::function<void (bool)> onDragFormatChanged;
    /** Raised once per press when a left-button drag in the note area passes 7 pixels. */
    std::function<void()> onDragOut;
    /** Raised 900 ms after the last zoom or row-scale change. */
    std::function<void()> onViewChanged;
    std::function<void()> onResizeStart;
    /** Vertical screen distance since the resize drag began, down positive. */
    std::function<void (float)> onResizeDrag;
    std::function<void (Control)> onControl;

    void setNotes (const juce::Array<PreviewNote>& newNotes);
    void setMidiName (const juce::String& name);
    void setPlayheadBeat (double beat);
    void setRowHeightScale (float scale);
    void setHorizontalZoom (float zoom);
    /** Shows the format without raising onDragFormatChanged. */
    void setDragFormatWav (bool wav);
    void setDragFormatIcons (juce::Image midiIcon, juce::Image wavIcon);
    void setControlIcon (Control control, juce::Image icon, float size);
    void setControlsVisible (bool shouldBeVisible);
    void setFitToNoteRange (bool fit);
    void setNoteRange (int a, int b);
    void setTextColour (juce::Colour colour);
    void applyTheme (const ColourTheme& theme);

    //==============================================================================
    // Geometry and view state, as painting and the gestures use them.
    [[nodiscard]] juce::Rectangle<float> getNoteArea() const;
    [[nodiscard]] float getRowHeight() const;
    /** Top of the row showing the given MIDI note (for notes outside the visible rows, the
        nearest visible row). */
    [[nodiscard]] float getRowTopForNote (int note) const;
    [[nodiscard]] float getPixelsPerBeat() const noexcept;
    [[nodiscard]] double getContentBeats() const;
    /** x of a beat in component pixels, after horizontal scrolling. */
    [[nodiscard]] float getBeatX (double beat) const;

    [[nodiscard]] const juce::Array<PreviewNote>& getNotes() const noexcept { return notes; }
    [[nodiscard]] int getNumNotes() const noexcept { return notes.size(); }
    [[nodiscard]] juce::String getMidiName() const { return midiName; }
    [[nodiscard]] juce::String getShownMidiName() const;
    /** The user's row scale (what is saved and restored). */
    [[nodiscard]] float getRowHeightScale() const noexcept { return rowHeightScale; }
    /** The row scale the rows are drawn at: the user's, or less while a newly set phrase needs
        it to show its whole pitch range (never below the smallest scale). The user's next
        row-scale gesture ends that and takes over.
    */
    [[nodiscard]] float getShownRowScale() const;
    /** Key names are drawn on every n-th row only when the rows are too small for their font:
        on notes that are multiples of n (C is always among them). */
    [[nodiscard]] int getKeyLabelStep() const;
    [[nodiscard]] float getHorizontalZoom() const noexcept { return horizontalZoom; }
    [[nodiscard]] bool isDragFormatWav() const noexcept { return dragFormatWav; }
    [[nodiscard]] bool areControlsVisible() const noexcept { return controlsVisible; }
    [[nodiscard]] bool isFittedToNoteRange() const noexcept { return fitToNoteRange; }
    [[nodiscard]] int getLowestRow() const noexcept { return lowestRow; }
    [[nodiscard]] int getHighestRow() const noexcept { return highestRow; }
    [[nodiscard]] float getScrollOffset() const noexcept { return scrollOffset; }
    [[nodiscard]] float getVerticalOffset() const noexcept { return verticalOffset; }
    [[nodiscard]] bool isScrollBarShown() const noexcept { return scrollBarShown; }
    [[nodiscard]] double getPlayheadBeat() const noexcept { return playheadBeat; }
    [[nodiscard]] bool isKeyStripHovered() const noexcept { return keyStripHover; }
    [[nodiscard]] bool isViewTimerRunning() const { return isTimerRunning(); }
    /** Note bars are painted from a cache of small images; off draws every bar in place. */
    void setNoteSpritesEnabled (bool enabled) noexcept { noteSpritesEnabled = enabled; }

    [[nodiscard]] TovrinIconTextButton& getControlButton (Control control);
    [[nodiscard]] TovrinIconTextButton& getDragFormatButton() noexcept { return dragFormatButton; }
    [[nodiscard]] MidiPreviewResizeHandle& getResizeHandle() noexcept { return *resizeHandle; }
    [[nodiscard]] juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    [[nodiscard]] juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    [[nodiscard]] juce::Label& getNameLabel() noexcept { return nameLabel; }

    [[nodiscard]] juce::Colour getNoteColour() const noexcept { return noteColour; }
    [[nodiscard]] juce::Colour getActiveColour() const noexcept { return activeColour; }
    [[nodiscard]] juce::Colour getPlayheadColour() const noexcept { return playheadColour; }
    [[nodiscard]] juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    /** The colour a row's note name is painted in: the sharps' fainter than the naturals', but
        both standing out from the background. */
    [[nodiscard]] juce::Colour getKeyLabelColour (bool sharp) const;
    /** The colour "No notes yet" is painted in: readable on every row stripe it lies across or,
        where no colour is, on the plate of the roll's background it then stands on. */
    [[nodiscard]] juce::Colour getEmptyTextColour() const;
    [[nodiscard]] bool needsEmptyTextPlate() const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;

    /** The rows' two stripe colours and each with the line drawn at its top, as painted. */
    [[nodiscard]] std::array<juce::Colour, 4> getRowTones() const;
    [[nodiscard]] juce::Colour getEmptyTextColourOnRows() const;

    struct RowLayout
    {
        int rows = 1;
        float rowHeight = 1.0f;
        float slack = 0.0f;
        float blockOffset = 0.0f;
        double centreNote = 60.0;
    };

    [[nodiscard]] RowLayout computeRows (const juce::Rectangle<float>& area) const;
    [[nodiscard]] double computeCentreNote() const;
    [[nodiscard]] float computeContentWidth() const;
    [[nodiscard]] juce::Rectangle<int> getInnerBox() const;
    void updateScrollBar();
    void applyRowHeightScale (float scale);
    void applyHorizontalZoom (float zoom);
    void toggleDragFormat();
    void drawNoteBar (juce::Graphics& g, const juce::Rectangle<float>& r, bool sounding, bool useSprites);
    void showDragFormat();
    [[nodiscard]] bool isKeyStripX (float x) const noexcept { return x >= 10.0f && x < 44.0f; }

    /** What the painting and the layout need of the notes, worked out once per phrase (see
        setNotes): a phrase holds up to 65,536 notes, and the roll is painted at every frame.
    */
    struct NoteIndex
    {
        int lowestNote = 0, highestNote = 0;
        double endBeat = 0.0;
        /** Note indices in order of start, and the latest end among the first i of them. */
        std::vector<int> byStart;
        std::vector<double> latestEnd;
    };

    void indexNotes();
    [[nodiscard]] static double orderedStart (const PreviewNote& note) noexcept;
    /** The indices, in phrase order, of the notes whose start lies at or before lastBeat and
        whose end (each note counted at least minimumLength long) lies at or after firstBeat.
        A superset when a long note early in the phrase reaches far; never misses one.
    */
    [[nodiscard]] std::vector<int> findNotesReaching (double firstBeat, double lastBeat, double minimumLength) const;

    juce::Array<PreviewNote> notes;
    NoteIndex noteIndex;
    TovrinIconTextButton octaveUpButton, octaveDownButton;
    TovrinIconTextButton saveButton, loadButton, clearButton, transformButton;
    TovrinIconTextButton dragFormatButton { "MIDI" };
    bool dragFormatWav = false;
    juce::Image midiFormatIcon, wavFormatIcon;
    bool dragOutArmed = false;
    float rowHeightScale = 1.45f;
    bool fitNewPhrase = false; // the last phrase set has not yet been row-scaled by the user
    float horizontalZoom = 1.0f;
    float dragStartY = 0.0f;
    float dragStartOffset = 0.0f;
    bool panArmed = false;
    bool keyStripHover = false;
    bool wheelOnKeyStrip = false;
    juce::uint32 lastWheelTime = 0;
    juce::ScrollBar scrollBar { false };
    std::unique_ptr<MidiPreviewResizeHandle> resizeHandle;
    juce::Label nameLabel;
    juce::TextEditor nameEditor;
    float scrollOffset = 0.0f;
    juce::String midiName;
    bool scrollBarShown = false;
    float verticalOffset = 0.0f;
    bool controlsVisible = false;
    bool fitToNoteRange = true;
    int lowestRow = 36, highestRow = 84;
    int fitLow = 36, fitHigh = 84;
    double minimumBeats = 4.0;
    juce::Colour noteColour = juce::Colour::fromHSV (0.58f, 0.45f, 0.92f, 0.95f);
    juce::Colour activeColour { juce::Colours::white };
    juce::String emptyText { "No notes yet" };
    double playheadBeat = -1.0;
    juce::Colour playheadColour { 0xffffc857 };
    juce::Colour backgroundColour { 0xff11161d };
    juce::Colour frameColour { 0xff2b3440 };
    juce::Colour whiteRowColour { 0xff1b2a2b };
    juce::Colour blackRowColour { 0xff10161d };
    juce::Colour gridColour { 0x55ffffff };
    juce::Colour noteOutlineColour { 0x40000000 };
    juce::Colour emptyTextColour { 0x99ffffff };
    juce::Colour keyTextColour { 0xffaab4c0 };
    bool noteSpritesEnabled = true;
    std::unordered_map<juce::int64, juce::Image> noteSprites;
    juce::Colour spriteFill, spriteOutline, spriteActive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPreviewComponent)
};

} // namespace tovrin::ui

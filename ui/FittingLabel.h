#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{
//==============================================================================
/** A label for messages of any length that never grows out of its place: its text is wrapped
    onto the lines its height holds and, where they are not enough, shortened in the middle,
    with the whole text as its tooltip. getText() keeps the whole text.
*/
class FittingLabel final : public juce::Label
{
public:
    FittingLabel() = default;

    /** The lines as they are painted at the label's present size and font. */
    [[nodiscard]] juce::StringArray getShownLines() const;

    /** Whether the shown lines leave out part of the text. */
    [[nodiscard]] bool isShortened() const;

    /** The whole text while it is shown shortened, else nothing: worked out when asked, so that
        it follows every change of the text, the font and the room.
    */
    juce::String getTooltip() override;

    void paint (juce::Graphics&) override;

private:

    // The editor repaints many times a second; the fit is only worked out again when the text,
    // the font or the room changed.
    mutable juce::String fittedText;
    mutable juce::Font fittedFont;
    mutable float fittedWidth = -1.0f;
    mutable int fittedMaxLines = -1;
    mutable juce::StringArray fittedLines;
    mutable bool fittedShortened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FittingLabel)
};

} // namespace tovrin::ui

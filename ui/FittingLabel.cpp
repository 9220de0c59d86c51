/*
 * Paints a label's text as the wrapped, possibly shortened lines that fit its border area, with
 * the whole text as tooltip only when something was left out. The fit is worked out in
 * getShownLines() and cached in mutable members, so paint(), isShortened() and getTooltip() all
 * share one result until the text, font, width or line count changes.
 */
#include "ui/FittingLabel.h"

#include "engine/system/LineEnds.h"
#include "ui/TextFitting.h"

namespace tovrin::ui
{
juce::StringArray FittingLabel::getShownLines() const
{
    auto& lf = getLookAndFeel();
    // The look-and-feel asks for a label it could change; it only reads it.
    auto& self = const_cast<FittingLabel&> (*this);
    const auto labelFont = lf.getLabelFont (self);
    const auto area = lf.getLabelBorderSize (self).subtractedFrom (getLocalBounds());
    // Whole lines only: a 40-pixel area with a 15-pixel font holds 2; jmax avoids dividing by a
    // zero height.
    const auto maxLines = (int) ((float) area.getHeight() / juce::jmax (1.0f, labelFont.getHeight()));
    const auto width = (float) area.getWidth();

    if (getText() != fittedText || labelFont != fittedFont || width != fittedWidth || maxLines != fittedMaxLines)
    {
        fittedText = getText();
        fittedFont = labelFont;
        fittedWidth = width;
        fittedMaxLines = maxLines;
        // One paragraph: line breaks in the text become blanks, the lines are the label's own.
        const auto text = LineEnds::withLineEndsAsSpaces (fittedText);
        fittedLines = TextFitting::fitLines (text, labelFont, width, maxLines);
        // Blanks are removed on both sides so rewrapping does not count: "a b\nc" fitted as "a b",
        // "c" compares "abc" with "abc", not shortened.
        fittedShortened = fittedLines.joinIntoString (" ").removeCharacters (" \t") != fittedText.removeCharacters (" \n\r\t");
    }

    return fittedLines;
}

void FittingLabel::paint (juce::Graphics& g)
{
    // As the look-and-feel paints a label, but with the fitted lines instead of the whole text.
    g.fillAll (findColour (backgroundColourId));
    const auto alpha = isEnabled() ? 1.0f : 0.5f;

    // While editing, the editor shows the text; only the background and outline are painted.
    if (! isBeingEdited())
    {
        auto& lf = getLookAndFeel();
        const auto labelFont = lf.getLabelFont (*this);
        const auto area = lf.getLabelBorderSize (*this).subtractedFrom (getLocalBounds());
        const auto lines = getShownLines();
        const auto lineHeight = (int) std::ceil (labelFont.getHeight());
        const auto placing = getJustificationType();
        // The block holds just the lines, centred unless top or bottom is asked for; three
        // 15-pixel lines in 40 pixels are clipped to 40.
        auto block = area.withSizeKeepingCentre (area.getWidth(), juce::jmin (area.getHeight(), lineHeight * lines.size()));

        if (placing.testFlags (juce::Justification::top))
            block.setY (area.getY());
        else if (placing.testFlags (juce::Justification::bottom))
            block.setY (area.getBottom() - block.getHeight());

        g.setColour (findColour (textColourId).withMultipliedAlpha (alpha));
        g.setFont (labelFont);

        for (const auto& line : lines)
            g.drawText (line, block.removeFromTop (lineHeight), placing.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred,
                        false);
    }

    g.setColour (findColour (outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (getLocalBounds());
}

bool FittingLabel::isShortened() const
{
    juce::ignoreUnused (getShownLines()); // brings the fit up to date
    return fittedShortened;
}

juce::String FittingLabel::getTooltip()
{
    // An empty tooltip shows none.
    return isShortened() ? getText() : juce::String();
}

} // namespace tovrin::ui

#include "ui/TextFitting.h"

namespace tovrin::ui
{
juce::StringArray TextFitting::wrapToWidth (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray lines;
    juce::String line;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        line += p.getAndAdvance();

        if (line.length() < 2 || font.getStringWidthFloat (line) <= width)
            continue;

        auto cut = line.length() - 1;

        for (auto i = line.length() - 2; i > 0; --i)
        {
            const auto c = line[i];

            if (c == ' ' || c == '/' || c == '\\' || c == '-')
            {
                cut = i + 1;
                break;
            }
        }

        lines.add (line.substring (0, cut).trimEnd());
        line = line.substring (cut).trimStart();
    }

    if (line.isNotEmpty())
        lines.add (line);

    return lines;
}

juce::StringArray TextFitting::fitLines (const juce::String& wholeText, const juce::Font& font, float width, int maxLines)
{
    maxLines = juce::jmax (1, maxLines);
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    // No glyph is narrower than a tenth of the font's height, so no more characters than this
    // can be shown: a far longer text loses its middle before it is measured at all.
    const auto showable = maxLines * (int) (juce::jmax (1.0f, width) / juce::jmax (0.1f, font.getHeight() * 0.1f)) + 2;
    auto text = wholeText;

    if (text.length() > 2 * showable)
        text = text.substring (0, showable) + ellipsis + text.substring (text.length() - showable);

    auto lines = wrapToWidth (text, font, width);

    if (lines.size() <= maxLines)
        return lines;

    // The longest shortened text that still fits: found by halving, as the lines a text takes
    // grow with the characters kept.
    const auto length = text.length();
    const auto shortened = [&] (int kept)
    {
        const auto head = kept / 2;
        return text.substring (0, head).trimEnd() + ellipsis + text.substring (length - (kept - head)).trimStart();
    };

    juce::StringArray best { ellipsis };
    int low = 0, high = length - 1;

    while (low <= high)
    {
        const auto kept = (low + high) / 2;
        auto candidate = wrapToWidth (shortened (kept), font, width);

        if (candidate.size() <= maxLines)
        {
            best = std::move (candidate);
            low = kept + 1;
        }
        else
        {
            high = kept - 1;
        }
    }

    return best;
}

} // namespace tovrin::ui

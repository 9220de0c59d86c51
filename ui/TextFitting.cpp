#include "ui/TextFitting.h"

#include <functional>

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

namespace
{
const juce::String& ellipsis()
{
    static const auto text = juce::String::charToString ((juce::juce_wchar) 0x2026);
    return text;
}

/** The most characters kept (of length at most) for which shortened(kept) still wraps into
    maxLines; found by halving, as the lines a text takes grow with the characters kept. Empty
    when not even none kept fits.
*/
juce::StringArray longestFitting (int length, const std::function<juce::String (int)>& shortened, const juce::Font& font, float width,
                                  int maxLines, int* keptCharacters = nullptr)
{
    juce::StringArray best;
    int low = 0, high = length;

    while (low <= high)
    {
        const auto kept = (low + high) / 2;
        auto candidate = TextFitting::wrapToWidth (shortened (kept), font, width);

        if (candidate.size() <= maxLines)
        {
            best = std::move (candidate);
            low = kept + 1;

            if (keptCharacters != nullptr)
                *keptCharacters = kept;
        }
        else
        {
            high = kept - 1;
        }
    }

    return best;
}

/** The words before a reason, down to kept characters: where they end in a path its end stays
    too (it names the file), otherwise their start (what happened) does.
*/
juce::String shortenHead (const juce::String& head, int kept)
{
    const auto lastWord = head.fromLastOccurrenceOf (" ", false, false);

    if (lastWord.containsAnyOf ("/\\"))
    {
        const auto start = kept / 2;
        return head.substring (0, start).trimEnd() + ellipsis() + head.substring (head.length() - (kept - start)).trimStart();
    }

    return head.substring (0, kept).trimEnd() + ellipsis();
}

/** A refusal or failure gives its reason after ": " ("Could not write <file>: <why>"). The
    reason is kept whole and the words before it are shortened instead, so that the line says
    why; empty when no reason fits the lines on its own.
*/
juce::StringArray fitKeepingTheReason (const juce::String& text, const juce::Font& font, float width, int maxLines, int showable)
{
    static constexpr const char* separator = ": ";
    juce::Array<int> splits;

    for (auto at = text.indexOf (separator); at > 0; at = text.indexOf (at + 2, separator))
        if (text.length() - (at + 2) <= showable && text.substring (at + 2).trim().isNotEmpty())
            splits.add (at);

    const auto fitsWithTheLeastHead = [&] (int index)
    {
        const auto at = splits[index];
        return TextFitting::wrapToWidth (ellipsis() + separator + text.substring (at + 2), font, width).size() <= maxLines;
    };

    // The reasons shrink split by split: the first (and longest) that fits is found by halving.
    int low = 0, high = splits.size() - 1, first = -1;

    while (low <= high)
    {
        const auto mid = (low + high) / 2;

        if (fitsWithTheLeastHead (mid))
        {
            first = mid;
            high = mid - 1;
        }
        else
        {
            low = mid + 1;
        }
    }

    static constexpr int wantedStart = 20;

    if (first < 0)
    {
        // No reason fits whole: the start of the text and as much of the start of the last
        // reason as fits, which says what is wrong before it says how much.
        if (splits.isEmpty())
            return {};

        const auto head = text.substring (0, splits.getLast());
        const auto reason = text.substring (splits.getLast() + 2);

        for (const auto headKept : { juce::jmin (wantedStart, head.length() - 1), 0 })
        {
            const auto start = shortenHead (head, headKept) + separator;
            int kept = 0;
            auto lines = longestFitting (
                reason.length() - 1, [&] (int n) { return start + reason.substring (0, n).trimEnd() + ellipsis(); }, font, width, maxLines, &kept);

            if (! lines.isEmpty() && kept >= wantedStart)
                return lines;
        }

        return {};
    }

    // A later split keeps less of the reason but more of what comes before it: taken where the
    // first leaves too little of the start to say what failed (a path given in full before the
    // reason gives way to the words before it).
    juce::StringArray best;
    int bestKept = -1;

    for (int index = first; index < juce::jmin (splits.size(), first + 4); ++index)
    {
        const auto head = text.substring (0, splits[index]);
        const auto reason = separator + text.substring (splits[index] + 2);
        int kept = 0;
        auto candidate = longestFitting (
            head.length() - 1, [&] (int n) { return shortenHead (head, n) + reason; }, font, width, maxLines, &kept);

        if (candidate.isEmpty() || kept <= bestKept)
            continue;

        best = std::move (candidate);
        bestKept = kept;

        if (kept >= juce::jmin (wantedStart, head.length() - 1))
            break;
    }

    return best;
}
} // namespace

//==============================================================================
juce::StringArray TextFitting::fitLines (const juce::String& wholeText, const juce::Font& font, float width, int maxLines)
{
    maxLines = juce::jmax (1, maxLines);

    // No glyph is narrower than a tenth of the font's height, so no more characters than this
    // can be shown: a far longer text loses its middle before it is measured at all.
    const auto showable = maxLines * (int) (juce::jmax (1.0f, width) / juce::jmax (0.1f, font.getHeight() * 0.1f)) + 2;
    auto text = wholeText;

    if (text.length() > 2 * showable)
        text = text.substring (0, showable) + ellipsis() + text.substring (text.length() - showable);

    auto lines = wrapToWidth (text, font, width);

    if (lines.size() <= maxLines)
        return lines;

    if (auto keepingTheReason = fitKeepingTheReason (text, font, width, maxLines, showable); ! keepingTheReason.isEmpty())
        return keepingTheReason;

    const auto length = text.length();
    const auto shortened = [&] (int kept)
    {
        const auto head = kept / 2;
        return text.substring (0, head).trimEnd() + ellipsis() + text.substring (length - (kept - head)).trimStart();
    };

    auto best = longestFitting (length - 1, shortened, font, width, maxLines);
    return best.isEmpty() ? juce::StringArray { ellipsis() } : best;
}

} // namespace tovrin::ui

#pragma once

#include "presets/TovrinPresetBrowserComponent.h"
#include "ui/ColourContrast.h"
#include "ui/TovrinIconTextButton.h"
#include "ui/TovrinPillSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace nuvel::test
{

/** The colour most of the region shows in the picture, leaving out the pixels inside skip:
    pixels are grouped by their colour (a few low bits ignored, so a gentle gradient stays one
    group) and the largest group's mean is returned. */
inline juce::Colour dominantColourOutside (const juce::Image& image, juce::Rectangle<int> region, juce::Rectangle<int> skip)
{
    region = region.getIntersection (image.getBounds());
    struct Sum
    {
        int count = 0;
        juce::int64 r = 0, g = 0, b = 0;
    };
    std::map<juce::uint32, Sum> groups;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            if (skip.contains (x, y))
                continue;

            const auto c = image.getPixelAt (x, y);
            auto& s = groups[((juce::uint32) (c.getRed() >> 3) << 10) | ((juce::uint32) (c.getGreen() >> 3) << 5) | (juce::uint32) (c.getBlue() >> 3)];
            ++s.count;
            s.r += c.getRed();
            s.g += c.getGreen();
            s.b += c.getBlue();
        }

    const Sum* best = nullptr;

    for (const auto& [key, s] : groups)
        if (best == nullptr || s.count > best->count)
            best = &s;

    if (best == nullptr)
        return {};

    return juce::Colour ((juce::uint8) (best->r / best->count), (juce::uint8) (best->g / best->count), (juce::uint8) (best->b / best->count));
}

/** The colour most of the region shows in the picture. Over a label or a button that is the
    colour its text is drawn on. */
inline juce::Colour dominantColour (const juce::Image& image, juce::Rectangle<int> region)
{
    return dominantColourOutside (image, region, {});
}

/** The colour most of a band a few pixels wide just outside the region shows: what a control
    that paints all of its own bounds stands out from. */
inline juce::Colour surroundingColour (const juce::Image& image, juce::Rectangle<int> region)
{
    return dominantColourOutside (image, region.expanded (3), region);
}

/** The highest contrast any pixel of the region has against the colour: what the most
    clearly drawn part of a text or a mark there measures. */
inline double strongestContrast (const juce::Image& image, juce::Rectangle<int> region, juce::Colour against)
{
    region = region.getIntersection (image.getBounds());
    double best = 1.0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            best = juce::jmax (best, tovrin::ui::ColourContrast::ratio (image.getPixelAt (x, y).withAlpha (1.0f), against));

    return best;
}

//==============================================================================
/** One text or mark of a window and how it measures against what it is drawn on. */
struct ContrastFinding
{
    juce::String what;
    /** The colour it is told to draw with (transparent when it is judged by its pixels). */
    juce::Colour colour;
    juce::Colour background;
    double ratio = 0.0, required = 0.0;

    [[nodiscard]] bool passes() const { return ratio >= required; }

    [[nodiscard]] juce::String describe() const
    {
        // A colour of nothing at all: the text was judged by its pixels alone.
        const auto drawn = colour.isTransparent() ? juce::String ("as drawn") : colour.toDisplayString (true);
        return what + ": " + juce::String (ratio, 2) + " < " + juce::String (required, 1) + " (" + drawn + " on " + background.toDisplayString (false) + ")";
    }
};

/** How the selected text of a text editor stands out from its selection, which the editor draws
    over its own fill (that over the window colour behind it). */
inline ContrastFinding measureSelectedText (const juce::TextEditor& editor, juce::Colour behind)
{
    namespace cc = tovrin::ui::ColourContrast;
    const auto field = cc::shownOver (editor.findColour (juce::TextEditor::backgroundColourId), behind);
    const auto selection = cc::shownOver (editor.findColour (juce::TextEditor::highlightColourId), field);
    const auto text = editor.findColour (juce::TextEditor::highlightedTextColourId);
    return { "selected text of " + editor.getName(), text, selection, cc::ratioOn (text, selection), cc::minimumTextRatio };
}

/** Measures every text and mark below root that the user can read in the picture of root:
    labels, the texts of buttons, tick boxes and text editors, the arrows of combo boxes, the
    placeholders of empty fields, the texts of progress bars. Each is judged in the colour it is
    told to draw with against the colour the picture shows under it, so a see-through panel
    counts as the colour it actually shows; where a control keeps its colour to itself, its most
    clearly drawn pixel is judged instead. The parts that show where a control is and what state
    it is in are judged too: a slider's track (both sides of its thumb) and thumb, an on switch's
    fill and an off switch's track, every rating star, and the boundary (fill or outline against
    what is around it) of a text field, a combo box and a slider's value box.
    Disabled controls are left out: they are meant to look faded. */
inline std::vector<ContrastFinding> measureReadability (juce::Component& root, const juce::Image& picture)
{
    namespace cc = tovrin::ui::ColourContrast;
    std::vector<ContrastFinding> found;

    // Only what the picture shows: a row scrolled out of its viewport is not on screen.
    const auto area = [&root] (juce::Component& c, juce::Rectangle<int> local) {
        auto* at = &c;

        while (at != &root && at->getParentComponent() != nullptr)
        {
            local = at->getParentComponent()->getLocalArea (at, local.getIntersection (at->getLocalBounds()));
            at = at->getParentComponent();
        }

        return local.getIntersection (root.getLocalBounds());
    };
    const auto name = [] (juce::Component& c, const juce::String& text) {
        auto id = c.getComponentID().isNotEmpty() ? c.getComponentID() : c.getName();

        if (id.isEmpty())
            id = typeid (c).name();

        return id + " \"" + text.substring (0, 40) + "\"";
    };
    const auto add = [&] (const juce::String& what, juce::Colour colour, juce::Rectangle<int> region, double required) {
        if (region.isEmpty())
            return;

        const auto background = dominantColour (picture, region);
        found.push_back ({ what, colour, background, cc::ratioOn (colour, background), required });
    };
    const auto addAsDrawn = [&] (const juce::String& what, juce::Rectangle<int> region) {
        if (region.isEmpty())
            return;

        const auto background = dominantColour (picture, region);
        found.push_back ({ what, {}, background, strongestContrast (picture, region, background), cc::minimumTextRatio });
    };

    // A control that paints all of its own box shows where it is by its fill or by its
    // outline against what is around it; both draw their outline along the bottom row.
    const auto addBoundary = [&] (const juce::String& what, juce::Rectangle<int> bounds) {
        if (bounds.getHeight() <= 4 || bounds.getWidth() <= 8)
            return;

        const auto around = surroundingColour (picture, bounds);
        const auto fill = dominantColour (picture, bounds.reduced (2));
        const auto edge = strongestContrast (picture, bounds.withTop (bounds.getBottom() - 1).reduced (4, 0), around);
        found.push_back ({ what, {}, around, juce::jmax (cc::ratio (fill, around), edge), cc::minimumMarkRatio });
    };

    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (! c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
            return;

        const bool enabled = c.isEnabled();

        // A label painted in a fully clear colour shows nothing: the alert window's own label that
        // only reads its text to screen readers.
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && enabled && label->getText().isNotEmpty() && ! label->isBeingEdited()
                                                          && ! label->findColour (juce::Label::textColourId).isTransparent())
            add (name (c, label->getText()), label->findColour (juce::Label::textColourId), area (c, c.getLocalBounds()), cc::minimumTextRatio);

        // Only the framework's own tick box; switches derived from it draw no text.
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c); toggle != nullptr && typeid (c) == typeid (juce::ToggleButton) && enabled)
        {
            // The framework draws the box at the left, about as wide as the text is high.
            const int box = juce::roundToInt (juce::jmin (15.0f, (float) c.getHeight() * 0.75f) * 1.1f) + 8;
            add (name (c, toggle->getButtonText()), toggle->findColour (juce::ToggleButton::textColourId),
                 area (c, c.getLocalBounds().withTrimmedLeft (box)), cc::minimumTextRatio);
            add (name (c, "tick box"), toggle->findColour (juce::ToggleButton::tickDisabledColourId), area (c, c.getLocalBounds()),
                 cc::minimumMarkRatio);
            add (name (c, "tick"), toggle->findColour (juce::ToggleButton::tickColourId), area (c, c.getLocalBounds()), cc::minimumMarkRatio);
        }

        if (auto* button = dynamic_cast<juce::TextButton*> (&c); button != nullptr && enabled && button->getButtonText().isNotEmpty())
            add (name (c, button->getButtonText()),
                 button->findColour (button->getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId),
                 area (c, c.getLocalBounds()), cc::minimumTextRatio);

        if (auto* button = dynamic_cast<tovrin::ui::TovrinIconTextButton*> (&c); button != nullptr && enabled)
        {
            const auto colour = button->getToggleState() ? button->getToggledTextColour() : button->getTextColour();

            if (button->getButtonText().isNotEmpty())
                add (name (c, button->getButtonText()), colour, area (c, c.getLocalBounds().reduced (2)), cc::minimumTextRatio);

            // An icon is drawn in its own colours: judge its most opaque pixel.
            const auto& icon = button->getIcon();
            juce::Colour ink;

            for (int y = 0; y < icon.getHeight(); ++y)
                for (int x = 0; x < icon.getWidth(); ++x)
                    if (icon.getPixelAt (x, y).getAlpha() > ink.getAlpha())
                        ink = icon.getPixelAt (x, y);

            if (icon.isValid() && ink.getAlpha() > 0)
                add (name (c, "icon"), ink, area (c, c.getLocalBounds().reduced (2)), cc::minimumMarkRatio);
        }

        // The framework strokes a combo box's arrow at 90 % opacity.
        if (auto* combo = dynamic_cast<juce::ComboBox*> (&c); combo != nullptr && enabled)
        {
            add (name (c, "arrow"), combo->findColour (juce::ComboBox::arrowColourId).withAlpha (0.9f), area (c, c.getLocalBounds().reduced (2)),
                 cc::minimumMarkRatio);
            addBoundary (name (c, "combo box boundary"), area (c, c.getLocalBounds()));
        }

        // A slider's value box: the label the slider shows its number in.
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && enabled && dynamic_cast<juce::Slider*> (c.getParentComponent()) != nullptr)
            addBoundary (name (c, "value box boundary"), area (c, c.getLocalBounds()));

        if (auto* editor = dynamic_cast<juce::TextEditor*> (&c); editor != nullptr && enabled && editor->getText().isNotEmpty())
            add (name (c, editor->getText()), editor->findColour (juce::TextEditor::textColourId), area (c, c.getLocalBounds().reduced (2)),
                 cc::minimumTextRatio);

        // A tab's look-and-feel picks its text colour itself: judge its most clearly drawn pixel.
        if (auto* tab = dynamic_cast<juce::TabBarButton*> (&c); tab != nullptr && enabled)
            addAsDrawn (name (c, tab->getButtonText()), area (c, c.getLocalBounds().reduced (3)));

        if (auto* editor = dynamic_cast<juce::TextEditor*> (&c); editor != nullptr && enabled)
        {
            const auto bounds = area (c, c.getLocalBounds());

            // Every look draws a field's outline (or the alert window's line under the text)
            // along the bottom row.
            addBoundary (name (c, "field boundary"), bounds);

            // The placeholder's colour is the editor's own: judge its most clearly drawn pixel,
            // away from the outline.
            if (editor->getTotalNumChars() == 0 && editor->getTextToShowWhenEmpty().isNotEmpty() && ! editor->hasKeyboardFocus (false))
                addAsDrawn (name (c, editor->getTextToShowWhenEmpty()), bounds.reduced (3));
        }

        // The framework picks a progress bar's text colour from its two fill colours.
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (&c); bar != nullptr && enabled)
            addAsDrawn (name (c, "progress text"), area (c, c.getLocalBounds().reduced (c.getHeight() / 2, 2)));

        if (auto* slider = dynamic_cast<juce::Slider*> (&c); slider != nullptr && enabled && slider->isHorizontal() && ! slider->isBar())
        {
            const auto track = area (c, slider->getLookAndFeel().getSliderLayout (*slider).sliderBounds);
            add (name (c, "slider track"), slider->findColour (juce::Slider::trackColourId), track, cc::minimumMarkRatio);
            add (name (c, "slider thumb"), slider->findColour (juce::Slider::thumbColourId), track, cc::minimumMarkRatio);
            // The part beyond the thumb shows how far the slider goes; at 0 it is all there is.
            add (name (c, "unfilled slider track"), slider->findColour (juce::Slider::backgroundColourId), track, cc::minimumMarkRatio);
        }

        if (auto* pill = dynamic_cast<tovrin::ui::TovrinPillSwitch*> (&c); pill != nullptr && enabled)
        {
            const auto bounds = area (c, c.getLocalBounds());

            if (! bounds.isEmpty() && pill->getToggleState())
            {
                // An on switch shows its state by the fill of its track, against what is around it.
                const auto around = surroundingColour (picture, bounds);
                const auto fill = pill->getPillLookAndFeel().onColour;
                found.push_back ({ name (c, "switch fill"), fill, around, cc::ratioOn (fill, around), cc::minimumMarkRatio });
            }
            else if (! bounds.isEmpty())
            {
                // An off switch shows where it is by its track: its fill, or the line along its
                // edge, judged where the edge runs straight (the top row of the track and the
                // row above, so a line on either side of the edge counts).
                const auto around = surroundingColour (picture, bounds);
                const auto track = tovrin::ui::TovrinPillSwitchLookAndFeel::trackBounds ((float) c.getWidth(), (float) c.getHeight());
                const auto straight = track.reduced (track.getHeight() / 2.0f, 0.0f);
                const auto topEdge = juce::Rectangle<float> (straight.getX(), straight.getY() - 1.0f, straight.getWidth(), 2.0f).getSmallestIntegerContainer();
                const auto fill = cc::ratioOn (pill->getPillLookAndFeel().trackColour, around);
                const auto edge = strongestContrast (picture, area (c, topEdge), around);
                found.push_back ({ name (c, "off switch track"), {}, around, juce::jmax (fill, edge), cc::minimumMarkRatio });
            }
        }

        // The stars are glyphs: judged by their most clearly drawn pixel, one by one, since an
        // empty star's thin outline shows fainter than the colour it is drawn in.
        if (auto* stars = dynamic_cast<tovrin::ui::TovrinPresetBrowserComponent::StarRatingBar*> (&c); stars != nullptr && enabled && stars->maxStars > 0)
        {
            const auto bounds = area (c, c.getLocalBounds());
            const auto background = dominantColour (picture, bounds);

            for (int i = 0; i < stars->maxStars; ++i)
            {
                const auto cell = area (c, c.getLocalBounds().withX (c.getWidth() * i / stars->maxStars).withWidth (c.getWidth() / stars->maxStars));

                if (! cell.isEmpty())
                    found.push_back ({ name (c, juce::String (i < stars->rating ? "filled" : "empty") + " star " + juce::String (i + 1)), {}, background, strongestContrast (picture, cell, background), cc::minimumMarkRatio });
            }
        }

        for (auto* child : c.getChildren())
            visit (*child);
    };

    for (auto* child : root.getChildren())
        visit (*child);

    return found;
}

/** Measures the buttons of a window's own title bar (close, and minimise or maximise where it
    has them) in the picture of the whole window: each mark by its most clearly drawn pixel
    against the colour the button shows most. */
inline std::vector<ContrastFinding> measureTitleBarButtons (juce::DocumentWindow& window, const juce::Image& picture)
{
    std::vector<ContrastFinding> found;

    for (auto* button : { window.getCloseButton(), window.getMinimiseButton(), window.getMaximiseButton() })
    {
        if (button == nullptr || ! button->isVisible() || ! button->isEnabled())
            continue;

        const auto bounds = window.getLocalArea (button->getParentComponent(), button->getBounds()).getIntersection (picture.getBounds());

        if (bounds.isEmpty())
            continue;

        const auto background = dominantColour (picture, bounds);
        found.push_back ({ window.getName() + " title bar " + button->getName(), {}, background, strongestContrast (picture, bounds, background), tovrin::ui::ColourContrast::minimumMarkRatio });
    }

    return found;
}

} // namespace nuvel::test

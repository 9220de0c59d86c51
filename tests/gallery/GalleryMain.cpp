// Paints every control of the kit in a few colour themes, and every icon, into PNG files so the
// look can be reviewed by eye: NuvelGallery <output folder>.

#include "BinaryData.h"
#include "ui/ColourTheme.h"
#include "ui/ControlStyle.h"
#include "ui/HostUiLookAndFeel.h"
#include "ui/IconPainters.h"
#include "ui/TovrinComboBox.h"
#include "ui/TovrinIconTextButton.h"
#include "ui/TovrinMemoEditor.h"
#include "ui/TovrinPillSwitch.h"
#include "ui/TovrinPlasticFlutedLiveRotary.h"
#include "ui/TovrinTextInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

using namespace tovrin::ui;

namespace
{
using Painter = juce::Image (*) (int, juce::Colour);

// Pairs a file-name stem with an icon painter; main and iconSheet both walk the table below, so
// one more entry adds its single-icon PNGs and a cell in each icon sheet.
struct NamedPainter
{
    const char* name;
    Painter paint;
};

// The order here is the left-to-right order of the cells in both icon sheets.
const NamedPainter iconPainters[] = {
    { "play", IconPainters::paintPlay },
    { "pause", IconPainters::paintPause },
    { "loop", IconPainters::paintLoop },
    { "set-default-sound", IconPainters::paintSetDefaultSound },
    { "save", IconPainters::paintSave },
    { "load", IconPainters::paintLoad },
    { "save-default-midi", IconPainters::paintSaveDefaultMidi },
    { "clear", IconPainters::paintClear },
    { "transform", IconPainters::paintTransform },
    { "midi-format", IconPainters::paintMidiFormat },
    { "wav-format", IconPainters::paintWavFormat },
};

// Turns a theme name into a file-name part, so "Tovrin Dark" becomes "tovrin-dark"; only spaces
// are replaced, and any other character passes into the file name unchanged.
juce::String slug (const juce::String& name)
{
    return name.toLowerCase().replaceCharacter (' ', '-');
}

//==============================================================================
/** A label drawn straight in the theme's label colour. */
struct Caption final : public juce::Component
{
    Caption (const juce::String& t, juce::Colour c)
        : text (t)
        , colour (c)
    {
    }

    // The font size is fixed at 13, and text too long for the bounds ends in an ellipsis because
    // of drawText's last argument.
    void paint (juce::Graphics& g) override
    {
        g.setColour (colour);
        g.setFont (juce::Font (13.0f));
        g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
    }

    juce::String text;
    juce::Colour colour;
};

/** A knob drawn as if a mouse button were held on it. */
struct TurningKnob final : public juce::Component
{
    // Holds a reference to a knob owned by ControlSheet::knobs; turning is declared after knobs,
    // so the sheet destroys this component before the knob it refers to.
    explicit TurningKnob (TovrinPlasticFlutedLiveRotary& source)
        : knob (source)
    {
    }

    void paint (juce::Graphics& g) override
    {
        // Paints straight through the knob's look-and-feel at proportion 0.65, the value the sheet
        // gives knobs[4], so the held look shows the same position a still knob would.
        knob.getRotaryLookAndFeel().drawKnob (g, 0, 0, getWidth(), getHeight(), 0.65f, true, true);
    }

    TovrinPlasticFlutedLiveRotary& knob;
};

/** The combo box's pop-up as its look-and-feel draws it, without opening a menu window. */
struct PopupPreview final : public juce::Component
{
    // Refers to the sheet's combo; popup is declared after combo, so it is destroyed first.
    explicit PopupPreview (TovrinComboBox& source)
        : combo (source)
    {
    }

    void paint (juce::Graphics& g) override
    {
        auto& lf = combo.getComboLookAndFeel();
        // The whole component is filled with the menu background before the rows are drawn over
        // it.
        lf.drawPopupMenuBackground (g, getWidth(), getHeight());

        const char* items[] = { "C", "C#", "D", "D#" };
        const int itemHeight = 24;

        // Four rows of 24 pixels from y = 2 fill 98 of the 100 pixels the sheet gives this
        // component. In JUCE's parameter order row 1 (C#) is drawn highlighted and row 2 (D)
        // ticked; every row is active and none is a separator.
        for (int i = 0; i < 4; ++i)
        {
            const juce::Rectangle<int> area (2, 2 + i * itemHeight, getWidth() - 4, itemHeight);
            lf.drawPopupMenuItem (g, area, false, true, i == 1, i == 2, false, items[i], {}, nullptr, nullptr);
        }
    }

    TovrinComboBox& combo;
};

//==============================================================================
/** One sheet: every control in one theme, laid out in rows. */
class ControlSheet final : public juce::Component
{
public:
    // Every child is made and placed at fixed pixel positions in the constructor on a 980 by 620
    // sheet, so a snapshot can be taken straight after construction with no layout pass.
    explicit ControlSheet (const ColourTheme& t)
        : theme (t)
        , host (0, 1)
    {
        setSize (980, 620);
        // Parsed once from the bundled default controls JSON and applied to each knob and pill
        // before its theme.
        const auto style = ControlStyle::fromJson (juce::String::fromUTF8 (BinaryData::ControlsDefault_json, BinaryData::ControlsDefault_jsonSize));

        // Knobs: 0, 0.5, 1, disabled, turning.
        const double values[] = { 0.0, 0.5, 1.0, 0.7, 0.65 };

        // All five knobs are made and styled alike, but only the first four become children;
        // knobs[4] is never shown itself and only serves as the source that TurningKnob paints
        // from.
        for (int i = 0; i < 5; ++i)
        {
            auto* knob = knobs.add (new TovrinPlasticFlutedLiveRotary());
            style.applyToRotary (*knob);
            applyThemeToRotary (*knob, theme);
            // This is set after applyThemeToRotary, so the knob uses the theme's secondary accent
            // whatever that call chose.
            knob->getRotaryLookAndFeel().accentColour = theme.secondaryAccent;
            knob->setValue (values[i], juce::dontSendNotification);
            // Index 3 is the disabled knob, at value 0.7.
            knob->setEnabled (i != 3);

            if (i < 4)
                addAndMakeVisible (knob);
        }

        turning = std::make_unique<TurningKnob> (*knobs[4]);
        addAndMakeVisible (*turning);

        // Knobs sit in 130-pixel steps from x = 20 (20, 150, 280, 410, 540); the turning knob
        // takes the fifth slot, the one knobs[4] would have filled.
        for (int i = 0; i < 5; ++i)
            knobs[i]->setBounds (20 + i * 130, 40, 110, 110);
        turning->setBounds (20 + 4 * 130, 40, 110, 110);
        addCaption ("knobs: 0, 0.5, 1, disabled, turning", 20, 10);

        // Pill switches: off, on, disabled on, half way, no glow.
        for (int i = 0; i < 5; ++i)
        {
            auto* pill = pills.add (new TovrinPillSwitch());
            style.applyToPillSwitch (*pill);
            pill->applyTheme (theme);
            pill->setBounds (20 + i * 90, 200, 70, 32);
            addAndMakeVisible (pill);

            // The first pill stays off with its look-and-feel untouched; the others are forced on,
            // and their look-and-feel's targetOn and position are set directly so each is drawn at
            // a fixed slide position: 1 for on, 0.5 for the halfway pill (i == 3).
            if (i == 0)
                continue;

            pill->setToggleState (true, juce::dontSendNotification);
            auto& lf = pill->getPillLookAndFeel();
            lf.targetOn = true;
            lf.position = (i == 3) ? 0.5f : 1.0f;
            // Pill 2 is the disabled one that is on; pill 4 is on with its glow turned off.
            pill->setEnabled (i != 2);

            if (i == 4)
                pill->setNeonGlow (false);
        }
        addCaption ("pill switches: off, on, disabled on, sliding, no glow", 20, 170);

        // Icon-text buttons.
        const auto iconColour = theme.controlText;
        // A null icon gives a text-only button, and empty text an icon-only button that is 40
        // pixels wide instead of 120.
        struct ButtonSpec
        {
            const char* text;
            Painter icon;
            juce::Button::ButtonState state;
            bool toggled, enabled;
        };
        const ButtonSpec specs[] = {
            { "Play", IconPainters::paintPlay, juce::Button::buttonNormal, false, true },
            { "Hover", IconPainters::paintLoop, juce::Button::buttonOver, false, true },
            { "Pressed", IconPainters::paintSave, juce::Button::buttonDown, false, true },
            { "Toggled", IconPainters::paintLoop, juce::Button::buttonNormal, true, true },
            { "Disabled", IconPainters::paintLoad, juce::Button::buttonNormal, false, false },
            { "Generate", nullptr, juce::Button::buttonNormal, false, true },
            { "", IconPainters::paintPause, juce::Button::buttonNormal, false, true },
        };

        // x advances by the button width plus a 12-pixel gap: six 120-pixel buttons end at 812,
        // and the 40-pixel icon-only one spans 812 to 852, inside the 980-pixel sheet.
        int x = 20;
        for (const auto& spec : specs)
        {
            auto* b = buttons.add (new TovrinIconTextButton (spec.text));
            b->applyTheme (theme);
            if (spec.icon != nullptr)
            {
                // Icons are painted at 20 pixels in the theme's control text colour, matching the
                // 20-pixel icon size set next.
                b->setIcon (spec.icon (20, iconColour));
                b->setIconSize (20.0f);
            }
            b->setToggleState (spec.toggled, juce::dontSendNotification);
            b->setEnabled (spec.enabled);
            // Forces the drawn state (normal, over or down) without any mouse event.
            b->setState (spec.state);
            const int w = juce::String (spec.text).isEmpty() ? 40 : 120;
            b->setBounds (x, 280, w, 34);
            x += w + 12;
            addAndMakeVisible (b);
        }
        addCaption ("icon-text buttons: rest, hover, pressed, toggled, disabled, text only, icon only", 20, 250);

        // Combo box and its pop-up.
        combo.addItemList ({ "C", "C#", "D", "D#" }, 1);
        // Item ids start at 1, from addItemList's second argument, so id 2 selects "C#".
        combo.setSelectedId (2, juce::dontSendNotification);
        combo.applyTheme (theme);
        combo.setBounds (20, 370, 160, 28);
        addAndMakeVisible (combo);
        // Placed just under the box (404 = 370 + 28 + 6) and drawn by the combo's own
        // look-and-feel, not by an opened menu window.
        popup = std::make_unique<PopupPreview> (combo);
        popup->setBounds (20, 404, 160, 100);
        addAndMakeVisible (*popup);
        addCaption ("combo box and pop-up", 20, 340);

        // Text input (placeholder, filled, disabled) and memo.
        placeholderInput.setPlaceholderText ("API key");
        filledInput.setText ("gpt-5-mini");
        disabledInput.setText ("disabled");
        disabledInput.setEnabled (false);
        // The three inputs stack in 40-pixel steps from y = 370: 370, 410, 450.
        int y = 370;
        for (auto* input : { &placeholderInput, &filledInput, &disabledInput })
        {
            input->applyTheme (theme);
            input->setBounds (220, y, 220, 28);
            addAndMakeVisible (input);
            y += 40;
        }
        addCaption ("text inputs: placeholder, text, disabled", 220, 340);

        memo.setText ("A warm bass line in D minor,\nsyncopated, with a rising fill\nin the last bar.");
        memo.applyTheme (theme);
        memo.setBounds (470, 370, 260, 110);
        addAndMakeVisible (memo);
        addCaption ("memo editor", 470, 340);

        // Plain framework buttons under the host look-and-feel, as the editor's overlays use.
        host.windowColour = theme.windowBackground;
        host.panelColour = theme.panelBackground;
        host.panelHighlightColour = theme.panelBackground.brighter (0.06f);
        host.textColour = theme.bodyText;
        host.secondaryTextColour = theme.labelText;
        host.accentColour = theme.secondaryAccent;
        // hostPanel holds a pointer to host; the destructor clears it.
        hostPanel.setLookAndFeel (&host);
        hostPanel.setBounds (760, 360, 200, 130);
        addAndMakeVisible (hostPanel);
        closeButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")));
        // These bounds are relative to hostPanel, not to the sheet, because the buttons are
        // hostPanel's children.
        closeButton.setBounds (20, 20, 36, 36);
        okButton.setBounds (70, 24, 100, 28);
        disabledButton.setBounds (20, 80, 150, 28);
        disabledButton.setEnabled (false);
        hostPanel.addAndMakeVisible (closeButton);
        hostPanel.addAndMakeVisible (okButton);
        hostPanel.addAndMakeVisible (disabledButton);
        addCaption ("host look-and-feel buttons", 760, 340);

        // The theme name is drawn near the bottom edge, so each PNG names the theme it shows.
        addCaption (theme.name, 20, 580);
    }

    ~ControlSheet() override
    {
        // Clears the look-and-feel pointer that hostPanel holds to host before either member is
        // destroyed.
        hostPanel.setLookAndFeel (nullptr);
    }

    // The window colour fills the whole image, then the panel colour fills a rectangle inset by 4
    // pixels with 8-pixel corners.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme.windowBackground);
        g.setColour (theme.panelBackground);
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (4.0f), 8.0f);
    }

private:
    // Captions are 700 by 22 pixels at the given top-left corner, in the theme's label colour; the
    // sheet owns them through captions.
    void addCaption (const juce::String& text, int x, int y)
    {
        auto* c = captions.add (new Caption (text, theme.labelText));
        c->setBounds (x, y, 700, 22);
        addAndMakeVisible (c);
    }

    // A copy of the theme passed to the constructor, so the sheet does not depend on the caller's
    // theme list staying alive.
    ColourTheme theme;
    HostUiLookAndFeel host;
    juce::OwnedArray<Caption> captions;
    juce::OwnedArray<TovrinPlasticFlutedLiveRotary> knobs;
    std::unique_ptr<TurningKnob> turning;
    juce::OwnedArray<TovrinPillSwitch> pills;
    juce::OwnedArray<TovrinIconTextButton> buttons;
    TovrinComboBox combo;
    std::unique_ptr<PopupPreview> popup;
    TovrinTextInput placeholderInput, filledInput, disabledInput;
    TovrinMemoEditor memo;
    juce::Component hostPanel;
    juce::TextButton closeButton, okButton { "OK" }, disabledButton { "Disabled" };
};

//==============================================================================
bool writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream writes after the end of an existing file, so the file is deleted
    // first; otherwise an older PNG would stay in front of the new bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    // Success needs the encoder to succeed and then, after an explicit flush, an ok stream status;
    // the comma operator runs flush before the status is read.
    return png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

// Decodes the written file again and accepts it only when it is a valid image of the expected
// size, so save counts a file only when it reads back.
bool readsBack (const juce::File& file, int width, int height)
{
    const auto image = juce::ImageFileFormat::loadFrom (file);
    return image.isValid() && image.getWidth() == width && image.getHeight() == height;
}

juce::Image snapshot (juce::Component& c)
{
    // A cleared, transparent ARGB image the size of the component; paintEntireComponent draws the
    // component and its children, and its true argument ignores the component's own alpha level.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// One 120-pixel cell per icon, 170 pixels high: each icon is drawn at 100 pixels at x + 10 and
// again at 20 pixels at x + 50, so both share the cell's centre line at x + 60. Eleven icons give
// a 1320-pixel-wide sheet.
juce::Image iconSheet (juce::Colour background, juce::Colour colour)
{
    const int cell = 120;
    juce::Image sheet (juce::Image::ARGB, cell * (int) std::size (iconPainters), 170, true);
    juce::Graphics g (sheet);
    g.fillAll (background);

    for (int i = 0; i < (int) std::size (iconPainters); ++i)
    {
        g.drawImageAt (iconPainters[i].paint (100, colour), i * cell + 10, 10);
        g.drawImageAt (iconPainters[i].paint (20, colour), i * cell + 50, 120);
    }

    return sheet;
}
} // namespace

int main (int argc, char** argv)
{
    // Returns 2 for a usage error and 1 for any failure below, so a calling script can tell the
    // two apart.
    if (argc < 2)
    {
        std::cerr << "usage: NuvelGallery <output folder>\n";
        return 2;
    }

    // JUCE's GUI initialiser must exist before any component, font or image is made, and it lives
    // until main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    // createDirectory also succeeds when the folder already exists, so output can go into an
    // existing folder.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int written = 0, failed = 0;
    // Every PNG goes through this lambda: a failure is counted and printed, and the run goes on to
    // the next file.
    auto save = [&] (const juce::Image& image, const juce::String& name) {
        const auto file = folder.getChildFile (name);

        if (writePng (image, file) && readsBack (file, image.getWidth(), image.getHeight()))
            ++written;
        else
        {
            ++failed;
            std::cerr << "could not write " << file.getFullPathName() << "\n";
        }
    };

    // Only these six names are painted, in this order; a name no theme in the list carries
    // produces no file.
    for (const char* themeName : { "Tovrin Dark", "Tovrin Light", "Synthwave", "Glass", "High Contrast", "LCD" })
    {
        const auto themes = getThemeList();

        for (const auto& theme : themes)
        {
            if (theme.name != themeName)
                continue;

            ControlSheet sheet (theme);
            save (snapshot (sheet), "controls-" + slug (theme.name) + ".png");
        }
    }

    // Themes 0 and 1 supply the dark and light icon colours; only their control colours are used.
    const auto dark = getThemeByIndex (0);
    const auto light = getThemeByIndex (1);

    // Eleven icons at two sizes give 22 single-icon files, named like "icon-play-20.png".
    for (const auto& p : iconPainters)
        for (int size : { 20, 100 })
            save (p.paint (size, dark.controlText), juce::String ("icon-") + p.name + "-" + juce::String (size) + ".png");

    save (iconSheet (dark.controlBackground, dark.controlText), "icons-tovrin-dark.png");
    save (iconSheet (light.controlBackground, light.controlText), "icons-tovrin-light.png");

    std::cout << written << " PNG files written to " << folder.getFullPathName() << "\n";
    // Exits with 0 only when nothing failed and at least one file was written.
    return failed == 0 && written > 0 ? 0 : 1;
}

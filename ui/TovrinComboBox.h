#pragma once

#include "ui/TovrinComboBoxLookAndFeel.h"

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** The drop-down list: a combo box drawn and coloured by its own TovrinComboBoxLookAndFeel,
    which owners reach through getComboLookAndFeel() (e.g. to set the text colour). */
class TovrinComboBox final : public juce::ComboBox
{
public:
    TovrinComboBox();
    /** Closes an open pop-up before the look-and-feel it draws with goes away. */
    ~TovrinComboBox() override;

    /** Recolours the look-and-feel (box and pop-up) and the box's own colour entries. */
    void applyTheme (const ColourTheme& theme);

    [[nodiscard]] TovrinComboBoxLookAndFeel& getComboLookAndFeel() noexcept { return comboLookAndFeel; }
    [[nodiscard]] const TovrinComboBoxLookAndFeel& getComboLookAndFeel() const noexcept { return comboLookAndFeel; }

private:
    TovrinComboBoxLookAndFeel comboLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinComboBox)
};

} // namespace tovrin::ui

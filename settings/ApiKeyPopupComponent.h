#pragma once

#include "ui/TovrinIconTextButton.h"
#include "ui/TovrinTextInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** The content of the API-key call-out: a masked key field, a status line and "Save key".
    The typed key only ever leaves through onSubmit; it is never shown, logged or put into the
    status line. Owned by the call-out box, which deletes it when dismissed.
*/
class ApiKeyPopupComponent final : public juce::Component
{
public:
    using DoneCallback = std::function<void (bool ok, const juce::String& message)>;
    using SubmitCallback = std::function<void (const juce::String& providerId, const juce::String& apiKey, DoneCallback done)>;

    ApiKeyPopupComponent (const juce::String& providerIdToUse, const juce::String& displayName);
    ~ApiKeyPopupComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Colours from the panel's theme. */
    void applyTheme (const ColourTheme& theme);

    /** Save key and Return: hands the field's text, unchanged, to onSubmit. The done function
        closes the call-out (true) or shows its message here (false); it does nothing once this
        popup is gone.
    */
    void submit();

    juce::String providerId;
    SubmitCallback onSubmit;

    juce::Label titleLabel;
    TovrinTextInput keyField;
    juce::Label statusLabel;
    TovrinIconTextButton saveButton { "Save key" };

private:
    static constexpr int baseHeight = 150, minStatusHeight = 16;

    juce::Colour backgroundColour { 0xff11161d };
    int statusHeight = minStatusHeight;

    void showStatus (const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApiKeyPopupComponent)
};

} // namespace tovrin::ui

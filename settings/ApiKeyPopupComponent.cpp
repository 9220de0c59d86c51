/*
 * Collects an API key in a call-out. Both the masked field's Return key and the Save button lead
 * to submit. submit hands the provider id, the typed text and a completion function to onSubmit.
 * On success the completion closes the enclosing CallOutBox; on failure it passes its message to
 * showStatus. showStatus measures the message, sets statusHeight and grows the popup, and resized
 * then stacks the rows top to bottom using that height.
 */
#include "settings/ApiKeyPopupComponent.h"

#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"

#include <cmath>

namespace tovrin::ui
{

ApiKeyPopupComponent::ApiKeyPopupComponent (const juce::String& providerIdToUse, const juce::String& displayName)
    : providerId (providerIdToUse)
{
    titleLabel.setText ("Enter API key for " + displayName, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    keyField.setPasswordCharacter ((juce::juce_wchar) '*');
    keyField.setPlaceholderText ("API key...");
    keyField.setTooltip ("Enter the API key for this provider - characters are hidden while typing");
    // Return and Save share one path, so both submit exactly the same way.
    keyField.onReturnKey = [this] { submit(); };
    // Notices raised by the field itself appear in the same status line as submit failures.
    keyField.onNotice = [this] (const juce::String& message) { showStatus (message); };
    addAndMakeVisible (keyField);

    statusLabel.setFont (juce::Font (11.0f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (statusLabel);

    saveButton.setTooltip ("Save the entered API key for this provider");
    saveButton.onClick = [this] { submit(); };
    addAndMakeVisible (saveButton);

    statusLabel.setMinimumHorizontalScale (1.0f);
    setSize (280, baseHeight);
}

ApiKeyPopupComponent::~ApiKeyPopupComponent()
{
    // The callback is dropped first, so whatever it captured is released as soon as destruction
    // begins.
    onSubmit = nullptr;
    // Leave no copy of the key in memory that outlives the popup longer than needed.
    keyField.clear();
}

void ApiKeyPopupComponent::applyTheme (const ColourTheme& theme)
{
    titleLabel.setColour (juce::Label::textColourId, theme.titleText);
    keyField.applyTheme (theme);
    // The status line is drawn in the theme's error colour for every message it shows.
    statusLabel.setColour (juce::Label::textColourId, theme.error);
    saveButton.applyTheme (theme);
    saveButton.setBackgroundColour (theme.focusOutline);
    saveButton.setHoverColour (theme.focusOutline.brighter (0.15f));
    saveButton.setPressedColour (theme.focusOutline.darker (0.15f));
    // The text colour is chosen to stay readable against the focus-outline background that the
    // button uses.
    saveButton.setTextColour (ColourContrast::readableOn (theme.focusOutline, theme.selectedText));
    backgroundColour = theme.panelBackground;
    repaint();
}

void ApiKeyPopupComponent::submit()
{
    // With no receiver set, Return and Save do nothing and the key stays in the field.
    if (! onSubmit)
        return;

    // The owner may call done later. By then the call-out may have deleted the popup, and the
    // SafePointer turns such a late call into a no-op.
    DoneCallback done = [safeThis = juce::Component::SafePointer<ApiKeyPopupComponent> (this)] (bool ok, const juce::String& message) {
        if (safeThis == nullptr)
            return;

        if (ok)
        {
            // If the popup does not sit inside a CallOutBox, a successful save closes nothing.
            if (auto* box = safeThis->findParentComponentOfClass<juce::CallOutBox>())
                box->dismiss();

            return;
        }

        safeThis->showStatus (message);
    };

    // The text goes out untouched; trimming and the empty check are up to the receiver.
    onSubmit (providerId, keyField.getText(), std::move (done));
}

void ApiKeyPopupComponent::showStatus (const juce::String& message)
{
    statusLabel.setText (message, juce::dontSendNotification);
    statusLabel.setVisible (true);

    // A message that names a file and a reason takes several lines: the popup grows to show it
    // whole (the call-out follows its content's size).
    const auto textWidth = (float) (getWidth() - 24 - statusLabel.getBorderSize().getLeftAndRight());
    juce::AttributedString text (message);
    text.setFont (statusLabel.getFont());
    juce::TextLayout layout;
    // jmax keeps the layout width at least 1 when the popup is too narrow to leave any room.
    layout.createLayout (text, juce::jmax (1.0f, textWidth));

    const auto lineHeight = statusLabel.getFont().getHeight();
    // The height is the laid-out text plus one spare line and the label's border, never below
    // minStatusHeight. Example: text 26 px tall, a 13 px line and no border gives 39.
    statusHeight = juce::jmax (minStatusHeight, (int) std::ceil (layout.getHeight() + lineHeight) + statusLabel.getBorderSize().getTopAndBottom());
    // Only the status row's share changes: 150 - 16 + 39 = 173.
    setSize (getWidth(), baseHeight - minStatusHeight + statusHeight);
    // resized is called directly so the rows pick up the new statusHeight even when setSize leaves
    // the size unchanged.
    resized();
}

void ApiKeyPopupComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void ApiKeyPopupComponent::resized()
{
    auto area = getLocalBounds().reduced (12);
    // Each row is clamped to the height still left, so a short popup squeezes the last rows
    // instead of giving them negative heights.
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };

    titleLabel.setBounds (take (18));
    take (8);
    keyField.setBounds (take (26));
    take (6);
    statusLabel.setBounds (take (statusHeight));
    take (6);
    saveButton.setBounds (take (28));
}

} // namespace tovrin::ui

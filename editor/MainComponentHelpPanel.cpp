#include "editor/MainComponentHelpPanel.h"

#include "engine/system/AppConfig.h"
#include "ui/ColourContrast.h"
#include "ui/LinkOpener.h"

namespace
{
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int amount)
{
    // The amount is clamped to 0..height. With 10 px left and a request for 26, it takes the 10,
    // leaves the area empty, and never returns a negative rectangle.
    return area.removeFromTop (juce::jlimit (0, area.getHeight(), amount));
}

juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromBottom (juce::jlimit (0, area.getHeight(), amount));
}

struct Section
{
    // Both fields point to string literals, so the table needs no ownership or copying.
    const char* heading;
    const char* body;
};

// Each section describes the controls as they behave; the headings are in capitals so the
// reader can find them while scrolling.
const Section sections[] {
    { "OVERVIEW",
      "Nuvel composes short MIDI phrases - melodies, bass lines, chord and pad parts - with a large language model. You describe what you "
      "want with the musical settings on the left, with a free-text description, or both; the AI answers with notes, which appear in the "
      "piano roll as an editable MIDI phrase you can play, drag into your DAW or save as a MIDI file. The transform panel reshapes a phrase "
      "(mood, brightness, complexity, bass, key and scale) without a new request, and the accuracy check asks the AI how well the phrase "
      "matches what you asked for.\n"
      "Every user brings an API key of the provider of their choice: Nuvel talks to the provider directly with your key, and the provider "
      "bills you for what you use." },
    { "SETUP (Settings)",
      "Open Settings with the \"settings\" button at the top right.\n"
      "- API Keys tab: every supported provider has a row. Click the key button of a row to paste that provider's API key (it is stored "
      "enciphered and never shown again); providers with a key appear in the Provider box, where you choose the active one. Pick the model "
      "for MIDI generation and an optional faster model for AI Enhance and the accuracy check, each with its reasoning effort (default sends "
      "none), and the answer-length limit (Max tokens, 8000-64000). \"Refresh AI models\" fetches a new model list: with Full list on, each "
      "provider's own list (using your keys), otherwise the maker's curated catalogue. Type words into the search field to filter the list.\n"
      "- General tab: the colour theme (and whether plain text follows it), the animated background, the GUI refresh rate, the data folder "
      "where Nuvel keeps all its files, the number of AI self-check rounds, the automatic accuracy check, the sound generation variety, "
      "hints (tooltips), the compact MIDI preview, auto-loading a preset's default MIDI and default sound, the pitch-shift mode (Speed or "
      "Natural) and sustaining long notes. Press Save to keep these; Close leaves them as they were (only a theme you previewed "
      "stays).\n"
      "- About tab: product name, version and build date." },
    { "MUSICAL PARAMETERS (left column)",
      "- Key and Scale: the root note and the scale or mode the phrase is written in.\n"
      "- Octave: the octave the phrase is centred around.\n"
      "- Length: the phrase length in bars; a shorter answer is repeated up to this length.\n"
      "- Bass: also ask for a simple bass line under the main line.\n"
      "- Only prompt: when on, only the AI instructions text drives the result; the musical parameters and style knobs are ignored.\n"
      "- AI instructions: free text describing the role, sound, mood or genre you want.\n"
      "- Deterministic: on asks for a concrete specification where every measurable constraint is kept; off allows a more creative "
      "interpretation that still respects what you stated explicitly.\n"
      "- Creativity (shown with Only prompt): 0 stays close to the requested mood, key and phrasing; 100 allows bolder variation in what "
      "you left open." },
    { "STYLE KNOBS (below the parameters)",
      "- Spicy (0..5): how many extra melodic jumps, passing tones, chord extensions and ornaments are layered on the basic melody. 0 is "
      "plain, 5 heavily ornamented.\n"
      "- Space (0..5): how much rest is left between notes. 0 leaves little or none, 5 lots of breathing room.\n"
      "- Complexity (-10..+10): 0 is the normal baseline; negative values simplify (fewer notes, more regular rhythm), positive values add "
      "variation in notes, rhythm and harmonic colour.\n"
      "- Density (-10..+10): 0 is the normal baseline; negative values thin the phrase out, positive values pack more notes into each bar." },
    { "GENERATING (right column, bottom)",
      "- Generate: sends the current settings and instructions to the active provider and model. A window shows the request while it "
      "runs; its close button cancels.\n"
      "- Self-check rounds (Settings > General): after a generation the AI re-checks and refines the phrase that many times; every round "
      "is a new request.\n"
      "- Accuracy: asks the AI to rate how well the phrase in the piano roll matches the request; Details shows the full answer.\n"
      "- AI Enhance (shown with Only prompt): the fast model expands a short idea in the AI instructions into a detailed description.\n"
      "- Random: fills in a random key, scale, bass setting, knob values and style text as a starting point." },
    { "MIDI ACTIONS",
      "- Save: writes the phrase as a MIDI file wherever you choose.\n"
      "- Drag: drag the phrase out of the piano roll straight into your DAW or a folder, as MIDI or as rendered WAV (the format button "
      "beside the piano roll chooses).\n"
      "- Load: opens a MIDI file into the piano roll.\n"
      "- Open Folder (Open): shows the folder where generated MIDI files are written." },
    { "TRANSFORM PANEL",
      "Opened from the piano roll's transform button. The Mood, Brightness and Complexity sliders reshape the current phrase; Bass adds or "
      "removes a bass line, with its own octave. A new key and scale re-quantise the notes, optionally chord-aware. The mood target, new "
      "notes and live change options decide how far the transform goes and whether it applies while you drag. Revert brings back the "
      "phrase as it was; Apply keeps the result." },
    { "SOUND PREVIEW & SOUND BROWSER",
      "The transport row plays, pauses and loops the phrase through the built-in sampler. The sound button shows the sound in use; click it "
      "to open the sound browser, where you audition, search and pick sounds (and regenerate a generated one). The check-mark button saves "
      "the current sound as the preset's default sound. With Sustain long notes on (Settings > General), notes longer than the sample keep "
      "sounding; with Natural pitch shift on, notes are pitch-shifted without changing their length." },
    { "PRESETS (top-right toolbar)",
      "A preset stores the musical parameters and knob values - not the MIDI itself. Step through presets with the previous and next "
      "buttons, open the preset browser to search, filter, rate and mark favourites, or quick-save the current settings as a preset. A "
      "preset may also carry a default MIDI file and a default sound, which load automatically when the auto-load options are on." },
    { "WHY THE MIDI QUALITY VARIES",
      "- Model strength: flagship and thinking models count beats and follow music theory far better than small fast models.\n"
      "- Wording: a clear, specific description gives a better phrase than a vague one.\n"
      "- Cut-off answers: a long phrase with high effort may hit the Max tokens limit (\"response incomplete\"); raise the limit.\n"
      "- Free plans and rate limits: free tiers answer slowly or refuse requests when busy.\n"
      "- Self-check limits: a self-check improves a phrase but cannot turn a weak model into a strong one.\n"
      "- The preview sound: the built-in sampler is a sketch; your own instruments in the DAW will sound different." },
    { "ABOUT THE AI PROVIDERS",
      "The AI providers are independent outside services. Each needs your own account and API key and may bill you separately; the maker "
      "of Nuvel controls neither their availability nor their answers. In our experience OpenAI, Anthropic and Gemini give the most "
      "reliable results. When a provider's rate limit is reached, the extra self-check and accuracy requests are the first to fail." },
    { "FORMATS",
      "Nuvel comes as a VST3 plug-in, a CLAP plug-in and a standalone program; all three share the same settings, keys, presets and sounds. "
      "The BPM slider and Auto BPM exist only in the standalone program: in a DAW, the phrase takes the host's tempo once it is dragged in." },
    { "STATUS BAR (bottom)",
      "The line at the bottom shows whether an API key is saved for the active provider (and which provider that is), whether a phrase is "
      "ready, the number of generated MIDI files and the build. Messages of the last action appear there too." },
};

// Placed before the first section by getHelpText.
const char* const introText =
    "Welcome to Nuvel - Lilt Warden! This page explains every control so you can get useful results quickly - skim the OVERVIEW below, "
    "then jump into the section that matches what you're doing.";
} // namespace

//==============================================================================
MainComponentHelpPanel::LinkButton::LinkButton (const juce::String& buttonText, const juce::String& linkAddress)
    : juce::HyperlinkButton (buttonText, juce::URL())
    , address (linkAddress)
{
    setTooltip (address);
    // The default opener returns error text, which is empty on success. The member can be
    // reassigned before a click.
    openLink = [] (const juce::String& a) { return tovrin::ui::LinkOpener::openInBrowser (a); };

    // The framework's own click opens nothing (the button holds no URL): links go through our
    // opener, which can tell the user when the desktop has none.
    onClick = [this] {
        // With no opener set, the error is empty and nothing is reported.
        const auto error = openLink ? openLink (address) : juce::String();

        // A failure is reported only when a handler has been set through setLinkFailureHandler.
        if (error.isNotEmpty() && onOpenFailed)
            onOpenFailed (error);
    };
}

//==============================================================================
MainComponentHelpPanel::MainComponentHelpPanel()
{
    // Opaque because paint fills the whole bounds.
    setOpaque (true);

    title.setText ("Nuvel Help", juce::dontSendNotification);
    title.setFont (juce::Font (20.0f, juce::Font::bold));
    // Default colours, used until applyTheme replaces them.
    title.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (title);

    const auto& config = AppConfig::getInstance();
    // Label and address pairs, read in parallel with links by index.
    const std::pair<const char*, juce::String> linkRows[] {
        { "Tovrin", config.getCompanyLink() },
        { "YouTube", config.getYoutubeLink() },
        { "Product page", config.getProductPageLink() },
        { "Privacy policy", config.getPrivacyPolicyLink() },
        { "Terms", config.getTermsLink() },
        { "Data deletion", config.getDataDeletionLink() },
    };

    for (size_t i = 0; i < links.size(); ++i)
    {
        links[i] = std::make_unique<LinkButton> (linkRows[i].first, linkRows[i].second);
        links[i]->setFont (juce::Font (12.0f), false, juce::Justification::centredLeft);

        // A link with an empty address is still created but stays hidden, and resized skips it, so
        // the row leaves no gap for it.
        if (linkRows[i].second.isNotEmpty())
            addAndMakeVisible (*links[i]);
        else
            links[i]->setVisible (false);
    }

    // Multi-line with word wrap on.
    helpText.setMultiLine (true, true);
    helpText.setReadOnly (true);
    helpText.setScrollbarsShown (true);
    helpText.setCaretVisible (false);
    helpText.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff161b22));
    helpText.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    helpText.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x55ffffff));
    // The text is set once. applyTheme later recolours it without resetting it.
    helpText.setText (getHelpText(), false);
    addAndMakeVisible (helpText);

    closeButton.onClick = [this] {
        // Ends the modal state of the enclosing dialog with result 0. Outside a dialog the button
        // does nothing.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
    };
    addAndMakeVisible (closeButton);
}

MainComponentHelpPanel::~MainComponentHelpPanel() = default;

void MainComponentHelpPanel::setLinkFailureHandler (std::function<void (const juce::String&)> handler)
{
    // Each link gets its own copy of the handler, replacing any earlier one.
    for (auto& link : links)
        link->onOpenFailed = handler;
}

juce::String MainComponentHelpPanel::getHelpText()
{
    juce::String text (introText);

    // Each section is added as a blank line, its heading, a newline, then its body.
    for (const auto& s : sections)
        text << "\n\n" << s.heading << "\n" << s.body;

    return text;
}

juce::StringArray MainComponentHelpPanel::getSectionHeadings()
{
    juce::StringArray headings;

    // Headings come out in table order, the same order as in getHelpText.
    for (const auto& s : sections)
        headings.add (s.heading);

    return headings;
}

void MainComponentHelpPanel::applyTheme (const tovrin::ui::ColourTheme& theme)
{
    backgroundColour = theme.panelBackground;
    borderColour = theme.border;
    title.setColour (juce::Label::textColourId, theme.titleText);

    for (auto& link : links)
        link->setColour (juce::HyperlinkButton::textColourId, theme.focusOutline);

    helpText.setColour (juce::TextEditor::backgroundColourId, theme.controlBackground);
    helpText.setColour (juce::TextEditor::textColourId, theme.controlText);
    // Setting textColourId alone recolours only text inserted later, so the existing help text is
    // recoloured here.
    helpText.applyColourToAllText (theme.controlText, true);
    helpText.setColour (juce::TextEditor::outlineColourId, tovrin::ui::ColourContrast::fieldOutline (theme));
    closeButton.setColour (juce::TextButton::buttonColourId, theme.controlBackground);
    closeButton.setColour (juce::TextButton::textColourOffId, theme.controlText);
    repaint();
}

void MainComponentHelpPanel::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (borderColour);
    // Inset by one pixel so the one-pixel border with 12 px corners is not clipped at the
    // component's edge.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 12.0f, 1.0f);
}

void MainComponentHelpPanel::resized()
{
    // 16 px margin on every side. Each later take shrinks this area.
    auto area = getLocalBounds().reduced (16);

    title.setBounds (takeTop (area, 26));
    takeTop (area, 4);
    const auto linkRow = takeTop (area, 20);
    int x = linkRow.getX();

    for (auto& link : links)
    {
        if (! link->isVisible())
            continue;

        // Each visible link starts 140 px wide, is then resized to fit its text, and the next one
        // starts 16 px to its right.
        link->setBounds (x, linkRow.getY(), 140, 20);
        link->changeWidthToFitText();
        x = link->getRight() + 16;
    }

    takeTop (area, 8);
    // The close row is taken from the bottom before the help text, so the button keeps its place
    // when space is short.
    const auto closeRow = takeBottom (area, 34);
    // At most 88 px wide and right-aligned; it is narrower only when the row itself is.
    const int closeWidth = juce::jmin (88, closeRow.getWidth());
    closeButton.setBounds (closeRow.getRight() - closeWidth, closeRow.getY(), closeWidth, closeRow.getHeight());
    takeBottom (area, 10);
    // The help text gets whatever remains, which can be zero height in a very small window.
    helpText.setBounds (area);
}

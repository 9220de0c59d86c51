#pragma once

#include "demo/DemoController.h"
#include "demo/DemoHost.h"
#include "demo/DemoOverlay.h"
#include "demo/DemoTargetRegistry.h"
#include "editor/CoalescedCall.h"
#include "editor/DefaultSoundCheck.h"
#include "editor/MidiPreviewComponent.h"
#include "editor/OverlayBoundsSync.h"
#include "editor/SliderValueAnimator.h"
#include "engine/midi/GenerationParameters.h"
#include "engine/midi/MidiResult.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "presets/TovrinPresetToolbarComponent.h"
#include "settings/MidiTransformPanelComponent.h"
#include "settings/RegenSoundPanel.h"
#include "settings/SettingsDialog.h"
#include "ui/FittingLabel.h"
#include "ui/FontFallbackLookAndFeel.h"
#include "ui/HostUiLookAndFeel.h"
#include "ui/TovrinComboBox.h"
#include "ui/TovrinDialogWindow.h"
#include "ui/TovrinIconTextButton.h"
#include "ui/TovrinMemoEditor.h"
#include "ui/TovrinPillSwitch.h"
#include "ui/TovrinPlasticFlutedLiveRotary.h"
#include "ui/TransientWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class NuvelAudioProcessor;
struct PendingGenerationResult;

//==============================================================================
/** The editor's whole main view: the musical frame, the AI instructions, the style knobs, the
    piano roll and transport, the status line, and the two overlays (the communication overlay
    while an AI request runs and the message banner). One lives inside each open plug-in editor;
    the processor outlives it and keeps everything that must survive closing the window.
*/
class MainComponent final : public juce::Component,
                            public juce::Button::Listener,
                            public juce::ComboBox::Listener,
                            public juce::Timer,
                            public tovrin::demo::DemoHost
{
public:
    explicit MainComponent (NuvelAudioProcessor& processor);
    ~MainComponent() override;

    //==============================================================================
    /** Tooltips that all disappear together when the editor's hints option is off. */
    class HintTooltipWindow final : public juce::TooltipWindow
    {
    public:
        explicit HintTooltipWindow (MainComponent& owner);
        juce::String getTipFor (juce::Component& component) override;

    private:
        MainComponent* ownerEditor;
        JUCE_DECLARE_NON_COPYABLE (HintTooltipWindow)
    };

    //==============================================================================
    /** Floats over the editor while an AI request is in flight; its close button cancels. */
    class CommunicationOverlayComponent final : public juce::Component,
                                                private juce::Timer
    {
    public:
        CommunicationOverlayComponent();
        ~CommunicationOverlayComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** Starts (true) or stops the indicator animation. */
        void setAnimating (bool shouldAnimate);
        [[nodiscard]] bool isAnimating() const { return isTimerRunning(); }
        /** One animation step, as the timer takes it. */
        void advanceAnimation();

        float animationPhase = 0.0f;
        juce::String statusText;
        juce::String modelText;
        juce::TextButton closeButton { juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) };
        std::function<void()> onCancel;

    private:
        void timerCallback() override;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommunicationOverlayComponent)
    };

    //==============================================================================
    /** The editor's one message banner, red for failures and green for success. */
    class ValidationOverlayComponent final : public juce::Component
    {
    public:
        ValidationOverlayComponent();
        ~ValidationOverlayComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** The message's lines as painted: wrapped, and where they are too many, shortened
            before the reason it gives, so that the reason stays readable.
        */
        [[nodiscard]] juce::StringArray getShownLines() const;

        juce::String message;
        bool isSuccess = false;
        juce::TextButton closeButton { juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) };
        std::function<void()> onClose;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValidationOverlayComponent)
    };

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    //==============================================================================
    /** Shows the banner; timed (9 s) unless persistent. An empty message is ignored. */
    void showValidationMessage (const juce::String& message, bool isSuccess, bool persistent);
    void hideValidationMessage();
    /** Hides a timed banner whose time has come by the given millisecond-counter time. */
    void hideValidationMessageIfDue (juce::uint32 nowMs);
    /** Brings the communication overlay in line with requestInFlight and the overlay texts. */
    void updateCommunicationOverlay();
    /** The overlay's close button: cancels the generation in the processor. */
    void cancelRequest();
    /** Only-prompt enabling of the musical controls, then layout. */
    void updateControlEnablement();
    /** Writes the generated-files count and the key / MIDI / build line. */
    void refreshStatusLine();
    /** A refusal or failure that must stay readable: the status line would be rewritten by the
        next refreshStatusLine, so the banner carries it too.
    */
    void showRefusal (const juce::String& message, bool persistent = false);
    /** The model line of the communication overlay. */
    [[nodiscard]] static juce::String describeProviderModel (const juce::String& providerId, const juce::String& model,
                                                             const juce::String& effort);

    /** Applies one Generate answer (also an answer parked while no editor was open). */
    void handleGenerationResult (const juce::String& answer, int bars);
    /** Takes a parked answer over from the processor; false when none was parked. */
    bool takeOverPendingResult();

    void updateTransportButtons();
    /** Whether a stored default sound path leads to a sound in the sounds folders. Any thread. */
    [[nodiscard]] static bool isDefaultSoundFound (const juce::String& storedPath);
    /** Shows the selected preview sound's name on the sound button. */
    void syncSoundSelection();

    //==============================================================================
    // Generate (MainComponentGenerate.cpp)

    /** The Generate action: reads the controls, sends one request, shows the overlay. */
    void startGeneration();
    /** Auto BPM: with the switch on, a tempo found in the text or the Enhance answer becomes
        the tempo of the slider, the preview and the next request.
    */
    void applyAutoBpm (const juce::String& text, const juce::var& enhanceJson);
    [[nodiscard]] static int findBpmInText (const juce::String& text);

    //==============================================================================
    // AI Enhance and Random (MainComponentEnhance.cpp)

    /** Sends the AI instructions to the fast model for one rewrite or review pass. */
    void enhancePrompt();
    /** The completion of one Enhance request (the front end's wrapped answer, or empty). */
    void handleEnhanceResponse (const juce::String& answer);
    /** Reads the model's answer into the AI instructions and decides on the next pass. */
    void applyEnhanceAnswer (const juce::String& text);
    /** A random style description: role, context, tempo 100..140, key, scale and style words. */
    [[nodiscard]] static juce::String makeRandomStyleText (juce::Random& random);
    /** The Random button: random key, scale, Bass, knobs and style text. */
    void randomizeSettings (juce::Random& random);

    //==============================================================================
    // The model's self-check and accuracy check of a phrase (MainComponentSelfCheck.cpp)

    /** One self-check round of the phrase just generated (or its latest correction). */
    void runSelfCheck();
    void handleSelfCheckResponse (const juce::String& answer);
    /** The Accuracy button: scores the current phrase; refused while another AI request runs. */
    void runAccuracyCheck();
    /** Applies an accuracy answer; ends the processor's generation only for a check that
        belongs to one.
    */
    void handleAccuracyResponse (const juce::String& answer, const juce::String& providerId, const juce::String& model,
                                 bool endsGeneration);
    /** The Details button: the last accuracy result in the details window. */
    void showResponseDetails();
    void clearAccuracyDetails();

    [[nodiscard]] juce::String getAccuracyDetails() const { return accuracyDetails; }
    [[nodiscard]] juce::String getAccuracyText() const { return accuracyLabel.getText(); }
    [[nodiscard]] int getSelfCheckRound() const noexcept { return selfCheckRound; }
    [[nodiscard]] int getEnhanceRound() const noexcept { return enhanceRound; }
    [[nodiscard]] bool isEnhanceReviewPass() const noexcept { return enhanceReviewPass; }

    //==============================================================================
    // AI preset packages (MainComponentPackages.cpp); raised through the settings dialog's
    // package callbacks

    /** Starts a run of one request per preset; refused (with a status) without a description,
        without an API key or when the preset library cannot be opened; ignored while a run goes.
    */
    void startPresetPackageGeneration (const SettingsDialog::PackageGenerationRequest& request);
    /** Ends the run once the request in flight has answered; its answer is dropped. */
    void stopPresetPackageGeneration();
    /** Ends the run or sends the next request. */
    void requestNextPackagePreset();
    /** The completion of one preset's request (the front end's wrapped answer, or empty). */
    void handlePackagePresetResponse (const juce::String& answer);
    [[nodiscard]] juce::String buildPresetDesignPrompt() const;
    /** Writes one preset file and its library row; false with the reason in error. */
    bool writeGeneratedPreset (const juce::var& value, juce::String& error);

    [[nodiscard]] bool isPackageGenerationRunning() const noexcept { return packageRunning; }
    /** The progress texts of the latest package run, oldest first (each also handed to the
        settings dialog).
    */
    [[nodiscard]] const juce::StringArray& getPackageStatusLog() const noexcept { return packageStatusLog; }

    //==============================================================================
    // The phrase in files and the piano roll (MainComponentMidiFiles.cpp)

    void updateMidiPreview();
    void updatePreviewNoteRange();
    /** Writes the phrase into the MIDI folder and drags it (or its rendered WAV twin) out. */
    void dragCurrentMidiOut();
    void saveMidiAs();
    /** The Save-as dialog's completion: writes the phrase to the chosen file (".mid" forced),
        asking first when forcing the extension names another file that already exists.
    */
    void saveMidiToChosenFile (const juce::File& chosen);
    void openMidiFileDialog();
    bool loadMidiFile (const juce::File& file);
    void clearMidi();
    void shiftOctave (int direction);
    [[nodiscard]] GenerationParameters buildExportParameters() const;
    [[nodiscard]] juce::String getMidiFilePath() const { return midiFilePath; }

    /** Starts the operating system's drag of a file out of the editor; false when it could not
        start. Replaceable so that tests can see what would be dragged.
    */
    std::function<bool (const juce::File&)> startExternalFileDrag;
    /** Asks whether an existing file may be replaced and answers through the callback (later,
        on the message thread). Replaceable for tests.
    */
    std::function<void (const juce::File&, std::function<void (bool)>)> confirmReplaceFile;

    //==============================================================================
    // State in the processor's tree (MainComponentState.cpp)

    void saveState();
    void restoreState();
    /** A state loaded into the processor while this editor is open (a host restoring its
        project, the standalone's "Load a saved state..."): the editor shows it as a new editor
        would. Nothing happens when the editor already shows the processor's latest state.
    */
    void showLoadedState();
    /** The settings dialog's Save: applies every value (clamped), moves the data folder when
        asked, and writes the dialog-only values into the tree; saveState never writes those.
    */
    void applySettings (const SettingsDialog::SettingsData& data);
    /** Recolours the whole editor from the built-in theme at the index (clamped to the list)
        and records the index and the text-colour flag in the tree.
    */
    void applyTheme (int newThemeIndex);

    //==============================================================================
    // The demo player's host side (MainComponentDemo.cpp)

    juce::AudioProcessorParameter* findParameter (const juce::String& name) override;
    bool highlightParameter (const juce::String& parameterId) override;
    bool loadPreset (const juce::String& preset) override;
    /** The named commands a demo script reaches; false for unknown ones. */
    bool callCommand (const juce::String& command, const juce::var& arguments) override;
    bool playMidi (const juce::var& arguments) override;
    void stopMidi() override;
    bool playAudio (const juce::var& arguments) override;
    bool isAudioPlaying() override;
    juce::var captureState() override;
    bool restoreState (const juce::var& snapshot) override;
    bool setBypassComparison (bool bypassed) override;
    /** Sets a registered control ("target") from a script's arguments, by its kind. */
    bool setControlValue (const juce::var& arguments);
    /** Plays the demo script named by NUVEL_DEMO_SCRIPT (standalone "--autoplay-demo"), else
        the built-in tour from getDefaultDemoScriptFile(); says on stderr and in the runtime log
        why when it cannot.
    */
    void startScriptedDemo();

    /** Where the built-in tour is played from when NUVEL_DEMO_SCRIPT is not set: "Demo" in the
        default data folder. The program writes it there when it is missing and never replaces
        it, so an edited copy is what plays.
    */
    [[nodiscard]] static juce::File getDefaultDemoScriptFile();

    /** The five demo overlays: the editor's own and one per side window. */
    enum class DemoOverlayIndex
    {
        main,
        soundBrowser,
        presetBrowser,
        settings,
        transform
    };

    [[nodiscard]] tovrin::demo::DemoTargetRegistry& getDemoTargets() noexcept { return demoTargets; }
    [[nodiscard]] tovrin::demo::DemoController& getDemoController() noexcept { return demoController; }
    [[nodiscard]] tovrin::demo::DemoOverlay& getDemoOverlay (DemoOverlayIndex index) noexcept { return demoOverlays[(size_t) index]; }
    [[nodiscard]] const juce::OwnedArray<SliderValueAnimator>& getSliderAnimators() const noexcept { return sliderAnimators; }
    [[nodiscard]] size_t getNumOverlayBoundsSyncs() const noexcept { return overlayBoundsSyncs.size(); }

    /** Names the demo player's per-application folder (narration cache, default demo script). */
    static constexpr const char* demoApplicationName = "Nuvel";
    static constexpr int comboPopupSelectionDelayMs = 1100;
    static constexpr int sliderAnimationIntervalMs = 35;
    static constexpr int defaultSliderAnimationSteps = 14;

    //==============================================================================
    // Settings window and help (MainComponentSettings.cpp)

    /** Fills the settings dialog from the editor's options, binds its callbacks and shows its
        window (created on first use, only hidden by its close button). */
    void openSettingsWindow (const juce::String& statusText);
    /** Opens a new help window (modal, deletes itself when closed). */
    void showHelp();
    [[nodiscard]] SettingsDialog& getSettingsDialog() noexcept { return settingsDialog; }
    [[nodiscard]] tovrin::ui::TovrinDialogWindow* getSettingsWindow() const noexcept { return settingsWindow.get(); }
    /** The open help window, or null. */
    [[nodiscard]] juce::DialogWindow* getHelpWindow() const noexcept { return helpWindow.getComponent(); }

    //==============================================================================
    // Transform dialog and sound regeneration (MainComponentTransform.cpp)

    class TransformDialogContentComponent;

    /** Transforms the base phrase with the panel's values (also on every live change). */
    void applyTransform();
    /** Brings the base phrase back and resets the panel to the baseline key and scale. */
    void revertTransform();
    /** A new phrase arrived: it becomes the base of later transforms and its key is detected. */
    void resetTransformBaseline();
    void updateTransformDialogInfo();
    /** The lines of the applied transform that differ from the defaults; empty when none. */
    [[nodiscard]] juce::String buildTransformSummary() const;
    /** Takes the "- Key:" and "- Scale:" lines of the info text as the panel's baseline. */
    void setScaleFromInfo (const juce::String& infoText);
    void openTransformWindow();
    void openRegenSoundWindow();

    [[nodiscard]] tovrin::ui::MidiTransformPanelComponent& getTransformPanel() noexcept { return transformPanel; }
    [[nodiscard]] TransformDialogContentComponent* getTransformDialogContent() const noexcept { return transformDialogContent.get(); }
    [[nodiscard]] tovrin::ui::TovrinDialogWindow* getTransformWindow() const noexcept { return transformWindow.get(); }
    [[nodiscard]] RegenSoundPanel* getRegenSoundPanel() const noexcept { return regenSoundPanel.get(); }
    [[nodiscard]] tovrin::ui::TovrinDialogWindow* getRegenWindow() const noexcept { return regenWindow.get(); }
    [[nodiscard]] const MidiResult& getBaseResult() const noexcept { return baseResult; }
    [[nodiscard]] bool isTransformed() const noexcept { return transformed; }
    [[nodiscard]] juce::String getBaselineKeyRoot() const { return baselineKeyRoot; }
    [[nodiscard]] juce::String getBaselineScaleMode() const { return baselineScaleMode; }
    /** Writes a state write-back that live changes have left pending (tests, benchmarks). */
    void flushPendingStateWrite() { pendingStateWrite.flush(); }

    //==============================================================================
    // Presets and sounds (MainComponentPresets.cpp)

    /** The generation settings a preset file carries. */
    [[nodiscard]] juce::ValueTree createGenerationState() const;
    /** A loaded preset's settings, then its default MIDI and default sound. */
    void applyGenerationState (const juce::ValueTree& state);
    [[nodiscard]] bool hasPresetDefaultMidi (const juce::File& presetFile) const;
    /** The file name of a preset's default sound, or empty. */
    [[nodiscard]] static juce::String getPresetDefaultSoundName (const juce::File& presetFile);
    void saveDefaultMidi();
    void setDefaultSound (bool skipConfirmation);
    void openSoundsWindow();
    /** The default MIDI file kept beside a preset file. */
    [[nodiscard]] static juce::File defaultMidiBeside (const juce::File& presetFile);
    /** The default MIDI file under the MIDI folder's "PresetDefaults", for a preset whose own
        folder cannot take one. */
    [[nodiscard]] static juce::File defaultMidiFallback (const juce::File& midiFolder, const juce::File& presetsFolder,
                                                         const juce::File& presetFile);
    /** A preset's default sound: the file at the relative path inside the sounds folder, its
        Ogg or WAV twin, or the first sound of the nearest folder above it; never a file outside
        the sounds folder (an empty file for an absolute path or one that climbs out with ".."). */
    [[nodiscard]] static juce::File resolveDefaultSoundFile (const juce::File& soundsFolder, const juce::String& relativePath);
    /** The same lookup over several sounds folders: the file itself in any of them, in folder
        order, before its twin in any of them, before the nearest sound above it; when nothing
        is found, the path inside the first folder (which does not exist). */
    [[nodiscard]] static juce::File resolveDefaultSoundFile (const juce::Array<juce::File>& soundsFolders, const juce::String& relativePath);
    /** How a sound is stored as a preset's default: its path relative to the first of the
        folders that holds it, with "/" separators; empty when none of them holds it. */
    [[nodiscard]] static juce::String defaultSoundPathFor (const juce::File& sound, const juce::Array<juce::File>& soundsFolders);
    [[nodiscard]] tovrin::ui::TovrinPresetToolbarComponent& getPresetToolbar() noexcept { return presetToolbar; }
    [[nodiscard]] tovrin::ui::TovrinPresetBrowserComponent& getSoundBrowser() noexcept { return soundBrowser; }
    [[nodiscard]] tovrin::ui::TovrinDialogWindow* getSoundsWindow() const noexcept { return soundsWindow.get(); }
    [[nodiscard]] juce::String getDefaultSoundPath() const { return defaultSoundPath; }
    /** Asks before replacing a default MIDI or setting a default sound (title, answer); the
        editor shows an OK/Cancel box when this is not set. Replaceable for tests. */
    std::function<void (const juce::String& title, std::function<void (bool)> answer)> confirmPresetAction;

    //==============================================================================
    /** Paints the backdrop at a fixed clock time (tests and snapshots). */
    void paintBackdrop (juce::Graphics& g, double timeMs);
    static void paintHeaderBackdrop (juce::Graphics& g, float x, float y, float w, float h, double timeMs);
    static void paintStageBackdrop (juce::Graphics& g, float x, float y, float w, float h, double timeMs);

    //==============================================================================
    [[nodiscard]] juce::String getStatusText() const { return statusLabel.getText(); }
    [[nodiscard]] juce::String getGeneratedFilesText() const { return generatedFilesLabel.getText(); }
    [[nodiscard]] const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    [[nodiscard]] const juce::Label& getAiInstructionsLabel() const noexcept { return aiInstructionsLabel; }
    [[nodiscard]] const juce::Label& getCreativeLabel() const noexcept { return creativeLabel; }
    [[nodiscard]] const juce::Label& getBpmLabel() const noexcept { return bpmLabel; }
    [[nodiscard]] const juce::Label& getAutoBpmLabel() const noexcept { return autoBpmLabel; }
    [[nodiscard]] CommunicationOverlayComponent* getCommunicationOverlay() const noexcept { return communicationOverlay.get(); }
    [[nodiscard]] ValidationOverlayComponent* getValidationOverlay() const noexcept { return validationOverlay.get(); }
    [[nodiscard]] juce::uint32 getValidationHideAtMs() const noexcept { return validationHideAtMs; }
    [[nodiscard]] bool isRequestInFlight() const noexcept { return requestInFlight.load(); }
    [[nodiscard]] juce::String getOverlayStatusText() const { return overlayStatusText; }
    [[nodiscard]] const MidiResult& getCurrentResult() const noexcept { return currentResult; }
    [[nodiscard]] const GenerationParameters& getLastParameters() const noexcept { return lastParameters; }
    [[nodiscard]] float getMidiPreviewHeight() const noexcept { return midiPreviewHeight; }
    void setMidiPreviewHeight (float height) { midiPreviewHeight = height; }
    [[nodiscard]] tovrin::ui::MidiPreviewComponent& getMidiPreview() noexcept { return midiPreview; }
    [[nodiscard]] const juce::File& getMidiFolder() const noexcept { return midiFolder; }
    [[nodiscard]] bool getShowHints() const noexcept { return showHints; }
    [[nodiscard]] int getThemeIndex() const noexcept { return themeIndex; }
    [[nodiscard]] bool getThemeTextColour() const noexcept { return themeTextColour; }
    [[nodiscard]] int getAiSelfCheckRounds() const noexcept { return aiSelfCheckRounds; }
    void setShowHints (bool shouldShow) { showHints = shouldShow; }
    [[nodiscard]] int getTimerRateHz() const { return isTimerRunning() ? juce::roundToInt (1000.0 / juce::jmax (1, getTimerInterval())) : 0; }
    /** True until the start-up content installation has reported back on the message thread,
        the lists that show its files were asked to be made again and the preview's list of
        sounds has been read again and checked for a usable sound.
    */
    [[nodiscard]] bool isContentInstallPending() const;
    /** True while a reading of the sound folders that this editor asked for has not yet come
        back with its list (they are read off the message thread).
    */
    [[nodiscard]] bool isPreviewSoundRescanPending() const noexcept { return previewRescansPending > 0; }

    //==============================================================================
    /** Component identifiers in the order the constructor sets them. */
    static const std::array<const char*, 33> componentIds;

    /** How long the destructor waits for a content installation that is still running before it
        lets the installation finish on its own (it touches nothing of the editor).
    */
    static constexpr int contentInstallJoinTimeoutMs = 2000;

    /** The refresh timer's tick (public so tests can take one without waiting). */
    void timerCallback() override;

private:
    //==============================================================================
    // Phrase and state helpers (MainComponentMidiFiles.cpp, MainComponentState.cpp)
    void bindMidiFileControls();
    void bindStateWriteBack();
    /** Hands a changed copy of the tree back, unless a state was loaded since this editor last
        read it: the loaded state is shown next, and nothing of the old one may go over it.
        The host hears of it only when it holds an edit of the user's (see isUserEdit).
    */
    bool handBackState (const juce::ValueTree& tree);
    /** The tree saveState hands back: a copy of the processor's with every saved key set. */
    [[nodiscard]] juce::ValueTree buildSavedState();
    /** Shows stored AI instructions (a project's, a preset's) in their box. Instructions longer
        than the box takes are held back instead, unchanged: the box stays empty and says so,
        and the state and presets keep them as they came until the user writes new ones.
        Returns the line for the user, empty where they are shown.
    */
    juce::String showStoredInstructions (const juce::String& text);
    /** The AI instructions a state or preset stores: the held-back ones, or the box's text. */
    [[nodiscard]] juce::String getStoredInstructions() const;
    /** Whether replacing the processor's tree with this one changes more than the editor's
        own rendering of the state it last showed: the keys it filled in or brought into range
        (defaults, the global provider, a clamped knob) are no edit while the user has left
        them as they were read.
    */
    [[nodiscard]] bool isUserEdit (const juce::ValueTree& current, const juce::ValueTree& replacement) const;
    /** The "midiPreviewResult" value of the current phrase, built again only after the phrase
        changed (updateMidiPreview): a phrase of 65,536 notes takes a while to write, and the
        state is saved at every keystroke.
    */
    const juce::String& getStoredPhrase();
    /** The toolbar takes the preset a restored state names again (file, name, default sound)
        without applying its values: the state holds the controls as they were left.
    */
    void restorePresetIdentity (const juce::String& presetPath);
    void refreshAfterPhraseChange();
    void writeSavedMidi (const juce::File& target);
    [[nodiscard]] double getPreviewTempo() const;
    /** A WAV drag while pitched copies of the phrase are still being made: says how many are
        left and returns true (the drag waits for nothing); false when none are left. */
    bool showWavCopiesLeft();
    /** Refresh timer: follows the copies a refused WAV drag waits for and says when the next
        drag gets the file. */
    void updateWavCopiesNotice();

    //==============================================================================
    // Demo host helpers (MainComponentDemo.cpp)
    void attachDemoOverlay (DemoOverlayIndex index);
    /** Lays the overlay over a side window (once) and keeps it sized with the window. */
    void placeDemoOverlay (DemoOverlayIndex index, juce::Component& window);
    void animateSlider (juce::Slider& slider, double value, int steps);

    //==============================================================================
    // AI workflows (MainComponentEnhance.cpp, MainComponentSelfCheck.cpp)
    /** False (and said in the banner) where the text is longer than the box takes. */
    bool replaceInstructionsUndoably (const juce::String& text);
    /** The accuracy check; one that is part of a generation ends it, a manual one never does. */
    void startAccuracyCheck (bool partOfGeneration);
    /** Makes the loop's latest correction the current phrase (shown, played, saved). */
    void adoptSelfCheckCorrection();
    /** Every end of a self-check loop: the correction shown, the message readable, then the
        accuracy check (when asked for and thenAccuracy) or the end of the generation. The round
        counter is the caller's: only an answered loop starts over.
    */
    void endSelfCheckLoop (const juce::String& message, bool showBanner, bool persistentBanner, bool thenAccuracy);
    void takeOverParkedCheck (const PendingGenerationResult& parked);
    /** Every change of the phrase: the accuracy report goes, and answers of checks asked for
        about the phrase before are dropped when they come.
    */
    void phraseChanged();
    /** Ends a check whose answer is about a phrase that has changed since it was asked for
        (kind: PendingGenerationResult's self-check or accuracy check): nothing of the answer
        lands, the busy state ends (and the generation, when the check belonged to one), and
        the status line says why.
    */
    void dropCheckAnswer (int kind, bool endsGeneration);
    /** The info line, then the outcome of a workflow over it, written again after the status
        the preview player posts for a phrase it was just handed.
    */
    void showOutcomeAfterPreviewReport (const juce::String& message);
    /** A cancel: answers of the abandoned requests are dropped and nothing stays half-done; the
        self-check round stays, as after a failed request. */
    void abandonAiChains();
    /** Leaves the busy state of a request whose answer will be dropped (cancelled, or asked
        for under a state that has since been replaced).
    */
    void stopWaitingForRequest();

    //==============================================================================
    void startContentInstallThread();
    void finishContentInstall();
    /** The sound check of the start once the preview's list is in: a sound package when no
        sound is usable, the Sounds window's library when it was never filled.
    */
    void checkSoundsAfterContentInstall (bool hasUsableSounds);
    /** Has the processor read the sound folders again off the message thread; then runs here
        once the preview holds the list, with whether it holds a usable sound.
    */
    void rescanPreviewSounds (std::function<void (bool hasUsableSounds)> then);
    void waitForContentInstall();
    void handleProcessorStatus (const juce::String& text);
    /** Points the MIDI folder, the preset folder and the library file at the data folder in use. */
    void setLibraryLocation();
    /** Once per process, after the first editor is up: a data folder that cannot be used, or a
        settings file that was damaged or could not be read, is said in the status line, the
        banner and on standard error.
    */
    void reportStartProblems();
    void setUpLabel (juce::Label& label, const juce::String& text, float height, bool bold, juce::Justification justification,
                     juce::Colour colour);
    void layoutLeftColumn (juce::Rectangle<int> column);
    void layoutRightColumn (juce::Rectangle<int> column);
    /** Generate, Accuracy, Details, Open and Random across the row. */
    void layoutActionRow (juce::Rectangle<int> row);
    /** The count of MIDI files in the MIDI folder, written without touching the status line
        (an export that wrote one keeps its own message there). */
    void refreshGeneratedFilesCount();
    /** Hides a shown banner while the communication overlay shows, keeping the time it has left. */
    void setBannerAside();
    /** Shows the banner set aside again, with the time it had left. */
    void bringBannerBack();
    void handleRegenSoundSaved (const juce::File& soundFile);
    void bindPresetControls();
    [[nodiscard]] bool isPresetLoaded() const;
    /** Says in the status line why a sound row the user chose is not the preview sound. */
    void reportUnusableSound (const juce::String& path);
    /** The note an audition plays: the browser's normalize note, or -1 for the root note. */
    [[nodiscard]] int auditionNote() const;

    //==============================================================================
    /** Names from outside (presets, sounds) draw in any script an installed font has; first,
        so that every font of the view is made after it. */
    const tovrin::ui::FontFallbackLookAndFeel::Installed fontFallback;
    NuvelAudioProcessor& processor;
    /** The processor's count of loaded states when this editor last read its tree. */
    juce::uint32 shownStateLoadCount = 0;
    /** The tree as the editor last read it, and as it would have written it back at once. */
    juce::ValueTree stateAsRead, stateAsShown;
    std::atomic<bool> requestInFlight { false };
    juce::String overlayStatusText { "Working..." };
    juce::String overlayModelText;

    juce::Label titleLabel, subtitleLabel;
    tovrin::ui::TovrinIconTextButton helpButton { "?" };
    tovrin::ui::TovrinIconTextButton settingsButton { "settings" };
    tovrin::ui::TovrinPresetToolbarComponent presetToolbar;
    std::unique_ptr<HostUiLookAndFeel> hostLookAndFeel;
    int themeIndex = 0;
    bool themeTextColour = true;
    bool animatedBackground = true;
    int guiRefreshRateHz = 20;
    int aiSelfCheckRounds = 0;
    bool autoAccuracyCheckEnabled = false;
    bool compactMidiPreview = true;
    bool autoLoadMidi = true;
    bool autoLoadDefaultSound = true;
    juce::String defaultSoundPath;
    juce::Colour defaultSoundToggledColour { 0xff69d2ff };
    bool showHints = true;
    bool naturalPitchShiftEnabled = false;
    bool sustainLongNotesEnabled = true;
    HintTooltipWindow hintTooltipWindow { *this };
    bool aiModelListNativeMode = true;
    float midiPreviewHeight = 360.0f;
    float midiPreviewDragStartHeight = 360.0f;
    /** Messages may be long (a failed save names the whole path): they are fitted to the line. */
    tovrin::ui::FittingLabel statusLabel;
    juce::Label aiInstructionsLabel, keyLabel, scaleLabel, octaveLabel, lengthLabel;
    juce::Label spicyLabel, spaceLabel, complexityLabel, densityLabel;
    juce::Label generatedFilesLabel, accuracyLabel;
    tovrin::ui::TovrinComboBox keyBox, modeBox, octaveBox, barsBox;
    tovrin::ui::TovrinMemoEditor styleBox;
    /** Stored instructions too long for styleBox (see showStoredInstructions). */
    juce::String heldBackInstructions;
    tovrin::ui::TovrinPillSwitch bassToggle;
    juce::Label bassLabel;
    tovrin::ui::TovrinPillSwitch freePromptToggle;
    juce::Label onlyPromptLabel;
    juce::Slider creativitySlider;
    juce::Label creativeLabel;
    tovrin::ui::TovrinIconTextButton aiEnhanceButton { "AI Enhance" }, randomizeButton { "Random" };
    tovrin::ui::TovrinPlasticFlutedLiveRotary spicyKnob, spaceKnob, complexityKnob, densityKnob;
    tovrin::ui::TovrinIconTextButton generateButton { "Generate" }, exportButton { "Open" };
    tovrin::ui::TovrinIconTextButton checkResponseButton { "Accuracy" }, detailsButton { "Details" };
    juce::Label bpmLabel;
    juce::Slider bpmSlider;
    tovrin::ui::TovrinPillSwitch autoBpmToggle;
    juce::Label autoBpmLabel;
    tovrin::ui::TovrinPillSwitch deterministicToggle;
    juce::Label deterministicLabel;
    tovrin::ui::TovrinIconTextButton prevPresetButton, nextPresetButton, playButton, pauseButton;
    tovrin::ui::TovrinIconTextButton setDefaultSoundButton, loopButton, soundBrowserButton;
    tovrin::ui::TovrinPresetBrowserComponent soundBrowser;
    std::unique_ptr<tovrin::ui::TovrinDialogWindow> soundsWindow;
    juce::String pendingSoundSelectionPath;
    /** Whether the preset's default sound can still be found, looked up off the message thread. */
    DefaultSoundCheck defaultSoundCheck { &MainComponent::isDefaultSoundFound };
    /** A sound the Regen window saved that is chosen once the list holding it is in. */
    juce::String regenSoundComing;
    std::unique_ptr<RegenSoundPanel> regenSoundPanel;
    std::unique_ptr<tovrin::ui::TovrinDialogWindow> regenWindow;
    tovrin::demo::DemoTargetRegistry demoTargets;
    tovrin::demo::DemoController demoController;
    std::array<tovrin::demo::DemoOverlay, 5> demoOverlays;
    std::vector<std::unique_ptr<OverlayBoundsSync>> overlayBoundsSyncs;
    juce::OwnedArray<SliderValueAnimator> sliderAnimators;
    std::unique_ptr<CommunicationOverlayComponent> communicationOverlay;
    std::unique_ptr<ValidationOverlayComponent> validationOverlay;
    tovrin::ui::MidiPreviewComponent midiPreview;
    tovrin::ui::TovrinIconTextButton octaveUpButton, octaveDownButton, saveMidiButton, loadMidiButton;
    tovrin::ui::TovrinIconTextButton saveDefaultMidiButton;
    juce::String lastMidiFolder;
    std::unique_ptr<juce::FileChooser> midiFileChooser;
    SettingsDialog settingsDialog;
    // The data-folder override as the settings window showed it when it opened (or last
    // saved): a Save whose folder field still holds it leaves the folder alone, whatever
    // another instance has chosen meanwhile.
    juce::File dataFolderShownInSettings;
    std::unique_ptr<tovrin::ui::TovrinDialogWindow> settingsWindow;
    /** Refreshes the status line when the settings window hides (a key may have been saved). */
    std::unique_ptr<juce::ComponentListener> settingsWindowWatcher;
    /** The help window's title bar; it outlives the window, which the transient windows end. */
    tovrin::ui::DialogTitleBarLookAndFeel helpTitleBarLookAndFeel;
    juce::Component::SafePointer<juce::DialogWindow> helpWindow;
    /** The help and details windows and the question boxes: they delete themselves when
        dismissed, and the destructor takes those still open along.
    */
    tovrin::ui::TransientWindows transientWindows;
    juce::String midiFilePath;
    /** The number of pitched copies the status line last said a WAV drag waits for; 0 when
        no refused WAV drag waits. */
    int wavCopiesLeftShown = 0;
    GenerationParameters lastParameters;
    MidiResult currentResult;
    /** currentResult's "midiPreviewResult" value, unless outdated by a change of the phrase. */
    juce::String storedPhrase;
    bool storedPhraseOutdated = true;
    MidiResult baseResult;
    tovrin::ui::MidiTransformPanelComponent transformPanel;
    juce::String baselineKeyRoot, baselineScaleMode;
    juce::String detectedKeyRoot, detectedScaleMode;
    tovrin::ui::MidiTransformPanelComponent::Settings lastTransform;
    bool transformed = false;
    std::unique_ptr<TransformDialogContentComponent> transformDialogContent;
    std::unique_ptr<tovrin::ui::TovrinDialogWindow> transformWindow;
    /** Live changes write the state once per burst of slider steps, not once per step. */
    CoalescedCall pendingStateWrite { [this] { saveState(); } };
    /** Rounds of the self-check loop already completed; back to 0 only when a loop ends with an
        answer, so a loop cut short by a failure or a cancel goes on at the next generation.
    */
    int selfCheckRound = 0;
    /** The latest correction of a running self-check loop; it becomes the current phrase (and
        is shown, played and saved) only when the loop ends, so until then every action keeps
        working on the phrase the user sees.
    */
    MidiResult selfCheckCandidate;
    int enhanceRound = 0;
    bool enhanceReviewPass = false;
    /** Moves on with every Enhance request and every cancel; an answer to any other number is
        stale and dropped.
    */
    int enhanceSequence = 0;

    // One AI preset-package run.
    juce::String packageName, packageDescription;
    juce::StringArray packageStatusLog;
    bool packageDirectPrompts = true;
    int packagePresetCount = 0, packageIndex = 0, packageRetries = 0, packageSavedCount = 0;
    bool packageRunning = false, packageStopRequested = false;
    juce::StringArray packageUsedNames;
    std::unique_ptr<tovrin::presets::PresetDatabase> presetDatabase;
    void reportPackageStatus (const juce::String& text, bool ok);
    /** Says in the status line, the banner and the network log that an AI request needs the
        provider's API key.
    */
    void refuseMissingApiKey (const juce::String& providerName, const juce::String& operation);
    juce::String accuracyDetails;
    /** An Enhance or a manual accuracy check of this editor is in flight (as opposed to a
        generation or its chained checks, which the processor's flag covers).
    */
    bool independentRequestRunning = false;
    bool onlyPromptMode = false;
    bool deterministicMode = true;
    std::thread contentInstallThread;
    /** Shared with the install thread: set once the installation has returned. */
    struct ContentInstallState
    {
        juce::WaitableEvent finishedEvent { true };
    };
    std::shared_ptr<ContentInstallState> contentInstallDone = std::make_shared<ContentInstallState>();
    bool contentInstallReported = false;
    int previewRescansPending = 0;
    juce::uint32 validationHideAtMs = 0;
    /** Set while the banner waits behind the communication overlay: the milliseconds it had
        left to show, 0 for one that stays until it is closed. */
    std::optional<juce::uint32> bannerTimeLeftMs;
    juce::File midiFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

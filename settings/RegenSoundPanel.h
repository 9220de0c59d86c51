#pragma once

#include "audio/SoundRenderSpec.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinComboBox.h"
#include "ui/TovrinIconTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

//==============================================================================
/** Renders a new version of one sound of the library with the procedural generator and saves
    it, either as a new sound in the "Custom" folder of the sound's package or over the selected
    file.

    The user picks a wave type with a pitch role, or a music style with one of its instrument
    roles, then character, variety, extra length and seed. Rendering and writing run on a thread
    the panel owns; the saved file is reported through onSoundSaved on the message thread. A new
    sound that is not kept is replaced by the next Generate; Keep protects it. New files are only
    ever written inside the sounds folder.
*/
class RegenSoundPanel final : public juce::Component
{
public:
    RegenSoundPanel();
    /** Waits for a render that is still running (its file is still written) and raises no
        callback for it. */
    ~RegenSoundPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** Raised on the message thread after a successful render with the written file and
        whether it replaced the selected sound. */
    std::function<void (const juce::File& soundFile, bool replaced)> onSoundSaved;
    /** Raised by the Close button. */
    std::function<void()> onClose;
    /** Asked before an earlier, unkept result is deleted: a file the owner still plays is left
        on disk instead. */
    std::function<bool (const juce::File& soundFile)> isSoundFileInUse;

    //==============================================================================
    /** Targets the sound, reads its package, type, role and character from its path, and
        forgets (keeps on disk) an unkept earlier result. */
    void setSelectedSound (const juce::File& soundFile, const juce::File& soundsFolder, int variety);
    void applyTheme (const tovrin::ui::ColourTheme& theme);

    /** The Generate button. */
    void generate();
    /** The Keep button. */
    void keepLastSound();

    //==============================================================================
    /** What a Generate with the present controls would render and where it would write. */
    struct RenderPlan
    {
        bool valid = false;
        tovrin::audio::SoundRenderSpec spec;
        juce::String baseName;
        juce::File target;
        bool overwrite = false;
        /** Shown when the plan is not valid; empty when nothing is to happen at all. */
        juce::String errorText;
    };
    [[nodiscard]] RenderPlan planRender() const;

    /** Free name for a new sound in the package's "Custom" folder for the present source and
        role; an invalid file when every candidate is taken or the place would not be inside
        the sounds folder. */
    [[nodiscard]] juce::File makeNewSoundFile (const juce::String& baseName) const;

    //==============================================================================
    enum class Category
    {
        synth,
        instrument,
        percussion
    };
    [[nodiscard]] static Category soundCategoryOf (int soundTypeId);
    [[nodiscard]] static juce::String categoryFolderName (Category category);
    /** Trims and replaces blanks and the characters file names cannot hold by "_". */
    [[nodiscard]] static juce::String sanitizeNamePart (const juce::String& text);

    static constexpr int waveSource = 1;
    static constexpr int styleSource = 2;
    static constexpr int maxNameSuffix = 9999;
    static constexpr double renderSampleRate = 48000.0;

    //==============================================================================
    [[nodiscard]] bool isBusy() const noexcept { return busy; }
    [[nodiscard]] juce::String getStatusText() const { return statusLabel.getText(); }
    [[nodiscard]] juce::String getPackageFolderName() const { return packageFolderName; }
    [[nodiscard]] juce::String getLastGeneratedFile() const { return lastGeneratedFile; }
    [[nodiscard]] juce::File getSelectedSoundFile() const { return selectedSoundFile; }
    juce::ComboBox& getSourceBox() noexcept { return sourceBox; }
    juce::ComboBox& getTypeOrStyleBox() noexcept { return typeOrStyleBox; }
    juce::ComboBox& getRoleBox() noexcept { return roleBox; }
    juce::ComboBox& getCharacterBox() noexcept { return characterBox; }
    juce::Slider& getVarietySlider() noexcept { return varietySlider; }
    juce::Slider& getLengthSlider() noexcept { return lengthSlider; }
    juce::Slider& getSeedSlider() noexcept { return seedSlider; }
    juce::ToggleButton& getOverwriteToggle() noexcept { return overwriteToggle; }
    juce::Button& getGenerateButton() noexcept { return generateButton; }
    juce::Button& getKeepButton() noexcept { return keepButton; }
    [[nodiscard]] juce::String getTypeOrStyleLabelText() const { return typeOrStyleLabel.getText(); }

private:
    //==============================================================================
    struct RenderJob
    {
        RegenSoundPanel* panel = nullptr;
        std::shared_ptr<std::atomic<bool>> alive;
        tovrin::audio::SoundRenderSpec spec;
        juce::String targetPath;
        bool overwrite = false;
    };

    struct RenderResult
    {
        RegenSoundPanel* panel = nullptr;
        std::shared_ptr<std::atomic<bool>> alive;
        bool success = false;
        juce::String errorText;
        juce::String targetPath;
        bool replaced = false;
        /** An earlier unkept result this one supersedes, to delete once this one is saved. */
        juce::String supersededPath;
    };

    static void renderJob (RenderJob job, juce::String supersededPath);
    void handleRenderResult (const RenderResult& result);

    void refreshSourceLabels();
    void refillTypeOrStyleList();
    void refillRoleList();
    void applyRoleCharacter();
    void preselectFromPath();
    /** Offers Overwrite only for a sound whose kind was recognised, and says so otherwise. */
    void applyRecognition();
    void sourceChosenByUser();
    void overwriteToggled();
    [[nodiscard]] bool isStyleMode() const;
    [[nodiscard]] int selectedTypeId() const;
    [[nodiscard]] int selectedStyleIndex() const;

    //==============================================================================
    juce::File selectedSoundFile, soundsFolder;
    juce::String lastGeneratedFile;
    juce::String packageFolderName { "Tovrin" };
    /** The selected sound's type or style was read from its path, or the user chose one since. */
    bool kindRecognised = true;

    juce::Label sourceLabel { {}, "Source" }, typeOrStyleLabel { {}, "Wave type" }, roleLabel { {}, "Role" };
    juce::Label characterLabel { {}, "Character" }, varietyLabel { {}, "Variety" }, lengthLabel { {}, "Length +%" };
    juce::Label seedLabel { {}, "Seed (0 = random)" };
    juce::Label statusLabel;
    tovrin::ui::TovrinComboBox sourceBox, typeOrStyleBox, roleBox, characterBox;
    juce::Slider varietySlider, lengthSlider, seedSlider;
    juce::ToggleButton overwriteToggle { "Overwrite the selected sound instead of creating a new one" };
    tovrin::ui::TovrinIconTextButton generateButton { "Generate" }, keepButton { "Keep" }, closeButton { "Close" };
    tovrin::ui::ColourTheme theme;
    bool busy = false;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::thread renderThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegenSoundPanel)
};

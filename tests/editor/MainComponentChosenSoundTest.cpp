// The preview sound the user chose, through the real editor, its arrows and a real sounds
// folder: a saved state finds the same sound again after sounds were added before it in the
// list, and one that is gone is said.

#include "editor/MainComponent.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/PreviewSoundIdentity.h"
#include "audio/SoundFolders.h"
#include "support/MessagePump.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
juce::File mine() { return tovrin::audio::getSoundsDirectory().getChildFile ("Mine"); }

bool writeSound (const juce::String& name)
{
    return nuvel::test::writeToneSound (mine()) && mine().getChildFile ("a_tone.wav").moveFileTo (mine().getChildFile (name + ".wav"));
}

/** A processor and its editor opened on a saved state, as the standalone program starts or a
    host opens a project.
*/
struct OpenedState
{
    NuvelAudioProcessor processor;
    std::unique_ptr<MainComponent> editor;

    explicit OpenedState (const juce::MemoryBlock& blob)
    {
        if (! blob.isEmpty())
            processor.setStateInformation (blob.getData(), (int) blob.getSize());

        editor = std::make_unique<MainComponent> (processor);
        editor->setSize (900, 620);
    }

    ~OpenedState()
    {
        editor.reset();
        nuvel::test::pumpMessages (10);
    }

    [[nodiscard]] juce::String chosen() const { return processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()); }
};

/** Reads the sounds folders again, so that the next processor starts with the list as it is now. */
void rescan()
{
    NuvelAudioProcessor reader;
    reader.rescanPreviewSounds();
}
} // namespace

//==============================================================================
TEST (MainComponentChosenSoundTest, TheChosenSoundStaysChosenWhenASoundIsAddedBeforeItAndOneThatIsGoneIsSaid)
{
    for (const auto* name : { "b_bass", "c_pad", "d_synth" })
        ASSERT_TRUE (writeSound (name));

    const auto third = mine().getChildFile ("d_synth.wav").getFullPathName();
    juce::MemoryBlock saved;

    {
        // The third sound, chosen with the "next sound" arrow twice.
        OpenedState first ({});
        auto& processor = first.processor;
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! first.editor->isContentInstallPending() && processor.getNumPreviewSounds() == 3; }, 60000))
            << processor.getNumPreviewSounds();
        auto* next = dynamic_cast<juce::Button*> (first.editor->findChildWithID ("nextPresetButton"));
        ASSERT_NE (next, nullptr);

        for (int step = 1; step <= 2; ++step)
        {
            next->triggerClick();
            ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return processor.getSelectedPreviewSoundIndex() == step; }, 30000)) << step;
        }

        ASSERT_EQ (first.chosen(), third);
        first.processor.getStateInformation (saved);
    }

    const auto savedTree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ ((int) savedTree["previewPreset"], 2) << "older versions read the position";
    EXPECT_EQ (tovrin::audio::PreviewSoundIdentity::readFrom (savedTree), (tovrin::audio::PreviewSoundIdentity { "data", "Mine/d_synth.wav" }));

    // A sound that comes first in the list, then the state again.
    ASSERT_TRUE (writeSound ("0000first"));
    rescan();

    {
        OpenedState again (saved);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! again.editor->isContentInstallPending() && again.processor.getNumPreviewSounds() == 4; }, 60000));
        EXPECT_EQ (again.chosen(), third);
        auto* soundButton = dynamic_cast<juce::Button*> (again.editor->findChildWithID ("soundBrowserButton"));
        ASSERT_NE (soundButton, nullptr);
        EXPECT_EQ (soundButton->getButtonText(), "d_synth");
    }

    // The chosen sound is gone: the sound at its position plays, and the window says so.
    ASSERT_TRUE (mine().getChildFile ("d_synth.wav").deleteFile());
    rescan();

    OpenedState gone (saved);
    auto* banner = gone.editor->getValidationOverlay();
    ASSERT_NE (banner, nullptr);
    const juce::String goneText ("The chosen sound (\"Mine/d_synth.wav\") no longer exists on disk. \"c_pad\" plays instead; pick a sound to replace it.");
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return banner->message == goneText; }, 30000)) << banner->message;
    EXPECT_EQ (gone.chosen(), mine().getChildFile ("c_pad.wav").getFullPathName());

    // It stays named in what is saved, so that it is found again once it is back.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! gone.editor->isContentInstallPending(); }, 60000));
    gone.editor->saveState();
    EXPECT_EQ (tovrin::audio::PreviewSoundIdentity::readFrom (gone.processor.copyState()),
               (tovrin::audio::PreviewSoundIdentity { "data", "Mine/d_synth.wav" }));

    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        gone.editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
        gone.editor->showValidationMessage (goneText, false, false);
        const auto picture = gone.editor->createComponentSnapshot (gone.editor->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "chosen-sound-gone-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
    }
}

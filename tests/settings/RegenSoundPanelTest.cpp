// The sound regeneration panel against real files: the panel renders with the real generator,
// writes through the real writer, and the tests read the files back by their headers and with
// the framework's own readers.

#include "settings/RegenSoundPanel.h"

#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundPackageGenerator.h"
#include "audio/SoundRenderSpec.h"
#include "support/MessagePump.h"
#include "support/TestPictures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using tovrin::audio::ProceduralSoundGenerator;

juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File soundsFolder()
{
    return home().getChildFile ("sounds");
}

juce::String firstBytes (const juce::File& file)
{
    juce::FileInputStream in (file);
    char header[5] {};
    return in.openedOk() && in.read (header, 4) == 4 ? juce::String (header, 4) : juce::String();
}

bool writeSound (const juce::File& file, int format)
{
    juce::AudioBuffer<float> buffer (2, 4800);
    buffer.clear();
    juce::String error;
    return ProceduralSoundGenerator::writeSoundFile (buffer, 48000.0, file, error, 16, 60, format);
}

int fileCount (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles);
}

int typeItemFor (const juce::String& displayName)
{
    const auto& ids = ProceduralSoundGenerator::getSoundTypeIds();

    for (int i = 0; i < ids.size(); ++i)
        if (ProceduralSoundGenerator::getSoundTypeDisplayName (ids[i]) == displayName)
            return i + 1;

    return 0;
}

struct PanelFixture : ::testing::Test
{
    std::unique_ptr<RegenSoundPanel> panel = std::make_unique<RegenSoundPanel>();
    juce::Array<std::pair<juce::File, bool>> saved;

    void SetUp() override
    {
        panel->onSoundSaved = [this] (const juce::File& file, bool replaced) { saved.add ({ file, replaced }); };
    }

    void TearDown() override
    {
        panel.reset();
        nuvel::test::pumpMessages (10);
    }

    /** A short percussive sound so that each render takes little time. */
    void chooseShortSound (const juce::String& typeName = "Shaker", int character = 1)
    {
        panel->getTypeOrStyleBox().setSelectedId (typeItemFor (typeName), juce::sendNotificationSync);
        panel->getRoleBox().setSelectedId (3, juce::sendNotificationSync);
        panel->getCharacterBox().setSelectedId (character, juce::sendNotificationSync);
        panel->getSeedSlider().setValue (7, juce::sendNotificationSync);
    }

    bool generateAndWait()
    {
        const auto before = saved.size();
        panel->generate();
        const bool finished = nuvel::test::pumpUntil ([this] { return ! panel->isBusy(); }, 60000);
        EXPECT_EQ (saved.size(), before + 1) << panel->getStatusText();
        return finished && saved.size() == before + 1;
    }
};
} // namespace

//==============================================================================
TEST_F (PanelFixture, StartsInWaveModeWithLeadNormalAndKeepDisabled)
{
    EXPECT_EQ (panel->getWidth(), 520);
    EXPECT_EQ (panel->getHeight(), 420);
    EXPECT_EQ (panel->getSourceBox().getSelectedId(), RegenSoundPanel::waveSource);
    EXPECT_EQ (panel->getTypeOrStyleBox().getNumItems(), 27);
    EXPECT_EQ (panel->getRoleBox().getText(), "Lead");
    EXPECT_EQ (panel->getCharacterBox().getText(), "Normal");
    EXPECT_FALSE (panel->getKeepButton().isEnabled());
    EXPECT_EQ (panel->getPackageFolderName(), "Tovrin");
}

TEST_F (PanelFixture, PreselectReadsPackageTypeRoleAndCharacterFromThePath)
{
    const auto& style = ProceduralSoundGenerator::getStyles().getReference (1);
    const auto recipe = style.recipes.getReference (1).name;

    struct Case
    {
        juce::File file;
        int source;
        juce::String typeOrStyle, role, character, package;
    };

    const auto s = soundsFolder();
    const Case cases[] {
        // Found by its file name; the role stays as it was.
        { s.getChildFile ("Package_3/Bass/Reverbed/bass_reverbed.ogg"), 1, "Bass", "Lead", "Reverbed", "Package_3" },
        // A sound of this panel: type and role come from its folders.
        { s.getChildFile ("Package_3/Custom/Synth/Bass/High/Bass_Reverbed.ogg"), 1, "Bass", "High", "Reverbed", "Package_3" },
        { s.getChildFile ("Mine/Custom/Percussion/Taiko Drum/Big/Taiko_Drum_Delayed_2.ogg"), 1, "Taiko Drum", "Big", "Normal", "Mine" },
        // Directly in the sounds folder: the default package, the name alone.
        { s.getChildFile ("Taiko_Drum_modulated.wav"), 1, "Taiko Drum", "Middle", "Modulated", "Tovrin" },
        { s.getChildFile ("P/Custom/Styles/" + style.id + "/" + RegenSoundPanel::sanitizeNamePart (recipe) + "/x_Normal.ogg"), 2,
          style.displayName, recipe, "Normal", "P" },
        // Outside the sounds folder: never a package of its own.
        { home().getChildFile ("Documents/Nuvel/Sounds/Package_9/Synth/Organ/High/Organ_Resonant.ogg"), 1, "Organ", "Lead",
          "Resonant", "Tovrin" },
    };

    for (const auto& c : cases)
    {
        RegenSoundPanel fresh;
        fresh.setSelectedSound (c.file, s, 42);
        SCOPED_TRACE (c.file.getFullPathName());
        EXPECT_EQ (fresh.getSourceBox().getSelectedId(), c.source);
        EXPECT_EQ (fresh.getTypeOrStyleLabelText(), c.source == 2 ? "Music style" : "Wave type");
        EXPECT_EQ (fresh.getTypeOrStyleBox().getText(), c.typeOrStyle);
        EXPECT_EQ (fresh.getRoleBox().getText(), c.role);
        EXPECT_EQ (fresh.getCharacterBox().getText(), c.character);
        EXPECT_EQ (fresh.getPackageFolderName(), c.package);
        EXPECT_EQ ((int) fresh.getVarietySlider().getValue(), 42);
        EXPECT_EQ (fresh.getStatusText(), "Selected: " + c.file.getFileName());
    }
}

TEST_F (PanelFixture, EveryPackageSoundPreselectsItsOwnTypeAndCharacterAndIsOverwrittenInKind)
{
    // A real package, laid out and named by the package writer; short sounds keep it quick.
    juce::String message;
    const auto shortRender = [] (const tovrin::audio::SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) {
        auto shortSpec = spec;
        shortSpec.lengthSeconds = 0.02;
        return ProceduralSoundGenerator (44100.0).tryRenderSound (shortSpec, buffer);
    };
    ASSERT_TRUE (tovrin::audio::generateSoundPackageWith (soundsFolder(), message, 3, 0, 0, shortRender)) << message;
    const auto package = soundsFolder().getChildFile ("Package_1");

    for (const auto& definition : ProceduralSoundGenerator::getSoundDefinitions())
    {
        const auto found = package.findChildFiles (juce::File::findFiles, true, definition.fileName);
        ASSERT_EQ (found.size(), 1) << definition.fileName;
        const auto& file = found.getReference (0);
        const auto typeName = ProceduralSoundGenerator::getSoundTypeDisplayName (definition.spec.soundType);
        SCOPED_TRACE (file.getRelativePathFrom (soundsFolder()));

        RegenSoundPanel fresh;
        fresh.setSelectedSound (file, soundsFolder(), 0);
        EXPECT_EQ (fresh.getSourceBox().getSelectedId(), RegenSoundPanel::waveSource);
        EXPECT_EQ (fresh.getTypeOrStyleBox().getText(), typeName);
        EXPECT_EQ (fresh.getCharacterBox().getText(), ProceduralSoundGenerator::getVariantDisplayName (definition.spec.variant));
        EXPECT_EQ (fresh.getRoleBox().getSelectedId(), 2) << "a package sound says nothing of a role";
        EXPECT_EQ (fresh.getPackageFolderName(), "Package_1");
        EXPECT_TRUE (fresh.getOverwriteToggle().isEnabled());

        // Overwrite renders the same kind of sound into the same file.
        fresh.getOverwriteToggle().setToggleState (true, juce::sendNotificationSync);
        const auto plan = fresh.planRender();
        ASSERT_TRUE (plan.valid) << plan.errorText;
        EXPECT_EQ (plan.target, file);
        EXPECT_EQ (plan.spec.soundType, definition.spec.soundType);
        EXPECT_EQ (plan.spec.variant, definition.spec.variant);
    }
}

TEST_F (PanelFixture, EverySoundThePanelMakesPreselectsItsOwnSourceRoleAndCharacter)
{
    struct Case
    {
        int source, typeOrStyleItem, roleItem, characterItem;
    };
    juce::Array<Case> cases;
    int n = 0;

    for (int t = 1; t <= ProceduralSoundGenerator::getSoundTypeIds().size(); ++t)
        for (int r = 1; r <= 3; ++r)
            cases.add ({ RegenSoundPanel::waveSource, t, r, 1 + n++ % 5 });

    const auto& styles = ProceduralSoundGenerator::getStyles();

    for (int st = 0; st < styles.size(); ++st)
        for (int r = 1; r <= styles.getReference (st).recipes.size(); ++r)
            cases.add ({ RegenSoundPanel::styleSource, st + 1, r, 1 + n++ % 5 });

    const auto s = soundsFolder();
    const auto original = s.getChildFile ("Package_2/Pad/Normal/pad_normal.ogg");

    for (const auto& c : cases)
    {
        // As the user picks them, then where Generate would write.
        RegenSoundPanel maker;
        maker.setSelectedSound (original, s, 0);
        maker.getSourceBox().setSelectedId (c.source, juce::sendNotificationSync);
        maker.getTypeOrStyleBox().setSelectedId (c.typeOrStyleItem, juce::sendNotificationSync);
        maker.getRoleBox().setSelectedId (c.roleItem, juce::sendNotificationSync);
        maker.getCharacterBox().setSelectedId (c.characterItem, juce::sendNotificationSync);
        const auto plan = maker.planRender();
        ASSERT_TRUE (plan.valid) << plan.errorText;
        SCOPED_TRACE (plan.target.getRelativePathFrom (s));

        RegenSoundPanel fresh;
        fresh.setSelectedSound (plan.target, s, 0);
        EXPECT_EQ (fresh.getSourceBox().getSelectedId(), c.source);
        EXPECT_EQ (fresh.getTypeOrStyleBox().getSelectedId(), c.typeOrStyleItem);
        EXPECT_EQ (fresh.getRoleBox().getSelectedId(), c.roleItem) << fresh.getRoleBox().getText();
        EXPECT_EQ (fresh.getCharacterBox().getSelectedId(), c.characterItem);
        EXPECT_EQ (fresh.getPackageFolderName(), "Package_2");
        EXPECT_TRUE (fresh.getOverwriteToggle().isEnabled());
    }
}

TEST_F (PanelFixture, ASoundOfUnknownKindIsNotOverwrittenUntilTheUserChoosesOne)
{
    const auto file = soundsFolder().getChildFile ("Mine/Field/rain_on_roof.wav");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (writeSound (file, 0));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    panel->setSelectedSound (file, soundsFolder(), 0);
    EXPECT_FALSE (panel->getOverwriteToggle().isEnabled());
    EXPECT_TRUE (panel->getStatusText().contains ("not recognised")) << panel->getStatusText();

    for (const auto& name : nuvel::test::reviewThemeNames())
    {
        panel->applyTheme (tovrin::ui::getThemeByIndex (nuvel::test::themeIndexNamed (name)));
        const auto picture = panel->createComponentSnapshot (panel->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "regen-unknown-kind-" + nuvel::test::pictureSlug (name) + ".png").existsAsFile());
    }

    // Even switched on from outside, Generate does not replace it with whatever the lists show.
    panel->getOverwriteToggle().setToggleState (true, juce::dontSendNotification);
    panel->generate();
    EXPECT_FALSE (panel->isBusy());
    EXPECT_EQ (panel->getStatusText(), "Choose the sound type before overwriting this sound.");
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);

    // A new sound is still offered, and once the user picks the type, overwriting is theirs.
    panel->getTypeOrStyleBox().setSelectedId (typeItemFor ("Shaker"), juce::sendNotificationSync);
    EXPECT_TRUE (panel->getOverwriteToggle().isEnabled());
    EXPECT_TRUE (panel->planRender().valid);
}

TEST_F (PanelFixture, ARoleOrCategoryFolderIsNotTakenForTheTypeOfASoundOfUnknownKind)
{
    // "Bass" and the category folders also spell type names; under a category folder only the
    // folder right below it names the type.
    for (const auto* path : { "Package_2/Custom/Synth/Rain Stick/Bass/rain_on_roof.wav",
                              "Package_2/Custom/Percussion/Rain Stick/Big/rain_on_roof.wav" })
    {
        SCOPED_TRACE (path);
        const auto file = soundsFolder().getChildFile (path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (writeSound (file, 0));

        panel->setSelectedSound (file, soundsFolder(), 0);
        EXPECT_FALSE (panel->getOverwriteToggle().isEnabled());
        EXPECT_TRUE (panel->getStatusText().contains ("not recognised")) << panel->getStatusText();
    }
}

TEST_F (PanelFixture, NewSoundsGoToTheCustomFolderOfThePackageUnderAFreeName)
{
    panel->setSelectedSound (soundsFolder().getChildFile ("Package_3/Bass/Reverbed/bass_reverbed.ogg"), soundsFolder(), 10);
    const auto expected = soundsFolder().getChildFile ("Package_3/Custom/Synth/Bass/Lead/Bass_Reverbed.ogg");

    auto plan = panel->planRender();
    ASSERT_TRUE (plan.valid);
    EXPECT_EQ (plan.baseName, "Bass_Reverbed");
    EXPECT_EQ (plan.target, expected);

    ASSERT_TRUE (expected.create());
    EXPECT_EQ (panel->planRender().target, expected.getSiblingFile ("Bass_Reverbed_2.ogg"));

    // The new sound, selected later, is recognised by its folders.
    RegenSoundPanel later;
    later.getRoleBox().setSelectedId (1, juce::dontSendNotification);
    later.setSelectedSound (expected, soundsFolder(), 10);
    EXPECT_EQ (later.getTypeOrStyleBox().getText(), "Bass");
    EXPECT_EQ (later.getRoleBox().getText(), "Lead");
}

TEST_F (PanelFixture, ASoundOutsideTheSoundsFolderNeverSendsANewSoundOutOfIt)
{
    struct Case
    {
        juce::File selected, folder;
    };

    const Case cases[] {
        { home().getChildFile ("Documents/Nuvel/Sounds/Package_9/Bass/Normal/bass_normal.ogg"), soundsFolder() },
        { soundsFolder().getChildFile ("../elsewhere/a/b/bass_normal.ogg"), soundsFolder() },
        { home().getChildFile ("x/y/z/bass_normal.ogg"), soundsFolder().getChildFile ("inner") },
    };

    for (const auto& c : cases)
    {
        panel->setSelectedSound (c.selected, c.folder, 10);
        const auto plan = panel->planRender();
        SCOPED_TRACE (c.selected.getFullPathName());
        ASSERT_TRUE (plan.valid);
        EXPECT_TRUE (plan.target.isAChildOf (c.folder.getChildFile ("Tovrin/Custom")));
    }

    // Without a sounds folder there is nowhere to write.
    panel->setSelectedSound (home().getChildFile ("bass_normal.ogg"), {}, 10);
    panel->generate();
    EXPECT_FALSE (panel->isBusy());
    EXPECT_EQ (panel->getStatusText(), "Saving the sound failed.");
}

TEST_F (PanelFixture, WhenEveryNameIsTakenTheSaveFailsInsteadOfOverwriting)
{
    panel->setSelectedSound (soundsFolder().getChildFile ("shaker_normal.ogg"), soundsFolder(), 10);
    chooseShortSound();
    const auto plan = panel->planRender();
    ASSERT_TRUE (plan.valid);
    const auto folder = plan.target.getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (plan.target.replaceWithText ("first"));

    for (int n = 2; n <= RegenSoundPanel::maxNameSuffix; ++n)
        ASSERT_TRUE (folder.getChildFile (plan.baseName + "_" + juce::String (n) + ".ogg").create());

    panel->generate();
    EXPECT_FALSE (panel->isBusy());
    EXPECT_EQ (panel->getStatusText(), "Saving the sound failed.");
    EXPECT_EQ (plan.target.loadFileAsString(), "first");
    EXPECT_TRUE (saved.isEmpty());
}

TEST_F (PanelFixture, WithoutKeepTheNextGenerateReplacesTheResultAndWithKeepAddsOne)
{
    panel->setSelectedSound (soundsFolder().getChildFile ("shaker_normal.ogg"), soundsFolder(), 10);
    chooseShortSound();

    ASSERT_TRUE (generateAndWait());
    const auto first = saved.getLast().first;
    const auto folder = first.getParentDirectory();
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_FALSE (saved.getLast().second);
    EXPECT_EQ (panel->getStatusText(), "Saved: " + first.getFileName());
    EXPECT_TRUE (panel->getKeepButton().isEnabled());
    EXPECT_EQ (firstBytes (first), "OggS");

    ASSERT_TRUE (generateAndWait());
    EXPECT_EQ (fileCount (folder), 1);

    // Another character gives another name: the unkept one goes once the new one is saved.
    panel->getCharacterBox().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (generateAndWait());
    EXPECT_EQ (fileCount (folder), 1);
    EXPECT_FALSE (first.existsAsFile());

    panel->keepLastSound();
    EXPECT_TRUE (panel->getStatusText().startsWith ("Kept: "));
    EXPECT_FALSE (panel->getKeepButton().isEnabled());
    ASSERT_TRUE (generateAndWait());
    EXPECT_EQ (fileCount (folder), 2);
}

TEST_F (PanelFixture, AnUnkeptResultTheOwnerStillPlaysIsNotDeleted)
{
    panel->setSelectedSound (soundsFolder().getChildFile ("shaker_normal.ogg"), soundsFolder(), 10);
    chooseShortSound();
    ASSERT_TRUE (generateAndWait());
    const auto first = saved.getLast().first;
    panel->isSoundFileInUse = [first] (const juce::File& f) { return f == first; };

    panel->getCharacterBox().setSelectedId (4, juce::sendNotificationSync);
    ASSERT_TRUE (generateAndWait());
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (saved.getLast().first.existsAsFile());
}

TEST_F (PanelFixture, OverwriteKeepsTheFormatOfTheSelectedFile)
{
    struct Case
    {
        const char* name;
        int format;
        const char* header;
    };

    const Case cases[] { { "shaker_normal.wav", 0, "RIFF" }, { "shaker_small.ogg", 1, "OggS" }, { "shaker_upper.WAV", 0, "RIFF" } };

    for (const auto& c : cases)
    {
        const auto file = soundsFolder().getChildFile ("Package_1/Shaker/Normal").getChildFile (c.name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (writeSound (file, c.format == 0 ? 1 : 0)); // the other format first: the extension decides
        const auto sizeBefore = file.getSize();

        panel->setSelectedSound (file, soundsFolder(), 10);
        chooseShortSound();
        panel->getOverwriteToggle().setToggleState (true, juce::sendNotificationSync);
        ASSERT_TRUE (generateAndWait()) << c.name;

        EXPECT_EQ (saved.getLast().first, file);
        EXPECT_TRUE (saved.getLast().second);
        EXPECT_EQ (firstBytes (file), c.header) << c.name;
        EXPECT_NE (file.getSize(), sizeBefore);
        EXPECT_EQ (panel->getStatusText(), "Replaced: " + file.getFileName());
        EXPECT_FALSE (panel->getKeepButton().isEnabled());
        EXPECT_EQ (fileCount (file.getParentDirectory()), (int) (&c - cases) + 1);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->numChannels, 2u);
    }
}

TEST_F (PanelFixture, OverwriteOfAVanishedFileRendersNothing)
{
    panel->setSelectedSound (soundsFolder().getChildFile ("gone.wav"), soundsFolder(), 10);
    panel->getOverwriteToggle().setToggleState (true, juce::sendNotificationSync);
    panel->generate();
    EXPECT_FALSE (panel->isBusy());
    EXPECT_EQ (panel->getStatusText(), "The selected sound file no longer exists.");
}

TEST_F (PanelFixture, ANonZeroSeedGivesTheSameSpecInBothModesAndZeroTakesTheClock)
{
    panel->setSelectedSound (soundsFolder().getChildFile ("x.ogg"), soundsFolder(), 30);

    for (const int source : { RegenSoundPanel::waveSource, RegenSoundPanel::styleSource })
    {
        panel->getSourceBox().setSelectedId (source, juce::sendNotificationSync);
        panel->getTypeOrStyleBox().setSelectedId (4, juce::sendNotificationSync);
        panel->getSeedSlider().setValue (1234, juce::sendNotificationSync);
        const auto a = panel->planRender().spec;
        const auto b = panel->planRender().spec;
        SCOPED_TRACE (source);
        EXPECT_EQ (a.seed, 1234);
        EXPECT_EQ (a.soundType, b.soundType);
        EXPECT_EQ (a.variation, b.variation);
        EXPECT_EQ (a.rootNote, b.rootNote);
        EXPECT_EQ (a.attackSeconds, b.attackSeconds);
        EXPECT_EQ (a.releaseSeconds, b.releaseSeconds);
        EXPECT_EQ (a.lengthSeconds, b.lengthSeconds);
        EXPECT_EQ (a.variety, 30);
        EXPECT_TRUE (a.effectAmounts == b.effectAmounts);

        // The same spec renders the same sound.
        const ProceduralSoundGenerator generator (RegenSoundPanel::renderSampleRate);
        auto shortA = a, shortB = b;
        shortA.lengthSeconds = shortB.lengthSeconds = 0.2;
        const auto first = generator.renderSound (shortA);
        const auto second = generator.renderSound (shortB);
        ASSERT_EQ (first.getNumSamples(), second.getNumSamples());
        for (int i = 0; i < first.getNumSamples(); i += 97)
            ASSERT_EQ (first.getSample (0, i), second.getSample (0, i));
    }

    panel->getSourceBox().setSelectedId (RegenSoundPanel::waveSource, juce::sendNotificationSync);
    panel->getSeedSlider().setValue (0, juce::sendNotificationSync);
    EXPECT_NE (panel->planRender().spec.seed, 0);
}

TEST_F (PanelFixture, VariantTailsLengthenOnlyWaveTypeSounds)
{
    panel->setSelectedSound (soundsFolder().getChildFile ("x.ogg"), soundsFolder(), 10);
    panel->getSeedSlider().setValue (99, juce::sendNotificationSync);

    struct Case
    {
        int source, character, lengthPercent;
        double expected; // wave mode only; style mode compares with Normal
    };

    const Case cases[] {
        { 1, 1, 0, 2.0 }, { 1, 3, 0, 2.7 }, { 1, 5, 0, 3.1 }, { 1, 5, 100, 6.2 }, { 1, 2, 50, 3.0 },
        { 2, 3, 0, 0.0 }, { 2, 5, 0, 0.0 }, { 2, 5, 100, 0.0 },
    };

    for (const auto& c : cases)
    {
        panel->getSourceBox().setSelectedId (c.source, juce::sendNotificationSync);
        panel->getTypeOrStyleBox().setSelectedId (typeItemFor ("Synth") * (c.source == 1) + (c.source == 2), juce::sendNotificationSync);
        panel->getRoleBox().setSelectedId (c.source == 1 ? 2 : 1, juce::sendNotificationSync);
        panel->getLengthSlider().setValue (c.lengthPercent, juce::sendNotificationSync);
        panel->getCharacterBox().setSelectedId (c.character, juce::dontSendNotification);
        const auto length = panel->planRender().spec.lengthSeconds;
        SCOPED_TRACE (juce::String (c.source) + "/" + juce::String (c.character) + "/" + juce::String (c.lengthPercent));

        if (c.source == 1)
        {
            EXPECT_NEAR (length, c.expected, 1e-9);
        }
        else
        {
            panel->getCharacterBox().setSelectedId (1, juce::dontSendNotification);
            EXPECT_NEAR (length, panel->planRender().spec.lengthSeconds, 1e-9);
        }
    }
}

TEST_F (PanelFixture, RoleListsFollowTheCategoryAndAStyleRoleBringsItsCharacter)
{
    panel->getTypeOrStyleBox().setSelectedId (typeItemFor ("Konga"), juce::sendNotificationSync);
    EXPECT_EQ (panel->getRoleBox().getItemText (0), "Big");
    EXPECT_EQ (panel->getRoleBox().getText(), "Middle");
    EXPECT_EQ (RegenSoundPanel::soundCategoryOf (26), RegenSoundPanel::Category::instrument);
    EXPECT_EQ (RegenSoundPanel::soundCategoryOf (3), RegenSoundPanel::Category::synth);
    EXPECT_EQ (RegenSoundPanel::sanitizeNamePart (" a b/c\\d:e*f?g\"h<i>j|k "), "a_b_c_d_e_f_g_h_i_j_k");

    panel->getSourceBox().setSelectedId (RegenSoundPanel::styleSource, juce::sendNotificationSync);
    EXPECT_EQ (panel->getTypeOrStyleLabelText(), "Music style");
    const auto& style = ProceduralSoundGenerator::getStyles().getReference (panel->getTypeOrStyleBox().getSelectedId() - 1);
    EXPECT_EQ (panel->getRoleBox().getNumItems(), style.recipes.size());

    for (int r = 0; r < style.recipes.size(); ++r)
    {
        panel->getRoleBox().setSelectedId (r + 1, juce::sendNotificationSync);
        EXPECT_EQ (panel->getCharacterBox().getSelectedId(), style.recipes.getReference (r).variant + 1);
    }
}

TEST (RegenSoundPanelTest, DestroyingThePanelMidRenderStillWritesTheFileAndRaisesNothing)
{
    bool raised = false;
    juce::File target;

    {
        RegenSoundPanel panel;
        panel.onSoundSaved = [&raised] (const juce::File&, bool) { raised = true; };
        panel.setSelectedSound (soundsFolder().getChildFile ("x.ogg"), soundsFolder(), 10);
        panel.getTypeOrStyleBox().setSelectedId (typeItemFor ("Pad"), juce::sendNotificationSync);
        panel.getSeedSlider().setValue (5, juce::sendNotificationSync);
        target = panel.planRender().target;
        panel.generate();
        ASSERT_TRUE (panel.isBusy());
    }

    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    // The result was posted before the panel's destructor returned; a message posted now runs
    // after it.
    bool later = false;
    juce::MessageManager::callAsync ([&later] { later = true; });
    ASSERT_TRUE (nuvel::test::pumpUntil ([&later] { return later; }));
    EXPECT_FALSE (raised);
}

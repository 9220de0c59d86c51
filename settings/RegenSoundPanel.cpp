/*
 * Lets the user re-render a procedural sound, built either from a wave type and a role or from a
 * music style's recipe, and save it as a new file or over the selected one. setSelectedSound fills
 * the controls by reading the selected file's folders and name (preselectFromPath, then
 * applyRecognition). Generate builds a RenderPlan on the message thread, renders and writes on a
 * worker thread, and posts the result back through callAsync to handleRenderResult. The shared
 * alive flag, lowered in the destructor, lets a late result be dropped, and busy allows only one
 * render at a time. A new file that has not been kept is remembered in lastGeneratedFile: the next
 * Generate may reuse its name or delete it once its successor is saved, unless Keep clears it
 * first.
 */
#include "settings/RegenSoundPanel.h"

#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundFolders.h"
#include "engine/system/LiteralChildFile.h"
#include "ui/ColourContrast.h"
#include "ui/LinearSliderTheme.h"
#include "engine/system/AsciiText.h"

#include <filesystem>

namespace
{
using tovrin::audio::ProceduralSoundGenerator;

// This folder is used whenever the selected sound's path names no usable package folder.
const char* const defaultPackageFolder = "Tovrin";
const char* const saveFailedText = "Saving the sound failed.";

/** A single folder name that stays where it is put: no separators, no "." or "..". */
bool isPlainFolderName (const juce::String& name)
{
    // Only the emptiness test uses the trimmed text; the "." and ".." tests and the separator test
    // look at the name exactly as given.
    return name.trim().isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\:");
}

juce::String underscored (const juce::String& text)
{
    return text.replaceCharacter (' ', '_');
}

/** A name as the package's files and folders and this panel's own spell it, reduced to what
    they share: "Analog Bass", "Analog_Bass" and "analogbass" all read "analogbass". */
juce::String nameKey (const juce::String& text)
{
    return AsciiText::toLowerCase (text).removeCharacters (" _");
}

/** The index (in table order) of the sound type a name stands for, by its display name or by
    the identifier the package's file names start with ("taiko" for Taiko Drum); -1 for none. */
int typeIndexNamed (const juce::String& name)
{
    const auto key = nameKey (name);

    // A name made only of spaces and underscores matches nothing, rather than the first type whose
    // key happens to be empty.
    if (key.isEmpty())
        return -1;

    const auto& typeIds = ProceduralSoundGenerator::getSoundTypeIds();

    // For each type in table order, its display name is compared first and then the part before
    // the last "_" of every package file of that type. The first type that matches wins, and the
    // definitions are scanned once per type.
    for (int t = 0; t < typeIds.size(); ++t)
    {
        if (nameKey (ProceduralSoundGenerator::getSoundTypeDisplayName (typeIds[t])) == key)
            return t;

        for (const auto& definition : ProceduralSoundGenerator::getSoundDefinitions())
            if (definition.spec.soundType == typeIds[t] && nameKey (definition.fileName.upToLastOccurrenceOf ("_", false, false)) == key)
                return t;
    }

    return -1;
}

/** The type a file name starts with, "Analog_Bass_Delayed" and "analogbass_delayed" alike:
    the longest run of leading "_"-separated words that names a type wins, so Analog Bass is
    not taken for Analog. */
int typeIndexFromFileName (const juce::String& name)
{
    juce::StringArray words;
    words.addTokens (name, "_", {});
    int found = -1;
    juce::String prefix;

    // Each word is appended without a separator, which nameKey would drop anyway. Every prefix is
    // tried and the last match is kept: "Analog_Bass_Delayed" tries "Analog", "AnalogBass" and
    // "AnalogBassDelayed", and if the first two both name types, Analog Bass wins.
    for (const auto& word : words)
    {
        prefix += word;
        const auto t = typeIndexNamed (prefix);

        if (t >= 0)
            found = t;
    }

    return found;
}

// The root note and the attack, release and base length in seconds that a wave-type render uses
// for one role.
struct RoleRow
{
    int rootNote;
    double attack, release, baseLength;
};

RoleRow roleRowFor (RegenSoundPanel::Category category, int roleIndex)
{
    static constexpr RoleRow tonal[] { { 36, 0.01, 0.25, 2.0 }, { 60, 0.01, 0.25, 2.0 }, { 84, 0.01, 0.25, 2.0 } };
    static constexpr RoleRow percussive[] { { 36, 0.001, 0.55, 2.0 }, { 60, 0.001, 0.22, 1.0 }, { 84, 0.001, 0.1, 0.5 } };
    // The role index is clamped to 0..2, so an empty role box (id 0, index -1) gets the first row.
    // The three rows line up with Big/Middle/Small for percussion and Bass/Lead/High for the other
    // types.
    const auto index = (size_t) juce::jlimit (0, 2, roleIndex);
    return category == RegenSoundPanel::Category::percussion ? percussive[index] : tonal[index];
}

int seedOrClock (int seed)
{
    // A zero seed means the clock is used: the low 32 bits of the current milliseconds become the
    // seed.
    return seed != 0 ? seed : (int) (juce::uint32) (juce::Time::currentTimeMillis() & 0xffffffff);
}

void setUpRowLabel (juce::Label& label)
{
    label.setFont (juce::Font (13.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
}

void setUpSlider (juce::Slider& slider, double high, double step)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 22);
    slider.setRange (0.0, high, step);
    // Each slider runs from 0 to its maximum in the given steps and starts at 0 without
    // notification.
    slider.setValue (0.0, juce::dontSendNotification);
}
} // namespace

//==============================================================================
RegenSoundPanel::RegenSoundPanel()
{
    for (auto* label : { &sourceLabel, &typeOrStyleLabel, &roleLabel, &characterLabel, &varietyLabel, &lengthLabel, &seedLabel })
        setUpRowLabel (*label);
    statusLabel.setFont (juce::Font (12.0f, juce::Font::italic));
    statusLabel.setJustificationType (juce::Justification::centredLeft);

    sourceBox.addItem ("Wave type + role", waveSource);
    sourceBox.addItem ("Music style + role", styleSource);
    sourceBox.setSelectedId (waveSource, juce::dontSendNotification);

    for (const auto variantId : ProceduralSoundGenerator::getVariantIds())
        characterBox.addItem (ProceduralSoundGenerator::getVariantDisplayName (variantId), variantId + 1);
    characterBox.setSelectedId (1, juce::dontSendNotification);

    setUpSlider (varietySlider, 100.0, 1.0);
    setUpSlider (lengthSlider, 300.0, 5.0);
    setUpSlider (seedSlider, 99999.0, 1.0);

    overwriteToggle.setTooltip ("Off: the result is saved as a new sound (Custom package) and the selected sound stays as it is. On: the "
                                "selected sound's own file is replaced.");
    generateButton.setTooltip ("Render the sound with these settings and play it");
    keepButton.setTooltip ("Keep the last generated sound; the next Generate creates another new file");
    keepButton.setEnabled (false);

    // A user change of source relabels the second row and refills both lists, and counts as
    // choosing the kind, which enables Overwrite.
    sourceBox.onChange = [this] {
        refreshSourceLabels();
        refillTypeOrStyleList();
        sourceChosenByUser();
    };
    typeOrStyleBox.onChange = [this] {
        refillRoleList();
        sourceChosenByUser();
    };
    // In style mode, picking a recipe also picks that recipe's character.
    roleBox.onChange = [this] { applyRoleCharacter(); };
    overwriteToggle.onClick = [this] { overwriteToggled(); };
    generateButton.onClick = [this] { generate(); };
    keepButton.onClick = [this] { keepLastSound(); };
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };

    // Fills the type list and, through it, the role list for the default wave source before the
    // controls are shown.
    refillTypeOrStyleList();

    for (auto* c : std::initializer_list<juce::Component*> { &sourceLabel, &sourceBox, &typeOrStyleLabel, &typeOrStyleBox, &roleLabel,
                                                             &roleBox, &characterLabel, &characterBox, &varietyLabel, &varietySlider,
                                                             &lengthLabel, &lengthSlider, &seedLabel, &seedSlider, &overwriteToggle,
                                                             &statusLabel, &generateButton, &keepButton, &closeButton })
        addAndMakeVisible (c);

    setSize (520, 420);
}

RegenSoundPanel::~RegenSoundPanel()
{
    // A result that arrives from now on finds the flag down and is dropped; the render itself
    // is waited for so that no thread outlives the code it runs.
    alive->exchange (false);

    // The destructor waits here for a running render to finish.
    if (renderThread.joinable())
        renderThread.join();
}

//==============================================================================
RegenSoundPanel::Category RegenSoundPanel::soundCategoryOf (int soundTypeId)
{
    // The listed type ids are percussion or instrument; every other id, including an unknown one,
    // counts as synth.
    switch (soundTypeId)
    {
        case 15: case 17: case 18: case 20: case 21: case 22:
            return Category::percussion;
        case 5: case 10: case 11: case 12: case 13: case 24: case 25: case 26:
            return Category::instrument;
        default:
            return Category::synth;
    }
}

juce::String RegenSoundPanel::categoryFolderName (Category category)
{
    switch (category)
    {
        case Category::percussion: return "Percussion";
        case Category::instrument: return "Instrument";
        // Synth leaves the switch, so a value outside the enum also gets a folder name.
        case Category::synth: break;
    }

    return "Synth";
}

juce::String RegenSoundPanel::sanitizeNamePart (const juce::String& text)
{
    auto result = text.trim();

    // After trimming, spaces and characters that file systems commonly reject become "_"; for
    // example " Bass/Lead " gives "Bass_Lead".
    for (const auto c : { ' ', '/', '\\', ':', '*', '?', '"', '<', '>', '|' })
        result = result.replaceCharacter ((juce::juce_wchar) c, '_');

    return result;
}

bool RegenSoundPanel::isStyleMode() const
{
    return sourceBox.getSelectedId() == styleSource;
}

int RegenSoundPanel::selectedTypeId() const
{
    const auto& ids = ProceduralSoundGenerator::getSoundTypeIds();

    if (ids.isEmpty())
        return 0;

    // Item ids are table positions plus one. The index is clamped, so an empty selection (id 0)
    // reads as the first type, and an empty table gives type 0.
    return ids[juce::jlimit (0, ids.size() - 1, typeOrStyleBox.getSelectedId() - 1)];
}

int RegenSoundPanel::selectedStyleIndex() const
{
    const auto& styles = ProceduralSoundGenerator::getStyles();
    // Gives -1 when there are no styles; otherwise the index is clamped in the same way as for
    // types.
    return styles.isEmpty() ? -1 : juce::jlimit (0, styles.size() - 1, typeOrStyleBox.getSelectedId() - 1);
}

//==============================================================================
void RegenSoundPanel::refreshSourceLabels()
{
    typeOrStyleLabel.setText (isStyleMode() ? "Music style" : "Wave type", juce::dontSendNotification);
}

void RegenSoundPanel::refillTypeOrStyleList()
{
    const int previous = typeOrStyleBox.getSelectedId();
    typeOrStyleBox.clear (juce::dontSendNotification);

    if (isStyleMode())
    {
        int id = 1;

        for (const auto& style : ProceduralSoundGenerator::getStyles())
            typeOrStyleBox.addItem (style.displayName, id++);
    }
    else
    {
        int id = 1;

        for (const auto typeId : ProceduralSoundGenerator::getSoundTypeIds())
            typeOrStyleBox.addItem (ProceduralSoundGenerator::getSoundTypeDisplayName (typeId), id++);
    }

    // The previous id is kept only from 2 up to the new item count; anything else selects item 1.
    // The ids mean different things in the two modes, so switching source keeps the position in
    // the list, not the item.
    typeOrStyleBox.setSelectedId (previous >= 2 && previous <= typeOrStyleBox.getNumItems() ? previous : 1, juce::dontSendNotification);
    refillRoleList();
}

void RegenSoundPanel::refillRoleList()
{
    const int previous = roleBox.getSelectedId();
    roleBox.clear (juce::dontSendNotification);

    if (isStyleMode())
    {
        const auto& styles = ProceduralSoundGenerator::getStyles();
        const int index = typeOrStyleBox.getSelectedId() - 1;

        if (juce::isPositiveAndBelow (index, styles.size()))
        {
            int id = 1;

            for (const auto& recipe : styles.getReference (index).recipes)
                roleBox.addItem (recipe.name, id++);
        }
    }
    else if (soundCategoryOf (selectedTypeId()) == Category::percussion)
    {
        roleBox.addItemList ({ "Big", "Middle", "Small" }, 1);
    }
    else
    {
        roleBox.addItemList ({ "Bass", "Lead", "High" }, 1);
    }

    // A role still in range is kept. Otherwise style mode picks the first recipe and wave mode the
    // second role, which is Middle or Lead.
    roleBox.setSelectedId (previous > 0 && previous <= roleBox.getNumItems() ? previous : (isStyleMode() ? 1 : 2),
                           juce::dontSendNotification);
}

void RegenSoundPanel::applyRoleCharacter()
{
    // In wave mode the character is left to the user.
    if (! isStyleMode())
        return;

    const auto& styles = ProceduralSoundGenerator::getStyles();
    const int styleIndex = typeOrStyleBox.getSelectedId() - 1;

    if (! juce::isPositiveAndBelow (styleIndex, styles.size()))
        return;

    const auto& recipes = styles.getReference (styleIndex).recipes;
    const int roleIndex = roleBox.getSelectedId() - 1;

    // An empty or out-of-range selection leaves the character as it was; the recipe's variant plus
    // one is its id in the character box.
    if (juce::isPositiveAndBelow (roleIndex, recipes.size()))
        characterBox.setSelectedId (recipes.getReference (roleIndex).variant + 1, juce::dontSendNotification);
}

//==============================================================================
void RegenSoundPanel::setSelectedSound (const juce::File& soundFile, const juce::File& newSoundsFolder, int variety)
{
    // A new selection forgets the previous unkept result without deleting it, turns Overwrite off
    // and disables Keep; the controls are then filled from the file's path.
    selectedSoundFile = soundFile;
    soundsFolder = newSoundsFolder;
    lastGeneratedFile.clear();
    keepButton.setEnabled (false);
    varietySlider.setValue (variety, juce::dontSendNotification);
    statusLabel.setText ("Selected: " + soundFile.getFileName(), juce::dontSendNotification);
    overwriteToggle.setButtonText ("Overwrite the selected sound (" + soundFile.getFileName() + ") instead of creating a new one");
    overwriteToggle.setToggleState (false, juce::dontSendNotification);
    preselectFromPath();
}

void RegenSoundPanel::preselectFromPath()
{
    // Only a sound inside the sounds folder says anything by its folders. One elsewhere (the
    // documents folder is scanned too) would give a relative path that climbs out with "..",
    // and its first part must never become the folder new sounds are written to.
    juce::StringArray parts;

    // A file outside the sounds folder leaves the list of parts empty, so the package folder falls
    // back to the default and the file name alone identifies the type.
    if (soundsFolder != juce::File() && selectedSoundFile.isAChildOf (soundsFolder))
        parts.addTokens (selectedSoundFile.getRelativePathFrom (soundsFolder).replaceCharacter ('\\', '/'), "/", {});

    parts.removeEmptyStrings();
    // The first part becomes the package folder only with at least three parts (package, a folder,
    // the file) and a plain name. "Package_1/Analog Bass/x.ogg" gives Package_1; a bare "x.ogg"
    // gives the default.
    packageFolderName = parts.size() >= 3 && isPlainFolderName (parts[0]) ? parts[0] : juce::String (defaultPackageFolder);

    const auto name = selectedSoundFile.getFileNameWithoutExtension();

    // Each variant whose display name, written with underscores, ends the file name (ignoring
    // case) selects that character. When several match, the last in variant order wins; when none
    // match, the box keeps its value.
    for (const auto variantId : ProceduralSoundGenerator::getVariantIds())
        if (AsciiText::endsWithIgnoreCase (name, "_" + underscored (ProceduralSoundGenerator::getVariantDisplayName (variantId))))
            characterBox.setSelectedId (variantId + 1, juce::dontSendNotification);

    int s = -1;

    for (int i = 0; i < parts.size(); ++i)
    {
        if (AsciiText::equalsIgnoreCase (parts[i], "Styles"))
        {
            s = i;
            break;
        }
    }

    // The style layout needs "Styles" followed by at least two more parts; otherwise the path is
    // read as a wave-type sound.
    if (s < 0 || s + 2 >= parts.size())
    {
        sourceBox.setSelectedId (waveSource, juce::dontSendNotification);
        refreshSourceLabels();
        refillTypeOrStyleList();

        int typeIndex = -1;
        juce::String roleText;

        bool inCategoryFolder = false;

        // A sound of this panel: category, type and role folders.
        for (int j = 0; j < parts.size() - 1 && typeIndex < 0; ++j)
        {
            // The loop stops at the first category folder followed by a folder that names a type;
            // a third part that is a folder and not the file becomes the role. In
            // "Tovrin/Custom/Synth/Analog Bass/Lead/x.ogg", Synth is found, the type is Analog
            // Bass and the role is Lead.
            if (! (AsciiText::equalsIgnoreCase (parts[j], "Synth") || AsciiText::equalsIgnoreCase (parts[j], "Instrument") || AsciiText::equalsIgnoreCase (parts[j], "Percussion")))
                continue;

            // The flag is set even when no type follows, which also rules out the nearest-folder
            // search below.
            inCategoryFolder = true;
            typeIndex = j + 1 < parts.size() - 1 ? typeIndexNamed (parts[j + 1]) : -1;

            if (typeIndex >= 0)
                roleText = j + 2 < parts.size() - 1 ? parts[j + 2] : juce::String();
        }

        // A package sound lives in its type's folder (Package_1/Analog Bass/Delayed/...); the
        // folder nearest the file that names a type counts. Below a category folder the role
        // folders ("Bass") spell type names too, so there only the folder under it says.
        for (int j = parts.size() - 2; j >= 0 && typeIndex < 0 && ! inCategoryFolder; --j)
            typeIndex = typeIndexNamed (parts[j]);

        // The file name is the last resort, using its longest leading type name.
        if (typeIndex < 0)
            typeIndex = typeIndexFromFileName (name);

        kindRecognised = typeIndex >= 0;

        if (typeIndex >= 0)
        {
            typeOrStyleBox.setSelectedId (typeIndex + 1, juce::dontSendNotification);
            refillRoleList();

            // The role is matched through nameKey, and the last match wins; without a role folder
            // the choice made by refillRoleList stands.
            for (int i = 0; i < roleBox.getNumItems(); ++i)
                if (roleText.isNotEmpty() && nameKey (roleBox.getItemText (i)) == nameKey (roleText))
                    roleBox.setSelectedItemIndex (i, juce::dontSendNotification);
        }

        applyRecognition();
        return;
    }

    sourceBox.setSelectedId (styleSource, juce::dontSendNotification);
    refreshSourceLabels();
    refillTypeOrStyleList();

    const auto& styles = ProceduralSoundGenerator::getStyles();

    // The style counts as recognised only when a style id matches the folder after "Styles".
    kindRecognised = false;

    for (int i = 0; i < styles.size(); ++i)
    {
        if (nameKey (styles.getReference (i).id) != nameKey (parts[s + 1]))
            continue;

        kindRecognised = true;
        typeOrStyleBox.setSelectedId (i + 1, juce::dontSendNotification);
        refillRoleList();

        const auto& recipes = styles.getReference (i).recipes;

        // The role folder is compared with the sanitised recipe name, which is how
        // makeNewSoundFile spells its role folders.
        for (int r = 0; r < recipes.size(); ++r)
            if (nameKey (sanitizeNamePart (recipes.getReference (r).name)) == nameKey (parts[s + 2]))
                roleBox.setSelectedId (r + 1, juce::dontSendNotification);

        break;
    }

    applyRecognition();
}

void RegenSoundPanel::applyRecognition()
{
    // Overwriting a sound whose kind the panel could not tell would replace it with whatever the
    // lists happen to show; the user has to pick the source first.
    overwriteToggle.setEnabled (kindRecognised);

    if (! kindRecognised)
        statusLabel.setText ("Selected: " + selectedSoundFile.getFileName() + " - its sound type is not recognised; choose one to overwrite it.",
                             juce::dontSendNotification);
}

void RegenSoundPanel::sourceChosenByUser()
{
    // Once the user has chosen the kind, Overwrite is allowed even for a file the panel could not
    // read.
    kindRecognised = true;
    overwriteToggle.setEnabled (true);
}

//==============================================================================
RegenSoundPanel::RenderPlan RegenSoundPanel::planRender() const
{
    RenderPlan plan;
    // Checks run in order: an overwrite needs an existing file and a recognised kind, and then the
    // spec and base name are built. A style without recipes returns an invalid plan with no error
    // text, so Generate shows nothing.
    plan.overwrite = overwriteToggle.getToggleState();

    if (plan.overwrite && ! selectedSoundFile.existsAsFile())
    {
        plan.errorText = "The selected sound file no longer exists.";
        return plan;
    }

    if (plan.overwrite && ! kindRecognised)
    {
        plan.errorText = "Choose the sound type before overwriting this sound.";
        return plan;
    }

    const int variety = (int) varietySlider.getValue();
    // The length slider's 0..300 percent is added to 1, giving a factor from 1 to 4; for example,
    // 50 gives 1.5.
    const double lengthFactor = 1.0 + lengthSlider.getValue() / 100.0;
    const int seed = (int) seedSlider.getValue();
    const int characterIndex = juce::jlimit (0, 4, characterBox.getSelectedId() - 1);
    const auto characterName = sanitizeNamePart (ProceduralSoundGenerator::getVariantDisplayName (characterIndex));

    if (! isStyleMode())
    {
        const int typeId = selectedTypeId();
        const auto role = roleRowFor (soundCategoryOf (typeId), roleBox.getSelectedId() - 1);
        auto& spec = plan.spec;
        spec = {};
        spec.soundType = typeId;
        spec.variation = 1;

        // The first package definition of this type with variant 0 supplies the variation and
        // effect amounts; without one, the variation stays 1 and the effects keep their defaults.
        for (const auto& definition : ProceduralSoundGenerator::getSoundDefinitions())
        {
            if (definition.spec.soundType == typeId && definition.spec.variant == 0)
            {
                spec.variation = definition.spec.variation;
                spec.effectAmounts = definition.spec.effectAmounts;
                break;
            }
        }

        const int characterItem = characterBox.getSelectedId();
        // Character items 3 and 5 lengthen the base by 0.7 s and 1.1 s before the factor is
        // applied. A percussion Middle role (1.0 s) with item 3 and length 50 gives (1.0 + 0.7) ×
        // 1.5 = 2.55 s.
        const double extra = characterItem == 3 ? 0.7 : (characterItem == 5 ? 1.1 : 0.0);
        spec.variant = characterIndex;
        spec.rootNote = role.rootNote;
        spec.attackSeconds = role.attack;
        spec.releaseSeconds = role.release;
        spec.lengthSeconds = (role.baseLength + extra) * lengthFactor;
        spec.variety = variety;
        spec.seed = seedOrClock (seed);
        plan.baseName = sanitizeNamePart (ProceduralSoundGenerator::getSoundTypeDisplayName (typeId)) + "_" + characterName;
    }
    else
    {
        const auto& styles = ProceduralSoundGenerator::getStyles();
        const int styleIndex = selectedStyleIndex();

        if (styleIndex < 0 || styles.getReference (styleIndex).recipes.isEmpty())
            return plan;

        const auto& style = styles.getReference (styleIndex);
        const auto& recipe = style.recipes.getReference (juce::jlimit (0, style.recipes.size() - 1, roleBox.getSelectedId() - 1));
        // Style mode seeds its own Random from the slider seed or the clock, and also passes the
        // raw slider seed, which may be 0, to createSpecFromRecipe.
        juce::Random random ((juce::int64) (seed != 0 ? (juce::int64) seed : juce::Time::currentTimeMillis()));
        plan.spec = ProceduralSoundGenerator::createSpecFromRecipe (recipe, random, variety, seed);
        plan.spec.variant = characterIndex;
        plan.spec.lengthSeconds *= lengthFactor;
        plan.baseName = sanitizeNamePart (style.displayName) + "_" + sanitizeNamePart (recipe.name) + "_" + characterName;
    }

    plan.target = plan.overwrite ? selectedSoundFile : makeNewSoundFile (plan.baseName);

    // An empty file from makeNewSoundFile means there is no permitted folder or free name.
    if (plan.target == juce::File())
    {
        plan.errorText = saveFailedText;
        return plan;
    }

    plan.valid = true;
    return plan;
}

juce::File RegenSoundPanel::makeNewSoundFile (const juce::String& baseName) const
{
    // New files go to <sounds>/<package>/Custom/Styles/<style id>/<role> or to
    // <sounds>/<package>/Custom/<category>/<type>/<role>; without a sounds folder or with an
    // unusable package name there is no file.
    if (soundsFolder == juce::File() || ! isPlainFolderName (packageFolderName))
        return {};

    auto folder = soundsFolder.getChildFile (packageFolderName).getChildFile ("Custom");

    if (isStyleMode())
    {
        const auto& styles = ProceduralSoundGenerator::getStyles();
        const int styleIndex = selectedStyleIndex();

        if (styleIndex < 0)
            return {};

        const auto role = sanitizeNamePart (roleBox.getText()).trim();
        folder = folder.getChildFile ("Styles").getChildFile (styles.getReference (styleIndex).id);

        if (role.isNotEmpty())
            folder = folder.getChildFile (role);
    }
    else
    {
        const int typeId = selectedTypeId();
        folder = folder.getChildFile (categoryFolderName (soundCategoryOf (typeId)))
                     .getChildFile (ProceduralSoundGenerator::getSoundTypeDisplayName (typeId));

        if (roleBox.getText().isNotEmpty())
            folder = folder.getChildFile (roleBox.getText());
    }

    // The final folder must still lie below the sounds folder; a type, style or role text that
    // would lead elsewhere gives no file.
    if (! folder.isAChildOf (soundsFolder))
        return {};

    // The unkept result of the previous Generate is replaced by this one, so its name is free.
    const auto isFree = [this] (const juce::File& f) { return ! f.exists() || f.getFullPathName() == lastGeneratedFile; };

    auto candidate = folder.getChildFile (baseName + ".ogg");

    if (isFree (candidate))
        return candidate;

    // After the plain name, the suffixes "_2" up to maxNameSuffix are tried: if
    // "Analog_Bass_Warm.ogg" is taken, "Analog_Bass_Warm_2.ogg" comes next. When all are taken the
    // result is empty.
    for (int n = 2; n <= maxNameSuffix; ++n)
    {
        candidate = folder.getChildFile (baseName + "_" + juce::String (n) + ".ogg");

        if (isFree (candidate))
            return candidate;
    }

    return {};
}

//==============================================================================
void RegenSoundPanel::generate()
{
    // While a render is running, further clicks are ignored.
    if (busy)
        return;

    const auto plan = planRender();

    if (! plan.valid)
    {
        if (plan.errorText.isNotEmpty())
            statusLabel.setText (plan.errorText, juce::dontSendNotification);

        return;
    }

    // The previous unkept result goes only once this one has been written, so a failed render
    // leaves it (and an editor that plays it) as it was.
    juce::String superseded;

    // The previous result is superseded only by a new file at a different path; a render to the
    // same path overwrites it in place.
    if (! plan.overwrite && lastGeneratedFile.isNotEmpty() && lastGeneratedFile != plan.target.getFullPathName())
        superseded = lastGeneratedFile;

    busy = true;
    generateButton.setEnabled (false);
    keepButton.setEnabled (false);
    statusLabel.setText ("Rendering...", juce::dontSendNotification);

    // The previous worker has already posted its result, so the join returns at once; assigning to
    // a std::thread that is still joinable would call std::terminate.
    if (renderThread.joinable())
        renderThread.join();

    // The job holds the panel pointer together with the shared alive flag, so the worker never
    // needs the panel itself.
    RenderJob job { this, alive, plan.spec, plan.target.getFullPathName(), plan.overwrite };
    renderThread = std::thread (&RegenSoundPanel::renderJob, std::move (job), superseded);
}

void RegenSoundPanel::renderJob (RenderJob job, juce::String supersededPath)
{
    // The result carries the panel pointer and the alive flag back with it; success stays false
    // unless every step succeeds, and a failed folder creation leaves no error text.
    RenderResult result { job.panel, job.alive, false, {}, job.targetPath, job.overwrite, supersededPath };
    const juce::File target (job.targetPath);
    juce::AudioBuffer<float> buffer;

    // The render uses its own generator at renderSampleRate and touches no controls.
    if (! ProceduralSoundGenerator (renderSampleRate).tryRenderSound (job.spec, buffer))
    {
        result.errorText = saveFailedText;
    }
    else if (tovrin::audio::createFolderChain (target.getParentDirectory()))
    {
        // A .wav target, which only an overwrite can produce, is written with format 0; every
        // other target is written as Ogg Vorbis.
        const int format = AsciiText::hasFileExtension (target, "wav") ? 0 : tovrin::audio::SoundFileWriter::oggVorbisFormat;
        // Writing to a "~regen_" file beside the target and then renaming it means a failed write
        // never leaves a half-written target.
        const auto temp = LiteralChildFile::in (target.getParentDirectory(), "~regen_" + target.getFileName());

        if (ProceduralSoundGenerator::writeSoundFile (buffer, renderSampleRate, temp, result.errorText, 16, job.spec.rootNote, format))
        {
            std::error_code error;
            // std::filesystem::rename replaces an existing target, which is how an overwrite takes
            // effect; the error_code form reports failure instead of throwing.
            std::filesystem::rename (temp.getFullPathName().toStdString(), target.getFullPathName().toStdString(), error);
            result.success = ! error;
        }

        // On any failure after the folder exists, the temporary file is removed.
        if (! result.success)
            temp.deleteFile();
    }

    // The panel pointer is used on the message thread only if the flag is still up, because the
    // panel may have been destroyed while the render ran.
    juce::MessageManager::callAsync ([result] {
        if (result.alive->load())
            result.panel->handleRenderResult (result);
    });
}

void RegenSoundPanel::handleRenderResult (const RenderResult& result)
{
    if (! alive->load())
        return;

    busy = false;
    generateButton.setEnabled (true);
    const juce::File target (result.targetPath);

    if (! result.success)
    {
        // On failure the superseded file stays on disk. Keep comes back only if overwrite is off
        // and the earlier unkept result still exists.
        statusLabel.setText (result.errorText.isNotEmpty() ? result.errorText : juce::String (saveFailedText), juce::dontSendNotification);
        keepButton.setEnabled (! overwriteToggle.getToggleState() && lastGeneratedFile.isNotEmpty()
                               && juce::File (lastGeneratedFile).existsAsFile());
        return;
    }

    // An overwrite leaves nothing to keep; a new file becomes the unkept result.
    lastGeneratedFile = result.replaced ? juce::String() : result.targetPath;
    keepButton.setEnabled (! result.replaced);
    statusLabel.setText ((result.replaced ? "Replaced: " : "Saved: ") + target.getFileName(), juce::dontSendNotification);

    // The flag is copied before the callback because onSoundSaved may destroy the panel; it is
    // tested before isSoundFileInUse, a member, is read.
    const auto flag = alive;

    if (onSoundSaved)
        onSoundSaved (target, result.replaced);

    // Only now, with the owner moved on to the new sound, does the superseded one go; a file
    // the owner still plays stays on disk.
    const juce::File superseded (result.supersededPath);

    if (result.supersededPath.isNotEmpty() && superseded.existsAsFile())
    {
        // If the panel is gone, the file counts as not in use and is deleted.
        const bool inUse = flag->load() && isSoundFileInUse && isSoundFileInUse (superseded);

        if (! inUse)
            superseded.deleteFile();
    }
}

void RegenSoundPanel::keepLastSound()
{
    const juce::File file (lastGeneratedFile);

    // Keep does nothing unless there is an unkept result that still exists on disk.
    if (lastGeneratedFile.isEmpty() || ! file.existsAsFile())
        return;

    statusLabel.setText ("Kept: " + file.getFileName() + " - the next Generate creates a new sound.", juce::dontSendNotification);
    // The kept file stays on disk; with the path cleared, the next Generate neither reuses its
    // name nor deletes it.
    lastGeneratedFile.clear();
    keepButton.setEnabled (false);
}

void RegenSoundPanel::overwriteToggled()
{
    // Turning Overwrite on drops the unkept result from memory, so it stays on disk as it is.
    if (overwriteToggle.getToggleState())
        lastGeneratedFile.clear();

    // Keep is enabled only with Overwrite off, an unkept file that still exists, and no render
    // running.
    keepButton.setEnabled (! overwriteToggle.getToggleState() && lastGeneratedFile.isNotEmpty() && juce::File (lastGeneratedFile).existsAsFile()
                           && ! busy);
}

//==============================================================================
void RegenSoundPanel::applyTheme (const tovrin::ui::ColourTheme& newTheme)
{
    theme = newTheme;

    for (auto* box : { &sourceBox, &typeOrStyleBox, &roleBox, &characterBox })
        box->applyTheme (theme);
    for (auto* button : { &generateButton, &keepButton, &closeButton })
        button->applyTheme (theme);
    for (auto* label : { &sourceLabel, &typeOrStyleLabel, &roleLabel, &characterLabel, &varietyLabel, &lengthLabel, &seedLabel, &statusLabel })
        label->setColour (juce::Label::textColourId, theme.labelText);

    // The tick is a mark that must show on the panel.
    const auto mark = tovrin::ui::ColourContrast::readableOn (theme.panelBackground, theme.focusOutline, tovrin::ui::ColourContrast::minimumMarkRatio);
    overwriteToggle.setColour (juce::ToggleButton::textColourId, theme.labelText);
    overwriteToggle.setColour (juce::ToggleButton::tickColourId, mark);
    // The box's frame: the framework's own default colour vanishes on a light panel.
    overwriteToggle.setColour (juce::ToggleButton::tickDisabledColourId,
                               tovrin::ui::ColourContrast::readableOn (theme.panelBackground, theme.controlOutline, tovrin::ui::ColourContrast::minimumMarkRatio));

    // The sliders are themed against the panel background they are drawn on.
    for (auto* slider : { &varietySlider, &lengthSlider, &seedSlider })
        tovrin::ui::applyThemeToLinearSlider (*slider, theme, theme.panelBackground);

    repaint();
}

void RegenSoundPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme.panelBackground);
}

void RegenSoundPanel::resized()
{
    // With a 16 px margin, seven 28 px rows with 8 px gaps, the toggle, the status line and a 34
    // px button row take 350 px, so the default 520 by 420 size leaves room below; the buttons are
    // placed from the right.
    auto area = getLocalBounds().reduced (16);

    const std::pair<juce::Label*, juce::Component*> rows[] {
        { &sourceLabel, &sourceBox },       { &typeOrStyleLabel, &typeOrStyleBox }, { &roleLabel, &roleBox },
        { &characterLabel, &characterBox }, { &varietyLabel, &varietySlider },      { &lengthLabel, &lengthSlider },
        { &seedLabel, &seedSlider },
    };

    for (const auto& [label, control] : rows)
    {
        auto row = area.removeFromTop (28);
        label->setBounds (row.removeFromLeft (130));
        control->setBounds (row);
        area.removeFromTop (8);
    }

    overwriteToggle.setBounds (area.removeFromTop (26));
    area.removeFromTop (8);
    statusLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (8);
    auto buttons = area.removeFromTop (34);
    closeButton.setBounds (buttons.removeFromRight (100));
    buttons.removeFromRight (8);
    keepButton.setBounds (buttons.removeFromRight (100));
    buttons.removeFromRight (8);
    generateButton.setBounds (buttons.removeFromRight (120));
}

// AI preset packages: the main model designs one preset per request, and each answer becomes a
// preset file of the library with its row in the preset database. A run goes on beside the
// editor's other AI requests and reports its progress to the settings dialog. Everything here
// runs on the message thread; the requests run on the engine's workers.

#include "editor/MainComponent.h"

#include "editor/PresetPackageAnswer.h"
#include "engine/network/AiService.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/ProductPaths.h"
#include "presets/PresetDatabase.h"
#include "presets/PresetFiles.h"
#include "engine/system/AsciiText.h"

namespace
{
const juce::StringArray& keyNames()
{
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

const juce::StringArray& scaleModeNames()
{
    static const juce::StringArray names { "major",          "minor",          "dorian",           "phrygian",
                                           "lydian",         "mixolydian",     "aeolian",          "locrian",
                                           "harmonic minor", "melodic minor",  "hungarian minor",  "pentatonic major",
                                           "pentatonic minor", "blues" };
    return names;
}

/** The model's own spelling when it names one of the allowed values, else the fallback. */
juce::String oneOf (const juce::var& value, const juce::StringArray& allowed, const juce::String& fallback)
{
    const auto text = value.toString().trim();
    return AsciiText::indexOfIgnoreCase (allowed, text) >= 0 ? text : fallback;
}

juce::String textOf (const juce::var& answer, const char* field)
{
    return answer.getProperty (field, {}).toString().trim();
}
} // namespace

//==============================================================================
void MainComponent::startPresetPackageGeneration (const SettingsDialog::PackageGenerationRequest& request)
{
    // A start while a run is going on is ignored without any status, so a second press cannot
    // begin a parallel run.
    if (packageRunning)
        return;

    // The log is emptied before the checks below, so even a refused start leaves only this
    // attempt's lines in it.
    packageStatusLog.clear();

    if (request.description.trim().isEmpty())
    {
        reportPackageStatus ("Enter a description first.", false);
        return;
    }

    const auto provider = AiProviderSettings::getSelectedProvider();

    if (AiProviderSettings::getApiKey (provider).trim().isEmpty())
    {
        reportPackageStatus ("No " + provider + " API key configured (API Keys tab).", false);
        return;
    }

    // Without the library the presets would be written but never listed: say so before any
    // request is paid for.
    presetDatabase.reset();
    // The library is opened into a local first and moved into the member only after the open
    // succeeds, so a failed open leaves presetDatabase empty and no run state changed.
    auto database = std::make_unique<tovrin::presets::PresetDatabase>();
    const auto databaseFile = ProductPaths::getInstance().getDataDirectory().getChildFile ("NuvelPresetLibrary.sqlite");

    if (! database->open (databaseFile))
    {
        reportPackageStatus ("Could not open the preset library " + databaseFile.getFullPathName() + ".", false);
        return;
    }

    // A blank package name becomes "Generated"; the description is checked trimmed above but kept
    // as typed.
    packageName = request.packageName.trim().isEmpty() ? juce::String ("Generated") : request.packageName.trim();
    packageDescription = request.description;
    packageDirectPrompts = request.directGenerationPrompts;
    // The count is clamped, e.g. 0 becomes 1 and 50 becomes 20.
    packagePresetCount = juce::jlimit (1, 20, request.presetCount);
    packageIndex = 0;
    packageRetries = 0;
    packageSavedCount = 0;
    packageStopRequested = false;
    packageUsedNames.clear();
    // The editor owns the library for the length of the run; requestNextPackagePreset releases it
    // when the run ends.
    presetDatabase = std::move (database);

    packageRunning = true;
    settingsDialog.setPackageGenerationRunning (true);
    // Only the first request is sent here; each answer calls requestNextPackagePreset again, so
    // presets are requested strictly one after another.
    requestNextPackagePreset();
}

void MainComponent::stopPresetPackageGeneration()
{
    if (! packageRunning)
        return;

    // Stopping only sets the flag: the request already sent still completes, and its answer ends
    // the run without being written.
    packageStopRequested = true;
    reportPackageStatus ("Stopping after the current request...", true);
}

void MainComponent::requestNextPackagePreset()
{
    // One branch ends both a finished and a stopped run, e.g. "Package generation stopped (2/5
    // saved)".
    if (packageStopRequested || packageIndex >= packagePresetCount)
    {
        const auto text = "Package generation " + juce::String (packageStopRequested ? "stopped" : "finished") + " ("
                          + juce::String (packageSavedCount) + "/" + juce::String (packagePresetCount) + " saved)";
        packageRunning = false;
        presetDatabase.reset();
        settingsDialog.setPackageGenerationRunning (false);
        reportPackageStatus (text, true);

        // Lists the new files in the toolbar and in an open browser window.
        presetToolbar.setPresetFolder (presetToolbar.getPresetFolder());
        return;
    }

    // With packageIndex 2 of 5 on a second attempt this reads "Generating 3/5 (retry 1)...".
    auto status = "Generating " + juce::String (packageIndex + 1) + "/" + juce::String (packagePresetCount);

    if (packageRetries > 0)
        status << " (retry " << packageRetries << ")";

    reportPackageStatus (status + "...", true);

    // Provider, key and model are read again for every request, so a change in the settings during
    // a run applies from the next preset on.
    const auto provider = AiProviderSettings::getSelectedProvider();
    tovrin::network::AiService::generate (
        provider, AiProviderSettings::getApiKey (provider).trim(), AiProviderSettings::getModel (provider), buildPresetDesignPrompt(),
        tovrin::network::AiService::freeAnswer,
        [editor = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& answer) {
            if (editor != nullptr)
                editor->handlePackagePresetResponse (answer);
        },
        false, {}, {}, {});
}

void MainComponent::handlePackagePresetResponse (const juce::String& answer)
{
    // An answer that arrives after the run has ended is ignored.
    if (! packageRunning)
        return;

    // Once a stop is requested the answer is discarded unread, even a valid one, and the run ends.
    if (packageStopRequested)
    {
        requestNextPackagePreset();
        return;
    }

    juce::String error;
    // An empty answer counts as a failed request; parsing and writing only happen for a non-empty
    // one, and every failing path of writeGeneratedPreset fills error.
    const bool ok = answer.isNotEmpty() && writeGeneratedPreset (PresetPackageAnswer::parsePackageAnswer (answer), error);

    // Each preset gets at most two attempts: the first failure keeps packageIndex and asks again
    // with packageRetries 1, and the second failure skips the preset.
    if (ok)
    {
        ++packageSavedCount;
        ++packageIndex;
        packageRetries = 0;
    }
    else if (packageRetries == 0)
    {
        packageRetries = 1;
    }
    else
    {
        // A skipped preset is reported as a failure line, with the writer's error or, for an empty
        // answer, a generic request failure.
        reportPackageStatus ("Skipped preset " + juce::String (packageIndex + 1) + ": "
                                 + (answer.isNotEmpty() ? error : juce::String ("AI request failed.")),
                             false);
        ++packageIndex;
        packageRetries = 0;
    }

    requestNextPackagePreset();
}

// The field names and value lists here must match what writeGeneratedPreset reads; the key and
// scale lists repeat keyNames and scaleModeNames.
juce::String MainComponent::buildPresetDesignPrompt() const
{
    juce::String p;
    p << "SYSTEM INSTRUCTIONS:\n"
      << "You are designing ONE preset for the Nuvel - Lilt Warden plugin's preset library. Return ONLY a single JSON object "
         "(no markdown fence, no extra text) with exactly these fields: name, type, style, tags, description, onlyPrompt, keyRoot, "
         "scaleMode, octave, bars, bass, spicy, space, complexity, density, prompt.\n\n"
      << "Field rules:\n"
      << "- name: short, distinctive preset name.\n"
      << "- type: instrument/role category, e.g. Bass, Lead, Pad, Arp, Chords, Melody, Bells.\n"
      << "- style: broad genre/mood label, e.g. Techno, Lo-fi, Cinematic.\n"
      << "- tags: comma-separated lowercase search tags (2-5).\n"
      << "- description: one short sentence describing the preset.\n"
      << "- keyRoot: exactly one of C C# D D# E F F# G G# A A# B\n"
      << "- scaleMode: exactly one of major minor dorian phrygian lydian mixolydian aeolian locrian \"harmonic minor\" "
         "\"melodic minor\" \"hungarian minor\" \"pentatonic major\" \"pentatonic minor\" blues\n"
      << "- octave: integer 2-6 (central octave the melody is built around).\n"
      << "- bars: one of 1 2 4 8 12 16 32\n"
      << "- bass: true/false - whether to also add a simple bassline.\n"
      << "- spicy: integer 0-5 (extra melodic jumps/ornaments).\n"
      << "- space: integer 0-5 (rests/gaps between notes).\n"
      << "- complexity: integer -10..10 (0 baseline; negative simpler, positive more varied).\n"
      << "- density: integer -10..10 (0 baseline; negative fewer notes/bar, positive busier).\n"
      << "- onlyPrompt: boolean, see rules below.\n"
      << "- prompt: the actual free-text musical instruction text (1-2 concrete sentences: role, genre, texture/feel, structure "
         "- not vague emotion words alone).\n\n";

    // packageDirectPrompts picks which of two instructions tells the model how to set onlyPrompt.
    if (packageDirectPrompts)
        p << "This preset's `prompt` will be sent directly to Nuvel's MIDI generation (not through AI Enhance). Decide `onlyPrompt`: "
             "set it TRUE when your prompt text is a fully precise, self-contained musical specification (states its own "
             "key/scale/structure explicitly) that should NOT be diluted by the separate key/scale/octave/style-knob values - Nuvel "
             "ignores those when onlyPrompt is true, so still fill keyRoot/scaleMode/octave with sensible values as a stored "
             "fallback only. Set it FALSE when your prompt is a looser stylistic/creative instruction meant to work TOGETHER with "
             "the separate keyRoot/scaleMode/octave/bars/spicy/space/complexity/density values you also provide - in that case those "
             "knob values are actively used by generation, so choose them carefully to match the prompt.\n\n";
    else
        p << "This preset's `prompt` is meant to be typed into Nuvel's \"AI instructions\" box and then expanded by pressing "
             "\"AI Enhance\" - write it as a short creative brief/idea, not a finished spec. Default `onlyPrompt` to FALSE (Enhance "
             "should also read the separate key/scale/octave/style-knob values), and only set it TRUE if your prompt text itself "
             "strongly and explicitly pins down the key/scale/structure such that the separate knob values would be redundant or "
             "could conflict with it.\n\n";

    // The package theme, the position in the run and the names already taken are given so that
    // each preset differs from the others.
    p << "Overall theme for this whole preset package: \"" << packageDescription << "\"\n"
      << "This is preset " << (packageIndex + 1) << " of " << packagePresetCount
      << " in the package - make it musically distinct from the others.\n";

    // Only names of presets that were written are listed, because packageUsedNames grows only on
    // success.
    if (! packageUsedNames.isEmpty())
        p << "Names already used earlier in this same package (do not repeat): " << packageUsedNames.joinIntoString (", ") << "\n";

    return p;
}

bool MainComponent::writeGeneratedPreset (const juce::var& value, juce::String& error)
{
    if (! value.isObject())
    {
        error = "AI response was not a JSON object.";
        return false;
    }

    // An unknown key or scale does not fail the preset; it falls back to C or major, keeping the
    // model's own spelling when it matches.
    const auto keyRoot = oneOf (value.getProperty ("keyRoot", {}), keyNames(), "C");
    const auto scaleMode = oneOf (value.getProperty ("scaleMode", {}), scaleModeNames(), "major");
    const auto name = textOf (value, "name");

    // A missing name or prompt fails the attempt and so counts towards the retry.
    if (name.isEmpty())
    {
        error = "AI response had no preset name.";
        return false;
    }

    // Type and style go through the same sanitiser as file names, with "Uncategorized" for an
    // empty value.
    const auto type = PresetPackageAnswer::sanitiseFileName (textOf (value, "type"), "Uncategorized");
    const auto style = PresetPackageAnswer::sanitiseFileName (textOf (value, "style"), "Uncategorized");
    const auto tags = textOf (value, "tags");
    const auto description = textOf (value, "description");

    const int octave = PresetPackageAnswer::clampedInt (value.getProperty ("octave", {}), 2, 6, 2);
    const int barsAsked = PresetPackageAnswer::clampedInt (value.getProperty ("bars", {}), -1, 64, 4);
    // Any bar count outside the allowed set, such as 3 or 64, becomes 4.
    const int bars = juce::Array<int> { 1, 2, 4, 8, 12, 16, 32 }.contains (barsAsked) ? barsAsked : 4;
    const bool bass = PresetPackageAnswer::isTrue (value.getProperty ("bass", {}));
    const int spicy = PresetPackageAnswer::clampedInt (value.getProperty ("spicy", {}), 0, 5, 0);
    const int space = PresetPackageAnswer::clampedInt (value.getProperty ("space", {}), 0, 5, 0);
    const int complexity = PresetPackageAnswer::clampedInt (value.getProperty ("complexity", {}), -10, 10, 0);
    const int density = PresetPackageAnswer::clampedInt (value.getProperty ("density", {}), -10, 10, 0);
    const bool onlyPrompt = PresetPackageAnswer::isTrue (value.getProperty ("onlyPrompt", {}));
    const auto prompt = textOf (value, "prompt");

    if (prompt.isEmpty())
    {
        error = "AI response had no prompt text.";
        return false;
    }

    // Presets land in Presets/Tovrin/<package> under the data directory, with the package name
    // sanitised as a folder name.
    const auto package = PresetPackageAnswer::sanitiseFileName (packageName, "Generated");
    const auto folder = ProductPaths::getInstance().getDataDirectory().getChildFile ("Presets").getChildFile ("Tovrin").getChildFile (package);

    if (! folder.createDirectory() || ! folder.isDirectory())
    {
        error = "Could not create " + folder.getFullPathName();
        return false;
    }

    const auto base = PresetPackageAnswer::sanitiseFileName (name, "Preset");
    auto file = folder.getChildFile (base + ".xml");

    // A name already taken gets a number, e.g. "Deep Pad.xml" exists so "Deep Pad 2.xml" is tried,
    // then "Deep Pad 3.xml"; an existing file is never overwritten.
    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (base + " " + juce::String (n) + ".xml");

    juce::XmlElement root ("TOVRIN_PRESET");
    root.setAttribute ("name", name);
    root.setAttribute ("author", "Tovrin");
    root.setAttribute ("type", type);
    root.setAttribute ("style", style);
    root.setAttribute ("package", package);
    root.setAttribute ("description", description);
    root.setAttribute ("tags", tags);
    root.setAttribute ("savedTimeMs", juce::String (juce::Time::currentTimeMillis()));

    // The generation settings sit in a child element beside the root's library attributes.
    auto* state = root.createNewChildElement ("NuvelGenerationState");
    state->setAttribute ("keyRoot", keyRoot);
    state->setAttribute ("scaleMode", scaleMode);
    state->setAttribute ("octave", octave);
    state->setAttribute ("bars", bars);
    state->setAttribute ("bass", bass ? 1 : 0);
    state->setAttribute ("spicy", spicy);
    state->setAttribute ("space", space);
    state->setAttribute ("complexity", complexity);
    state->setAttribute ("density", density);
    // The prompt text is stored as the state's "style" attribute and onlyPrompt as "freePrompt";
    // the root's own "style" attribute holds the genre label.
    state->setAttribute ("style", prompt);
    state->setAttribute ("freePrompt", onlyPrompt ? 1 : 0);

    // The file is written before the library row, so a failed write leaves no row pointing at a
    // missing file.
    if (! tovrin::presets::PresetFiles::writePresetFile (root, file))
    {
        error = "Could not write " + file.getFullPathName();
        return false;
    }

    // The library step does not decide success: the results of upsert and setNotes are not
    // checked, and the preset counts as saved once the file exists.
    if (presetDatabase != nullptr && presetDatabase->isOpen())
    {
        juce::StringArray tagList;
        // Tags are split at commas, trimmed and emptied entries dropped, so "dark, , techno" gives
        // two tags.
        tagList.addTokens (tags, ",", {});
        tagList.trim();
        tagList.removeEmptyStrings();

        presetDatabase->upsert (file.getFullPathName(), "preset", name, "Tovrin", type, style, package, tagList, description);
        const auto row = presetDatabase->findByPath (file.getFullPathName());

        // Notes are only set when the row was found and there is a description to copy into them.
        if (row.id >= 0 && description.isNotEmpty())
            presetDatabase->setNotes (row.id, description);
    }

    // The name is recorded only after the file was written, so later prompts ask the model to
    // avoid it.
    packageUsedNames.add (name);
    return true;
}

void MainComponent::reportPackageStatus (const juce::String& text, bool ok)
{
    // Every status line is both kept in the log and shown in the settings dialog, success or not.
    packageStatusLog.add (text);
    settingsDialog.setPackageGenerationStatus (text, ok);
}

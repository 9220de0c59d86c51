// The file side of MidiResult: building, exporting and reading standard MIDI files.
#include "engine/midi/MidiResult.h"

#include "engine/midi/MidiFileReader.h"
#include "engine/midi/PromptBuilder.h"
#include "engine/midi/TickNote.h"
#include "engine/network/NetworkLog.h"
#include "engine/system/AsciiText.h"

#include <cmath>

namespace
{
// Size in bytes of the write buffer handed to the FileOutputStream that writes each MIDI file.
constexpr int outputBufferSize = 32768;
// Export numbers are padded to three digits, so 001 through 999 form the numbered name series.
constexpr int highestExportNumber = 999;

// The model chooses midi_name: a long one must not push the file name past what file systems
// accept, or every export of that phrase would fail.
constexpr int maximumBaseNameLength = 100;

// Used only for the tempo part of a fallback file name. NaN gives 0, and clamping before llround
// keeps infinities and huge values inside what a 64-bit integer holds; 119.6 BPM becomes 120.
juce::int64 roundedTempo (double bpm)
{
    return std::isnan (bpm) ? 0 : std::llround (juce::jlimit (-1.0e9, 1.0e9, bpm));
}

/** The tempo field holds three bytes; a slower tempo than it can express is written as the
    slowest it can (about 3.58 BPM) instead of a wrapped value.
*/
int microsecondsPerQuarterNote (double bpm)
{
    const auto safeBpm = bpm >= 1.0 ? bpm : 1.0; // also catches NaN
    // At 120 BPM this gives 60000000 / 120 = 500000 microseconds per quarter note.
    const auto micros = std::round (60000000.0 / safeBpm);
    return static_cast<int> (juce::jlimit (1.0, static_cast<double> (0xffffff), micros));
}

// Events are sorted by tick and then by kind: 0 text meta, 1 tempo, 2 time signature, 3 note-off,
// 4 note-on, 5 all-notes-off. This puts a note-off before a note-on at the same tick, so a
// repeated pitch ends and then sounds again instead of being cut off.
struct TrackEvent
{
    int tick;
    int kind;
    juce::MidiMessage message;
};

// Adds a note-off and a note-on on channel 1 for each note and raises endTick to the latest note
// end. The caller seeds endTick with the minimum length, so the track never ends earlier than
// that.
void addNoteEvents (std::vector<TrackEvent>& events, const juce::Array<TickNote>& ticks, int& endTick)
{
    for (const auto& t : ticks)
    {
        events.push_back ({ t.endTick, 3, juce::MidiMessage::noteOff (1, t.note, static_cast<juce::uint8> (0)) });
        events.push_back ({ t.startTick, 4, juce::MidiMessage::noteOn (1, t.note, static_cast<juce::uint8> (t.velocity)) });
        endTick = juce::jmax (endTick, t.endTick);
    }
}

// Writes to a temporary sibling file and only then replaces the target, so a failed write leaves
// any existing target unchanged. Returns false for a directory target, a stream that fails to
// open, a failed write, a stream error or a failed final replace.
bool writeMidiFileReplacing (const juce::MidiFile& midiFile, const juce::File& target)
{
    if (target.isDirectory())
        return false;

    juce::TemporaryFile temp (target);

    {
        juce::FileOutputStream out (temp.getFile(), outputBufferSize);

        if (! out.openedOk() || ! midiFile.writeTo (out, 0))
            return false;

        // Flushing before the status check makes errors from buffered writes show up here and not
        // only when the stream closes.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

// Replaces one fixed diagnostics file on every export, whether or not the write succeeded. It
// writes nothing when the log folder is not an existing directory.
void writeExportDiagnostics (const juce::String& diagnostics, const juce::File& exported, bool written)
{
    auto text = diagnostics + "file=" + exported.getFullPathName() + "\n";

    if (! written)
        text << "error=the MIDI file could not be written\n";

    const auto folder = NetworkLog::getInstance().getFolder();

    if (folder.isDirectory())
        NetworkLog::replaceFileWithText (folder.getChildFile ("midi_export_diagnostics.txt"), text);
}
} // namespace

//==============================================================================
juce::String makeFileNameSafe (const juce::String& text)
{
    // Example: "My  Cool Riff!" is lowercased, its spaces become "my__cool_riff!", the "!" is
    // dropped and the run of underscores collapses, giving "my_cool_riff". Any character outside
    // a-z, 0-9, "_" and "-" is removed, including non-ASCII letters.
    auto safe = AsciiText::toLowerCase (text)
                    .replaceCharacters (" \t\r\n", "____")
                    .retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_-");

    // A single replace pass turns "___" into "__", so the loop repeats until no doubled underscore
    // is left.
    while (safe.contains ("__"))
        safe = safe.replace ("__", "_");

    return safe.trimCharactersAtStart ("_").trimCharactersAtEnd ("_");
}

// With no usable midiName the name is built from the parameters. For example, preset "Warm Pad",
// key C, octave 3, "minor", 4 bars at 120 BPM gives "warm_pad_c3_minor_4_120bpm". Bass phrases end
// in "bass" instead of a tempo.
juce::String makeExportBaseName (const MidiResult& phrase, const GenerationParameters& params)
{
    auto base = makeFileNameSafe (phrase.midiName);

    if (base.isEmpty())
    {
        const auto preset = params.presetName.isEmpty() || AsciiText::equalsIgnoreCase (params.presetName, "None")
                                ? juce::String ("nuvel")
                                : params.presetName;

        juce::StringArray parts;
        parts.add (makeFileNameSafe (preset));
        parts.add (makeFileNameSafe (params.keyRoot + juce::String (params.octave)));
        parts.add (makeFileNameSafe (params.scaleMode));
        parts.add (juce::String (params.bars));
        parts.add (params.bass ? juce::String ("bass") : juce::String (roundedTempo (params.bpm)) + "bpm");
        base = parts.joinIntoString ("_");
    }

    // The cut can end on an underscore, so trailing underscores are trimmed again after
    // shortening.
    return base.substring (0, maximumBaseNameLength).trimCharactersAtEnd ("_");
}

//==============================================================================
MidiFileBuild MidiResult::buildMidiFile (const GenerationParameters& params) const
{
    const auto ticks = toTickNotes (*this);

    std::vector<TrackEvent> events;
    events.reserve (static_cast<size_t> (ticks.size()) * 2 + 8);

    events.push_back ({ 0, 0, juce::MidiMessage::textMetaEvent (3, title.isNotEmpty() ? title : juce::String ("Nuvel")) });
    events.push_back ({ 0, 0, juce::MidiMessage::textMetaEvent (1, PromptBuilder::getParameterBlock (params)) });
    events.push_back ({ 0, 1, juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarterNote (params.bpm)) });
    events.push_back ({ 0, 2, juce::MidiMessage::timeSignatureMetaEvent (4, 4) });

    // A phrase without notes is never written as an empty file.
    int endTick = TickNote::minimumTicks;
    // When the phrase has no notes, the notes of the fallback pattern are written instead. The
    // diagnostics below still list only the phrase's own notes, so they report notes=0.
    addNoteEvents (events, ticks.isEmpty() ? toTickNotes (makeFallbackPattern()) : ticks, endTick);

    // The all-notes-off event sits at the final tick and so sets the length of the track.
    events.push_back ({ endTick, 5, juce::MidiMessage::allNotesOff (1) });

    // stable_sort keeps the insertion order for events that share a tick and kind, for example the
    // two text meta events at tick 0.
    std::stable_sort (events.begin(), events.end(), [] (const TrackEvent& a, const TrackEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
    });

    juce::MidiMessageSequence track;

    for (auto& e : events)
        track.addEvent (e.message, e.tick);

    MidiFileBuild build;
    // The file's resolution equals TickNote::ticksPerBeat, so the note ticks are written
    // unchanged.
    build.midiFile.setTicksPerQuarterNote (TickNote::ticksPerBeat);
    build.midiFile.addTrack (track);

    // A stream, not String appends: each append to a juce::String copies the whole text.
    juce::MemoryOutputStream d;
    d << "format=0\n"
      << "ppq=" << TickNote::ticksPerBeat << "\n"
      << "notes=" << ticks.size() << "\n"
      << "endTick=" << endTick << "\n"
      << "endBeats=" << formatGeneralNumber (endTick / static_cast<double> (TickNote::ticksPerBeat)) << "\n";

    for (const auto& t : ticks)
        d << "note=" << t.note << " startTick=" << t.startTick << " endTick=" << t.endTick
          << " durationTicks=" << (t.endTick - t.startTick) << " velocity=" << t.velocity << "\n";

    build.diagnostics = d.toString();
    return build;
}

// Probes base_001.mid, base_002.mid and so on, and writes to the first number that does not exist.
// If base_001 and base_002 exist, the export goes to base_002's successor, base_003.mid. Returns
// an empty File when nothing was written.
juce::File MidiResult::exportToFolder (const GenerationParameters& params, const juce::File& folder) const
{
    const auto build = buildMidiFile (params);
    // The result of createDirectory is not checked; a folder that cannot be made shows up as a
    // failed write below.
    folder.createDirectory();

    const auto base = makeExportBaseName (*this, params);
    int number = 1;

    while (number <= highestExportNumber && folder.getChildFile (base + "_" + juce::String (number).paddedLeft ('0', 3) + ".mid").exists())
        ++number;

    const auto target = folder.getChildFile (base + "_" + juce::String (number).paddedLeft ('0', 3) + ".mid");

    // Past the last free number the export is refused rather than replacing a user's file.
    const auto written = ! target.exists() && writeMidiFileReplacing (build.midiFile, target);
    writeExportDiagnostics (build.diagnostics, target, written);

    return written ? target : juce::File();
}

// Unlike exportToFolder, this replaces an existing file at the given path, through the
// temporary-file swap.
juce::File MidiResult::exportToFile (const GenerationParameters& params, const juce::File& file) const
{
    const auto build = buildMidiFile (params);
    file.getParentDirectory().createDirectory();

    const auto written = writeMidiFileReplacing (build.midiFile, file);
    writeExportDiagnostics (build.diagnostics, file, written);

    return written ? file : juce::File();
}

//==============================================================================
MidiResult MidiResult::fromMidiFile (const juce::File& file)
{
    // Only the phrase is kept from the reader's result; everything else it returns is discarded.
    return MidiFileReader::readFile (file).phrase;
}

MidiResult MidiResult::fromMidiData (const void* data, size_t sizeInBytes, const juce::String& title)
{
    return MidiFileReader::read (data, sizeInBytes, title).phrase;
}

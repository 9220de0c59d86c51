#include "editor/PhraseState.h"

#include "engine/network/AiHttpExchange.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/Utf8Text.h"
#include "engine/system/AsciiText.h"

#include <cmath>
#include <cstring>

static_assert (PhraseState::maximumTextJsonBytes >= 2 * (juce::int64) tovrin::network::maxAnswerBytes,
               "the answer kept with a phrase fits the stored text");

namespace
{
/** What fromJson builds of a stored text at most: the notes, each an object of a few members,
    in one array of the root object.
*/
constexpr BoundedJson::Limits storedPhraseLimits { MidiResult::maximumNotes, 64, MidiResult::maximumNotes * 8 };

// Converting a huge or non-finite number straight to int is undefined; clamp it as a double.
// Number texts are read without the framework's exponent overflow.
int clampedInt (const juce::var& value, int lo, int hi)
{
    const auto d = BoundedJson::toDouble (value);
    return std::isfinite (d) ? (int) juce::jlimit ((double) lo, (double) hi, d) : lo;
}
} // namespace

juce::String PhraseState::toJson (const MidiResult& phrase)
{
    auto* root = new juce::DynamicObject();
    juce::var rootVar (root);
    root->setProperty ("title", phrase.title);
    root->setProperty ("rawJson", phrase.rawJson);
    root->setProperty ("parseDiagnostics", phrase.parseDiagnostics);

    juce::Array<juce::var> notes;
    notes.ensureStorageAllocated (phrase.notes.size());

    for (const auto& n : phrase.notes)
    {
        auto* note = new juce::DynamicObject();
        note->setProperty ("note", n.note);
        note->setProperty ("startBeat", n.startBeat);
        note->setProperty ("durationBeats", n.durationBeats);
        note->setProperty ("velocity", n.velocity);
        notes.add (juce::var (note));
    }

    root->setProperty ("notes", notes);
    return juce::JSON::toString (rootVar, false, 15);
}

juce::String PhraseState::toStoredForm (const MidiResult& phrase)
{
    const auto json = toJson (phrase);
    juce::MemoryOutputStream packed;

    {
        // The fastest level: the numbers and keys repeat so much that it packs nearly as well
        // as the best, and this runs at every change of a phrase of up to 65,536 notes.
        juce::GZIPCompressorOutputStream gzip (packed, 1, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gzip.write (json.toRawUTF8(), json.getNumBytesAsUTF8());
    }

    return storedFormPrefix + juce::Base64::toBase64 (packed.getData(), packed.getDataSize());
}

bool PhraseState::fromStoredForm (const juce::String& stored, MidiResult& phrase)
{
    LeftOut leftOut;
    return fromStoredForm (stored, phrase, leftOut);
}

bool PhraseState::fromStoredForm (const juce::String& stored, MidiResult& phrase, LeftOut& leftOut)
{
    leftOut = LeftOut();

    if (! stored.startsWith (storedFormPrefix))
        return fromJson (stored, phrase, leftOut);

    phrase = MidiResult();
    juce::MemoryOutputStream json;

    if (! unpackStoredForm (stored, json, leftOut))
        return false;

    // Damaged or cut-short data ends the stream early; what came out of it is no whole JSON
    // object, which the reader below refuses.
    if (! Utf8Text::isValid (json.getData(), json.getDataSize()))
        return false;

    return fromJson (juce::String::fromUTF8 (static_cast<const char*> (json.getData()), (int) json.getDataSize()), phrase, leftOut);
}

bool PhraseState::unpackStoredForm (const juce::String& stored, juce::MemoryOutputStream& json, LeftOut& leftOut)
{
    json.reset();
    juce::MemoryOutputStream packed;

    if (! stored.startsWith (storedFormPrefix) || ! juce::Base64::convertFromBase64 (packed, stored.substring ((int) std::strlen (storedFormPrefix))))
        return false;

    juce::MemoryInputStream packedIn (packed.getData(), packed.getDataSize(), false);
    juce::GZIPDecompressorInputStream gzip (&packedIn, false, juce::GZIPDecompressorInputStream::gzipFormat);

    // gzip data ends with the unpacked size (modulo 2^32): room for it at once, not by steps.
    // The size is the data's own word, so no more is taken than the data could unpack to
    // (deflate packs at most about 1032 to 1).
    if (packed.getDataSize() >= 4)
        json.preallocate (juce::jmin ((size_t) maximumStoredJsonBytes, packed.getDataSize() * 1032,
                                      (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (packed.getData(), packed.getDataSize() - 4))));

    juce::HeapBlock<char> chunk (65536);

    for (;;)
    {
        const auto got = gzip.read (chunk, 65536);

        if (got <= 0)
            break;

        if (json.getDataSize() + (size_t) got > (size_t) maximumStoredJsonBytes)
        {
            leftOut.tooLarge = true;
            return false;
        }

        json.write (chunk, (size_t) got);
    }

    return true;
}

bool PhraseState::fromJson (const juce::String& json, MidiResult& phrase)
{
    LeftOut leftOut;
    return fromJson (json, phrase, leftOut);
}

bool PhraseState::fromJson (const juce::String& json, MidiResult& phrase, LeftOut& leftOut)
{
    phrase = MidiResult();

    if (json.getNumBytesAsUTF8() > (size_t) maximumStoredJsonBytes)
    {
        leftOut.tooLarge = true;
        return false;
    }

    // The text comes from a host's project: nesting deep enough to exhaust the stack and more
    // different member names than any phrase holds are refused, and no more items are built
    // than the longest phrase holds.
    const auto parsed = BoundedJson::parse (json, storedPhraseLimits, leftOut.notesPastTheCap);

    // isObject() is also true of arrays; only a real object holds a phrase.
    if (parsed.getDynamicObject() == nullptr)
    {
        leftOut.tooManyNames = ! BoundedJson::memberNamesAreWithinLimit (json);
        return false;
    }

    phrase.title = parsed["title"].toString();
    phrase.rawJson = parsed["rawJson"].toString();
    phrase.parseDiagnostics = parsed["parseDiagnostics"].toString();

    if (const auto* notes = parsed["notes"].getArray())
    {
        phrase.notes.ensureStorageAllocated (notes->size());

        for (const auto& item : *notes)
        {
            if (item.getDynamicObject() == nullptr)
                continue;

            MidiNote note;
            note.note = clampedInt (item["note"], 0, 127);
            note.startBeat = BoundedJson::toDouble (item["startBeat"]);
            note.durationBeats = BoundedJson::toDouble (item["durationBeats"]);
            note.velocity = item.hasProperty ("velocity") ? clampedInt (item["velocity"], 1, 127) : 100;
            phrase.notes.add (note);
        }
    }

    leftOut.notesPastTheEnd = keepWithinLongestPhrase (phrase.notes);
    return true;
}

int PhraseState::keepWithinLongestPhrase (juce::Array<MidiNote>& notes)
{
    const auto before = notes.size();

    notes.removeIf ([] (const MidiNote& n) {
        return ! std::isfinite (n.startBeat) || ! std::isfinite (n.durationBeats) || n.startBeat >= maximumBeats;
    });

    for (auto& n : notes)
    {
        n.startBeat = juce::jmax (0.0, n.startBeat);
        n.durationBeats = juce::jlimit (minimumDurationBeats, juce::jmax (minimumDurationBeats, maximumBeats - n.startBeat), n.durationBeats);
    }

    return before - notes.size();
}

juce::String PhraseState::LeftOut::describe (int notesKept) const
{
    if (tooLarge)
        return "The saved phrase was not restored: it is larger than the longest phrase can be.";

    if (tooManyNames)
        return "The saved phrase was not restored: its text names more than " + juce::String (BoundedJson::maximumMemberNames) + " different members.";

    if (! notesPastTheCap && notesPastTheEnd == 0)
        return {};

    juce::String text ("The saved phrase held more than a phrase keeps: kept " + juce::String (notesKept) + " notes");

    if (notesPastTheCap)
        text << " (at most " << MidiResult::maximumNotes << ")";

    if (notesPastTheEnd > 0)
        text << " up to bar " << maximumBars << ", left out " << notesPastTheEnd << " later notes";

    return text + ".";
}

int PhraseState::barsForNotes (const juce::Array<MidiNote>& notes)
{
    double end = 0.0;

    for (const auto& n : notes)
        end = juce::jmax (end, n.startBeat + n.durationBeats);

    if (! std::isfinite (end))
        return maximumBars;

    return juce::jlimit (4, maximumBars, (int) std::ceil (juce::jmin (end, maximumBeats) * 0.25));
}

bool PhraseState::shiftOctave (MidiResult& phrase, int direction)
{
    if (phrase.notes.isEmpty() || direction == 0)
        return false;

    int lo = 127, hi = 0;

    for (const auto& n : phrase.notes)
    {
        lo = juce::jmin (lo, n.note);
        hi = juce::jmax (hi, n.note);
    }

    if ((direction > 0 && hi + 12 > 127) || (direction < 0 && lo - 12 < 0))
        return false;

    const int step = direction > 0 ? 12 : -12;

    for (auto& n : phrase.notes)
        n.note += step;

    return true;
}

juce::File PhraseState::withMidiExtension (const juce::File& file)
{
    if (AsciiText::hasFileExtension (file, ".mid"))
        return file;

    return file.withFileExtension ("mid");
}

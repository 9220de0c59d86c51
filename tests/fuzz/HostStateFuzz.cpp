// The XML text of a host project's state blob, and the saved phrase inside it.

#include "FuzzTarget.h"

#include "audio/HostStateReader.h"
#include "editor/PhraseState.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/Utf8Text.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
void readPhrase (const juce::String& json)
{
    MidiResult phrase;

    if (PhraseState::fromStoredForm (json, phrase))
        for (const auto& n : phrase.notes)
            nuvel::fuzz::requireThat (n.startBeat >= 0.0 && n.startBeat < PhraseState::maximumBeats, "restored starts lie in the phrase");
}
} // namespace

NUVEL_FUZZ_TARGET (HostState)
{
    // The input is the XML text; the blob wraps it as copyXmlToBinary does (magic, length,
    // text, zero).
    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356);
    blob.writeInt ((int) size);
    blob.write (data, size);
    blob.writeByte (0);

    juce::String whyRefused;

    if (auto xml = HostStateReader::readXml (blob.getData(), (int) blob.getDataSize(), whyRefused))
    {
        const auto tree = juce::ValueTree::fromXml (*xml);

        // What the editor reads back: the phrase, and numbers from any property.
        readPhrase (tree.getProperty ("midiPreviewResult").toString());

        for (int i = 0; i < tree.getNumProperties(); ++i)
            juce::ignoreUnused (BoundedJson::toDouble (tree.getProperty (tree.getPropertyName (i))));
    }
    else
    {
        nuvel::fuzz::requireThat (whyRefused.isNotEmpty(), "a refused state says why");
    }

    // The same bytes as a saved phrase on its own.
    readPhrase (Utf8Text::fromBytes (data, size));
}

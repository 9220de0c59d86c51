/*
 * Turns demo script JSON into a DemoScript. The raw bytes are checked for UTF-8 and the nesting
 * depth is checked before BoundedJson parses the text. validateDemoScript then collects every
 * structural error. Only after that are the top-level fields and each action copied out by
 * parseDemoAction. A narration action whose text is too long for one caption is split into several
 * timed actions, using the chunk limit from the script's "tts" block. parseStyleColour reads the
 * colour strings of the style blocks.
 */
#include "demo/DemoScript.h"

#include "engine/system/BoundedJson.h"
#include "ui/ControlValue.h"

#include <cmath>

namespace tovrin::demo
{
namespace
{
juce::String textOf (const juce::var& object, const juce::Identifier& key)
{
    // An absent key reads as an empty string, which the callers treat as "not set".
    return object.getProperty (key, {}).toString();
}

bool isAbsent (const juce::var& value)
{
    return value.isVoid() || value.isUndefined();
}

/** Adds one ended sentence, trimmed, when anything is left of it. */
void addSentence (juce::StringArray& sentences, const juce::String& sentence)
{
    const auto trimmed = sentence.trim();

    if (trimmed.isNotEmpty())
        sentences.add (trimmed);
}

juce::StringArray splitSentences (const juce::String& text)
{
    juce::StringArray sentences;
    juce::String current;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // A "|" always ends a sentence and is not itself kept in the text.
        if (c == '|')
        {
            addSentence (sentences, current);
            current.clear();
            continue;
        }

        current += juce::String::charToString (c);

        if (c == '.' || c == '!' || c == '?')
        {
            // A full stop ends a sentence only before white space or at the end of the text, so
            // "3.5 dB" stays in one piece.
            if (p.isEmpty() || juce::CharacterFunctions::isWhitespace (*p))
            {
                addSentence (sentences, current);
                current.clear();
            }
        }
    }

    addSentence (sentences, current);

    // When no sentence survives trimming, the trimmed whole text stands in, so at least one entry
    // is always returned.
    if (sentences.isEmpty())
        sentences.add (text.trim());

    return sentences;
}

void splitByLength (juce::StringArray& chunks, const juce::String& sentence, int limit)
{
    const int length = sentence.length();

    if (length <= limit)
    {
        chunks.add (sentence);
        return;
    }

    // Chooses the fewest groups that fit within the limit and aims each group at an equal share.
    // For example, 250 characters with a limit of 110 gives 3 groups of about 83 characters each.
    const int groupCount = (length + limit - 1) / limit;
    const int targetLength = length / groupCount;

    juce::StringArray words;
    words.addTokens (sentence, " ", {});

    juce::String group;
    int emitted = 0;

    for (const auto& word : words)
    {
        // Runs of spaces yield empty tokens, and these are skipped.
        if (word.trim().isEmpty())
            continue;

        // A group closes when the next word would take it past the target length plus one. At most
        // groupCount − 1 groups close early, so the last group takes all the remaining words.
        const bool startsNewGroup = group.isNotEmpty() && group.length() + 1 + word.length() > targetLength + 1
                                    && emitted < groupCount - 1;

        if (startsNewGroup)
        {
            chunks.add (group);
            ++emitted;
            group = word;
        }
        else
        {
            group = group.isEmpty() ? word : group + " " + word;
        }
    }

    if (group.isNotEmpty())
        chunks.add (group);
}

/** The framework's colour-from-text reading (hex digits only, the last eight count), done on
    an unsigned value so no digit shifts into a sign bit.
*/
juce::uint32 parseHexDigits (const juce::String& text)
{
    juce::uint32 result = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        // Any character that is not a hex digit, including the "x" of "0x", is skipped. Because
        // the shift drops high bits, only the last eight digits count.
        if (digit >= 0)
            result = (result << 4) | (juce::uint32) digit;
    }

    return result;
}

int captionLimitOf (const juce::var& ttsBlock)
{
    if (! isJsonObject (ttsBlock))
        return defaultMaxCaptionChars;

    // Read as a number first: a huge value must not overflow the integer.
    const auto limit = BoundedJson::toDouble (ttsBlock.getProperty ("maxcaptionchars", 0));
    // Values below 1, including zero, negatives and NaN, fall back to the default. Large values
    // are capped at one million before the conversion to int.
    return limit >= 1.0 ? (int) juce::jmin (limit, 1.0e6) : defaultMaxCaptionChars;
}
} // namespace

//==============================================================================
bool parseDemoScriptBytes (const juce::MemoryBlock& bytes, DemoScript& script, juce::Array<DemoScriptError>& errors)
{
    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // A byte-order mark is not part of the text.
    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    // The validity check is limited to the largest int length the framework accepts.
    if (size > 0 && ! juce::CharPointer_UTF8::isValidString (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max())))
    {
        errors.clearQuick();
        errors.add ({ {}, "script is not valid UTF-8 text" });
        return false;
    }

    return parseDemoScript (juce::String::fromUTF8 (data, (int) size), script, errors);
}

bool parseDemoScript (const juce::String& json, DemoScript& script, juce::Array<DemoScriptError>& errors)
{
    if (! BoundedJson::isNestingParseable (json))
    {
        errors.clearQuick();
        errors.add ({ {}, "script nests too deeply" });
        return false;
    }

    juce::var root;
    // The framework's reader overflows on long numbers; this one clamps them first.
    const auto parsed = BoundedJson::parse (json, root);

    if (parsed.failed())
    {
        errors.clearQuick();
        errors.add ({ {}, parsed.getErrorMessage() });
        return false;
    }

    auto found = validateDemoScript (root);

    if (! found.isEmpty())
    {
        // Swapping hands every validation error to the caller, replacing what was there before.
        errors.swapWith (found);
        return false;
    }

    DemoScript result;
    result.id = textOf (root, "id");
    result.version = textOf (root, "version");
    result.duration = BoundedJson::toDouble (root.getProperty ("duration", 0.0));
    result.localization = root.getProperty ("localization", {});
    result.openai = root.getProperty ("openai", {});
    result.tts = root.getProperty ("tts", {});
    result.highlight = root.getProperty ("highlight", {});
    result.mouse = root.getProperty ("mouse", {});
    result.progress = root.getProperty ("progress", {});

    const int captionLimit = captionLimitOf (result.tts);

    if (const auto* actions = root.getProperty ("actions", {}).getArray())
    {
        for (const auto& element : *actions)
        {
            auto action = parseDemoAction (element);

            if (action.type == "tts" && action.text.isNotEmpty())
            {
                const auto chunks = splitNarrationText (action.text, captionLimit);

                // A split narration becomes one action per chunk, each with every other field
                // copied and start times 0.6 s apart. For example, three chunks at 2.0 s start at
                // 2.0, 2.6 and 3.2 s. A single chunk keeps the original action and its text
                // unchanged.
                if (chunks.size() > 1)
                {
                    for (int i = 0; i < chunks.size(); ++i)
                    {
                        auto chunk = action;
                        chunk.text = chunks[i];
                        chunk.at = action.at + narrationChunkSpacingSeconds * i;
                        result.actions.add (chunk);
                    }

                    continue;
                }
            }

            result.actions.add (action);
        }
    }

    // The script is assigned only here, so every failure path leaves the caller's script
    // untouched.
    script = result;
    return true;
}

juce::Array<DemoScriptError> validateDemoScript (const juce::var& root)
{
    juce::Array<DemoScriptError> errors;

    if (! isJsonObject (root))
    {
        errors.add ({ "$", "root must be an object" });
        return errors;
    }

    auto* object = root.getDynamicObject();

    // Without "actions" there is nothing more to check, so this error is returned on its own.
    if (! object->hasProperty ("actions"))
    {
        errors.add ({ "actions", "required" });
        return errors;
    }

    const auto actions = object->getProperty ("actions");

    // A non-array "actions" is reported, but checking goes on so that duration errors are reported
    // too.
    if (! actions.isArray())
        errors.add ({ "actions", "must be an array" });

    // A number may come as text ("nan", "1e999"): NaN passes a sign check and an infinity is
    // never reached, so either would keep the timeline from ever ending.
    const auto duration = ControlValue::readFinite (object->getProperty ("duration"));

    if (! duration.has_value())
        errors.add ({ "duration", "must be a finite number" });
    else if (*duration < 0.0)
        errors.add ({ "duration", "must be non-negative" });

    if (const auto* elements = actions.getArray())
    {
        for (int i = 0; i < elements->size(); ++i)
        {
            const auto& element = elements->getReference (i);

            // The error path names the element by its index, as in "actions[3].type".
            if (! isJsonObject (element) || textOf (element, "type").isEmpty())
                errors.add ({ "actions[" + juce::String (i) + "].type", "required" });
        }
    }

    return errors;
}

DemoAction parseDemoAction (const juce::var& value)
{
    DemoAction action;

    if (! isJsonObject (value))
        return action;

    action.type = textOf (value, "type");
    action.id = textOf (value, "id");
    action.target = textOf (value, "target");
    action.parameter = textOf (value, "parameter");
    action.text = textOf (value, "text");
    action.command = textOf (value, "command");
    action.preset = textOf (value, "preset");
    action.easing = textOf (value, "easing");
    action.voice = textOf (value, "voice");
    action.instructions = textOf (value, "instructions");
    action.value = value.getProperty ("value", {});
    action.arguments = value.getProperty ("arguments", {});
    action.duration = BoundedJson::toDouble (value.getProperty ("duration", 0.0));
    action.at = BoundedJson::toDouble (value.getProperty ("at", 0.0));
    action.normalized = (bool) value.getProperty ("normalized", false);

    const auto notify = value.getProperty ("notifyHost", {});
    // notifyHost is true unless the key is present, so only an explicit false turns it off.
    action.notifyHost = isAbsent (notify) ? true : (bool) notify;
    action.bypassed = (bool) value.getProperty ("bypassed", false);

    if (const auto* nested = value.getProperty ("actions", {}).getArray())
        action.actions = *nested;

    return action;
}

juce::StringArray splitNarrationText (const juce::String& text, int maxChars)
{
    // A limit below 20 is raised to 20, so tiny or zero settings still give readable chunks.
    const int limit = juce::jmax (20, maxChars);
    juce::StringArray chunks;

    for (const auto& sentence : splitSentences (text))
        splitByLength (chunks, sentence, limit);

    return chunks;
}

juce::Colour parseStyleColour (const juce::var& value, juce::Colour fallback)
{
    if (! value.isString())
        return fallback;

    auto text = value.toString().trim();

    // "#RRGGBB" becomes "0xffRRGGBB", which is opaque. "#AARRGGBB" becomes "0xffAARRGGBB", where
    // only the last eight digits count, so the script's own alpha is kept.
    if (text.startsWithChar ('#'))
        text = "0xff" + text.substring (1);

    const juce::Colour colour (parseHexDigits (text));
    // A colour with zero alpha falls back, so "#00FF0000", an empty string and text with no hex
    // digits all give the fallback.
    return colour.getAlpha() == 0 ? fallback : colour;
}

} // namespace tovrin::demo

#pragma once

#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

namespace nuvel::test
{
/** Catches the one result a callback is given. */
template <typename Result>
struct Captured
{
    std::optional<Result> value;
    int calls = 0;

    std::function<void (const Result&)> callback()
    {
        return [this] (const Result& r) {
            value = r;
            ++calls;
        };
    }

    bool wait (int timeoutMs = 60000)
    {
        return pumpUntil ([this] { return value.has_value(); }, timeoutMs);
    }
};

/** Parses a request body; the tests compare parsed values, not text. */
inline juce::var parseBody (const juce::String& text)
{
    return juce::JSON::parse (text);
}

/** The names of an object's members in order. */
inline juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;

    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());

    return names;
}

} // namespace nuvel::test

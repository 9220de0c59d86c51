#include "engine/system/BoundedJson.h"

bool BoundedJson::isNestingParseable (const juce::String& text)
{
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (c == '\\')
            {
                if ((++p).isEmpty())
                    break;
            }
            else if (c == quote)
            {
                quote = 0;
            }

            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '{' || c == '[')
        {
            if (++depth > maximumNesting)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
    }

    return true;
}

juce::var BoundedJson::parse (const juce::String& text)
{
    return isNestingParseable (text) ? juce::JSON::parse (text) : juce::var();
}

juce::var BoundedJson::fromString (const juce::String& text)
{
    return isNestingParseable (text) ? juce::JSON::fromString (text) : juce::var();
}

#include "TextFolding.h"

#include "AsciiText.h"

#include <locale.h>
#include <wctype.h>

namespace
{
/** The fixed locale whose case tables fold, opened once for the process (a host may load
    and unload the plug-in; the destructor gives it back). */
struct FoldingLocale
{
    FoldingLocale() noexcept : handle (newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr)) {}

    ~FoldingLocale()
    {
        if (handle != (locale_t) nullptr)
            freelocale (handle);
    }

    locale_t handle;

    JUCE_DECLARE_NON_COPYABLE (FoldingLocale)
};

locale_t foldingLocale() noexcept
{
    static const FoldingLocale locale;
    return locale.handle;
}
} // namespace

//==============================================================================
juce::juce_wchar TextFolding::fold (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return AsciiText::toLowerCase (c);

    const auto locale = foldingLocale();

    if (locale == (locale_t) nullptr)
        return c;

    // Upper then lower: one fold for the forms that have no case pair of their own, such as
    // the final sigma, the long s or the Kelvin sign.
    return (juce::juce_wchar) towlower_l (towupper_l ((wint_t) c, locale), locale);
}

juce::String TextFolding::fold (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result += fold (p.getAndAdvance());

    return result;
}

bool TextFolding::contains (const juce::String& text, const juce::String& part)
{
    return fold (text).contains (fold (part));
}

int TextFolding::compare (const juce::String& a, const juce::String& b)
{
    // Folded letters are compared as capitals: ASCII names keep the order the framework's
    // compareIgnoreCase gives them ("_" after the letters).
    for (auto pa = a.getCharPointer(), pb = b.getCharPointer();;)
    {
        const auto ca = AsciiText::toUpperCase (fold (pa.getAndAdvance()));
        const auto cb = AsciiText::toUpperCase (fold (pb.getAndAdvance()));

        if (ca != cb)
            return ca < cb ? -1 : 1;

        if (ca == 0)
            return 0;
    }
}

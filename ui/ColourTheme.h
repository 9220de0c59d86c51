#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tovrin::ui
{

//==============================================================================
/** One colour theme: a name, twenty-three colours and a few travelling flags.

    A plain value. Every consumer keeps its own copy; the built-in list is rebuilt on each
    request, so nothing ever points into it. A default-constructed theme carries the colours
    of "Tovrin Dark" under the name "Untitled Theme".
*/
struct ColourTheme
{
    juce::String name { "Untitled Theme" };

    juce::Colour accent { 0xff69d2ff };
    juce::Colour border { 0xff2b3440 };
    juce::Colour titleText { 0xffffffff };
    juce::Colour labelText { 0xffb8c4d0 };
    juce::Colour surfaceRaised { 0xff15181f };
    juce::Colour surfaceSunken { 0xff11141a };
    juce::Colour bodyText { 0xffe8eef7 };
    juce::Colour inputText { 0xffcfe6ff };
    juce::Colour secondaryAccent { 0xffffa500 };
    juce::Colour warning { 0xffffc857 };
    juce::Colour error { 0xffff5c5c };
    juce::Colour windowBackground { 0xff0b0d11 };
    juce::Colour panelBackground { 0xff11161d };
    juce::Colour controlBackground { 0xff1a222b };
    juce::Colour controlText { 0xffe8eef7 };
    juce::Colour mutedText { 0xff9eabb8 };
    juce::Colour controlOutline { 0xff526272 };
    juce::Colour focusOutline { 0xff69d2ff };
    juce::Colour selectedBackground { 0xff69d2ff };
    juce::Colour selectedText { 0xff071018 };
    juce::Colour disabledBackground { 0xff182027 };
    juce::Colour disabledText { 0xff71808d };
    juce::Colour extraAccent { 0xff69d2ff };

    /** One of the typeface placeholders "<Sans-Serif>", "<Serif>" or "<Monospaced>". */
    juce::String fontName { "<Sans-Serif>" };
    bool highContrast = false;
    bool reservedFlag = false;
    float fontHeight = 15.0f;

    /** Field-by-field equality (names, colours, font fields and flags). */
    bool operator== (const ColourTheme& other) const;
    bool operator!= (const ColourTheme& other) const { return ! operator== (other); }
};

//==============================================================================
/** Thirty entries carrying the built-in names; their other values only become meaningful
    once applyThemePaletteOverrides has run over them. */
juce::Array<ColourTheme> createBaseThemes();

/** Writes the built-in values of every index 0..29 the array holds into that entry; entries
    beyond index 29 stay as they are. */
void applyThemePaletteOverrides (juce::Array<ColourTheme>& themes);

/** The thirty built-in themes in their fixed order, built afresh on every call. */
juce::Array<ColourTheme> getThemeList();

/** The built-in theme at the index clamped to the list (the default theme if the list were
    ever empty). */
ColourTheme getThemeByIndex (int index);

} // namespace tovrin::ui

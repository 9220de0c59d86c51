// Text through the fallback typeface beside the framework's own: laying out and drawing the
// texts of a result row (a name and its details) as the browser paints it, once with the face
// the framework picks for the default font (the baseline), once through FallbackTypeface, and
// once for a name in Japanese and Greek, which needs two faces.

#include "ui/FallbackTypeface.h"

#include <benchmark/benchmark.h>

namespace
{
enum Face
{
    frameworkFace,
    fallbackFace
};

juce::String rowText (int which)
{
    if (which == 0)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 Warm Pad 2 \xe2\x80\x94 Tovrin, Lead, Pop, Initial"));

    return juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 \xe5\xa4\x9c\xe3\x81\xae\xe6\x97\x8b\xe5\xbe\x8b \xce\x94\xce\xad\xce\xbb\xcf\x84\xce\xb1 \xe2\x80\x94 Tovrin, Lead, Pop"));
}

// state.range(0): the face (frameworkFace, fallbackFace); state.range(1): 0 Latin row, 1 mixed-script row.
void BM_RowTextLayoutAndDraw (benchmark::State& state)
{
    auto own = juce::Font::getDefaultTypefaceForFont (juce::Font (14.0f));
    juce::Typeface::Ptr face = own;

    if (state.range (0) == fallbackFace)
        face = new tovrin::ui::FallbackTypeface (own);

    const auto font = juce::Font (face).withHeight (14.0f);
    const auto text = rowText ((int) state.range (1));
    juce::Image image (juce::Image::ARGB, 600, 24, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        g.drawText (text, 0, 0, 600, 24, juce::Justification::centredLeft, true);
        benchmark::DoNotOptimize (font.getStringWidthFloat (text));
    }

    state.SetLabel ((state.range (0) == fallbackFace ? "fallback typeface, " : "framework's typeface, ") + std::string (state.range (1) == 0 ? "Latin row" : "Japanese and Greek row"));
}
} // namespace

BENCHMARK (BM_RowTextLayoutAndDraw)->Args ({ frameworkFace, 0 })->Args ({ fallbackFace, 0 })->Args ({ frameworkFace, 1 })->Args ({ fallbackFace, 1 })->Unit (benchmark::kMicrosecond);

// What the instructions box costs for the edits a person makes in it, at several lengths, for
// text without a space against spaced text (a space every 8 characters) of the same length.
// Each edit ends with a paint of the box, as the window's next frame would. The caret stands
// at the end of the text, where a paint has to lay out every line before the visible ones.
//
// The framework's editor laid out a word too wide for a line again from its start for every
// line it wrapped onto, and filled a selection with one merged rectangle per word of the whole
// selection: an unbroken run of 200,000 characters, or 100,000 spaced characters selected,
// kept the window busy for minutes. Unbroken over spaced should stay near 1 at every length.
//
// Pasted lines (spaced text with a line end every 32 characters of what the box holds) come
// with LF, CR LF or lone CR line ends. Both the box and the framework's editor turned each CR
// LF pair into LF on its own, copying the whole text every time: a paste of a million
// characters with CR LF line ends took half a minute. CR LF over LF, and lone CR over LF,
// should stay near 1 at every length.

#include "ui/TovrinMemoEditor.h"

#include <benchmark/benchmark.h>

namespace
{
enum class Kind
{
    spaced,
    unbroken,
    lfLines,
    crLfLines,
    crLines
};

/** Text the box holds @p length characters of once pasted. */
juce::String textOf (int length, Kind kind, char letter)
{
    std::string text ((size_t) length, letter);

    if (kind != Kind::unbroken)
        for (size_t i = 7; i < text.size(); i += 8)
            text[i] = ' ';

    if (kind == Kind::spaced || kind == Kind::unbroken)
        return juce::String (text);

    std::string lines;
    lines.reserve (text.size() + text.size() / 32 + 1);

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i % 32 != 31)
            lines += text[i];
        else if (kind == Kind::lfLines)
            lines += '\n';
        else if (kind == Kind::crLfLines)
            lines += "\r\n";
        else
            lines += '\r';
    }

    return juce::String (lines);
}

enum class Edit
{
    pasteOverAll,
    selectAllAndPaint,
    typeOneCharacter,
    undoOneCharacter
};

void paint (tovrin::ui::TovrinMemoEditor& box)
{
    benchmark::DoNotOptimize (box.createComponentSnapshot (box.getLocalBounds()));
}

void measure (benchmark::State& state, Edit edit, Kind kind)
{
    // Room for the typed character: the box at its limit refuses it.
    const auto typing = edit == Edit::typeOneCharacter || edit == Edit::undoOneCharacter;
    const auto length = (int) state.range (0) - (typing ? 1 : 0);
    const juce::String texts[] { textOf (length, kind, 'x'), textOf (length, kind, 'z') };
    const juce::KeyPress typed ('y', {}, 'y');

    // At the size the main window gives it.
    tovrin::ui::TovrinMemoEditor box;
    box.setSize (420, 120);
    box.setText (texts[0], false);
    box.moveCaretToEnd (false);
    paint (box);
    int next = 1;

    for (auto _ : state)
    {
        switch (edit)
        {
            case Edit::pasteOverAll:
                state.PauseTiming();
                box.selectAll();
                state.ResumeTiming();
                box.insertTextAtCaret (texts[next]);
                next = 1 - next;
                paint (box);
                break;

            case Edit::selectAllAndPaint:
                box.selectAll();
                paint (box);
                state.PauseTiming();
                box.moveCaretToEnd (false);
                state.ResumeTiming();
                break;

            case Edit::typeOneCharacter:
                box.keyPressed (typed);
                paint (box);
                state.PauseTiming();
                box.undo();
                state.ResumeTiming();
                break;

            case Edit::undoOneCharacter:
                state.PauseTiming();
                box.keyPressed (typed);
                state.ResumeTiming();
                box.undo();
                paint (box);
                break;
        }
    }

    if (box.getTotalNumChars() != length)
        state.SkipWithError ("the box lost or gained characters");
}

void BM_MemoPasteOverAllSpaced (benchmark::State& state)
{
    measure (state, Edit::pasteOverAll, Kind::spaced);
}

void BM_MemoPasteOverAllUnbroken (benchmark::State& state)
{
    measure (state, Edit::pasteOverAll, Kind::unbroken);
}

void BM_MemoPasteOverAllLfLines (benchmark::State& state)
{
    measure (state, Edit::pasteOverAll, Kind::lfLines);
}

void BM_MemoPasteOverAllCrLfLines (benchmark::State& state)
{
    measure (state, Edit::pasteOverAll, Kind::crLfLines);
}

void BM_MemoPasteOverAllCrLines (benchmark::State& state)
{
    measure (state, Edit::pasteOverAll, Kind::crLines);
}

void BM_MemoSelectAllAndPaintSpaced (benchmark::State& state)
{
    measure (state, Edit::selectAllAndPaint, Kind::spaced);
}

void BM_MemoSelectAllAndPaintUnbroken (benchmark::State& state)
{
    measure (state, Edit::selectAllAndPaint, Kind::unbroken);
}

void BM_MemoTypeOneCharacterSpaced (benchmark::State& state)
{
    measure (state, Edit::typeOneCharacter, Kind::spaced);
}

void BM_MemoTypeOneCharacterUnbroken (benchmark::State& state)
{
    measure (state, Edit::typeOneCharacter, Kind::unbroken);
}

void BM_MemoUndoOneCharacterSpaced (benchmark::State& state)
{
    measure (state, Edit::undoOneCharacter, Kind::spaced);
}

void BM_MemoUndoOneCharacterUnbroken (benchmark::State& state)
{
    measure (state, Edit::undoOneCharacter, Kind::unbroken);
}

void lengths (benchmark::internal::Benchmark* b)
{
    b->Arg (20000)->Arg (200000)->Arg (tovrin::ui::TovrinMemoEditor::maximumLength)->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (BM_MemoPasteOverAllSpaced)->Apply (lengths);
BENCHMARK (BM_MemoPasteOverAllUnbroken)->Apply (lengths);
BENCHMARK (BM_MemoPasteOverAllLfLines)->Apply (lengths);
BENCHMARK (BM_MemoPasteOverAllCrLfLines)->Apply (lengths);
BENCHMARK (BM_MemoPasteOverAllCrLines)->Apply (lengths);
BENCHMARK (BM_MemoSelectAllAndPaintSpaced)->Apply (lengths);
BENCHMARK (BM_MemoSelectAllAndPaintUnbroken)->Apply (lengths);
BENCHMARK (BM_MemoTypeOneCharacterSpaced)->Apply (lengths);
BENCHMARK (BM_MemoTypeOneCharacterUnbroken)->Apply (lengths);
BENCHMARK (BM_MemoUndoOneCharacterSpaced)->Apply (lengths);
BENCHMARK (BM_MemoUndoOneCharacterUnbroken)->Apply (lengths);

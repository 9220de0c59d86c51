// The bytes another program hands over as the clipboard's text, read as the instructions
// box's paste reads them and put into the box. The first byte says how they were offered (even:
// UTF8_STRING, odd: STRING); the rest is the text.

#include "FuzzTarget.h"

#include "engine/system/Utf8Text.h"
#include "ui/TovrinMemoEditor.h"
#include "ui/X11ClipboardReader.h"

NUVEL_FUZZ_TARGET (ClipboardText)
{
    if (size == 0)
        return;

    const auto isUtf8 = (data[0] & 1) == 0;
    const auto reading = tovrin::ui::X11ClipboardReader::decode (data + 1, size - 1, isUtf8);
    const auto& text = reading.text;

    nuvel::fuzz::requireThat (Utf8Text::isValid (text), "the pasted text is valid UTF-8");
    nuvel::fuzz::requireThat ((size_t) text.length() <= size - 1, "no character comes from nothing");
    nuvel::fuzz::requireThat (! isUtf8 || reading.repaired != Utf8Text::isValid (data + 1, size - 1), "a repair is said exactly when bytes were no text");

    tovrin::ui::TovrinMemoEditor box;
    box.setSize (200, 80);
    box.insertTextAtCaret (text);
    nuvel::fuzz::requireThat (box.getText() == text.replace ("\r\n", "\n").replaceCharacter ('\r', '\n'), "the box holds what was pasted, each line break as one LF");
    nuvel::fuzz::requireThat (box.getTotalNumChars() == box.getText().length(), "the box counts what it holds");
}

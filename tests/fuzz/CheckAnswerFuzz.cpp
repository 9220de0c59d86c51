// A self-check or accuracy answer, read as the editor reads it.

#include "FuzzTarget.h"
#include "CheckAnswerFuzzTarget.h"

NUVEL_FUZZ_TARGET (CheckAnswer)
{
    nuvel::fuzz::checkAnswerOneInput (data, size);
}

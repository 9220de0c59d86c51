// Registers the CheckAnswer target (see CheckAnswerFuzzTarget.h) for corpus replay and libFuzzer runs.

#include "FuzzTarget.h"
#include "CheckAnswerFuzzTarget.h"

NUVEL_FUZZ_TARGET (CheckAnswer)
{
    nuvel::fuzz::checkAnswerOneInput (data, size);
}

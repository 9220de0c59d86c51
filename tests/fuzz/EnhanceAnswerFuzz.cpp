// Registers the EnhanceAnswer target (see EnhanceAnswerFuzzTarget.h) for corpus replay and libFuzzer runs.

#include "FuzzTarget.h"
#include "EnhanceAnswerFuzzTarget.h"

NUVEL_FUZZ_TARGET (EnhanceAnswer)
{
    nuvel::fuzz::enhanceAnswerOneInput (data, size);
}

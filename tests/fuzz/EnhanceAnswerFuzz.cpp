// An AI Enhance answer, read as the editor reads it.

#include "FuzzTarget.h"
#include "EnhanceAnswerFuzzTarget.h"

NUVEL_FUZZ_TARGET (EnhanceAnswer)
{
    nuvel::fuzz::enhanceAnswerOneInput (data, size);
}

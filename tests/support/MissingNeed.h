#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace nuvel::test
{
/** Whether the suite runs on CI (CI=true), where scripts/install-deps.sh has installed
    everything a test needs and an X server runs.
*/
inline bool runsOnCi()
{
    return juce::SystemStats::getEnvironmentVariable ("CI", {}).equalsIgnoreCase ("true");
}
} // namespace nuvel::test

/** Ends a test whose need (a display, a font, a sound server ...) this machine lacks: skipped on
    a developer's machine, failed on CI, where a skipped test would guard nothing. Use it in the
    test's own body, as GTEST_SKIP.
*/
#define NUVEL_NEED_MISSING(why)                                                                  \
    do                                                                                           \
    {                                                                                            \
        if (::nuvel::test::runsOnCi())                                                           \
        {                                                                                        \
            FAIL() << "missing on CI, which scripts/install-deps.sh should have set up: " << why; \
        }                                                                                        \
        else                                                                                     \
        {                                                                                        \
            GTEST_SKIP() << why;                                                                 \
        }                                                                                        \
    } while (false)

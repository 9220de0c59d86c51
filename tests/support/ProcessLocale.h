#pragma once

#include "MissingNeed.h"

#include <clocale>
#include <string>

namespace nuvel::test
{
//==============================================================================
/** Sets the process's C locale for a scope as a Qt or GTK host does before it loads a plug-in
    (setlocale (LC_ALL, name)), and puts back the one before at its end.

    Check isSet() in the test's body: a machine without the locale (scripts/install-deps.sh
    generates the ones the suite uses) can't show what the test is about.
*/
class ScopedProcessLocale final
{
public:
    explicit ScopedProcessLocale (const char* name)
        : previous (std::setlocale (LC_ALL, nullptr)),
          set (std::setlocale (LC_ALL, name) != nullptr)
    {
    }

    ~ScopedProcessLocale()
    {
        std::setlocale (LC_ALL, previous.c_str());
    }

    [[nodiscard]] bool isSet() const noexcept { return set; }

private:
    std::string previous;
    bool set;

    ScopedProcessLocale (const ScopedProcessLocale&) = delete;
    ScopedProcessLocale& operator= (const ScopedProcessLocale&) = delete;
};

/** The locales names and stored numbers are checked under: the program's own, and two a host
    may set (Turkish case mapping, a decimal comma). */
inline constexpr const char* hostLocales[] { "C", "tr_TR.UTF-8", "de_DE.UTF-8" };
} // namespace nuvel::test

/** Runs the rest of the test body (or of the loop's body) under the named locale; a machine
    without it skips the test (fails it on CI). Use it in the test's own body, as GTEST_SKIP.
*/
#define NUVEL_UNDER_LOCALE(name)                                                                                      \
    const ::nuvel::test::ScopedProcessLocale nuvelProcessLocale (name);                                               \
    if (! nuvelProcessLocale.isSet())                                                                                 \
        NUVEL_NEED_MISSING (::juce::String ("the ") + (name) + " locale (scripts/install-deps.sh generates it with locale-gen)")

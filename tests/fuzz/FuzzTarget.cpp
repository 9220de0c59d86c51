/*
 * Keeps the table of fuzz targets in a function-local static, so registrations running during
 * other files' static initialisation find it already built, and supplies requireThat, which prints
 * its message and aborts.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace nuvel::fuzz
{
std::map<std::string, FuzzFunction>& getFuzzTargets()
{
    static std::map<std::string, FuzzFunction> targets;
    return targets;
}

FuzzTargetRegistration::FuzzTargetRegistration (const char* name, FuzzFunction function)
{
    getFuzzTargets()[name] = function;
}

void requireThat (bool condition, const char* message)
{
    if (condition)
        return;

    std::fprintf (stderr, "Fuzz target promise broken: %s\n", message);
    std::fflush (stderr);
    std::abort();
}

} // namespace nuvel::fuzz

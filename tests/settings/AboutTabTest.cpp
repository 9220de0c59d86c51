#include <gtest/gtest.h>

#include "settings/AboutTab.h"

TEST (AboutTabTest, FormatBuildDateTurnsTheCompilerDateIntoIsoForm)
{
    const std::tuple<const char*, const char*, const char*> cases[] {
        { "Mar  7 2025", "09:30:12", "2025-03-07 09:30" },
        { "Dec 31 1999", "23:59:59", "1999-12-31 23:59" },
        { "Jan 10 2026", "00:00:01", "2026-01-10 00:00" },
        { "Xyz  1 2024", "12:00:00", "2024-00-01 12:00" },
    };

    for (const auto& [date, time, expected] : cases)
        EXPECT_EQ (formatBuildDate (date, time), juce::String (expected)) << date;

    EXPECT_EQ (formatBuildDate().length(), 16);
}

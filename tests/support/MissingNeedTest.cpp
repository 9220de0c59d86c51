// The macro every test with a need this machine may lack ends with: a skip on a developer's
// machine must be a failure on CI, or CI guards nothing for such tests.

#include "support/MissingNeed.h"

#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <optional>

namespace
{
void endsForAMissingNeed()
{
    NUVEL_NEED_MISSING ("no frobnicator on this machine");
    ADD_FAILURE() << "the macro let the test run on";
}

/** Sets CI (nullptr: unset) for its lifetime and puts the suite's own value back afterwards,
    so a suite that itself runs on CI keeps failing what it should. */
class ScopedCiVariable final
{
public:
    explicit ScopedCiVariable (const char* value)
    {
        if (const char* old = std::getenv ("CI"))
            previous = std::string (old);

        if (value != nullptr)
            ::setenv ("CI", value, 1);
        else
            ::unsetenv ("CI");
    }

    ~ScopedCiVariable()
    {
        if (previous.has_value())
            ::setenv ("CI", previous->c_str(), 1);
        else
            ::unsetenv ("CI");
    }

private:
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedCiVariable)
};
} // namespace

//==============================================================================
TEST (MissingNeedTest, FailsOnCiAndSkipsElsewhereNamingTheNeed)
{
    struct Case
    {
        const char* ci; // nullptr: not set
        bool fails;
    };

    const Case cases[] = {
        { "true", true }, { "TRUE", true }, { "True", true }, { nullptr, false }, { "", false }, { "false", false }, { "0", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ci != nullptr ? "CI=\"" + std::string (c.ci) + "\"" : std::string ("CI not set"));

        // What the macro reports is caught here, so that neither a skip nor a failure of the
        // case under study ends this test.
        ::testing::TestPartResultArray reported;
        {
            const ScopedCiVariable ci (c.ci);
            const ::testing::ScopedFakeTestPartResultReporter reporter (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                                         &reported);
            endsForAMissingNeed();
        }

        ASSERT_EQ (reported.size(), 1) << "the macro reports exactly once and ends the test";
        const auto& result = reported.GetTestPartResult (0);
        const std::string message (result.message());

        if (c.fails)
        {
            EXPECT_TRUE (result.fatally_failed()) << "a missing need on CI must fail the test, not skip it: " << message;
            EXPECT_NE (message.find ("missing on CI"), std::string::npos) << message;
        }
        else
        {
            EXPECT_TRUE (result.skipped()) << "off CI a missing need skips the test: " << message;
        }

        EXPECT_NE (message.find ("no frobnicator on this machine"), std::string::npos) << "the reason is named: " << message;
    }
}

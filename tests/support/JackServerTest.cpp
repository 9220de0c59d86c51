// The tests' own JACK servers: two runs of one test from one build folder at once (CTest beside
// a single case run by hand) must not meet on one server name.

#include "support/JackServer.h"
#include "support/MissingNeed.h"

#include <memory>

TEST (JackServerTest, TwoRunsOfOneTestAtOnceEachGetAServerOfTheirOwn)
{
    if (! nuvel::test::JackServer::isAvailable())
        NUVEL_NEED_MISSING ("needs jackd, jack_lsp and ALSA's JACK plug-in (libasound2-plugins)");

    // Two servers of one test in one build folder, as two runs of it at once would start them.
    auto first = std::make_unique<nuvel::test::JackServer>();
    const auto firstName = first->getName();
    nuvel::test::JackServer second;

    EXPECT_NE (firstName, second.getName()) << "two runs at once share the server name " << firstName;
    ASSERT_TRUE (first->waitForPorts ("system:playback_1")) << firstName << ": " << first->ports();
    ASSERT_TRUE (second.waitForPorts ("system:playback_1")) << second.getName() << ": " << second.ports();
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}), second.getName()) << "the programs started now reach the latest";

    // Once a run has ended, the next one takes its name again, and so the slot its server had.
    first.reset();
    nuvel::test::JackServer third;
    EXPECT_EQ (third.getName(), firstName);
    EXPECT_TRUE (third.waitForPorts ("system:playback_1")) << third.getName() << ": " << third.ports();
}

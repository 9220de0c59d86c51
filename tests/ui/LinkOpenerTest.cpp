#include <gtest/gtest.h>

#include "support/FakeOpener.h"
#include "support/MessagePump.h"
#include "ui/LinkOpener.h"

using tovrin::ui::LinkOpener;

TEST (LinkOpenerTest, HandsAWebAddressToXdgOpenAsOneArgument)
{
    const auto record = juce::File::createTempFile ("opened");
    nuvel::test::useRecordingOpener (record);
    ::setenv ("PATH", ("relative/bin:" + juce::SystemStats::getEnvironmentVariable ("PATH", {})).toRawUTF8(), 1);

    const juce::String address ("https://maker.example/page?a=1&b=$(id)';c");
    EXPECT_EQ (LinkOpener::openInBrowser (address), "");
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return record.existsAsFile(); }));
    EXPECT_EQ (record.loadFileAsString(), "1\n" + address + "\n");
}

TEST (LinkOpenerTest, RefusesAnythingButWebAddressesAndSaysWhenTheOpenerIsMissing)
{
    const auto record = juce::File::createTempFile ("opened");
    nuvel::test::useRecordingOpener (record);

    for (const auto* address : { "file:///etc/passwd", "javascript:alert(1)", "-help", "", "https://", "https://a b.example/", "ftp://host/" })
        EXPECT_NE (LinkOpener::openInBrowser (address), "") << address;

    EXPECT_FALSE (record.exists()) << "nothing was started";

    nuvel::test::useNoOpener();
    EXPECT_EQ (LinkOpener::openInBrowser ("https://maker.example/"), LinkOpener::openerMissingMessage);
}

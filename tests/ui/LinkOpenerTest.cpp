#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "ui/LinkOpener.h"

using tovrin::ui::LinkOpener;

namespace
{
/** A folder holding a stand-in xdg-open that writes its arguments to a file. */
juce::File fakeOpenerFolder (const juce::File& record)
{
    const auto folder = juce::File::createTempFile ("opener");
    folder.createDirectory();
    const auto script = folder.getChildFile ("xdg-open");
    script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + ".tmp'\n/bin/mv '" + record.getFullPathName()
                            + ".tmp' '" + record.getFullPathName() + "'\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return folder;
}
} // namespace

TEST (LinkOpenerTest, HandsAWebAddressToXdgOpenAsOneArgument)
{
    const auto record = juce::File::createTempFile ("opened");
    const auto folder = fakeOpenerFolder (record);
    ::setenv ("PATH", ("relative/bin:" + folder.getFullPathName()).toRawUTF8(), 1);

    const juce::String address ("https://maker.example/page?a=1&b=$(id)';c");
    EXPECT_EQ (LinkOpener::openInBrowser (address), "");
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return record.existsAsFile(); }));
    EXPECT_EQ (record.loadFileAsString(), "1\n" + address + "\n");
}

TEST (LinkOpenerTest, RefusesAnythingButWebAddressesAndSaysWhenTheOpenerIsMissing)
{
    const auto record = juce::File::createTempFile ("opened");
    const auto folder = fakeOpenerFolder (record);
    ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);

    for (const auto* address : { "file:///etc/passwd", "javascript:alert(1)", "-help", "", "https://", "https://a b.example/", "ftp://host/" })
        EXPECT_NE (LinkOpener::openInBrowser (address), "") << address;

    EXPECT_FALSE (record.exists()) << "nothing was started";

    const auto empty = juce::File::createTempFile ("empty");
    empty.createDirectory();
    ::setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (LinkOpener::openInBrowser ("https://maker.example/"), LinkOpener::openerMissingMessage);
}

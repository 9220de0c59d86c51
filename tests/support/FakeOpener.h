#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace nuvel::test
{

/** Points PATH at a fresh folder holding a stand-in xdg-open that writes its argument count and
    arguments, one a line, to record (whole, once it is done). */
inline void useRecordingOpener (const juce::File& record)
{
    const auto folder = juce::File::createTempFile ("opener");
    folder.createDirectory();
    const auto script = folder.getChildFile ("xdg-open");
    script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + ".tmp'\n/bin/mv '" + record.getFullPathName()
                                + ".tmp' '" + record.getFullPathName() + "'\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
}

/** Points PATH at an empty folder: no opener anywhere. */
inline void useNoOpener()
{
    const auto folder = juce::File::createTempFile ("nopath");
    folder.createDirectory();
    ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
}

} // namespace nuvel::test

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

/** Points PATH at a fresh folder holding a stand-in xdg-open that takes its time, as a browser
    starting up may. Once started it writes its process id and its parent's, one a line, to
    started; then it waits until release exists (a minute at most), writes finished and ends.
*/
inline void useSlowOpener (const juce::File& started, const juce::File& release, const juce::File& finished)
{
    const auto folder = juce::File::createTempFile ("opener");
    folder.createDirectory();
    const auto quoted = [] (const juce::File& f) { return "'" + f.getFullPathName() + "'"; };
    const auto script = folder.getChildFile ("xdg-open");
    script.replaceWithText ("#!/bin/sh\n"
                            "printf '%s\\n' \"$$\" \"$PPID\" > " + quoted (started) + ".tmp\n"
                            "/bin/mv " + quoted (started) + ".tmp " + quoted (started) + "\n"
                            "i=0\n"
                            "while [ ! -e " + quoted (release) + " ] && [ $i -lt 600 ]; do /bin/sleep 0.1; i=$((i + 1)); done\n"
                            ": > " + quoted (finished) + "\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
}

/** Points PATH at an empty folder: no program is found on it, neither an opener nor a file-dialog program. */
inline void useNoOpener()
{
    const auto folder = juce::File::createTempFile ("nopath");
    folder.createDirectory();
    ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
}

} // namespace nuvel::test

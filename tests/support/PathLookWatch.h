#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <string>

namespace nuvel::test
{
//==============================================================================
/** Counts, while it exists, the look-ups of the file system (the access and stat calls the
    framework's File makes: exists, existsAsFile, isDirectory ...) of paths that contain a
    marker, and on which thread they were made: the message thread, or another.

    A look-up of a slow disk or a network folder holds the thread that makes it, so a test can
    tell that something is looked up off the message thread without a slow disk to hand.

    The test runner itself provides the calls that count (see PathLookWatch.cpp); they are
    passed on unchanged. One watch at a time.
*/
class PathLookWatch final
{
public:
    explicit PathLookWatch (const juce::String& markerToWatch);
    ~PathLookWatch();

    [[nodiscard]] int getLooksOnMessageThread() const noexcept { return onMessageThread.load(); }
    [[nodiscard]] int getLooksElsewhere() const noexcept { return elsewhere.load(); }

    /** Called by those calls with each path looked up. */
    void noteLook (const char* path) noexcept;

private:
    std::string marker;
    std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };

    JUCE_DECLARE_NON_COPYABLE (PathLookWatch)
};

} // namespace nuvel::test

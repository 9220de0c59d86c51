#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

//==============================================================================
/** Finds out on a thread of its own whether a preset's default sound can still be found in
    the sounds folders.

    The window shows a missing default sound on its button and looks again on every refresh
    of its buttons; a look reaches into the sounds folders (a slow disk, a network folder, a
    path of thousands of levels), which the message thread must never wait for. One look runs
    at a time: asking while one runs has the newest path looked at once it ends. The thread
    starts with the first request.

    Owned, asked and answered on the message thread.
*/
class DefaultSoundCheck final
{
public:
    /** Whether the sound a stored path names can be found; called on the check's thread. */
    using Lookup = std::function<bool (const juce::String& storedPath)>;

    explicit DefaultSoundCheck (Lookup lookupToUse);

    /** Waits for a look in progress. */
    ~DefaultSoundCheck();

    /** Has the path looked up and returns at once; onAnswerChanged tells of an answer that
        differs from the one before.
    */
    void request (const juce::String& storedPath);

    /** True when the last look at exactly this path did not find its sound; false while no
        look at it has ended yet.
    */
    [[nodiscard]] bool isKnownMissing (const juce::String& storedPath) const;

    /** Called on the message thread when an answer differs from the one before (another
        path, or the same path found or missed).
    */
    std::function<void()> onAnswerChanged;

private:
    void run();
    void takeAnswer (const juce::String& storedPath, bool missing);

    Lookup lookup;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    std::mutex lock; // guards what follows up to the thread
    std::condition_variable wake;
    juce::String asked;
    bool pending = false;
    bool quitting = false;
    std::thread worker;

    // Message thread only.
    juce::String answeredPath;
    bool answeredMissing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultSoundCheck)
};

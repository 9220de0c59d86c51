/*
 * Runs lookups on one worker thread that sleeps on a condition variable until request stores a
 * path or the destructor sets quitting. Only the newest path is kept, so requests made during a
 * lookup collapse into one more lookup. Answers return to the message thread through callAsync.
 */
#include "editor/DefaultSoundCheck.h"

DefaultSoundCheck::DefaultSoundCheck (Lookup lookupToUse)
    : lookup (std::move (lookupToUse))
{
}

DefaultSoundCheck::~DefaultSoundCheck()
{
    *alive = false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }

    wake.notify_all();

    if (worker.joinable())
        worker.join();
}

void DefaultSoundCheck::request (const juce::String& storedPath)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (quitting)
            return;

        asked = storedPath;
        pending = true;

        // The thread is started under the lock, so two requests can never both start it.
        if (! worker.joinable())
            worker = std::thread ([this] { run(); });
    }

    wake.notify_all();
}

bool DefaultSoundCheck::isKnownMissing (const juce::String& storedPath) const
{
    return answeredMissing && answeredPath == storedPath;
}

void DefaultSoundCheck::run()
{
    juce::Thread::setCurrentThreadName ("Nuvel default sound check");
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        wake.wait (guard, [this] { return pending || quitting; });

        if (quitting)
            return;

        const auto path = asked;
        // Cleared before unlocking, so a request made during the lookup sets it again and causes
        // another pass.
        pending = false;
        guard.unlock();

        const bool missing = ! lookup (path);

        // The lambda holds its own copy of the shared flag; the destructor sets it false, so
        // answers still queued after destruction skip takeAnswer.
        juce::MessageManager::callAsync ([this, flag = alive, path, missing] {
            if (*flag)
                takeAnswer (path, missing);
        });

        guard.lock();
    }
}

void DefaultSoundCheck::takeAnswer (const juce::String& storedPath, bool missing)
{
    const bool changed = storedPath != answeredPath || missing != answeredMissing;
    answeredPath = storedPath;
    answeredMissing = missing;

    if (changed && onAnswerChanged)
        onAnswerChanged();
}

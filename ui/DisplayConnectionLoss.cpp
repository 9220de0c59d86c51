// The framework declares its X window system (and the X headers) only on request, before
// its header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/DisplayConnectionLoss.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <thread>

namespace tovrin::ui
{
namespace
{
    struct State
    {
        std::atomic<bool> happened { false };

        std::mutex lock;
        std::function<void()> response;
        bool posted = false, responded = false;

        // Message thread only.
        XIOErrorHandler handlerBefore = nullptr;
        bool handlerInstalled = false;
    };

    // Never destroyed: a thread may still report while the process's static objects go.
    State& state()
    {
        static auto* const s = new State();
        return *s;
    }

    void postResponse()
    {
        auto& s = state();

        {
            std::lock_guard<std::mutex> hold (s.lock);

            if (s.response == nullptr || s.posted || s.responded)
                return;

            s.posted = true;
        }

        juce::MessageManager::callAsync ([] {
            if (juce::MessageManager::existsAndIsCurrentThread())
                DisplayConnectionLoss::report();
        });
    }
} // namespace

//==============================================================================
void DisplayConnectionLoss::report()
{
    state().happened = true;

    if (juce::MessageManager::existsAndIsCurrentThread())
        respondOnMessageThread();
    else
        postResponse();
}

bool DisplayConnectionLoss::hasHappened() noexcept
{
    return state().happened;
}

void DisplayConnectionLoss::setResponse (std::function<void()> response)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& s = state();
    const auto isSet = response != nullptr;

    {
        std::lock_guard<std::mutex> hold (s.lock);
        s.response = std::move (response);
    }

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto& x11 = *juce::X11Symbols::getInstance();

    // After the framework's display exists, whose handler ours goes before; the framework's
    // handler lets the X library end the process on whichever thread met the broken connection.
    if (isSet && ! s.handlerInstalled && windowSystem != nullptr && windowSystem->getDisplay() != nullptr)
    {
        s.handlerBefore = x11.xSetIOErrorHandler ([] (::Display* display) { return handleBrokenFrameworkConnection (display); });
        s.handlerInstalled = true;
    }
    else if (! isSet && s.handlerInstalled)
    {
        x11.xSetIOErrorHandler (s.handlerBefore);
        s.handlerInstalled = false;
    }

    if (isSet && s.happened)
        postResponse();
}

void DisplayConnectionLoss::respondOnMessageThread()
{
    auto& s = state();
    std::function<void()> response;

    {
        std::lock_guard<std::mutex> hold (s.lock);

        if (s.responded || s.response == nullptr)
            return;

        s.responded = true;
        response = s.response;
    }

    response();
}

int DisplayConnectionLoss::handleBrokenFrameworkConnection (void* display)
{
    // Every X call from here on would find the connection broken again: the response makes none.
    report();

    // When this handler returns, the X library ends the process on this thread. Off the message
    // thread that would tear the process's objects down under the response running there, which
    // ends the process itself once it has written what it keeps: this thread waits for that. A
    // message thread that never gets to it still sees the program end, as it always did.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        std::this_thread::sleep_for (std::chrono::minutes (1));
        std::_Exit (1);
    }

    const auto before = state().handlerBefore;
    return before != nullptr ? before (static_cast<::Display*> (display)) : 0;
}

} // namespace tovrin::ui

#include "ui/ScreenFitWatch.h"

#include "ui/ScreenFit.h"

namespace tovrin::ui
{

ScreenFitWatch::ScreenFitWatch (juce::Component& windowToWatch, std::function<void()> fitWindow)
    : window (windowToWatch)
    , fit (std::move (fitWindow))
{
    window.addComponentListener (this);
}

ScreenFitWatch::~ScreenFitWatch()
{
    window.removeComponentListener (this);
}

void ScreenFitWatch::windowShown()
{
    watching = true;
    fittedWith = ScreenFit::getKnownFrameOf (window);
    settledAt = 0;
    fitsLeft = maximumFits;
    lastFitAt = juce::Time::getMillisecondCounter();
    fit();
    startTimer (50);
}

void ScreenFitWatch::stop()
{
    watching = false;
    stopTimer();
}

void ScreenFitWatch::timerCallback()
{
    check();
}

void ScreenFitWatch::componentMovedOrResized (juce::Component&, bool, bool)
{
    check();
}

void ScreenFitWatch::componentVisibilityChanged (juce::Component&)
{
    if (! window.isVisible())
        stop();
}

void ScreenFitWatch::check()
{
    // The fit's own move reports back here.
    if (! watching || checking)
        return;

    const juce::ScopedValueSetter<bool> busy (checking, true);

    if (! window.isShowing())
        return stop();

    // Until the window manager has framed the window there is nothing better to fit with than
    // the frame the first fit assumed.
    const auto frame = ScreenFit::getKnownFrameOf (window);

    if (! frame)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    if ((frame != fittedWith || ! ScreenFit::getRoomFor (window).contains (window.getBounds())) && fitsLeft > 0)
    {
        // While the window manager is still placing the window it may take no notice of a
        // move asked for meanwhile: the next is asked for a little later (the timer looks
        // again), not at once for each report of that placing.
        if (now - lastFitAt < (juce::uint32) retryMilliseconds)
            return;

        --fitsLeft;
        lastFitAt = now;
        fittedWith = frame;
        settledAt = now + (juce::uint32) settleMilliseconds;
        fit();
        return;
    }

    if (settledAt == 0)
        settledAt = now + (juce::uint32) settleMilliseconds;
    else if (now >= settledAt)
        stop();
}

} // namespace tovrin::ui

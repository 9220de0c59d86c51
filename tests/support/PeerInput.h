#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nuvel::test
{
//==============================================================================
/** Mouse and keyboard input handed to a window's peer, as the windowing system hands it over:
    the framework finds the component under the pointer (or the focused one) itself, and every
    mouse and focus rule on the way applies. The component must be showing in a window on the
    desktop.
*/
class PeerInput final
{
public:
    /** A left click at a point in target's own coordinates; false when target has no window. */
    bool click (juce::Component& target, juce::Point<int> local)
    {
        auto* peer = target.getPeer();

        if (peer == nullptr)
            return false;

        const auto position = peer->getComponent().getLocalPoint (&target, local).toFloat();
        // Each click is stamped well after the one before, so two clicks on one row never pair
        // up into a double-click.
        clock += 1000;
        send (*peer, position, {}, clock);
        send (*peer, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), clock + 1);
        send (*peer, position, {}, clock + 2);
        return true;
    }

    /** Two left clicks at a point, close enough in time to make a double-click. */
    bool doubleClick (juce::Component& target, juce::Point<int> local)
    {
        auto* peer = target.getPeer();

        if (peer == nullptr)
            return false;

        const auto position = peer->getComponent().getLocalPoint (&target, local).toFloat();
        clock += 1000;
        send (*peer, position, {}, clock);

        for (const juce::int64 down : { clock + 1, clock + 51 })
        {
            send (*peer, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), down);
            send (*peer, position, {}, down + 1);
        }

        return true;
    }

    /** One notch of a mouse wheel (as the X server reports a wheel button) over a point in
        target's own coordinates: downwards for a negative step, upwards for a positive one.
        False when target has no window.
    */
    bool wheel (juce::Component& target, juce::Point<int> local, float verticalSteps, float horizontalSteps = 0.0f)
    {
        auto* peer = target.getPeer();

        if (peer == nullptr)
            return false;

        // What the framework's X11 code makes of one press of wheel button 4 or 5.
        constexpr float notch = 50.0f / 256.0f;
        juce::MouseWheelDetails details;
        details.deltaX = horizontalSteps * notch;
        details.deltaY = verticalSteps * notch;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;

        const auto position = peer->getComponent().getLocalPoint (&target, local).toFloat();
        clock += 1000;
        send (*peer, position, {}, clock);
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, clock + 1, details);
        return true;
    }

    /** A key pressed in the window that shows anyInWindow; the focused component takes it (a
        modal window takes it when it blocks the focused one).
    */
    static bool pressKey (juce::Component& anyInWindow, const juce::KeyPress& key)
    {
        auto* peer = anyInWindow.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    /** A key pressed while target has the keyboard focus, as after a person clicked into it.
        The focus follows the X server's own, which another process on a shared server may take
        at any moment: it is taken back right before the key, with no message handled between.
    */
    static bool pressKeyInto (juce::Component& target, const juce::KeyPress& key)
    {
        if (! pumpUntil ([&target]
                         {
                             target.grabKeyboardFocus();
                             return target.hasKeyboardFocus (true);
                         },
                         30000))
            return false;

        return pressKey (target, key);
    }

private:
    juce::int64 clock = juce::Time::currentTimeMillis();

    static void send (juce::ComponentPeer& peer, juce::Point<float> position, juce::ModifierKeys mods, juce::int64 time)
    {
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    }
};

} // namespace nuvel::test

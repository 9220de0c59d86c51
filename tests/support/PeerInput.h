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
        juce::Point<float> position;
        auto* peer = moveTo (target, local, position);

        if (peer == nullptr)
            return false;

        send (*peer, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), clock + 1);
        send (*peer, position, {}, clock + 2);
        return true;
    }

    /** Two left clicks at a point, close enough in time to make a double-click. */
    bool doubleClick (juce::Component& target, juce::Point<int> local)
    {
        juce::Point<float> position;
        auto* peer = moveTo (target, local, position);

        if (peer == nullptr)
            return false;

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
        juce::Point<float> position;
        auto* peer = moveTo (target, local, position);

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
        // A label's field is deleted when it loses the focus: false then, rather than a key
        // sent to freed memory.
        juce::Component::SafePointer<juce::Component> alive (&target);

        if (! pumpUntil ([&alive]
                         {
                             if (alive == nullptr)
                                 return true;

                             alive->grabKeyboardFocus();
                             return alive->hasKeyboardFocus (true);
                         },
                         30000)
            || alive == nullptr)
            return false;

        return pressKey (target, key);
    }

    /** Clicks into a label that edits in a field of its own, presses keys into the field and,
        when done is given, waits until done holds for the field. The field closes (and the
        label takes or drops what it held) whenever its window loses the keyboard focus, which
        another process on a shared X server may take at any moment: the whole edit then starts
        again with a new click, at most ten times. True when one edit ran through, its keys all
        in one field, and done held while that field was open.
    */
    bool editInLabel (juce::Label& label, juce::Point<int> local, const juce::Array<juce::KeyPress>& keys,
                      const std::function<bool (juce::TextEditor& field)>& done = {})
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            if (! pumpUntil ([&label] { return ! label.isBeingEdited(); }, 30000) || ! click (label, local)
                || ! pumpUntil ([&label] { return label.getCurrentTextEditor() != nullptr; }, 30000))
                return false;

            juce::Component::SafePointer<juce::TextEditor> field (label.getCurrentTextEditor());
            bool typed = true;

            for (const auto& key : keys)
            {
                if (field == nullptr || ! pressKeyInto (*field, key))
                {
                    typed = false;
                    break;
                }
            }

            if (! typed)
                continue;

            if (done == nullptr)
                return true;

            if (pumpUntil ([&field, &done] { return field == nullptr || done (*field); }, 60000) && field != nullptr)
                return true;

            if (field != nullptr)
                return false; // open all along, and done never held
        }

        return false;
    }

private:
    juce::int64 clock = juce::Time::currentTimeMillis();

    /** The pointer moved over a point in target's own coordinates, in its window's (position),
        stamped well after the input before, so two clicks on one row never pair up into a
        double-click; the window, or null when target has none.
    */
    juce::ComponentPeer* moveTo (juce::Component& target, juce::Point<int> local, juce::Point<float>& position)
    {
        auto* peer = target.getPeer();

        if (peer == nullptr)
            return nullptr;

        position = peer->getComponent().getLocalPoint (&target, local).toFloat();
        clock += 1000;
        send (*peer, position, {}, clock);
        return peer;
    }

    static void send (juce::ComponentPeer& peer, juce::Point<float> position, juce::ModifierKeys mods, juce::int64 time)
    {
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    }
};

} // namespace nuvel::test

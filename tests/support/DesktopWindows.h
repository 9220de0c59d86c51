#pragma once

#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace nuvel::test
{

/** The showing desktop window with that title, or null. */
inline juce::Component* findWindow (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == title && c->isShowing())
            return c;

    return nullptr;
}

/** The component with that identifier anywhere below root, or null. */
inline juce::Component* findById (juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;

        if (auto* found = findById (*child, id))
            return found;
    }

    return nullptr;
}

/** Waits (20 s at most) for the window with that title to show; a failure of the calling test
    and null when it never does. */
inline juce::Component* waitForWindow (const juce::String& title)
{
    juce::Component* found = nullptr;
    EXPECT_TRUE (pumpUntil ([&] { return (found = findWindow (title)) != nullptr; }, 20000)) << title;
    return found;
}

} // namespace nuvel::test

/*
 * Keeps a name-to-component map, plus an optional parameter id for each name, so that script
 * actions can find parts of the editor. Entries hold SafePointers, so a deleted component makes
 * its name resolve to null rather than to a dangling pointer. registerChildren fills the map from
 * a component tree, and the lookups convert bounds or return names in sorted order.
 */
#include "demo/DemoTargetRegistry.h"

namespace tovrin::demo
{
namespace
{
bool isControl (juce::Component& component)
{
    return dynamic_cast<juce::Slider*> (&component) != nullptr || dynamic_cast<juce::ComboBox*> (&component) != nullptr
           || dynamic_cast<juce::Button*> (&component) != nullptr || dynamic_cast<juce::TextEditor*> (&component) != nullptr
           || dynamic_cast<juce::ListBox*> (&component) != nullptr;
}
} // namespace

void DemoTargetRegistry::registerTarget (const juce::String& name, juce::Component* component, const juce::String& parameterId)
{
    // Registering a name again replaces both its component and its parameter id.
    targets.set (name, juce::Component::SafePointer<juce::Component> (component));
    parameterIds.set (name, parameterId);
}

int DemoTargetRegistry::registerChildren (juce::Component& root, const juce::String& parameterId)
{
    int count = 0;

    // The number of children is read on every round: registering never changes the tree, but
    // the walk must not run past the end if it ever does.
    for (int i = 0; i < root.getNumChildComponents(); ++i)
    {
        auto* child = root.getChildComponent (i);

        if (child == nullptr)
            continue;

        // The component ID is preferred, and the component's name is used only when the ID is
        // empty.
        const auto name = child->getComponentID().isNotEmpty() ? child->getComponentID() : child->getName();

        // Only named controls and named leaf components are registered. Containers are not
        // registered themselves, but their children are still walked.
        if (name.isNotEmpty() && (isControl (*child) || child->getNumChildComponents() == 0))
        {
            registerTarget (name, child, parameterId);
            ++count;
        }

        // The count covers the whole subtree. If two components share a name, both are counted,
        // but the one reached later in the depth-first walk replaces the earlier one.
        count += registerChildren (*child, parameterId);
    }

    return count;
}

juce::Component* DemoTargetRegistry::findTarget (const juce::String& name) const
{
    if (! targets.contains (name))
        return nullptr;

    return targets[name].getComponent();
}

juce::Rectangle<int> DemoTargetRegistry::getTargetBounds (const juce::String& name, juce::Component& relativeTo) const
{
    auto* component = findTarget (name);

    if (component == nullptr)
        return {};

    // Converts the target's bounds into relativeTo's coordinates. An unknown or deleted target
    // gives an empty rectangle.
    return relativeTo.getLocalArea (component, component->getLocalBounds());
}

juce::String DemoTargetRegistry::getParameterId (const juce::String& name) const
{
    return parameterIds.contains (name) ? parameterIds[name] : juce::String();
}

juce::StringArray DemoTargetRegistry::getTargetNames() const
{
    juce::StringArray names;

    for (juce::HashMap<juce::String, juce::Component::SafePointer<juce::Component>>::Iterator it (targets); it.next();)
        names.add (it.getKey());

    // The hash map's order is not fixed, so the names are sorted with case-sensitive ordering to
    // give a repeatable list.
    names.sort (false);
    return names;
}

} // namespace tovrin::demo

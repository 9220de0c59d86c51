#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace tovrin::demo
{
//==============================================================================
/** STAND-IN for the demo target registry, which the demo work replaces: names components by
    their component identifier (or name) so a script can find them. Weak references only.
*/
class DemoTargetRegistry final
{
public:
    DemoTargetRegistry() = default;

    void registerTarget (const juce::String& name, juce::Component* component, const juce::String& parameterId)
    {
        targets[name] = { juce::Component::SafePointer<juce::Component> (component), parameterId };
    }

    int registerChildren (juce::Component& root, const juce::String& parameterId)
    {
        int count = 0;

        for (auto* child : root.getChildren())
        {
            const auto name = child->getComponentID().isNotEmpty() ? child->getComponentID() : child->getName();
            const bool qualifies = dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr || dynamic_cast<juce::ListBox*> (child) != nullptr || child->getNumChildComponents() == 0;

            if (name.isNotEmpty() && qualifies)
            {
                registerTarget (name, child, parameterId);
                ++count;
            }

            count += registerChildren (*child, parameterId);
        }

        return count;
    }

    [[nodiscard]] juce::Component* findTarget (const juce::String& name) const
    {
        const auto found = targets.find (name);
        return found != targets.end() ? found->second.component.getComponent() : nullptr;
    }

private:
    struct Entry
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::String parameterId;
    };

    std::map<juce::String, Entry> targets;

    JUCE_DECLARE_NON_COPYABLE (DemoTargetRegistry)
};

} // namespace tovrin::demo

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::demo
{
//==============================================================================
/** The editor's components by name, for demo scripts to point at, highlight and drive.

    Only weak references are kept: a deleted component turns its entry empty, while its name
    stays. Names are compared exactly. The registry only grows. Message thread only.
*/
class DemoTargetRegistry final
{
public:
    DemoTargetRegistry() = default;

    /** Stores the component (a null one stores an empty reference) and the parameter id under
        the name, replacing what was stored there.
    */
    void registerTarget (const juce::String& name, juce::Component* component, const juce::String& parameterId);

    /** Walks the descendants of root depth first and registers every one that has a component
        ID (else a name) and is a slider, combo box, button, text editor or list box, or has no
        children. Descends into every child, registered or not. Returns the number registered.
    */
    int registerChildren (juce::Component& root, const juce::String& parameterId);

    /** The component under the name; nullptr when none was registered or it is gone. */
    [[nodiscard]] juce::Component* findTarget (const juce::String& name) const;

    /** The component's local bounds in relativeTo's coordinates (also across windows); an
        empty rectangle when nothing lives under the name.
    */
    [[nodiscard]] juce::Rectangle<int> getTargetBounds (const juce::String& name, juce::Component& relativeTo) const;

    /** The parameter id stored under the name; empty when the name was never registered. */
    [[nodiscard]] juce::String getParameterId (const juce::String& name) const;

    /** Every name registered so far. */
    [[nodiscard]] juce::StringArray getTargetNames() const;

private:
    juce::HashMap<juce::String, juce::Component::SafePointer<juce::Component>> targets;
    juce::HashMap<juce::String, juce::String> parameterIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoTargetRegistry)
};

} // namespace tovrin::demo

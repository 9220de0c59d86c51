/*
 * Tests DemoTargetRegistry, which maps target names to components together with a parameter ID.
 * registerChildren walks a component tree and registers controls and leaves but not panels. A
 * later registration under the same name replaces the earlier one. After a component is deleted,
 * lookup returns null while the name and parameter ID remain. getTargetBounds translates bounds
 * into the overlay's coordinates.
 */
#include "demo/DemoTargetRegistry.h"

#include <gtest/gtest.h>

using namespace tovrin::demo;

namespace
{
// A plain component with an ID and children, which registerChildren must not register.
struct Panel final : public juce::Component
{
};
} // namespace

TEST (DemoTargetRegistryTest, RegistersControlsAndLeavesButNotPanels)
{
    juce::Component root;
    Panel panel;
    panel.setComponentID ("panel");
    juce::TextButton button;
    button.setComponentID ("button");
    juce::Label leaf;
    leaf.setName ("leafByName");
    juce::Component nameless;
    juce::Slider deepSlider;
    deepSlider.setComponentID ("deepSlider");

    root.addChildComponent (panel);
    panel.addChildComponent (button);
    panel.addChildComponent (nameless);
    nameless.addChildComponent (deepSlider);
    root.addChildComponent (leaf);

    DemoTargetRegistry registry;
    // The parameter ID given here is attached to each registered child. The nameless component is
    // not registered, but the slider inside it is found. The label is found by its name, and count
    // covers at least the button, the slider and the label.
    const auto count = registry.registerChildren (root, "param");

    EXPECT_EQ (registry.findTarget ("panel"), nullptr);
    EXPECT_EQ (registry.findTarget ("button"), &button);
    EXPECT_EQ (registry.findTarget ("deepSlider"), &deepSlider);
    EXPECT_EQ (registry.getParameterId ("button"), "param");
    EXPECT_GE (count, 3);
    EXPECT_EQ (registry.findTarget ("leafByName"), &leaf);
}

TEST (DemoTargetRegistryTest, ALaterRegistrationReplacesTheEarlierOne)
{
    juce::Component first, second;
    DemoTargetRegistry registry;
    registry.registerTarget ("x", &first, "a");
    // The second registration replaces both the component and the parameter ID. Lookup is
    // case-sensitive, and an unknown name gives a null pointer and an empty ID.
    registry.registerTarget ("x", &second, {});
    EXPECT_EQ (registry.findTarget ("x"), &second);
    EXPECT_EQ (registry.getParameterId ("x"), "");
    EXPECT_EQ (registry.getParameterId ("never"), "");
    EXPECT_EQ (registry.findTarget ("never"), nullptr);
    EXPECT_EQ (registry.findTarget ("X"), nullptr);
}

TEST (DemoTargetRegistryTest, ADeletedComponentIsGoneButItsNameStays)
{
    juce::Component overlay;
    overlay.setBounds (0, 0, 400, 300);
    auto child = std::make_unique<juce::Component>();
    overlay.addAndMakeVisible (*child);
    child->setBounds (10, 20, 30, 40);

    DemoTargetRegistry registry;
    registry.registerTarget ("c", child.get(), "p");
    EXPECT_EQ (registry.getTargetBounds ("c", overlay), juce::Rectangle<int> (10, 20, 30, 40));

    // Once the component is deleted, findTarget gives null and the bounds are empty, but the name
    // and parameter ID stay registered.
    child.reset();
    EXPECT_EQ (registry.findTarget ("c"), nullptr);
    EXPECT_EQ (registry.getTargetBounds ("c", overlay), juce::Rectangle<int>());
    EXPECT_TRUE (registry.getTargetNames().contains ("c"));
    EXPECT_EQ (registry.getParameterId ("c"), "p");
}

TEST (DemoTargetRegistryTest, BoundsAreGivenInTheCoordinatesOfTheOverlay)
{
    juce::Component window;
    window.setBounds (0, 0, 500, 500);
    juce::Component inner;
    window.addAndMakeVisible (inner);
    inner.setBounds (100, 50, 200, 200);
    juce::TextButton button;
    inner.addAndMakeVisible (button);
    button.setBounds (5, 6, 70, 20);
    juce::Component overlay;
    window.addAndMakeVisible (overlay);
    overlay.setBounds (50, 0, 450, 500);

    DemoTargetRegistry registry;
    registry.registerTarget ("b", &button, {});
    // The button at (5, 6) inside inner at (100, 50) sits at (105, 56) in the window. The overlay
    // starts at x 50, which gives (55, 56).
    EXPECT_EQ (registry.getTargetBounds ("b", overlay), juce::Rectangle<int> (55, 56, 70, 20));
}

TEST (DemoTargetRegistryTest, ManyRegistrationsAreAllFound)
{
    juce::OwnedArray<juce::Component> components;
    DemoTargetRegistry registry;

    // Five hundred distinct names must each map back to their own component.
    for (int i = 0; i < 500; ++i)
        registry.registerTarget ("t" + juce::String (i), components.add (new juce::Component()), {});

    for (int i = 0; i < 500; ++i)
        EXPECT_EQ (registry.findTarget ("t" + juce::String (i)), components[i]);
}

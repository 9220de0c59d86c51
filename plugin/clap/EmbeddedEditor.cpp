/*
 * Hosts the processor's editor as the sole child of a component embedded into a host X11 window,
 * keeping both the same size. Host-facing sizes are physical pixels, converted through getScale to
 * the editor's logical ones. constrainPhysicalSize and setPhysicalSize round-trip between the two.
 * childBoundsChanged reports the editor's own resizes through onResizeRequest.
 */
#include "plugin/clap/EmbeddedEditor.h"

#include <cmath>

namespace tovrin::clap
{
EmbeddedEditor::EmbeddedEditor (juce::AudioProcessor& processorToUse)
    : processor (processorToUse)
{
    setOpaque (true);
    // createEditorIfNeeded may give null; hasEditor then reports false and the size calls treat
    // the component as editor-less.
    editor.reset (processor.createEditorIfNeeded());

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 0);
        setSize (editor->getWidth(), editor->getHeight());
    }
}

EmbeddedEditor::~EmbeddedEditor()
{
    if (editor != nullptr)
    {
        // Menus are dismissed and the processor is told before the editor is deleted, so nothing
        // keeps pointing at it.
        juce::PopupMenu::dismissAllActiveMenus();
        processor.editorBeingDeleted (editor.get());
        removeChildComponent (editor.get());
        editor.reset();
    }
}

bool EmbeddedEditor::attachToWindow (unsigned long x11Window)
{
    // A zero window id cannot be a parent and is refused.
    if (x11Window == 0)
        return false;

    addToDesktop (0, reinterpret_cast<void*> (x11Window));
    setVisible (true);
    return isOnDesktop();
}

float EmbeddedEditor::getScale() const
{
    // The primary display's scale times the global factor; without a display or with a
    // non-positive scale, the global factor alone is used.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        if (display->scale > 0.0)
            return (float) display->scale * juce::Desktop::getInstance().getGlobalScaleFactor();

    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

juce::Point<int> EmbeddedEditor::getPhysicalSize() const
{
    const auto scale = getScale();
    return { juce::roundToInt ((float) getWidth() * scale), juce::roundToInt ((float) getHeight() * scale) };
}

bool EmbeddedEditor::isResizable() const
{
    return editor != nullptr && editor->isResizable();
}

juce::Point<int> EmbeddedEditor::constrainPhysicalSize (juce::Point<int> physical) const
{
    if (! isResizable())
        return getPhysicalSize();

    const auto scale = getScale();
    // At scale 2, an editor capped at 600 logical pixels wide turns a request of 1400 into 700,
    // clamped to 600 and mapped back to 1200.
    auto width = juce::roundToInt ((float) physical.x / scale);
    auto height = juce::roundToInt ((float) physical.y / scale);

    if (auto* constrainer = editor->getConstrainer())
    {
        // jmax keeps the bounds ordered for jlimit when a constrainer's maximum is below its
        // minimum.
        width = juce::jlimit (constrainer->getMinimumWidth(), juce::jmax (constrainer->getMinimumWidth(), constrainer->getMaximumWidth()), width);
        height = juce::jlimit (constrainer->getMinimumHeight(), juce::jmax (constrainer->getMinimumHeight(), constrainer->getMaximumHeight()), height);
    }

    // At scale 1.75 a request of 1000 becomes 571 logical, which maps back to 999; being within
    // one, 1000 is returned unchanged.
    const auto back = juce::Point<int> { juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale) };

    // Keep the host's own numbers where the editor takes them as they are.
    return { std::abs (back.x - physical.x) <= 1 ? physical.x : back.x,
             std::abs (back.y - physical.y) <= 1 ? physical.y : back.y };
}

bool EmbeddedEditor::setPhysicalSize (juce::Point<int> physical)
{
    if (editor == nullptr)
        return false;

    const auto accepted = constrainPhysicalSize (physical);
    const auto scale = getScale();
    const auto logical = juce::Point<int> { juce::roundToInt ((float) accepted.x / scale), juce::roundToInt ((float) accepted.y / scale) };

    setSize (logical.x, logical.y);
    // The component takes the accepted size even when it differs, so the host is told false yet
    // the editor still resizes.
    return accepted == physical;
}

void EmbeddedEditor::resized()
{
    if (editor == nullptr)
        return;

    // The guard marks this resize as coming from here, so host-driven resizes are not echoed back
    // to the host as resize requests.
    const juce::ScopedValueSetter<bool> guard (resizingEditor, true);
    editor->setBounds (getLocalBounds());
}

void EmbeddedEditor::childBoundsChanged (juce::Component* child)
{
    if (child != editor.get() || editor == nullptr || resizingEditor)
        return;

    // The editor changed its own size (its corner handle): follow it and ask the host to.
    editor->setTopLeftPosition (0, 0);
    // Resizing this component runs resized, which sets the editor to the same bounds under the
    // guard, so it does not recurse.
    setSize (editor->getWidth(), editor->getHeight());

    if (onResizeRequest != nullptr)
        onResizeRequest (getPhysicalSize());
}

void EmbeddedEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

} // namespace tovrin::clap

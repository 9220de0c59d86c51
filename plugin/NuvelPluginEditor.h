#pragma once

#include "editor/MainComponent.h"
#include "ui/ContentScroller.h"

#include <juce_audio_processors/juce_audio_processors.h>

class NuvelAudioProcessor;

//==============================================================================
/** The editor window content: one MainComponent filling it, within fixed size limits.

    The limits' smallest size is the smallest the layout works at, or less on a screen that
    cannot hold that much: there the editor may be as small as the screen allows, and the
    MainComponent keeps its smallest size and scrolls (scroll bars and the mouse wheel). In a
    plug-in host the editor fits itself to the display it opens on; the standalone window,
    which knows its own title bar, tells it its room instead (fitInto).

    In the standalone program only, launching with "--autoplay-demo" starts the scripted demo
    once the window is up.

    One click in any text field of the editor gives that field the keyboard, also when the
    editor's window did not have the focus before the click.
*/
class NuvelPluginEditor final : public juce::AudioProcessorEditor
{
public:
    explicit NuvelPluginEditor (NuvelAudioProcessor& ownerProcessor);
    ~NuvelPluginEditor() override;

    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void parentHierarchyChanged() override;

    /** Lowers the smallest size to what room holds (in the editor's own units), where that is
        less than the layout's smallest, and shrinks the editor into room. A larger room gives
        the layout's smallest size back.
    */
    void fitInto (juce::Point<int> room);

    /** The MainComponent's scrolling, for what the editor shows below its layout's smallest size. */
    [[nodiscard]] tovrin::ui::ContentScroller& getScroller() noexcept { return scroller; }

    //==============================================================================
    static constexpr int initialWidth = 900;
    static constexpr int initialHeight = 620;
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 560;
    static constexpr int maximumWidth = 1600;
    static constexpr int maximumHeight = 1200;
    /** What a host's window is assumed to add around the editor (its title bar, frame and a
        toolbar of its own), which the editor cannot see from inside it.
    */
    static constexpr int hostFrameWidth = 16;
    static constexpr int hostFrameHeight = 80;

    /** Whether the scripted demo starts by itself: only in an application of our own (never
        inside a plug-in host, whatever its command line holds), and only when the command-line
        parameters contain "--autoplay-demo" anywhere.
    */
    [[nodiscard]] static bool shouldAutoplayDemo (bool applicationExists, const juce::String& commandLineParameters);

private:
    //==============================================================================
    /** Watches every click in the editor, so that a text field clicked while its window did
        not have the focus ends up with the keyboard.
    */
    struct TextFieldFocusKeeper final : public juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& e) override;
    };

    /** In a host: the room of the display the editor is on (the primary one before it is on
        one), less what the host's window adds. */
    void fitIntoTheDisplay();

    NuvelAudioProcessor& audioProcessor;
    TextFieldFocusKeeper textFieldFocusKeeper;
    MainComponent mainComponent;
    tovrin::ui::ContentScroller scroller { *this, mainComponent };
    const juce::ComponentPeer* peerFittedTo = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NuvelPluginEditor)
};

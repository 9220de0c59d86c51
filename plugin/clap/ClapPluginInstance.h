#pragma once

#include "plugin/clap/ClapAbi.h"
#include "plugin/clap/ClapModule.h"
#include "plugin/clap/EmbeddedEditor.h"
#include "plugin/clap/HostEventLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tovrin::clap
{
//==============================================================================
/** One plug-in instance as a CLAP host sees it: the framework's audio processor behind the
    plug-in object and the extensions we offer (audio ports, state, GUI on X11, timer and
    descriptor callbacks, latency).

    The host calls every function on its main thread except process, reset and the
    start/stop of processing, which come on its audio thread. Processing allocates nothing and
    takes no lock but the processor's own callback lock.
*/
class ClapPluginInstance final : private juce::AudioProcessorListener,
                                 private juce::AsyncUpdater
{
public:
    /** The returned object owns itself: the host's destroy call deletes it. */
    static const abi::Plugin* create (const abi::Host& host, const PluginDefinition& definition);

private:
    ClapPluginInstance (const abi::Host& host, const PluginDefinition& definition);
    ~ClapPluginInstance();

    static ClapPluginInstance& from (const abi::Plugin* plugin);

    //==============================================================================
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    void reset();
    abi::ProcessStatus process (const abi::Process& process);
    void onMainThread();

    bool getAudioPortInfo (uint32_t index, bool isInput, abi::AudioPortInfo& info) const;
    [[nodiscard]] uint32_t getAudioPortCount (bool isInput) const;

    bool saveState (const abi::OutputStream& stream);
    bool loadState (const abi::InputStream& stream);

    bool createGui (const char* api, bool isFloating);
    void destroyGui();
    bool getGuiSize (uint32_t* width, uint32_t* height) const;
    bool adjustGuiSize (uint32_t* width, uint32_t* height) const;
    bool setGuiSize (uint32_t width, uint32_t height);
    bool setGuiParent (const abi::Window* window);
    bool showGui (bool shouldShow);

    // The processor tells of a change of the state the host saves; the host's mark_dirty
    // is called on the main thread.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void handleAsyncUpdate() override;

    static bool isApiSupported (const char* api, bool isFloating);
    static const void* getExtension (const abi::Plugin* plugin, const char* id);

    //==============================================================================
    abi::Plugin plugin {};
    const abi::Host& host;
    const PluginDefinition& definition;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<HostEventLoop> eventLoop;
    std::unique_ptr<EmbeddedEditor> gui;
    const abi::HostGui* hostGui = nullptr;
    const abi::HostState* hostState = nullptr;

    bool active = false;
    int outputChannels = 2;
    uint32_t maximumBlockSize = 0;
    // For a host that hands fewer output channels than the processor writes.
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE (ClapPluginInstance)
};

} // namespace tovrin::clap

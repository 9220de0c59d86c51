/*
 * Wraps one processor from the module's PluginDefinition as a CLAP plug-in. create allocates the
 * instance, and each callback in its plugin table finds it again through pluginData. The host
 * drives it in order: init (framework, event loop, host extensions, processor), then activate
 * (prepare and size buffers), then process on the audio thread, then deactivate and destroy. The
 * static extension tables from getExtension are shared by every instance and also route each call
 * through from. Processor change notices reach the host's state extension through an async update
 * on the main thread.
 */
#include "plugin/clap/ClapPluginInstance.h"

#include "plugin/clap/StateStreams.h"

#include <cmath>
#include <cstring>

namespace tovrin::clap
{
namespace
{
template <typename Extension>
const Extension* getHostExtension (const abi::Host& host, const char* id)
{
    // A host without getExtension yields null, so each host extension pointer here may be null and
    // is checked before use.
    return host.getExtension != nullptr ? static_cast<const Extension*> (host.getExtension (&host, id)) : nullptr;
}

bool sameId (const char* a, const char* b)
{
    // A null id never matches; b is always one of the ids this file compares against.
    return a != nullptr && std::strcmp (a, b) == 0;
}

// Above this a block size is no real host's; the buffers it would take are refused instead.
constexpr uint32_t largestBlockSize = 1u << 20;
// The channels one process call hands the processor without allocating.
constexpr int mostChannels = 16;
} // namespace

//==============================================================================
const abi::Plugin* ClapPluginInstance::create (const abi::Host& host, const PluginDefinition& definition)
{
    // Ownership passes to the host through the plugin table: only its destroy callback deletes
    // this object.
    auto* instance = new ClapPluginInstance (host, definition);
    return &instance->plugin;
}

ClapPluginInstance::ClapPluginInstance (const abi::Host& hostToUse, const PluginDefinition& definitionToUse)
    : host (hostToUse)
    , definition (definitionToUse)
{
    plugin.desc = definition.descriptor;
    plugin.pluginData = this;
    plugin.init = [] (const abi::Plugin* p) { return from (p).init(); };
    plugin.destroy = [] (const abi::Plugin* p) { delete &from (p); };
    plugin.activate = [] (const abi::Plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames) { return from (p).activate (rate, minFrames, maxFrames); };
    plugin.deactivate = [] (const abi::Plugin* p) { from (p).deactivate(); };
    // Starting and stopping processing need no work, since all preparation happens in activate.
    plugin.startProcessing = [] (const abi::Plugin*) { return true; };
    plugin.stopProcessing = [] (const abi::Plugin*) {};
    plugin.reset = [] (const abi::Plugin* p) { from (p).reset(); };
    // A null process pointer is answered with an error rather than dereferenced.
    plugin.process = [] (const abi::Plugin* p, const abi::Process* process) { return process != nullptr ? from (p).process (*process) : abi::processError; };
    plugin.getExtension = getExtension;
    plugin.onMainThread = [] (const abi::Plugin* p) { from (p).onMainThread(); };
}

ClapPluginInstance::~ClapPluginInstance()
{
    // The host is done with this instance: what closing the editor still tells goes nowhere.
    hostState = nullptr;

    // A host may destroy the plug-in with its GUI open or while active: close both in order.
    destroyGui();

    // Releasing the processor's resources needs the processor, so this runs before it is reset
    // below.
    if (active)
        deactivate();

    // Stop listening and drop any queued async update before the processor goes, so
    // handleAsyncUpdate never runs for a dead instance.
    if (processor != nullptr)
        processor->removeListener (this);

    cancelPendingUpdate();
    // The processor is released before the event loop and the framework initialiser, the reverse
    // of the order init made them.
    processor.reset();
    eventLoop.reset();
    juceInitialiser.reset();
}

ClapPluginInstance& ClapPluginInstance::from (const abi::Plugin* p)
{
    return *static_cast<ClapPluginInstance*> (p->pluginData);
}

//==============================================================================
bool ClapPluginInstance::init()
{
    // A repeated init on an initialised instance succeeds without making a second processor.
    if (processor != nullptr)
        return true;

    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    eventLoop = std::make_unique<HostEventLoop> (host);
    hostGui = getHostExtension<abi::HostGui> (host, abi::extGui);
    hostState = getHostExtension<abi::HostState> (host, abi::extState);

    processor.reset (definition.createProcessor());

    if (processor == nullptr)
        return false;

    processor->addListener (this);

    // One stereo output, no input: the layout the processor is built with.
    outputChannels = processor->getTotalNumOutputChannels();
    // Outputs are capped at mostChannels (16) because process builds its channel pointer array on
    // the stack with that size; any input channel fails init since no input port is offered.
    return outputChannels > 0 && outputChannels <= mostChannels && processor->getTotalNumInputChannels() == 0;
}

bool ClapPluginInstance::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    // The block limit largestBlockSize is 1,048,576 frames; a NaN, infinite, zero or negative rate
    // is refused too.
    if (processor == nullptr || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxFrames == 0 || maxFrames > largestBlockSize)
        return false;

    // A host may activate again with new settings; the old preparation is released first.
    if (active)
        deactivate();

    maximumBlockSize = maxFrames;
    processor->setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
    processor->prepareToPlay (sampleRate, (int) maxFrames);
    // scratch and noMidi get their memory here, on the main thread, so process never allocates;
    // scratch holds maxFrames per channel, the most one chunk of process writes.
    scratch.setSize (outputChannels, (int) maxFrames);
    noMidi.ensureSize (2048);
    active = true;
    return true;
}

void ClapPluginInstance::deactivate()
{
    if (! active)
        return;

    active = false;
    processor->releaseResources();
}

void ClapPluginInstance::reset()
{
    if (processor != nullptr)
        processor->reset();
}

abi::ProcessStatus ClapPluginInstance::process (const abi::Process& p)
{
    if (! active)
        return abi::processError;

    const juce::ScopedNoDenormals noDenormals;

    // Ports after the first get nothing from the processor and are silenced; port 0 is handled
    // below.
    for (uint32_t port = 1; port < p.audioOutputsCount; ++port)
    {
        const auto& extra = p.audioOutputs[port];

        if (extra.data32 != nullptr)
            for (uint32_t ch = 0; ch < extra.channelCount; ++ch)
                if (extra.data32[ch] != nullptr)
                    juce::FloatVectorOperations::clear (extra.data32[ch], (int) p.framesCount);
    }

    // A call with no main output or no frames leaves nothing to render, though extra ports were
    // already cleared.
    if (p.audioOutputsCount == 0 || p.audioOutputs == nullptr || p.framesCount == 0)
        return abi::processContinue;

    auto& out = p.audioOutputs[0];

    if (out.data32 == nullptr)
        return abi::processError;

    // At most 16 host channels are looked at; any beyond those are left untouched.
    const auto hostChannels = (int) juce::jmin<uint32_t> (out.channelCount, (uint32_t) mostChannels);

    for (int ch = 0; ch < hostChannels; ++ch)
        if (out.data32[ch] == nullptr)
            return abi::processError;

    // Zero tells the host that no output channel is constant, as each is written below.
    out.constantMask = 0;
    // The callback lock is taken once for the whole call, not once per chunk.
    const juce::ScopedLock callbackLock (processor->getCallbackLock());

    for (uint32_t done = 0; done < p.framesCount;)
    {
        // Hosts may send more frames than the activated maximum, so the call is split into chunks
        // no larger than it: 1000 frames with a maximum of 512 run as 512 then 488.
        const auto frames = (int) juce::jmin (maximumBlockSize, p.framesCount - done);
        // With at least as many host channels as the processor writes, it renders straight into
        // the host's buffers at the chunk offset; otherwise it renders into scratch, copied
        // afterwards.
        const auto direct = hostChannels >= outputChannels;
        float* channels[mostChannels] {};

        for (int ch = 0; ch < outputChannels; ++ch)
            channels[ch] = direct ? out.data32[ch] + done : scratch.getWritePointer (ch);

        juce::AudioBuffer<float> buffer (channels, outputChannels, frames);

        // A suspended processor yields silence instead of running.
        if (processor->isSuspended())
            buffer.clear();
        else
            processor->processBlock (buffer, noMidi);

        // The processor may have added events to the shared buffer; clearing keeps the next
        // chunk's input empty without freeing its memory.
        noMidi.clear();

        for (int ch = 0; ch < hostChannels; ++ch)
        {
            // A 2-output processor on a 4-channel host writes channels 0 and 1 directly and
            // channels 2 and 3 are zeroed; on a 1-channel host it writes scratch and only channel
            // 0 is copied back.
            if (ch >= outputChannels)
                juce::FloatVectorOperations::clear (out.data32[ch] + done, frames);
            else if (! direct)
                juce::FloatVectorOperations::copy (out.data32[ch] + done, scratch.getReadPointer (ch), frames);
        }

        done += (uint32_t) frames;
    }

    return abi::processContinue;
}

void ClapPluginInstance::onMainThread()
{
    // Before init no event loop exists, and main-thread requests are ignored.
    if (eventLoop != nullptr)
        eventLoop->handleMainThreadCallback();
}

void ClapPluginInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Whatever thread the notice comes on, the host hears of it on its main thread, which
    // runs the framework's message loop here.
    if (details.nonParameterStateChanged)
        triggerAsyncUpdate();
}

void ClapPluginInstance::handleAsyncUpdate()
{
    // The host's state extension and its markDirty are optional; without them the notice is
    // dropped, as it is after the destructor clears hostState.
    if (hostState != nullptr && hostState->markDirty != nullptr)
        hostState->markDirty (&host);
}

//==============================================================================
uint32_t ClapPluginInstance::getAudioPortCount (bool isInput) const
{
    // One output port and no input port, matching what getAudioPortInfo answers.
    return isInput ? 0u : 1u;
}

bool ClapPluginInstance::getAudioPortInfo (uint32_t index, bool isInput, abi::AudioPortInfo& info) const
{
    if (isInput || index != 0)
        return false;

    // Zeroing first leaves the name NUL-terminated, since strncpy copies at most one byte less
    // than the field.
    std::memset (&info, 0, sizeof (info));
    info.id = 0;
    std::strncpy (info.name, "Output", sizeof (info.name) - 1);
    info.flags = abi::audioPortIsMain;
    info.channelCount = (uint32_t) outputChannels;
    // Only a two-channel layout is tagged stereo; other counts carry no port type.
    info.portType = outputChannels == 2 ? abi::portStereo : nullptr;
    info.inPlacePair = abi::invalidId;
    return true;
}

//==============================================================================
bool ClapPluginInstance::saveState (const abi::OutputStream& stream)
{
    if (processor == nullptr)
        return false;

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    return StateStreams::writeAll (stream, blob.getData(), blob.getSize());
}

bool ClapPluginInstance::loadState (const abi::InputStream& stream)
{
    if (processor == nullptr)
        return false;

    juce::MemoryBlock blob;

    // A failed read or an empty blob is refused before the definition's restoreState sees it.
    if (! StateStreams::readAll (stream, blob) || blob.getSize() == 0)
        return false;

    return definition.restoreState (*processor, blob.getData(), (int) blob.getSize());
}

//==============================================================================
bool ClapPluginInstance::isApiSupported (const char* api, bool isFloating)
{
    // Only embedded X11 windows are accepted; floating windows are always refused.
    return ! isFloating && sameId (api, abi::windowApiX11);
}

bool ClapPluginInstance::createGui (const char* api, bool isFloating)
{
    if (processor == nullptr || ! isApiSupported (api, isFloating) || ! processor->hasEditor())
        return false;

    // A second create call keeps the existing editor and reports success.
    if (gui != nullptr)
        return true;

    gui = std::make_unique<EmbeddedEditor> (*processor);

    // The processor can report an editor yet fail to make one; the wrapper is then dropped so gui
    // stays null.
    if (! gui->hasEditor())
    {
        gui.reset();
        return false;
    }

    // The lambda captures this, which is why destroyGui clears it before the editor goes.
    gui->onResizeRequest = [this] (juce::Point<int> size)
    {
        if (hostGui != nullptr && hostGui->requestResize != nullptr)
            hostGui->requestResize (&host, (uint32_t) size.x, (uint32_t) size.y);
    };

    return true;
}

void ClapPluginInstance::destroyGui()
{
    if (gui == nullptr)
        return;

    // Cleared first so that no resize request reaches the host while the window is torn down.
    gui->onResizeRequest = nullptr;
    gui->setVisible (false);
    gui->removeFromDesktop();
    gui.reset();

    // Let the framework finish what closing the window left behind while our host still
    // drives its loop.
    HostEventLoop::dispatchPendingMessages();
}

bool ClapPluginInstance::getGuiSize (uint32_t* width, uint32_t* height) const
{
    if (gui == nullptr || width == nullptr || height == nullptr)
        return false;

    const auto size = gui->getPhysicalSize();
    *width = (uint32_t) size.x;
    *height = (uint32_t) size.y;
    return true;
}

bool ClapPluginInstance::adjustGuiSize (uint32_t* width, uint32_t* height) const
{
    if (gui == nullptr || width == nullptr || height == nullptr || ! gui->isResizable())
        return false;

    // Clamping to 65536 before the cast keeps a large unsigned value from turning negative as an
    // int; the host's numbers are then overwritten with the nearest accepted size.
    const auto size = gui->constrainPhysicalSize ({ (int) juce::jmin<uint32_t> (*width, 1u << 16), (int) juce::jmin<uint32_t> (*height, 1u << 16) });
    *width = (uint32_t) size.x;
    *height = (uint32_t) size.y;
    return true;
}

bool ClapPluginInstance::setGuiSize (uint32_t width, uint32_t height)
{
    if (gui == nullptr)
        return false;

    // False when the editor settled on a size other than the one asked for.
    return gui->setPhysicalSize ({ (int) juce::jmin<uint32_t> (width, 1u << 16), (int) juce::jmin<uint32_t> (height, 1u << 16) });
}

bool ClapPluginInstance::setGuiParent (const abi::Window* window)
{
    if (gui == nullptr || window == nullptr || ! sameId (window->api, abi::windowApiX11))
        return false;

    return gui->attachToWindow (window->x11);
}

bool ClapPluginInstance::showGui (bool shouldShow)
{
    if (gui == nullptr)
        return false;

    gui->setVisible (shouldShow);
    return true;
}

//==============================================================================
const void* ClapPluginInstance::getExtension (const abi::Plugin*, const char* id)
{
    // These tables are function statics shared by all instances; each callback finds its own
    // instance through from.
    static const abi::PluginAudioPorts audioPorts {
        [] (const abi::Plugin* p, bool isInput) { return from (p).getAudioPortCount (isInput); },
        [] (const abi::Plugin* p, uint32_t index, bool isInput, abi::AudioPortInfo* info)
        { return info != nullptr && from (p).getAudioPortInfo (index, isInput, *info); }
    };

    static const abi::PluginState state {
        [] (const abi::Plugin* p, const abi::OutputStream* stream) { return stream != nullptr && from (p).saveState (*stream); },
        [] (const abi::Plugin* p, const abi::InputStream* stream) { return stream != nullptr && from (p).loadState (*stream); }
    };

    static const abi::PluginLatency latency {
        [] (const abi::Plugin*) { return 0u; }
    };

    static const abi::PluginGui gui {
        [] (const abi::Plugin*, const char* api, bool isFloating) { return isApiSupported (api, isFloating); },
        [] (const abi::Plugin*, const char** api, bool* isFloating)
        {
            // Null out-pointers are refused; otherwise embedded X11 is named as the preferred API.
            if (api == nullptr || isFloating == nullptr)
                return false;

            *api = abi::windowApiX11;
            *isFloating = false;
            return true;
        },
        [] (const abi::Plugin* p, const char* api, bool isFloating) { return from (p).createGui (api, isFloating); },
        [] (const abi::Plugin* p) { from (p).destroyGui(); },
        // The scale comes from the X display the editor is on, as the framework reads it.
        [] (const abi::Plugin*, double) { return false; },
        [] (const abi::Plugin* p, uint32_t* w, uint32_t* h) { return from (p).getGuiSize (w, h); },
        [] (const abi::Plugin* p) { return from (p).gui != nullptr && from (p).gui->isResizable(); },
        [] (const abi::Plugin* p, abi::GuiResizeHints* hints)
        {
            // Hints need an open editor; the resizable flag fills the first two fields and the
            // rest are false or zero.
            if (hints == nullptr || from (p).gui == nullptr)
                return false;

            const auto resizable = from (p).gui->isResizable();
            *hints = { resizable, resizable, false, 0, 0 };
            return true;
        },
        [] (const abi::Plugin* p, uint32_t* w, uint32_t* h) { return from (p).adjustGuiSize (w, h); },
        [] (const abi::Plugin* p, uint32_t w, uint32_t h) { return from (p).setGuiSize (w, h); },
        [] (const abi::Plugin* p, const abi::Window* window) { return from (p).setGuiParent (window); },
        // Only embedded windows are offered, so there is no floating window to keep on top.
        [] (const abi::Plugin*, const abi::Window*) { return false; },
        [] (const abi::Plugin*, const char*) {},
        [] (const abi::Plugin* p) { return from (p).showGui (true); },
        [] (const abi::Plugin* p) { return from (p).showGui (false); }
    };

    static const abi::PluginTimerSupport timers {
        [] (const abi::Plugin* p, abi::Id timerId)
        {
            // Timer and descriptor callbacks arriving before init find no event loop and do
            // nothing.
            if (auto& loop = from (p).eventLoop)
                loop->handleTimer (timerId);
        }
    };

    static const abi::PluginPosixFdSupport descriptors {
        [] (const abi::Plugin* p, int fd, abi::PosixFdFlags)
        {
            if (auto& loop = from (p).eventLoop)
                loop->handleFd (fd);
        }
    };

    if (sameId (id, abi::extAudioPorts))
        return &audioPorts;
    if (sameId (id, abi::extState))
        return &state;
    if (sameId (id, abi::extLatency))
        return &latency;
    if (sameId (id, abi::extGui))
        return &gui;
    if (sameId (id, abi::extTimerSupport))
        return &timers;
    if (sameId (id, abi::extPosixFdSupport))
        return &descriptors;

    // An unknown or null id yields null, telling the host the extension is not offered.
    return nullptr;
}

} // namespace tovrin::clap

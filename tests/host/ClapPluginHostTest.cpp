#include <gtest/gtest.h>

#include "ClapTestHost.h"
#include "HostSupport.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ProcessOfItsOwn.h"
#include "tests/support/ProcessLocale.h"
#include "tests/support/X11WindowManagerAtoms.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

using namespace std::chrono_literals;
namespace capi = tovrin::clap::abi;
using nuvel::test::PrivateXServer;

namespace
{
constexpr const char* pluginId = "com.tovrin.nuvel";

/** One loaded module and one plug-in instance in a host with the given services. */
struct LoadedPlugin
{
    explicit LoadedPlugin (nuvel::host::ClapTestHost::Services services = {}, const std::string& modulePath = NUVEL_CLAP_BINARY)
        : module (modulePath)
        , host (std::move (services))
    {
        if (module.getFactory() != nullptr)
            plugin = host.createPlugin (*module.getFactory(), pluginId);
    }

    ~LoadedPlugin()
    {
        host.destroyPlugin();
    }

    nuvel::host::ClapModuleFile module;
    nuvel::host::ClapTestHost host;
    const capi::Plugin* plugin = nullptr;
};

std::vector<char> saveState (LoadedPlugin& loaded, size_t chunkSize = 4096)
{
    auto* state = loaded.host.extension<capi::PluginState> (capi::extState);
    EXPECT_NE (state, nullptr);
    bool ok = false;
    auto bytes = state != nullptr ? nuvel::host::ClapMemoryStreams::save (*state, *loaded.plugin, chunkSize, &ok) : std::vector<char>();
    EXPECT_TRUE (ok);
    return bytes;
}

bool loadState (LoadedPlugin& loaded, const std::vector<char>& bytes, size_t chunkSize = 4096, size_t failAfter = SIZE_MAX)
{
    auto* state = loaded.host.extension<capi::PluginState> (capi::extState);
    return state != nullptr && nuvel::host::ClapMemoryStreams::load (*state, *loaded.plugin, bytes, chunkSize, failAfter);
}

std::vector<char> withKeyRoot (std::vector<char> blob, char root)
{
    const std::string text (blob.begin(), blob.end());
    const auto at = text.find ("keyRoot=\"C\"");
    EXPECT_NE (at, std::string::npos) << text;

    if (at != std::string::npos)
        blob[at + 9] = root; // same length, so the blob's own length field still holds

    return blob;
}

//==============================================================================
/** A top-level X11 window of the host's own, on its own connection. */
struct HostWindow
{
    HostWindow()
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 800, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    std::vector<Window> children() const
    {
        Window root = 0, parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        XSync (display, False);

        if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
            result.assign (list, list + count);

        if (list != nullptr)
            XFree (list);

        return result;
    }

    bool anyChildMapped() const
    {
        for (const auto child : children())
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, child, &attributes) != 0 && attributes.map_state == IsViewable)
                return true;
        }

        return false;
    }

    juce::Point<int> sizeOfFirstChild() const
    {
        for (const auto child : children())
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, child, &attributes) != 0)
                return { attributes.width, attributes.height };
        }

        return {};
    }

    /** Whether the plug-in's window shows anything but black: the editor has painted, which
        only happens through the plug-in's message loop. Reading the whole window back is heavy
        work for the X server that every test shares, and this thread runs the plug-in's loop:
        the next read waits at least a tenth of a second and four times as long as this one
        took, so however slowly a busy server answers, the loop keeps most of the thread.
        Between two reads this says no.
    */
    bool childShowsPaintedContent() const
    {
        using namespace std::chrono;

        if (steady_clock::now() < nextPaintCheck)
            return false;

        const auto readStarted = steady_clock::now();
        const bool painted = anyChildPainted();
        const auto readTook = steady_clock::now() - readStarted;
        nextPaintCheck = steady_clock::now() + std::max<steady_clock::duration> (milliseconds (100), 4 * readTook);
        return painted;
    }

    /** A left click at (x, y) in the plug-in's window. */
    void clickInFirstChild (int x, int y) const
    {
        const auto targets = children();

        if (! targets.empty())
            nuvel::host::sendLeftClick (display, targets.front(), x, y);
    }

    Display* display = nullptr;
    Window window = 0;

private:
    bool anyChildPainted() const
    {
        for (const auto child : children())
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, child, &attributes) == 0 || attributes.map_state != IsViewable)
                continue;

            auto* image = XGetImage (display, child, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

            if (image == nullptr)
                continue;

            bool painted = false;

            for (int y = 0; y < attributes.height && ! painted; y += 7)
                for (int x = 0; x < attributes.width && ! painted; x += 7)
                    painted = (XGetPixel (image, x, y) & 0xffffff) != 0;

            XDestroyImage (image);

            if (painted)
                return true;
        }

        return false;
    }

    mutable std::chrono::steady_clock::time_point nextPaintCheck {};
};

/** How long an editor may take to open and paint: a first one loads the module's fonts and
    content, which on a machine running the whole suite at once can take minutes while the
    heaviest tests, started together, share the one X server and the processors with it (the
    case's own time limit is five minutes). */
constexpr auto editorPaintLimit = 240s;

/** The plug-in's editor created in the host's window, shown, and painted; null when any step fails. */
const capi::PluginGui* showEditorIn (LoadedPlugin& loaded, const HostWindow& window)
{
    auto* gui = loaded.host.extension<capi::PluginGui> (capi::extGui);

    if (gui == nullptr || ! gui->create (loaded.plugin, capi::windowApiX11, false))
        return nullptr;

    capi::Window parent {};
    parent.api = capi::windowApiX11;
    parent.x11 = window.window;

    if (! gui->setParent (loaded.plugin, &parent) || ! gui->show (loaded.plugin))
        return nullptr;

    return loaded.host.runUntil ([&] { return window.childShowsPaintedContent(); }, editorPaintLimit) ? gui : nullptr;
}

int countThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** Polls until the condition holds or the time is up (no plug-in is left to run a loop for). */
bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return condition();

        std::this_thread::sleep_for (20ms);
    }

    return true;
}
} // namespace

//==============================================================================
TEST (ClapPluginHostTest, TheInterfaceDeclarationsHaveThePublishedLayout)
{
    // Sizes and offsets of the 64-bit Linux ABI, worked out from the published declarations.
    EXPECT_EQ (sizeof (capi::Version), 12u);
    EXPECT_EQ (sizeof (capi::PluginDescriptor), 88u);
    EXPECT_EQ (offsetof (capi::PluginDescriptor, features), 80u);
    EXPECT_EQ (sizeof (capi::Host), 88u);
    EXPECT_EQ (offsetof (capi::Host, getExtension), 56u);
    EXPECT_EQ (sizeof (capi::Plugin), 12 * sizeof (void*));
    EXPECT_EQ (offsetof (capi::Plugin, process), 72u);
    EXPECT_EQ (offsetof (capi::Plugin, onMainThread), 88u);
    EXPECT_EQ (sizeof (capi::PluginEntry), 40u);
    EXPECT_EQ (sizeof (capi::Process), 64u);
    EXPECT_EQ (offsetof (capi::Process, audioOutputs), 32u);
    EXPECT_EQ (offsetof (capi::Process, audioOutputsCount), 44u);
    EXPECT_EQ (sizeof (capi::AudioBuffer), 32u);
    EXPECT_EQ (offsetof (capi::AudioBuffer, constantMask), 24u);
    EXPECT_EQ (sizeof (capi::AudioPortInfo), 288u);
    EXPECT_EQ (offsetof (capi::AudioPortInfo, portType), 272u);
    EXPECT_EQ (sizeof (capi::Window), 16u);
    EXPECT_EQ (sizeof (capi::GuiResizeHints), 12u);
    EXPECT_EQ (sizeof (capi::PluginGui), 15 * sizeof (void*));
    EXPECT_EQ (sizeof (capi::HostGui), 5 * sizeof (void*));
    EXPECT_EQ (sizeof (capi::HostState), sizeof (void*));
}

TEST (ClapPluginHostTest, TheModuleOffersOneInstrumentWithTheNameVendorAndVersionOfTheVst3)
{
    nuvel::host::ClapModuleFile module (NUVEL_CLAP_BINARY);
    ASSERT_EQ (module.getError(), "");
    const auto& factory = *module.getFactory();
    EXPECT_EQ (module.getEntry()->getFactory ("clap.no-such-factory"), nullptr);

    ASSERT_EQ (factory.getPluginCount (&factory), 1u);
    const auto* descriptor = factory.getPluginDescriptor (&factory, 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (factory.getPluginDescriptor (&factory, 1), nullptr);

    auto vst3 = nuvel::host::scanBundle (nuvel::host::getBundleOfModuleBinary (juce::File (NUVEL_VST3_BINARY)));
    ASSERT_EQ (vst3.size(), 1);

    EXPECT_TRUE (capi::isCompatible (descriptor->clapVersion));
    EXPECT_STREQ (descriptor->id, pluginId);
    EXPECT_EQ (juce::String (descriptor->name), vst3[0]->name);
    EXPECT_EQ (juce::String (descriptor->vendor), vst3[0]->manufacturerName);
    EXPECT_EQ (juce::String (descriptor->version), vst3[0]->version);
    EXPECT_STREQ (descriptor->name, "Nuvel-LiltWarden");
    EXPECT_STREQ (descriptor->vendor, "Tovrin");

    std::vector<std::string> features;

    for (auto* f = descriptor->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);

    EXPECT_NE (std::find (features.begin(), features.end(), "instrument"), features.end());

    // Another id, or no host, makes no plug-in.
    nuvel::host::ClapTestHost host ({});
    EXPECT_EQ (factory.createPlugin (&factory, host.get(), "com.example.other"), nullptr);
    EXPECT_EQ (factory.createPlugin (&factory, nullptr, pluginId), nullptr);
}

TEST (ClapPluginHostTest, ThePluginHasOneStereoOutputNoInputNoNotePortsAndNoLatency)
{
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();

    auto* ports = loaded.host.extension<capi::PluginAudioPorts> (capi::extAudioPorts);
    ASSERT_NE (ports, nullptr);
    EXPECT_EQ (ports->count (loaded.plugin, true), 0u);
    ASSERT_EQ (ports->count (loaded.plugin, false), 1u);

    capi::AudioPortInfo info {};
    ASSERT_TRUE (ports->get (loaded.plugin, 0, false, &info));
    EXPECT_EQ (info.channelCount, 2u);
    EXPECT_STREQ (info.portType, capi::portStereo);
    EXPECT_NE (info.flags & capi::audioPortIsMain, 0u);
    EXPECT_EQ (info.inPlacePair, capi::invalidId);
    EXPECT_FALSE (ports->get (loaded.plugin, 1, false, &info));
    EXPECT_FALSE (ports->get (loaded.plugin, 0, true, &info));

    EXPECT_EQ (loaded.host.extension<void> ("clap.note-ports"), nullptr);

    auto* latency = loaded.host.extension<capi::PluginLatency> (capi::extLatency);
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (latency->get (loaded.plugin), 0u);
}

TEST (ClapPluginHostTest, ProcessesBlocksOfOneToFourThousandFramesAtThreeRates)
{
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    auto* plugin = loaded.plugin;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        ASSERT_TRUE (plugin->activate (plugin, rate, 1, 4096)) << rate;
        ASSERT_TRUE (plugin->startProcessing (plugin));

        std::vector<float> left (4096), right (4096);
        float* channels[] = { left.data(), right.data() };
        capi::AudioBuffer output { channels, nullptr, 2, 0, 0 };
        capi::Process process {};
        process.audioOutputs = &output;
        process.audioOutputsCount = 1;

        for (const uint32_t frames : { 1u, 2u, 31u, 64u, 333u, 512u, 1024u, 4095u, 4096u })
        {
            // Garbage in the buffer: the plug-in has no input, so whatever it returns is its own.
            std::fill (left.begin(), left.end(), 0.75f);
            std::fill (right.begin(), right.end(), -0.5f);
            process.framesCount = frames;
            process.steadyTime += frames;

            ASSERT_EQ (plugin->process (plugin, &process), capi::processContinue) << rate << " Hz, " << frames << " frames";

            for (uint32_t i = 0; i < frames; ++i)
            {
                ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]));
                // Nothing is loaded or playing, so the preview is silent.
                ASSERT_EQ (left[i], 0.0f) << rate << " Hz, " << frames << " frames, at " << i;
                ASSERT_EQ (right[i], 0.0f) << rate << " Hz, " << frames << " frames, at " << i;
            }

            // Frames past the block are the host's and stay untouched.
            if (frames < 4096)
            {
                EXPECT_EQ (left[frames], 0.75f);
            }
        }

        plugin->stopProcessing (plugin);
        plugin->reset (plugin);
        plugin->deactivate (plugin);
    }

    // Not active: no processing.
    capi::Process idle {};
    EXPECT_EQ (plugin->process (plugin, &idle), capi::processError);
}

TEST (ClapPluginHostTest, StateSavedFromOneInstanceLoadsIntoAnotherByteForByte)
{
    LoadedPlugin first, second;
    ASSERT_NE (first.plugin, nullptr) << first.module.getError();
    ASSERT_NE (second.plugin, nullptr);

    // Streams that pass a few bytes per call, as a host may.
    const auto saved = saveState (first, 7);
    ASSERT_GT (saved.size(), 8u);
    EXPECT_EQ (std::string (saved.data(), 4), "VC2!");
    EXPECT_EQ (saved, saveState (first, 1 << 20));

    const auto changed = withKeyRoot (saved, 'G');
    ASSERT_TRUE (loadState (second, changed, 5));
    EXPECT_EQ (saveState (second), changed);

    // And back: the first instance takes the second's state unchanged.
    ASSERT_TRUE (loadState (first, saveState (second), 1));
    EXPECT_EQ (saveState (first), changed);
}

TEST (ClapPluginHostTest, ForeignTruncatedOrFailedStateIsRefusedAndChangesNothing)
{
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();

    const auto original = withKeyRoot (saveState (loaded), 'D');
    ASSERT_TRUE (loadState (loaded, original));

    juce::MemoryBlock foreignBlock;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER_STATE"), foreignBlock);
    const std::vector<char> foreign ((const char*) foreignBlock.getData(), (const char*) foreignBlock.getData() + foreignBlock.getSize());

    struct Case
    {
        const char* name;
        std::vector<char> bytes;
        size_t failAfter;
    };

    const Case cases[] = {
        { "empty", {}, SIZE_MAX },
        { "another plug-in's state", foreign, SIZE_MAX },
        { "first half only", std::vector<char> (original.begin(), original.begin() + (std::ptrdiff_t) original.size() / 2), SIZE_MAX },
        { "header only", std::vector<char> (original.begin(), original.begin() + 8), SIZE_MAX },
        { "no blob at all", std::vector<char> (1000, 'x'), SIZE_MAX },
        { "stream fails half way", original, original.size() / 2 },
        { "stream fails at once", original, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (loadState (loaded, c.bytes, 64, c.failAfter)) << c.name;
        EXPECT_EQ (saveState (loaded), original) << c.name;
    }
}

//==============================================================================
struct HostServicesCase
{
    const char* name;
    nuvel::host::ClapTestHost::Services services;
};

void PrintTo (const HostServicesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClapPluginGuiTest : public ::testing::TestWithParam<HostServicesCase>
{
};

TEST_P (ClapPluginGuiTest, TheEditorEmbedsInAnX11WindowPaintsResizesAndClosesTwice)
{
    LoadedPlugin loaded (GetParam().services);
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    auto* plugin = loaded.plugin;
    auto* gui = loaded.host.extension<capi::PluginGui> (capi::extGui);
    ASSERT_NE (gui, nullptr);

    HostWindow window;
    ASSERT_NE (window.display, nullptr);

    EXPECT_TRUE (gui->isApiSupported (plugin, capi::windowApiX11, false));
    EXPECT_FALSE (gui->isApiSupported (plugin, capi::windowApiX11, true));
    EXPECT_FALSE (gui->isApiSupported (plugin, "wayland", false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->getPreferredApi (plugin, &api, &floating));
    EXPECT_STREQ (api, capi::windowApiX11);
    EXPECT_FALSE (floating);

    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 32, 512));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (gui->create (plugin, capi::windowApiX11, false));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->getSize (plugin, &width, &height));
        EXPECT_EQ (width, 900u);
        EXPECT_EQ (height, 620u);
        EXPECT_TRUE (gui->canResize (plugin));

        capi::GuiResizeHints hints {};
        ASSERT_TRUE (gui->getResizeHints (plugin, &hints));
        EXPECT_TRUE (hints.canResizeHorizontally);
        EXPECT_TRUE (hints.canResizeVertically);
        EXPECT_FALSE (hints.preserveAspectRatio);

        capi::Window parent {};
        parent.api = capi::windowApiX11;
        parent.x11 = window.window;
        ASSERT_TRUE (gui->setParent (plugin, &parent));
        ASSERT_TRUE (gui->show (plugin));

        ASSERT_TRUE (loaded.host.runUntil ([&] { return window.anyChildMapped(); }, 20s));
        EXPECT_TRUE (loaded.host.runUntil ([&] { return window.childShowsPaintedContent(); }, editorPaintLimit))
            << "the editor never painted: its message loop does not run";

        // Sizes outside the editor's limits are brought inside them.
        uint32_t w = 3000, h = 3000;
        ASSERT_TRUE (gui->adjustSize (plugin, &w, &h));
        EXPECT_EQ (w, 1600u);
        EXPECT_EQ (h, 1200u);
        w = 10, h = 10;
        ASSERT_TRUE (gui->adjustSize (plugin, &w, &h));
        EXPECT_EQ (w, 800u);
        EXPECT_EQ (h, 560u);

        EXPECT_TRUE (gui->setSize (plugin, 1000, 700));
        ASSERT_TRUE (gui->getSize (plugin, &width, &height));
        EXPECT_EQ (width, 1000u);
        EXPECT_EQ (height, 700u);
        EXPECT_TRUE (loaded.host.runUntil ([&] { return window.sizeOfFirstChild() == juce::Point<int> (1000, 700); }, 20s));

        EXPECT_FALSE (gui->setSize (plugin, 100, 100));
        ASSERT_TRUE (gui->getSize (plugin, &width, &height));
        EXPECT_EQ (width, 800u);
        EXPECT_EQ (height, 560u);

        ASSERT_TRUE (gui->hide (plugin));
        gui->destroy (plugin);
        EXPECT_TRUE (loaded.host.runUntil ([&] { return window.children().empty(); }, 20s));
        EXPECT_FALSE (gui->getSize (plugin, &width, &height));
    }

    plugin->deactivate (plugin);
}

INSTANTIATE_TEST_SUITE_P (HostServices,
                          ClapPluginGuiTest,
                          ::testing::Values (HostServicesCase { "DescriptorsAndTimers", { true, true, true, {} } },
                                             HostServicesCase { "DescriptorsOnly", { true, false, true, {} } },
                                             HostServicesCase { "TimersOnly", { false, true, true, {} } },
                                             HostServicesCase { "CallbacksOnly", { false, false, true, {} } }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
/** The window the X server gives the keyboard to, as the host's connection sees it. */
Window inputFocusOf (Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    return focus;
}

/** Key presses sent to a window, as a host forwards the keys it receives. */
void sendKeys (Display* display, Window target, const char* text)
{
    for (auto* c = text; *c != 0; ++c)
    {
        const char name[2] = { *c, 0 };
        const auto keycode = XKeysymToKeycode (display, XStringToKeysym (name));

        for (const auto type : { KeyPress, KeyRelease })
        {
            XEvent event {};
            event.xkey = { type, 0, True, display, target, DefaultRootWindow (display), None, CurrentTime, 10, 10, 10, 10, 0, keycode, True };
            XSendEvent (display, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
    }

    XFlush (display);
}

/** A letter with Ctrl held, as a host forwards them: the framework takes its modifier keys from
    the Control key's own press and release, not from the state the letter's event carries. */
void sendControlKey (Display* display, Window target, const char* letter)
{
    const auto control = XKeysymToKeycode (display, XK_Control_L);
    const auto key = XKeysymToKeycode (display, XStringToKeysym (letter));
    const std::pair<int, KeyCode> presses[] { { KeyPress, control }, { KeyPress, key }, { KeyRelease, key }, { KeyRelease, control } };

    for (const auto& [type, keycode] : presses)
    {
        XEvent event {};
        const auto state = keycode == key ? (unsigned int) ControlMask : 0u;
        event.xkey = { type, 0, True, display, target, DefaultRootWindow (display), None, CurrentTime, 10, 10, 10, 10, state, keycode, True };
        XSendEvent (display, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }

    XFlush (display);
}

/** The user types the text in the editor's instructions, (18, 262) to (437, 381), selects all
    and copies; what went wrong, or nothing once the copy holds the clipboard. */
std::string typeAndCopyInTheInstructions (LoadedPlugin& loaded, const HostWindow& window, const std::string& text)
{
    const auto editorWindow = window.children().front();
    const auto stateHolds = [&] (const std::string& wanted)
    {
        const auto blob = saveState (loaded);
        return std::string (blob.begin(), blob.end()).find (wanted) != std::string::npos;
    };

    window.clickInFirstChild (200, 330);

    if (! loaded.host.runUntil ([&] { return inputFocusOf (window.display) == editorWindow; }, 30s))
        return "the click never gave the editor's window the focus";

    sendControlKey (window.display, editorWindow, "a");
    sendKeys (window.display, editorWindow, text.c_str());

    if (! loaded.host.runUntil ([&] { return stateHolds (text + "\""); }, 30s))
        return "the typing never reached the instructions";

    sendControlKey (window.display, editorWindow, "a");
    sendControlKey (window.display, editorWindow, "c");
    const auto clipboard = XInternAtom (window.display, "CLIPBOARD", False);

    if (! loaded.host.runUntil ([&] { return XGetSelectionOwner (window.display, clipboard) != None; }, 30s))
        return "the copy never took the clipboard";

    return {};
}

/** Every X error of the process, told apart by the connection it came on. */
struct XErrorRecorder
{
    XErrorRecorder()
    {
        current() = this;
        previous = XSetErrorHandler ([] (Display* display, XErrorEvent* event)
        {
            auto& errors = display == current()->hostDisplay ? current()->onHostConnection : current()->onOtherConnections;
            errors.push_back ((int) event->request_code);
            return 0;
        });
    }

    ~XErrorRecorder()
    {
        XSetErrorHandler (previous);
        current() = nullptr;
    }

    static XErrorRecorder*& current()
    {
        static XErrorRecorder* recorder = nullptr;
        return recorder;
    }

    Display* hostDisplay = nullptr;
    std::vector<int> onHostConnection, onOtherConnections;
    XErrorHandler previous = nullptr;
};
} // namespace

TEST (ClapPluginHostTest, OneClickInTheInstructionsWhileTheHostHasTheFocusGivesThemTheKeyboard)
{
    // Before any connection of the host's or the module's: both open this server.
    PrivateXServer server;
    ASSERT_TRUE (server.isReady()) << "no X server of the test's own could be started (Xvfb)";
    HostWindow window;
    ASSERT_NE (window.display, nullptr);
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    ASSERT_NE (showEditorIn (loaded, window), nullptr) << "the editor did not open and paint";
    ASSERT_FALSE (window.children().empty()) << "the editor made no window in the host's";
    const auto editorWindow = window.children().front();
    const auto stateHolds = [&] (const std::string& text)
    {
        const auto blob = saveState (loaded);
        return std::string (blob.begin(), blob.end()).find (text) != std::string::npos;
    };

    // The user works in the editor: the Bass switch at (18, 204, 40, 20) takes the keyboard.
    window.clickInFirstChild (38, 214);
    ASSERT_TRUE (loaded.host.runUntil ([&] { return stateHolds ("bass=\"0\""); }, 30s)) << "the click never reached the editor";
    ASSERT_EQ (inputFocusOf (window.display), editorWindow);

    // Then in the host, which takes the focus for its own window.
    XSetInputFocus (window.display, window.window, RevertToParent, CurrentTime);
    XSync (window.display, False);

    // One click in the instructions, (18, 262) to (437, 381), below their text, and typing.
    window.clickInFirstChild (200, 330);
    ASSERT_TRUE (loaded.host.runUntil ([&] { return inputFocusOf (window.display) == editorWindow; }, 30s))
        << "the click never gave the editor's window the focus";
    sendKeys (window.display, editorWindow, "xq");

    EXPECT_TRUE (loaded.host.runUntil ([&] { return stateHolds ("xq\""); }, 30s))
        << "the typed text never reached the instructions: the keyboard went back to the switch";
}

namespace
{
/** A mapped top-level window other than the host's own that is at least this tall (the
    plug-in's dialog, not a tooltip), or 0. */
Window findOtherTopLevel (Display* display, Window hostWindow, int minimumHeight)
{
    Window root = 0, parent = 0, found = 0;
    Window* list = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &list, &count) == 0)
        return 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes {};

        if (list[i] != hostWindow && XGetWindowAttributes (display, list[i], &attributes) != 0 && attributes.map_state == IsViewable
            && attributes.height >= minimumHeight)
            found = list[i];
    }

    if (list != nullptr)
        XFree (list);

    return found;
}

void sendReturnKey (Display* display, Window target)
{
    const auto keycode = XKeysymToKeycode (display, XK_Return);

    for (const auto type : { KeyPress, KeyRelease })
    {
        XEvent event {};
        event.xkey = { type, 0, True, display, target, DefaultRootWindow (display), None, CurrentTime, 10, 10, 10, 10, 0, keycode, True };
        XSendEvent (display, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }

    XFlush (display);
}

/** The preset file below the folder saved under this name, read back; null when there is none. */
std::unique_ptr<juce::XmlElement> presetNamed (const juce::File& folder, const juce::String& name)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.xml"))
        if (auto xml = juce::parseXML (file); xml != nullptr && xml->hasTagName ("TOVRIN_PRESET") && xml->getStringAttribute ("name") == name)
            return xml;

    return {};
}
} // namespace

TEST (ClapPluginHostTest, APresetSavedInTheEditorUnderTheHostsGermanLocaleStampsItsTimesWithAPoint)
{
    PrivateXServer server;
    ASSERT_TRUE (server.isReady()) << "no X server of the test's own could be started (Xvfb)";

    // As a Qt or GTK host does before it loads any plug-in: the user's locale, whose decimal
    // mark is a comma.
    NUVEL_UNDER_LOCALE ("de_DE.UTF-8");

    HostWindow window;
    ASSERT_NE (window.display, nullptr);
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    ASSERT_NE (showEditorIn (loaded, window), nullptr) << "the editor did not open and paint";

    // The preset toolbar's Save button: the toolbar's last 34 pixels, right of the header's
    // Settings button (90) and its gap (8), inside the editor's margin of 18; the header is 42
    // high from 18.
    const auto width = window.sizeOfFirstChild().x;
    window.clickInFirstChild (width - 18 - 90 - 8 - 17, 18 + 21);

    Window dialog = 0;
    ASSERT_TRUE (loaded.host.runUntil ([&] { return (dialog = findOtherTopLevel (window.display, window.window, 300)) != 0; }, 60s))
        << "the click never opened the Save Preset dialog";

    // Return saves under the name the dialog offers.
    const juce::File data (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    std::unique_ptr<juce::XmlElement> saved;
    ASSERT_TRUE (loaded.host.runUntil ([&] {
        if ((saved = presetNamed (data, "New Preset")) != nullptr)
            return true;

        sendReturnKey (window.display, dialog);
        return false;
    }, 60s)) << "no preset was saved";

    for (const auto* attribute : { "created", "modified" })
    {
        // 2024-01-02T03:04:05.678 and the offset, as the standalone writes it.
        const auto stamp = saved->getStringAttribute (attribute);
        const auto time = stamp.fromFirstOccurrenceOf ("T", false, false);
        EXPECT_TRUE (time.length() >= 13 && time[8] == '.' && time.substring (9, 12).containsOnly ("0123456789")) << attribute << "=" << stamp;
    }
}

TEST (ClapPluginHostTest, TextCopiedInTheEditorReachesAHostThatWaitsForItOnItsMainThread)
{
    PrivateXServer server;
    ASSERT_TRUE (server.isReady()) << "no X server of the test's own could be started (Xvfb)";
    HostWindow window;
    ASSERT_NE (window.display, nullptr);
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    ASSERT_NE (showEditorIn (loaded, window), nullptr) << "the editor did not open and paint";
    ASSERT_EQ (typeAndCopyInTheInstructions (loaded, window, "plugtoqtr88"), "");
    const auto clipboard = XInternAtom (window.display, "CLIPBOARD", False);

    // The host pastes as Qt does: on its main thread, which is the plug-in's message thread, it
    // asks and waits for the answer (Qt waits up to 5 s), running no callback of the plug-in.
    const auto property = XInternAtom (window.display, "NUVEL_HOST_PASTE", False);
    XSelectInput (window.display, window.window, PropertyChangeMask);
    XConvertSelection (window.display, clipboard, XInternAtom (window.display, "UTF8_STRING", False), property, window.window, CurrentTime);
    XFlush (window.display);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    XEvent event {};
    bool answered = false;

    while (! answered && std::chrono::steady_clock::now() < deadline)
    {
        if (XCheckTypedWindowEvent (window.display, window.window, SelectionNotify, &event))
        {
            answered = true;
            break;
        }

        pollfd connection { ConnectionNumber (window.display), POLLIN, 0 };
        ::poll (&connection, 1, 50);
    }

    ASSERT_TRUE (answered) << "no answer while the host's main thread waited 5 s: the paste gets nothing, then a late answer";
    ASSERT_NE (event.xselection.property, (Atom) None) << "the copy was refused";
    Atom type = None;
    int format = 0;
    unsigned long numItems = 0, bytesLeft = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ (XGetWindowProperty (window.display, window.window, property, 0, 1024, True, AnyPropertyType, &type, &format, &numItems, &bytesLeft, &data), Success);
    const std::string pasted (reinterpret_cast<const char*> (data), numItems);
    XFree (data);
    EXPECT_EQ (pasted, "plugtoqtr88");
    EXPECT_EQ (type, XInternAtom (window.display, "UTF8_STRING", False));
    EXPECT_EQ (format, 8);

    // The module's last instance gone, its owner gives the clipboard up rather than leave a
    // window that no thread answers on.
    loaded.host.destroyPlugin();
    EXPECT_TRUE (loaded.host.runUntil ([&] { return XGetSelectionOwner (window.display, clipboard) == None; }, 30s))
        << "the clipboard stayed with the plug-in after its last instance went";
}

TEST (ClapPluginHostTest, XErrorsOfTheEditorAfterTheHostsWindowWentReachNoHandlerOfTheHost)
{
    XErrorRecorder recorder;
    HostWindow window;
    ASSERT_NE (window.display, nullptr);
    recorder.hostDisplay = window.display;

    // The host embeds the editor in a window of its own inside its top-level window.
    const auto socket = XCreateSimpleWindow (window.display, window.window, 0, 0, 900, 620, 0, 0, 0);
    XMapWindow (window.display, socket);
    XSync (window.display, False);

    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    auto* gui = loaded.host.extension<capi::PluginGui> (capi::extGui);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (loaded.plugin, capi::windowApiX11, false));
    capi::Window parent {};
    parent.api = capi::windowApiX11;
    parent.x11 = socket;
    ASSERT_TRUE (gui->setParent (loaded.plugin, &parent));
    ASSERT_TRUE (gui->show (loaded.plugin));
    ASSERT_TRUE (loaded.host.runUntil ([&] { return window.childShowsPaintedContent(); }, editorPaintLimit)) << "the editor did not open and paint";

    // The host destroys its window first, which takes the editor's window with it, and
    // closes the editor after: the editor's teardown asks about windows that are gone.
    XDestroyWindow (window.display, socket);
    XSync (window.display, False);
    gui->destroy (loaded.plugin);
    XSync (window.display, False);

    EXPECT_TRUE (recorder.onOtherConnections.empty())
        << "an X error of the plug-in's connection reached the host's handler (request " << recorder.onOtherConnections.front() << ")";

    // The host's own errors still reach its handler.
    XWindowAttributes attributes {};
    XGetWindowAttributes (window.display, socket, &attributes);
    XSync (window.display, False);
    EXPECT_EQ (recorder.onHostConnection.size(), 1u);
}

TEST (ClapPluginHostTest, TwoCopiesOfTheModuleLeaveXErrorsOfTheHostsConnectionToTheHostsHandler)
{
    // Two copies of the module in one process (as the program's VST3 and CLAP would be), each
    // with a framework of its own.
    const auto folder = juce::File::createTempFile ("two-modules");
    ASSERT_TRUE (folder.createDirectory());
    const auto copyA = folder.getChildFile ("A.clap"), copyB = folder.getChildFile ("B.clap");
    ASSERT_TRUE (juce::File (NUVEL_CLAP_BINARY).copyFileTo (copyA));
    ASSERT_TRUE (juce::File (NUVEL_CLAP_BINARY).copyFileTo (copyB));

    // Each editor gets a host window of its own, mapped over the ones before (the host reads
    // back what the newest one shows).
    XErrorRecorder recorder;
    HostWindow windowA;
    ASSERT_NE (windowA.display, nullptr);
    LoadedPlugin a ({}, copyA.getFullPathName().toStdString());
    ASSERT_NE (a.plugin, nullptr) << a.module.getError();
    auto* guiA = showEditorIn (a, windowA);
    ASSERT_NE (guiA, nullptr) << "A's editor did not open and paint";

    HostWindow windowB;
    ASSERT_NE (windowB.display, nullptr);
    LoadedPlugin b ({}, copyB.getFullPathName().toStdString());
    ASSERT_NE (b.plugin, nullptr) << b.module.getError();
    ASSERT_NE (showEditorIn (b, windowB), nullptr) << "B's editor did not open and paint";

    // A's only instance goes, and its framework shuts down; then A starts again.
    guiA->destroy (a.plugin);
    a.host.destroyPlugin();
    a.plugin = a.host.createPlugin (*a.module.getFactory(), pluginId);
    ASSERT_NE (a.plugin, nullptr);
    HostWindow windowA2;
    ASSERT_NE (windowA2.display, nullptr);
    recorder.hostDisplay = windowA2.display;
    ASSERT_NE (showEditorIn (a, windowA2), nullptr) << "A's second editor did not open and paint";

    // The host asks about a window that is gone, on its own connection, on a thread of its own
    // so that a handler that never returns shows as a failure here.
    const auto gone = XCreateSimpleWindow (windowA2.display, windowA2.window, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (windowA2.display, gone);
    XSync (windowA2.display, False);
    std::atomic<bool> returned { false };
    std::thread provoke ([&]
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (windowA2.display, gone, &attributes);
        XSync (windowA2.display, False);
        returned = true;
    });

    if (! waitUntil ([&] { return returned.load(); }, 60s))
    {
        // The thread is stuck in the handlers for good: nothing can be cleaned up.
        ADD_FAILURE() << "the X error on the host's connection never returned: the error handlers call each other";
        std::fflush (stdout);
        std::_Exit (1);
    }

    provoke.join();
    EXPECT_EQ (recorder.onHostConnection.size(), 1u) << "the host's handler did not see its own error";
    EXPECT_TRUE (recorder.onOtherConnections.empty());

    a.host.destroyPlugin();
    b.host.destroyPlugin();
    folder.deleteRecursively();
}

TEST (ClapPluginHostTest, AHostThatNeverCallsBackStillOpensAndClosesTheEditorWithoutHanging)
{
    LoadedPlugin loaded ({ false, false, false, {} });
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    auto* plugin = loaded.plugin;
    auto* gui = loaded.host.extension<capi::PluginGui> (capi::extGui);
    ASSERT_NE (gui, nullptr);

    HostWindow window;
    ASSERT_NE (window.display, nullptr);

    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (gui->create (plugin, capi::windowApiX11, false));
        capi::Window parent {};
        parent.api = capi::windowApiX11;
        parent.x11 = window.window;
        ASSERT_TRUE (gui->setParent (plugin, &parent));
        ASSERT_TRUE (gui->show (plugin));
        EXPECT_TRUE (loaded.host.runUntil ([&] { return loaded.host.getNumCallbacksRequested() > 0; }, 30s))
            << "the plug-in never asked for the main thread";
        gui->destroy (plugin);
    }
}

TEST (ClapPluginHostTest, OfferedHostServicesAreUsedAndReleased)
{
    LoadedPlugin loaded ({ true, true, true, {} });
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    EXPECT_GT (loaded.host.getNumRegisteredDescriptors(), 0u);
    EXPECT_EQ (loaded.host.getNumTimers(), 1u);

    loaded.host.destroyPlugin();
    EXPECT_EQ (loaded.host.getNumRegisteredDescriptors(), 0u);
    EXPECT_EQ (loaded.host.getNumTimers(), 0u);
}

TEST (ClapPluginHostTest, DestroyingWithTheEditorOpenAndActiveThenUnloadingIsClean)
{
    HostWindow window;
    ASSERT_NE (window.display, nullptr);

    for (int round = 0; round < 2; ++round)
    {
        LoadedPlugin loaded;
        ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
        auto* plugin = loaded.plugin;
        auto* gui = loaded.host.extension<capi::PluginGui> (capi::extGui);
        ASSERT_NE (gui, nullptr);

        ASSERT_TRUE (plugin->activate (plugin, 44100.0, 1, 256));
        ASSERT_TRUE (gui->create (plugin, capi::windowApiX11, false));
        capi::Window parent {};
        parent.api = capi::windowApiX11;
        parent.x11 = window.window;
        ASSERT_TRUE (gui->setParent (plugin, &parent));
        ASSERT_TRUE (loaded.host.runUntil ([&] { return window.anyChildMapped(); }, 20s));

        // No gui destroy, no deactivate: straight to destroy, deinit and unload.
        loaded.host.destroyPlugin();
        loaded.module.unload();
        EXPECT_TRUE (window.children().empty());
    }
}

TEST (ClapPluginHostTest, TwoInstancesLiveSideBySideAndGoInEitherOrder)
{
    nuvel::host::ClapModuleFile module (NUVEL_CLAP_BINARY);
    ASSERT_EQ (module.getError(), "");

    for (const auto firstGoesFirst : { true, false })
    {
        nuvel::host::ClapTestHost a ({}), b ({});
        ASSERT_NE (a.createPlugin (*module.getFactory(), pluginId), nullptr);
        ASSERT_NE (b.createPlugin (*module.getFactory(), pluginId), nullptr);

        (firstGoesFirst ? a : b).destroyPlugin();
        auto& remaining = firstGoesFirst ? b : a;
        auto* plugin = remaining.getPlugin();
        ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));
        plugin->deactivate (plugin);
    }
}

TEST (ClapPluginHostTest, NoThreadOfOursWaitsForAnOpenerStillRunningWhenTheModuleIsUnloaded)
{
    // The editor's "Open" starts the desktop's opener, which here runs until the test lets it end.
    const auto folder = juce::File::createTempFile ("slow-opener");
    ASSERT_TRUE (folder.createDirectory());
    const auto started = folder.getChildFile ("started"), release = folder.getChildFile ("release"), finished = folder.getChildFile ("finished");
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    nuvel::test::useSlowOpener (started, release, finished);

    HostWindow window;
    ASSERT_NE (window.display, nullptr);

    // Load, open the editor, maybe click "Open", then close, destroy and unload as a host does.
    const auto openAndUnload = [&] (bool clickOpen) {
        LoadedPlugin loaded;
        ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
        auto* plugin = loaded.plugin;
        auto* gui = showEditorIn (loaded, window);
        ASSERT_NE (gui, nullptr) << "the editor did not open and paint";

        if (clickOpen)
        {
            // "Open" sits in the action row, at (712, 484, 78, 34) in the 900 x 620 editor.
            window.clickInFirstChild (751, 501);
            ASSERT_TRUE (loaded.host.runUntil ([&] { return started.existsAsFile(); }, 30s)) << "the click on \"Open\" started no opener";
        }

        gui->destroy (plugin);
        loaded.host.destroyPlugin();
        loaded.module.unload();
    };

    // What stays after a plain visit: the module may stay mapped (the loader keeps a module
    // with unique symbols), and with it what its statics own.
    openAndUnload (false);
    const auto threadsAfterAVisit = countThreads();

    // A thread of ours waiting for the opener would be left running in a module the host
    // believes gone: wherever the module really is unmapped, it would run freed code.
    openAndUnload (true);
    ASSERT_TRUE (started.existsAsFile());
    EXPECT_FALSE (finished.existsAsFile()) << "the opener is still running";
    EXPECT_TRUE (waitUntil ([&] { return countThreads() <= threadsAfterAVisit; }, 30s))
        << countThreads() << " threads, " << threadsAfterAVisit << " after a visit that opened nothing";

    ASSERT_TRUE (release.create());
    EXPECT_TRUE (waitUntil ([&] { return finished.existsAsFile(); }, 30s));

    ::setenv ("PATH", path.toRawUTF8(), 1);
    folder.deleteRecursively();
}

//==============================================================================
namespace
{
/** A state blob with some of its attributes set, as another session of the host saved it. */
std::vector<char> withAttributes (const std::vector<char>& blob, const std::map<juce::String, juce::String>& attributes)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.data(), (int) blob.size());
    EXPECT_NE (xml, nullptr);

    if (xml == nullptr)
        return blob;

    for (const auto& [name, value] : attributes)
        xml->setAttribute (name, value);

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return { (const char*) result.getData(), (const char*) result.getData() + result.getSize() };
}

bool holds (const std::vector<char>& blob, const std::string& text)
{
    return std::string (blob.begin(), blob.end()).find (text) != std::string::npos;
}
} // namespace

TEST (ClapPluginHostTest, AnEditInTheOpenEditorMarksTheStateDirtyButOpeningItOrAStateTheHostLoadsDoNot)
{
    HostWindow window;
    ASSERT_NE (window.display, nullptr);
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    auto* gui = showEditorIn (loaded, window);
    ASSERT_NE (gui, nullptr) << "the editor did not open and paint";

    // The host loads a session of its own: key G, Bass on, and a knob beyond its range that
    // the editor brings back into range and writes back once it shows the session.
    const auto session = withAttributes (saveState (loaded), { { "keyRoot", "G" }, { "bass", "1" }, { "spicy", "99" } });
    ASSERT_TRUE (loadState (loaded, session));
    ASSERT_TRUE (loaded.host.runUntil ([&] { return holds (saveState (loaded), "spicy=\"10\""); }, 30s))
        << "the editor never showed the loaded session";
    EXPECT_TRUE (holds (saveState (loaded), "keyRoot=\"G\""));
    EXPECT_EQ (loaded.host.getNumDirtyMarks(), 0) << "opening the editor or loading a session is no change of the user's";

    // The Bass switch sits at (18, 204, 40, 20) in the 900 x 620 editor.
    window.clickInFirstChild (38, 214);
    EXPECT_TRUE (loaded.host.runUntil ([&] { return loaded.host.getNumDirtyMarks() > 0; }, 30s)) << "the edit never reached the host";
    EXPECT_TRUE (holds (saveState (loaded), "bass=\"0\""));

    // Closing the editor tells whatever was still to be told: one edit, one notice.
    gui->destroy (loaded.plugin);
    loaded.host.runUntil ([&] { return window.children().empty(); }, 20s);
    EXPECT_EQ (loaded.host.getNumDirtyMarks(), 1);
}

TEST (ClapPluginHostTest, OpeningAndClosingTheEditorOnAStateSavedBeforeItWasEverOpenedLeavesTheSessionClean)
{
    // The session as the host saved it before the editor was ever opened: the processor's
    // defaults only, without the keys the editor fills in when it shows the state.
    std::vector<char> session;
    {
        LoadedPlugin first;
        ASSERT_NE (first.plugin, nullptr) << first.module.getError();
        session = saveState (first);
    }
    ASSERT_FALSE (holds (session, "autoBpm=")) << "the session already holds the editor's keys";

    HostWindow window;
    ASSERT_NE (window.display, nullptr);
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    ASSERT_TRUE (loadState (loaded, session));

    auto* gui = showEditorIn (loaded, window);
    ASSERT_NE (gui, nullptr) << "the editor did not open and paint";
    loaded.host.runUntil ([] { return false; }, 1s);
    gui->destroy (loaded.plugin);
    loaded.host.runUntil ([&] { return window.children().empty(); }, 20s);
    loaded.host.runUntil ([] { return false; }, 500ms);

    EXPECT_EQ (loaded.host.getNumDirtyMarks(), 0) << "nothing was edited";
    EXPECT_TRUE (holds (saveState (loaded), "autoBpm=")) << "the editor's keys are kept for the next save";
}

//==============================================================================
namespace
{
// The X library's own handler of a broken connection: it says so and ends the process with
// exit (1), which runs the process's static destructors (Qt's handler ends with it too).
extern "C" int _XDefaultIOError (Display*);

constexpr const char* copiedMark = "host: the copy holds the clipboard";
constexpr const char* metOnMainThread = "host: the display ended, met on the host's main thread";
constexpr const char* metElsewhere = "host: the display ended, met on a thread that is not the host's";
constexpr const char* metOnAnotherConnection = "host: the display ended, met on a connection that is not the host's";
constexpr const char* exitHandlersRan = "host: the process's exit handlers ran";

// The host's own connection, which its handler knows as its own.
std::atomic<Display*> hostsOwnDisplay { nullptr };

/** The host's own handling of its display's end, as a GTK or Qt host's: it says on which
    thread and connection the X library met the end, then lets the library end the process. */
int hostsBrokenConnectionHandler (Display* display)
{
    std::fprintf (stderr, "%s\n", ::getpid() == (pid_t) ::gettid() ? metOnMainThread : metElsewhere);

    if (display != hostsOwnDisplay.load())
        std::fprintf (stderr, "%s\n", metOnAnotherConnection);

    std::fflush (stderr);
    return _XDefaultIOError (display);
}
} // namespace

/** The host of the next case, in a process of its own: the end of its display ends it. Its
    main loop serves the plug-in's descriptors and reads its own connection, as a GTK host's. */
TEST (ClapPluginHostTest, DISABLED_HostThatCopiesInTheEditorThenRunsUntilItsDisplayEnds)
{
    // Stands for every static object the process's exit would destroy under the plug-in's
    // threads (and for the C library's list of them, which two threads ending the host at
    // once would walk together).
    std::atexit ([] {
        std::fprintf (stderr, "%s\n", exitHandlersRan);
        std::fflush (stderr);
    });
    XSetIOErrorHandler (hostsBrokenConnectionHandler);
    HostWindow window;
    ASSERT_NE (window.display, nullptr);
    hostsOwnDisplay = window.display;
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    ASSERT_NE (showEditorIn (loaded, window), nullptr) << "the editor did not open and paint";
    ASSERT_EQ (typeAndCopyInTheInstructions (loaded, window, "copiedbeforetheend"), "");
    std::fprintf (stderr, "%s\n", copiedMark);
    std::fflush (stderr);

    loaded.host.runUntil ([&] {
        XPending (window.display);
        return false;
    }, 10min);
    ADD_FAILURE() << "the host outlived its display";
}

namespace
{
constexpr const char* keptRunningMark = "host: the plug-in's connection left the host's loop";
constexpr const char* editorShownMark = "host: the editor shows";

/** What a host process said and how it ended, after the test's X server ended under it. */
struct HostRun
{
    juce::String said;
    bool ended = false;
    int status = 0;
};

/** Runs the disabled host case in a process of its own on an X server of the test's own, ends
    the server once the host says readyMark, and waits for the host to end (90 s at most). */
HostRun runHostAndEndItsServer (const char* hostCase, const char* readyMark)
{
    HostRun run;
    PrivateXServer server;

    if (! server.isReady())
    {
        ADD_FAILURE() << "no X server of the test's own could be started (Xvfb)";
        return run;
    }

    // The host runs on the test's X server (DISPLAY names it now), writing to a log.
    const juce::TemporaryFile log (".log");
    const auto host = nuvel::test::startCaseInAProcessOfItsOwn (juce::String ("ClapPluginHostTest.") + hostCase, log.getFile());

    const auto said = [&] { return log.getFile().loadFileAsString(); };
    const auto hostEnded = [&] { return host > 0 && ::waitpid (host, &run.status, WNOHANG) == host; };

    for (const auto giveUp = std::chrono::steady_clock::now() + 120s; host > 0 && ! said().contains (readyMark) && std::chrono::steady_clock::now() < giveUp;)
    {
        if ((run.ended = hostEnded()))
            break;

        std::this_thread::sleep_for (20ms);
    }

    if (run.ended || ! said().contains (readyMark))
    {
        ADD_FAILURE() << "the host never got ready: " << said();
        run.said = said();
        return run;
    }

    // The X server dies, and every connection to it breaks at once.
    server.endNow();

    for (const auto giveUp = std::chrono::steady_clock::now() + 90s; ! run.ended && std::chrono::steady_clock::now() < giveUp;)
        if (! (run.ended = hostEnded()))
            std::this_thread::sleep_for (20ms);

    if (! run.ended)
    {
        ::kill (host, SIGKILL);
        ::waitpid (host, nullptr, 0);
    }

    run.said = said();
    return run;
}

juce::String describeEnd (const HostRun& run)
{
    return "the host ended with status " + juce::String (run.status) + " (signal "
         + juce::String (WIFSIGNALED (run.status) ? WTERMSIG (run.status) : 0) + "): " + run.said;
}
} // namespace

TEST (ClapPluginHostTest, TheXServerEndingAfterACopyIsLeftToTheHostsOwnConnectionAndEndsTheHostItsOwnWay)
{
    const auto run = runHostAndEndItsServer ("DISABLED_HostThatCopiesInTheEditorThenRunsUntilItsDisplayEnds", copiedMark);
    ASSERT_TRUE (run.ended) << "the host hung after its display ended: " << run.said;

    EXPECT_TRUE (WIFEXITED (run.status) && WEXITSTATUS (run.status) == 1) << describeEnd (run);
    EXPECT_TRUE (run.said.contains (metOnMainThread)) << run.said;
    EXPECT_FALSE (run.said.contains (metElsewhere)) << "a thread of the plug-in's decided for the host: " << run.said;
    EXPECT_FALSE (run.said.contains (metOnAnotherConnection)) << "the plug-in's connection ended the host: " << run.said;
    EXPECT_FALSE (run.said.contains (exitHandlersRan)) << "with the display gone, the end tore the process's static objects down: " << run.said;
}

/** The host of the next case: its handler lets its own connection's end pass (it would save
    its work, say), and its main loop goes on serving the plug-in's descriptors. */
TEST (ClapPluginHostTest, DISABLED_HostThatKeepsRunningAfterItsDisplayEnds)
{
    XSetIOErrorHandler ([] (Display*) { return 0; });
    HostWindow window;
    ASSERT_NE (window.display, nullptr);
    LoadedPlugin loaded;
    ASSERT_NE (loaded.plugin, nullptr) << loaded.module.getError();
    ASSERT_NE (showEditorIn (loaded, window), nullptr) << "the editor did not open and paint";
    const auto descriptorsBefore = loaded.host.getNumRegisteredDescriptors();
    std::fprintf (stderr, "%s\n", editorShownMark);
    std::fflush (stderr);

    // The broken connection's descriptor stays readable for good: left in the loop, the host's
    // main thread would be called back for it without end.
    if (loaded.host.runUntil ([&] { return loaded.host.getNumRegisteredDescriptors() < descriptorsBefore; }, 90s))
    {
        std::fprintf (stderr, "%s\n", keptRunningMark);
        std::fflush (stderr);
    }

    // The host's own connection is never read again; it ends without the exit's clean-up.
    std::_Exit (0);
}

TEST (ClapPluginHostTest, AHostThatKeepsRunningAfterItsDisplayEndsIsNotCalledBackForThePluginsBrokenConnection)
{
    const auto run = runHostAndEndItsServer ("DISABLED_HostThatKeepsRunningAfterItsDisplayEnds", editorShownMark);
    ASSERT_TRUE (run.ended) << "the host hung after its display ended: " << run.said;
    EXPECT_TRUE (WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0) << describeEnd (run);
    EXPECT_TRUE (run.said.contains (keptRunningMark)) << run.said;
}

TEST (ClapPluginHostTest, TwoCopiesOfTheModuleUnloadedInEitherOrderLeaveTheEndOfTheHostsConnectionToTheHostsHandler)
{
    // The host's own handling of its display's end, here only counted.
    static std::atomic<int> reachedTheHost { 0 };
    const auto hostsHandler = [] (Display* display) -> int {
        if (display == hostsOwnDisplay.load())
            ++reachedTheHost;

        return 0;
    };

    const auto handlerBefore = XSetIOErrorHandler (hostsHandler);
    HostWindow window;
    ASSERT_NE (window.display, nullptr);
    hostsOwnDisplay = window.display;

    // What the X library would call for the host's connection now.
    const auto endOfTheHostsConnectionReachesTheHost = [&] {
        const auto current = XSetIOErrorHandler (nullptr);
        XSetIOErrorHandler (current);
        reachedTheHost = 0;
        current (window.display);
        return reachedTheHost.load() == 1;
    };

    const auto folder = juce::File::createTempFile ("two-modules");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto firstLoadedGoesFirst : { true, false })
    {
        SCOPED_TRACE (firstLoadedGoesFirst ? "the copy loaded first goes first" : "the copy loaded last goes first");
        const auto tag = juce::String (firstLoadedGoesFirst ? "first" : "last");
        const auto copyA = folder.getChildFile ("A-" + tag + ".clap"), copyB = folder.getChildFile ("B-" + tag + ".clap");
        ASSERT_TRUE (juce::File (NUVEL_CLAP_BINARY).copyFileTo (copyA));
        ASSERT_TRUE (juce::File (NUVEL_CLAP_BINARY).copyFileTo (copyB));

        // Each editor gets a host window of its own, mapped over the ones before (the host
        // reads back what the newest one shows).
        HostWindow windowA;
        ASSERT_NE (windowA.display, nullptr);
        auto a = std::make_unique<LoadedPlugin> (nuvel::host::ClapTestHost::Services {}, copyA.getFullPathName().toStdString());
        ASSERT_NE (a->plugin, nullptr) << a->module.getError();
        ASSERT_NE (showEditorIn (*a, windowA), nullptr) << "A's editor did not open and paint";
        HostWindow windowB;
        ASSERT_NE (windowB.display, nullptr);
        auto b = std::make_unique<LoadedPlugin> (nuvel::host::ClapTestHost::Services {}, copyB.getFullPathName().toStdString());
        ASSERT_NE (b->plugin, nullptr) << b->module.getError();
        ASSERT_NE (showEditorIn (*b, windowB), nullptr) << "B's editor did not open and paint";

        const auto current = XSetIOErrorHandler (nullptr);
        XSetIOErrorHandler (current);
        EXPECT_NE (current, (XIOErrorHandler) hostsHandler) << "the framework's connections' end would reach the host's handler";
        EXPECT_TRUE (endOfTheHostsConnectionReachesTheHost()) << "with both copies loaded";

        // Each copy goes whole: its instance, its framework, then the module itself.
        auto& goesFirst = firstLoadedGoesFirst ? a : b;
        auto& goesLast = firstLoadedGoesFirst ? b : a;
        goesFirst.reset();
        EXPECT_TRUE (endOfTheHostsConnectionReachesTheHost()) << "after one copy went";
        goesLast.reset();
        EXPECT_TRUE (endOfTheHostsConnectionReachesTheHost()) << "after both copies went";
    }

    XSetIOErrorHandler (handlerBefore);
    hostsOwnDisplay = nullptr;
    folder.deleteRecursively();
}

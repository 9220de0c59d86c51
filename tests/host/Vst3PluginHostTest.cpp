#include <gtest/gtest.h>

#include "HostSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>

namespace
{
juce::File getModuleBundle()
{
    return nuvel::host::getBundleOfModuleBinary (juce::File (NUVEL_VST3_BINARY));
}

/** Loads the built module the way a host does: scan, then instantiate the one description. */
struct Vst3PluginHostTest : ::testing::Test
{
    void SetUp() override
    {
        const auto bundle = getModuleBundle();
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

        auto found = nuvel::host::scanBundle (bundle);
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 44100.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::PluginDescription description;
};

/** The text inside a blob, zero bytes and all (the blob's header holds binary length bytes). */
std::string bytesOf (const juce::MemoryBlock& block)
{
    return std::string ((const char*) block.getData(), block.getSize());
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);
    return blob;
}

using nuvel::host::componentStateOf;
using nuvel::host::withComponentState;
} // namespace

//==============================================================================
TEST_F (Vst3PluginHostTest, TheScannedModuleDescribesOneInstrumentWithAStereoOutput)
{
    EXPECT_EQ (description.name, "Nuvel-LiltWarden");
    EXPECT_EQ (description.manufacturerName, "Tovrin");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Vst3PluginHostTest, TheInstanceHasNoInputOneStereoOutputAndNoMidi)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Nuvel-LiltWarden");
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getChannelCountOfBus (false, 0), 2);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_F (Vst3PluginHostTest, ProcessesBlocksAtSeveralRatesAndBlockSizes)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        for (const auto blockSize : { 1, 32, 333, 512, 4096 })
        {
            instance->setRateAndBufferSizeDetails (rate, blockSize);
            instance->prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int block = 0; block < 8; ++block)
            {
                // Garbage in the buffer: the plug-in has no input, so whatever it returns is its own.
                buffer.clear();
                juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.75f, blockSize);
                instance->processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << rate << " Hz, block " << blockSize;

                // Nothing is loaded or playing, so the preview is silent.
                EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << rate << " Hz, block " << blockSize;
            }

            instance->releaseResources();
        }
    }
}

TEST_F (Vst3PluginHostTest, StateIsSavedAndRestoredByteForByte)
{
    auto first = instantiate();
    auto second = instantiate();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const auto saved = stateOf (*first);
    const auto component = componentStateOf (saved);
    ASSERT_GT (component.getSize(), 8u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) component.getData(), 4), "VC2!");
    EXPECT_NE (bytesOf (component).find ("<NUVEL_UI keyRoot=\"C\""), std::string::npos) << bytesOf (component);

    // A state the editor changed (same length, so the blob's own length field still holds).
    auto changedComponent = juce::MemoryBlock (component);
    const auto at = bytesOf (component).find ("keyRoot=\"C\"") + 9;
    changedComponent[at] = 'G';
    const auto changed = withComponentState (saved, changedComponent);

    second->setStateInformation (changed.getData(), (int) changed.getSize());
    const auto restored = stateOf (*second);

    EXPECT_EQ (componentStateOf (restored), changedComponent);
    EXPECT_EQ (restored, changed);

    // And back: the first instance takes the second's state unchanged.
    first->setStateInformation (restored.getData(), (int) restored.getSize());
    EXPECT_EQ (stateOf (*first), restored);

    // A state of another plug-in leaves it as it was.
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER_STATE"), foreign);
    const auto foreignHostBlob = withComponentState (saved, foreign);
    first->setStateInformation (foreignHostBlob.getData(), (int) foreignHostBlob.getSize());
    EXPECT_EQ (componentStateOf (stateOf (*first)), changedComponent);
}

TEST_F (Vst3PluginHostTest, TheEditorOpensAtItsSizeAndCloses)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 620);

        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        nuvel::host::pumpMessagesFor (300);

        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();
        nuvel::host::pumpMessagesFor (50);
    }

    instance->releaseResources();
}

TEST_F (Vst3PluginHostTest, AStateRestoredWhileTheEditorIsOpenIsKeptWhenTheEditorCloses)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    nuvel::host::pumpMessagesFor (300);

    // The host restores a project (or a preset of its own) whose key is G.
    const auto saved = stateOf (*instance);
    const auto component = componentStateOf (saved);
    const auto at = bytesOf (component).find ("keyRoot=\"C\"");
    ASSERT_NE (at, std::string::npos) << bytesOf (component);
    auto changedComponent = juce::MemoryBlock (component);
    changedComponent[at + 9] = 'G';
    const auto changed = withComponentState (saved, changedComponent);
    instance->setStateInformation (changed.getData(), (int) changed.getSize());

    nuvel::host::pumpMessagesFor (300);
    EXPECT_NE (bytesOf (componentStateOf (stateOf (*instance))).find ("keyRoot=\"G\""), std::string::npos);

    // Closing the editor saves what it shows: the restored state, not the one it opened with.
    editor->setVisible (false);
    editor->removeFromDesktop();
    editor.reset();
    nuvel::host::pumpMessagesFor (50);

    const auto after = bytesOf (componentStateOf (stateOf (*instance)));
    EXPECT_NE (after.find ("keyRoot=\"G\""), std::string::npos) << after;
    instance->releaseResources();
}

TEST_F (Vst3PluginHostTest, TheModuleKeepsItsDataUnderXdgConfigHome)
{
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    const juce::File configHome (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    ASSERT_NE (configHome, home.getChildFile (".config"));

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor.reset();

    // The folder the module resolved is handed on to every other deliverable.
    const auto handOff = configHome.getChildFile ("Tovrin/Plugin/Nuvel/DataDirectory");
    EXPECT_EQ (handOff.loadFileAsString(), configHome.getChildFile ("Tovrin/Nuvel").getFullPathName());
    EXPECT_FALSE (home.getChildFile (".config").exists());
}

namespace
{
/** What a host hears through the framework: how often the plug-in said its state changed. */
struct DirtyMarks final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }

    int count = 0;
};

/** Runs the message loop until the condition holds or the time is up. */
bool pumpUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        nuvel::host::pumpMessagesFor (20);
    }

    return true;
}

bool holds (const juce::MemoryBlock& blob, const std::string& text)
{
    return bytesOf (componentStateOf (blob)).find (text) != std::string::npos;
}
} // namespace

TEST_F (Vst3PluginHostTest, AnEditInTheOpenEditorMarksTheProjectDirtyButAStateTheHostLoadsDoesNot)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    DirtyMarks dirty;
    instance->addListener (&dirty);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    // The host restores a project: key G, Bass on, and a knob beyond its range that the editor
    // brings back into range and writes back once it shows the project.
    const auto saved = stateOf (*instance);
    auto xml = juce::AudioProcessor::getXmlFromBinary (componentStateOf (saved).getData(), (int) componentStateOf (saved).getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("keyRoot", "G");
    xml->setAttribute ("bass", "1");
    xml->setAttribute ("spicy", "99");
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (*xml, component);
    const auto project = withComponentState (saved, component);
    instance->setStateInformation (project.getData(), (int) project.getSize());

    ASSERT_TRUE (pumpUntil ([&] { return holds (stateOf (*instance), "spicy=\"10\""); }, 30000)) << "the editor never showed the project";
    EXPECT_TRUE (holds (stateOf (*instance), "keyRoot=\"G\""));
    EXPECT_EQ (dirty.count, 0) << "opening the editor or restoring a project is no change of the user's";

    // The Bass switch sits at (18, 204, 40, 20) in the 900 x 620 editor.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto pluginWindow = nuvel::host::findInnermostWindow (display, (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle());
    nuvel::host::sendLeftClick (display, pluginWindow, 38, 214);

    EXPECT_TRUE (pumpUntil ([&] { return dirty.count > 0; }, 30000)) << "the edit never reached the host";
    EXPECT_TRUE (holds (stateOf (*instance), "bass=\"0\""));

    // Closing the editor tells whatever was still to be told: one edit, one notice.
    editor->setVisible (false);
    editor->removeFromDesktop();
    editor.reset();
    nuvel::host::pumpMessagesFor (300);
    EXPECT_EQ (dirty.count, 1);

    XCloseDisplay (display);
    instance->removeListener (&dirty);
    instance->releaseResources();
}

TEST_F (Vst3PluginHostTest, OpeningAndClosingTheEditorOnAProjectSavedBeforeItWasEverOpenedLeavesTheProjectClean)
{
    // The project as the host saved it before the editor was ever opened: the processor's
    // defaults only, without the keys the editor fills in when it shows the state.
    juce::MemoryBlock project;
    {
        auto first = instantiate();
        ASSERT_NE (first, nullptr);
        project = stateOf (*first);
    }
    ASSERT_FALSE (holds (project, "autoBpm=")) << "the project already holds the editor's keys";

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    instance->setStateInformation (project.getData(), (int) project.getSize());
    DirtyMarks dirty;
    instance->addListener (&dirty);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    nuvel::host::pumpMessagesFor (1000);

    editor->setVisible (false);
    editor->removeFromDesktop();
    editor.reset();
    nuvel::host::pumpMessagesFor (500);

    EXPECT_EQ (dirty.count, 0) << "nothing was edited";
    EXPECT_TRUE (holds (stateOf (*instance), "autoBpm=")) << "the editor's keys are kept for the next save";

    instance->removeListener (&dirty);
    instance->releaseResources();
}

namespace
{
/** An editor of the host's own on the desktop, at the given place, with the plug-in's view in it. */
std::unique_ptr<juce::AudioProcessorEditor> showEditorAt (juce::AudioPluginInstance& instance, int x, int y)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->setTopLeftPosition (x, y);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    return editor;
}

void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    editor->setVisible (false);
    editor->removeFromDesktop();
    editor.reset();
}

/** The plug-in's own X window inside a host editor, and what it shows, read back on a
    connection of the test's own.
*/
struct PluginWindowPicture
{
    PluginWindowPicture (Display* displayToUse, juce::AudioProcessorEditor& editor)
        : display (displayToUse),
          window ((Window) nuvel::host::findInnermostWindow (display, (unsigned long) (juce::pointer_sized_uint) editor.getPeer()->getNativeHandle()))
    {
    }

    /** A fingerprint of the window's pixels; 0 while it shows nothing but black. Reading a
        whole window back is heavy work for the X server every test shares, so callers poll
        this at most ten times a second, and less often when the server is slow to answer.
    */
    juce::uint64 read() const
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return 0;

        auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return 0;

        juce::uint64 hash = 14695981039346656037ull;
        bool painted = false;

        for (int y = 0; y < attributes.height; y += 3)
        {
            for (int x = 0; x < attributes.width; x += 3)
            {
                const auto pixel = (juce::uint64) (XGetPixel (image, x, y) & 0xffffff);
                painted = painted || pixel != 0;
                hash = (hash ^ pixel) * 1099511628211ull;
            }
        }

        XDestroyImage (image);
        return painted ? hash : 0;
    }

    /** Runs the host's loop until the window shows something other than the given picture.
        This thread runs the plug-in's loop as well: the next read waits four times as long as
        this one took (a tenth of a second at least), so the loop keeps most of the thread
        however slowly a busy server answers.
    */
    bool changesFrom (juce::uint64 picture, int limitMs) const
    {
        juce::uint64 latest = picture;
        auto nextRead = juce::Time::getMillisecondCounter();

        return pumpUntil ([&]
        {
            if (juce::Time::getMillisecondCounter() >= nextRead)
            {
                const auto readStarted = juce::Time::getMillisecondCounter();
                latest = read();
                const auto readTook = juce::Time::getMillisecondCounter() - readStarted;
                nextRead = juce::Time::getMillisecondCounter() + juce::jmax<juce::uint32> (100, 4 * readTook);
            }

            return latest != 0 && latest != picture;
        }, limitMs);
    }

    Display* display;
    Window window;
};

/** How long an editor may take to open and paint: a first one loads the module's fonts and
    content, which on a machine running the whole suite at once can take minutes while the
    heaviest tests, started together, share the one X server and the processors with it (the
    case's own time limit is five minutes). */
constexpr int editorPaintLimitMs = 240000;
} // namespace

TEST_F (Vst3PluginHostTest, RemovingOneOfTwoEditorsOnTheHostsSharedRunLoopLeavesTheOtherAnswering)
{
    // The host gives every plug-in view the same run loop, as Ardour does.
    auto first = instantiate();
    auto second = instantiate();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    auto firstEditor = showEditorAt (*first, 0, 0);
    auto secondEditor = showEditorAt (*second, 960, 0);
    ASSERT_NE (firstEditor, nullptr);
    ASSERT_NE (secondEditor, nullptr);

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const PluginWindowPicture firstPicture (display, *firstEditor), secondPicture (display, *secondEditor);
    ASSERT_TRUE (firstPicture.changesFrom (0, editorPaintLimitMs)) << "the first editor never painted";
    ASSERT_TRUE (secondPicture.changesFrom (0, editorPaintLimitMs)) << "the second editor never painted";

    // The backdrop is animated by the editor's timer: the picture changes by itself.
    ASSERT_TRUE (secondPicture.changesFrom (secondPicture.read(), 30000)) << "the second editor does not animate";

    // The user deletes the first plug-in.
    closeEditor (firstEditor);
    first.reset();

    EXPECT_TRUE (secondPicture.changesFrom (secondPicture.read(), 30000))
        << "the remaining editor stopped repainting: its timers and messages no longer run";

    // The Bass switch at (18, 204, 40, 20) still takes a click.
    const auto bassWas = holds (stateOf (*second), "bass=\"1\"") ? "bass=\"1\"" : "bass=\"0\"";
    const auto bassBecomes = std::string (bassWas) == "bass=\"1\"" ? "bass=\"0\"" : "bass=\"1\"";
    nuvel::host::sendLeftClick (display, secondPicture.window, 38, 214);
    EXPECT_TRUE (pumpUntil ([&] { return holds (stateOf (*second), bassBecomes); }, 30000))
        << "the click never reached the remaining editor (it was " << bassWas << ")";

    closeEditor (secondEditor);
    XCloseDisplay (display);
}

namespace
{
/** What the host's component handler passes on of the plug-in's restartComponent calls: JUCE's
    host tells its listeners of a change of program and parameter information for each.
*/
struct Restarts final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged && details.parameterInfoChanged)
            ++count;
    }

    int count = 0;
};
} // namespace

TEST_F (Vst3PluginHostTest, TheRestartAfterARestoredStateArrivesOnlyAfterTheHostsCallHasReturned)
{
    // A host may hold a lock of its own across setComponentState that its restartComponent
    // takes too (Ardour does, when its preset box loads a preset): a restart from inside the
    // call would wait on the host itself.
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    // With the editor open the host's thread is the plug-in's message thread.
    auto editor = showEditorAt (*instance, 0, 0);
    ASSERT_NE (editor, nullptr);
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (PluginWindowPicture (display, *editor).changesFrom (0, editorPaintLimitMs)) << "the editor never painted";

    Restarts restarts;
    instance->addListener (&restarts);
    const auto saved = stateOf (*instance);

    // The host's setStateInformation hands the state to the component and then to the
    // controller's setComponentState.
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restarts.count, 0) << "restartComponent arrived while setComponentState was still running";

    EXPECT_TRUE (pumpUntil ([&] { return restarts.count > 0; }, 30000)) << "restartComponent never arrived";
    EXPECT_EQ (stateOf (*instance), saved);

    instance->removeListener (&restarts);
    closeEditor (editor);
    XCloseDisplay (display);
    instance->releaseResources();
}

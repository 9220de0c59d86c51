/*
 * Helpers for tests that host the plug-in as a VST3 through JUCE on Linux with X11. They locate
 * and scan a bundle, give the process a fresh home folder, walk and click into X windows, silence
 * X errors, read resident memory, read and replace the plug-in's component state inside a JUCE
 * host's state blob, and pump the message loop.
 */
#include "HostSupport.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <unistd.h>

namespace juce
{
// The system queue's own dispatcher, which the message manager's loop uses.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace nuvel::host
{
juce::File getBundleOfModuleBinary (const juce::File& binary)
{
    // Three levels up: from ".../<name>.vst3/Contents/<arch>-linux/<binary>" this climbs past
    // "<arch>-linux" and "Contents" to the bundle.
    return binary.getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // Leaves the array empty when the bundle holds no loadable plug-in.
    format.findAllTypesForFile (found, bundle.getFullPathName());
    return found;
}

juce::File useFreshHome()
{
    // A fresh UUID makes each call's folder new; creating the child directory also creates the
    // home folder above it.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("nuvel-host-home-" + juce::Uuid().toString());
    // The configuration folder apart from ~/.config, so a module that ignores XDG_CONFIG_HOME
    // writes where nothing reads.
    const auto configHome = home.getChildFile ("config-home");
    configHome.createDirectory();
    // Overwrites the variables for this process and any child started later, so it must run before
    // anything reads them.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    return home;
}

unsigned long findInnermostWindow (void* displayToUse, unsigned long window)
{
    auto* display = static_cast<Display*> (displayToUse);
    // Syncing first lets the tree query see windows the server has only just created or
    // reparented.
    XSync (display, False);

    for (;;)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window first = 0;

        // A failed query or a window with no children ends the descent at the current window.
        if (XQueryTree (display, (Window) window, &root, &parent, &children, &count) != 0 && count > 0)
            first = children[0];

        if (children != nullptr)
            XFree (children);

        if (first == 0)
            return window;

        window = first;
    }
}

void sendLeftClick (void* displayToUse, unsigned long window, int x, int y)
{
    auto* display = static_cast<Display*> (displayToUse);
    const auto target = (Window) window;

    for (const auto type : { MotionNotify, ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.type = type;

        if (type == MotionNotify)
        {
            // The same x and y serve as window and root coordinates.
            event.xmotion = { MotionNotify, 0, True, display, target, DefaultRootWindow (display), None, CurrentTime, x, y, x, y, 0, NotifyNormal, True };
            XSendEvent (display, target, True, PointerMotionMask, &event);
        }
        else
        {
            event.xbutton = { type, 0, True, display, target, DefaultRootWindow (display), None, CurrentTime, x, y, x, y,
                              type == ButtonRelease ? (unsigned int) Button1Mask : 0u, Button1, True };
            XSendEvent (display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }

        XFlush (display);
    }
}

void ignoreXErrors()
{
    // Returning 0 ignores every X protocol error for the rest of the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

juce::int64 getResidentBytes()
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", {});
    // The second statm field is resident pages, scaled by the page size; an unreadable file gives
    // 0.
    return fields.size() > 1 ? fields[1].getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE) : 0;
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostBlob)
{
    juce::MemoryBlock component;
    // An unparsable blob or one without an IComponent element gives an empty block.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBlob, const juce::MemoryBlock& component)
{
    juce::MemoryBlock result;
    // An unparsable blob gives an empty result; a blob without IComponent is re-encoded unchanged.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
    {
        if (auto* element = xml->getChildByName ("IComponent"))
        {
            // Old text is removed first, otherwise the new base64 would be appended to the old.
            element->deleteAllTextElements();
            element->addTextElement (component.toBase64Encoding());
        }
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
    }
    return result;
}

void pumpMessagesFor (int milliseconds)
{
    // What is queued already is dispatched however long this thread waited to run: the loop
    // below may see its time up after a single message on a busy machine.
    for (int i = 0; i < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace nuvel::host

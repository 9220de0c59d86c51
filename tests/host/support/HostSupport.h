#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace nuvel::host
{
//==============================================================================
/** The bundle folder ("<name>.vst3") that holds the given module binary, which sits in
    "<name>.vst3/Contents/<arch>-linux/".
*/
[[nodiscard]] juce::File getBundleOfModuleBinary (const juce::File& binary);

/** Scans a VST3 bundle the way a host's plug-in scanner does. */
[[nodiscard]] juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::File& bundle);

/** Points HOME and XDG_CONFIG_HOME at a fresh folder for the rest of the process. */
juce::File useFreshHome();

/** Keeps X protocol errors from ending the process. JUCE installs such a handler only in an
    application of its own; a bare X server without a window manager lacks atoms (_NET_WM_PID)
    that window creation sets, and Xlib's default handler would exit on that.
*/
void ignoreXErrors();

/** Resident memory of this process in bytes (Linux). */
[[nodiscard]] juce::int64 getResidentBytes();

/** The plug-in's own state inside a JUCE host's VST3 state blob. The VST3 wrapper appends data
    of its own (bypass, program) after the processor's blob.
*/
[[nodiscard]] juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostBlob);

/** The host's VST3 state blob with the plug-in's own state replaced. */
[[nodiscard]] juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBlob, const juce::MemoryBlock& component);

/** The innermost window inside an X window (a plug-in's own window inside a host's frame):
    the first child at every level, or the window itself when it has none. The display is an
    Xlib display connection.
*/
[[nodiscard]] unsigned long findInnermostWindow (void* display, unsigned long window);

/** A left click at (x, y) in an X window: a pointer move, a press and a release sent to it. */
void sendLeftClick (void* display, unsigned long window, int x, int y);

/** Dispatches every message already queued, then runs the message loop for about the given time. */
void pumpMessagesFor (int milliseconds);

} // namespace nuvel::host

#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <sys/types.h>

namespace nuvel::test
{
//==============================================================================
/** A desktop of the test's own: an X server (Xvfb) of the given size, a window manager
    (openbox) on it, and for a desktop scale other than 1 an XSETTINGS owner (xsettingsd) that
    publishes Gdk/WindowScalingFactor, as a desktop set to that scale does. The display the whole
    suite shares is left alone. Everything is ended with the object.
*/
class PrivateDesktop final
{
public:
    PrivateDesktop (int width, int height, int scale);
    ~PrivateDesktop();

    /** Empty once the server, the window manager and the settings are up; else what is missing
        or did not start. */
    [[nodiscard]] juce::String getProblem() const { return problem; }
    /** Whether the problem is a program that is not installed (see MissingNeed). */
    [[nodiscard]] bool isMissingAProgram() const { return missingProgram; }

    /** The display's name (":N"), for the DISPLAY of the programs run on it. */
    [[nodiscard]] juce::String getDisplayName() const { return displayName; }

    /** Starts a program on this desktop, with standard output and error into logFile. */
    [[nodiscard]] pid_t start (const juce::StringArray& arguments, const juce::File& logFile) const;

    //==============================================================================
    /** A top-level window as the X server has it: the window that process made with that
        title, wherever the window manager put it. */
    struct ClientWindow
    {
        bool found = false;
        /** The window's inside, in the screen's pixels. */
        juce::Rectangle<int> bounds;
        /** The frame the window manager put around it (left, right, top, bottom), if any. */
        juce::BorderSize<int> frame;
        /** Whether the window manager has said what its frame is (_NET_FRAME_EXTENTS). */
        bool framed = false;
        /** The smallest size its WM_NORMAL_HINTS allow, or none. */
        bool hasMinimumSize = false;
        juce::Point<int> minimumSize;
    };

    /** That window (shown) on this desktop, as it is now. */
    [[nodiscard]] ClientWindow findClientWindow (const juce::String& title, pid_t processId) const;

    /** The same on any display, by its name (":N"): a program run on such a desktop looks at
        its own windows as the X server has them.
    */
    [[nodiscard]] static ClientWindow findClientWindowOn (const juce::String& displayName, const juce::String& title, pid_t processId);

    /** The screen in its pixels. */
    [[nodiscard]] juce::Rectangle<int> getScreen() const { return { 0, 0, width, height }; }

private:
    [[nodiscard]] bool startServer();
    [[nodiscard]] bool startSettings();
    void startWindowManager();
    [[nodiscard]] bool waitFor (const std::function<bool()>& condition) const;
    [[nodiscard]] pid_t spawn (const juce::StringArray& arguments, const juce::File& logFile) const;

    const int width, height, scale;
    juce::String displayName, problem;
    bool missingProgram = false;
    pid_t server = -1, settings = -1, windowManager = -1;
    juce::TemporaryFile settingsFile { ".conf" };

    JUCE_DECLARE_NON_COPYABLE (PrivateDesktop)
};

} // namespace nuvel::test

#include "ui/LinkOpener.h"
#include "engine/system/AsciiText.h"

#include <string>
#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovrin::ui
{

juce::File LinkOpener::findOnSearchPath (const juce::String& programName)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    for (const auto& entry : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (! juce::File::isAbsolutePath (entry))
            continue;

        const auto candidate = juce::File (entry).getChildFile (programName);

        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

bool LinkOpener::isWebAddress (const juce::String& address)
{
    const auto trimmed = address.trim();

    if (! (AsciiText::startsWithIgnoreCase (trimmed, "http://") || AsciiText::startsWithIgnoreCase (trimmed, "https://")))
        return false;

    // Control characters or blanks would reach the opener as part of one argument; a real
    // address never has them.
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f)
            return false;

    return juce::URL (trimmed).getDomain().isNotEmpty();
}

LinkOpener::Outcome LinkOpener::startOpener (const juce::String& argument)
{
    const auto opener = findOnSearchPath ("xdg-open");

    if (opener == juce::File())
        return Outcome::openerMissing;

    return startDetached ({ opener.getFullPathName(), argument }) ? Outcome::started : Outcome::startFailed;
}

bool LinkOpener::startDetached (const juce::StringArray& arguments)
{
    // The opener may take its time (a browser starting up) and the caller may be a plug-in
    // that the host unloads meanwhile: a thread of ours waiting for the opener would then wake
    // up in code that is gone. So nothing waits for it. A short-lived middle process starts it
    // and ends at once; the opener passes to the system, which reaps it, and the only wait here
    // is for that middle process, which is over in moments.
    if (arguments.isEmpty())
        return false;

    // Everything the new processes need is made ready here, before the fork.
    std::vector<std::string> strings;

    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& s : strings)
        argv.push_back (s.data());

    argv.push_back (nullptr);

    // A successful exec closes the write end unseen; a failure sends its error number.
    int report[2];

    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    const auto middle = ::fork();

    if (middle == 0)
    {
        // Only async-signal-safe calls from here on: the caller's other threads did not come
        // along, and a lock one of them held stays locked in this copy.
        ::setsid();
        const auto opener = ::fork();

        if (opener == 0)
        {
            if (devNull >= 0)
                for (const int stream : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
                    ::dup2 (devNull, stream);

            ::execv (argv[0], argv.data());
        }

        if (opener <= 0)
        {
            const int error = errno;
            const auto written = ::write (report[1], &error, sizeof (error));
            juce::ignoreUnused (written);
            ::_exit (127);
        }

        ::_exit (0);
    }

    ::close (report[1]);

    if (devNull >= 0)
        ::close (devNull);

    bool started = false;

    if (middle > 0)
    {
        while (::waitpid (middle, nullptr, 0) < 0 && errno == EINTR)
        {
        }

        int error = 0;
        ssize_t got = 0;

        do
            got = ::read (report[0], &error, sizeof (error));
        while (got < 0 && errno == EINTR);

        started = got == 0;
    }

    ::close (report[0]);
    return started;
}

juce::String LinkOpener::openInBrowser (const juce::String& address)
{
    const auto trimmed = address.trim();

    if (! isWebAddress (trimmed))
        return "Could not open the link: it is not a web address.";

    switch (startOpener (trimmed))
    {
        case Outcome::started: return {};
        case Outcome::openerMissing: return openerMissingMessage;
        case Outcome::startFailed: break;
    }

    return "Could not open the link: xdg-open could not be started.";
}

juce::String LinkOpener::openFolder (const juce::File& folder)
{
    // An absolute path never starts with "-", so the opener cannot take it for an option.
    if (! folder.isDirectory())
        return "Could not open the folder: " + folder.getFullPathName() + " does not exist.";

    switch (startOpener (folder.getFullPathName()))
    {
        case Outcome::started: return {};
        case Outcome::openerMissing: return folderOpenerMissingMessage;
        case Outcome::startFailed: break;
    }

    return "Could not open the folder: xdg-open could not be started.";
}

} // namespace tovrin::ui

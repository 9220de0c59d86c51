#include "ui/LinkOpener.h"

#include <memory>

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

    if (! (trimmed.startsWithIgnoreCase ("http://") || trimmed.startsWithIgnoreCase ("https://")))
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

    auto process = std::make_shared<juce::ChildProcess>();

    if (! process->start (juce::StringArray { opener.getFullPathName(), argument }, 0))
        return Outcome::startFailed;

    // The browser or file manager may take its time; the opener itself returns quickly.
    // Waiting for it on a thread of its own reaps the process without holding up the message
    // thread.
    juce::Thread::launch ([process] { process->waitForProcessToFinish (120000); });
    return Outcome::started;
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

/*
 * Loads a CLAP module and drives one plug-in instance as a host would, with no audio.
 * ClapModuleFile opens the shared object, finds and checks the entry, initialises it and fetches
 * the plug-in factory, undoing each step in reverse on unload. ClapTestHost fills the host struct
 * with a back-pointer to itself, so that static callbacks can recover the instance and record fd,
 * timer, resize and dirty-state requests in its members. runOnce then polls those fds, fires due
 * timers and delivers pending main-thread callbacks. ClapMemoryStreams wraps byte vectors as state
 * streams that move at most a chunk per call.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace nuvel::host
{
ClapModuleFile::ClapModuleFile (const std::string& path)
{
    // RTLD_NOW resolves every symbol here, so a missing one fails the load at once rather than at
    // a later call.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        // dlerror can return null, so a fixed message stands in to keep error non-empty on
        // failure.
        const auto* why = dlerror();
        error = why != nullptr ? why : "dlopen failed";
        return;
    }

    entry = static_cast<const abi::PluginEntry*> (dlsym (handle, "clap_entry"));

    if (entry == nullptr)
    {
        error = "no clap_entry";
        return;
    }

    // The version is checked before init, so an incompatible module is never initialised.
    if (! abi::isCompatible (entry->clapVersion))
    {
        error = "incompatible interface version";
        return;
    }

    if (! entry->init (path.c_str()))
    {
        error = "entry init failed";
        return;
    }

    // This is set before the factory lookup, so unload still calls deinit when the factory is
    // missing.
    initialised = true;
    factory = static_cast<const abi::PluginFactory*> (entry->getFactory (abi::pluginFactoryId));

    // The module stays loaded and initialised here; only getError tells the caller that no factory
    // exists.
    if (factory == nullptr)
        error = "no plug-in factory";
}

ClapModuleFile::~ClapModuleFile()
{
    unload();
}

// Fields are reset after each step, so calling this again, or from the destructor after an
// explicit call, does nothing.
void ClapModuleFile::unload()
{
    if (initialised)
        entry->deinit();

    initialised = false;
    entry = nullptr;
    factory = nullptr;

    if (handle != nullptr)
        dlclose (handle);

    handle = nullptr;
}

//==============================================================================
ClapTestHost::ClapTestHost (Services s)
    : services (std::move (s))
{
    // hostData points at this object; every callback finds its instance through it by way of
    // from().
    host.clapVersion = abi::interfaceVersion;
    host.hostData = this;
    // The pointer refers to services.name, so it stays valid only while this object lives and the
    // name is not changed.
    host.name = services.name.empty() ? "Nuvel test host" : services.name.c_str();
    host.vendor = "Tovrin";
    host.url = "";
    host.version = "1.0.0";
    host.getExtension = getExtension;
    host.requestRestart = [] (const abi::Host*) {};
    host.requestProcess = [] (const abi::Host*) {};
    host.requestCallback = [] (const abi::Host* h)
    {
        // Any thread may ask; the call itself comes on the main thread, from the loop.
        auto& self = from (h);
        // Every request is counted, but the flag merges several requests into one onMainThread
        // call in the next runOnce; both members are atomic because any thread may call.
        ++self.callbacksRequested;
        self.callbackPending = true;
    };
}

ClapTestHost::~ClapTestHost()
{
    destroyPlugin();
}

// Precondition: h is the host struct of a live ClapTestHost.
ClapTestHost& ClapTestHost::from (const abi::Host* h)
{
    return *static_cast<ClapTestHost*> (h->hostData);
}

const abi::Plugin* ClapTestHost::createPlugin (const abi::PluginFactory& factory, const char* pluginId)
{
    // The plug-in is stored before init, so destroyPlugin can destroy an instance whose init
    // failed.
    plugin = factory.createPlugin (&factory, &host, pluginId);

    if (plugin == nullptr)
        return nullptr;

    if (! plugin->init (plugin))
    {
        destroyPlugin();
        return nullptr;
    }

    return plugin;
}

void ClapTestHost::destroyPlugin()
{
    if (plugin != nullptr)
        plugin->destroy (plugin);

    plugin = nullptr;
}

// The extension tables are static and shared by every host instance; each lambda reaches its own
// instance's state through from(hh).
const void* ClapTestHost::getExtension (const abi::Host* h, const char* id)
{
    auto& self = from (h);

    static const abi::HostPosixFdSupport fdSupport {
        [] (const abi::Host* hh, int fd, abi::PosixFdFlags flags)
        {
            auto& me = from (hh);
            // Negative fds are refused, and emplace fails for an fd already registered, so a
            // second registration returns false and keeps the first flags.
            return fd >= 0 && me.descriptors.emplace (fd, flags).second;
        },
        [] (const abi::Host* hh, int fd, abi::PosixFdFlags flags)
        {
            auto& me = from (hh);
            // Only an fd already registered can be modified.
            const auto it = me.descriptors.find (fd);

            if (it == me.descriptors.end())
                return false;

            it->second = flags;
            return true;
        },
        [] (const abi::Host* hh, int fd) { return from (hh).descriptors.erase (fd) == 1; }
    };

    static const abi::HostTimerSupport timerSupport {
        [] (const abi::Host* hh, uint32_t periodMs, abi::Id* timerId)
        {
            if (timerId == nullptr)
                return false;

            auto& me = from (hh);
            // A zero period becomes 1 ms, so such a timer is due 1 ms after registration rather
            // than on every round.
            const auto period = std::max<uint32_t> (periodMs, 1);
            *timerId = me.nextTimerId++;
            // The first firing comes one period after registration, not at once.
            me.timers[*timerId] = { period, std::chrono::steady_clock::now() + std::chrono::milliseconds (period) };
            return true;
        },
        [] (const abi::Host* hh, abi::Id timerId) { return from (hh).timers.erase (timerId) == 1; }
    };

    static const abi::HostGui gui {
        [] (const abi::Host*) {},
        [] (const abi::Host* hh, uint32_t width, uint32_t height)
        {
            // Each resize request is recorded and accepted; the size itself is not applied.
            from (hh).resizeRequests.emplace_back (width, height);
            return true;
        },
        [] (const abi::Host*) { return true; },
        [] (const abi::Host*) { return true; },
        [] (const abi::Host*, bool) {}
    };

    static const abi::HostState state {
        [] (const abi::Host* hh) { ++from (hh).dirtyMarks; }
    };

    // A null id is answered before any strcmp, which must not see null.
    if (id == nullptr)
        return nullptr;

    // State, fd and timer support are offered only when enabled in Services; the gui extension is
    // always offered.
    if (self.services.state && std::strcmp (id, abi::extState) == 0)
        return &state;

    if (self.services.descriptors && std::strcmp (id, abi::extPosixFdSupport) == 0)
        return &fdSupport;

    if (self.services.timers && std::strcmp (id, abi::extTimerSupport) == 0)
        return &timerSupport;

    if (std::strcmp (id, abi::extGui) == 0)
        return &gui;

    return nullptr;
}

//==============================================================================
bool ClapTestHost::runUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        // Once time is up the condition is evaluated one last time, so a change made during the
        // final round is still reported.
        if (std::chrono::steady_clock::now() >= end)
            return condition();

        runOnce (std::chrono::milliseconds (10));
    }

    return true;
}

void ClapTestHost::runFor (std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;

    // The last round can run past the end by up to its 10 ms wait plus the time the callbacks
    // take.
    while (std::chrono::steady_clock::now() < end)
        runOnce (std::chrono::milliseconds (10));
}

void ClapTestHost::runOnce (std::chrono::milliseconds longestWait)
{
    using namespace std::chrono;

    // Without a plug-in this returns at once, without waiting.
    if (plugin == nullptr)
        return;

    // exchange clears the flag before the call, so a request made inside onMainThread waits for
    // the next round; with callbacks disabled the request is cleared and dropped.
    if (callbackPending.exchange (false) && services.callbacks)
        plugin->onMainThread (plugin);

    // The wait shrinks to the nearest timer's due time, clamped at zero: with 10 ms allowed and a
    // timer due in 3 ms it is 3; an overdue timer gives 0.
    auto wait = longestWait;
    const auto now = steady_clock::now();

    for (const auto& [id, timer] : timers)
        wait = std::min (wait, std::max (milliseconds (0), duration_cast<milliseconds> (timer.due - now)));

    std::vector<pollfd> polled;

    // The pollfd list is rebuilt each round from the map, so changes made by callbacks take effect
    // on the next poll.
    for (const auto& [fd, flags] : descriptors)
        polled.push_back ({ fd, (short) (((flags & abi::posixFdRead) != 0 ? POLLIN : 0) | ((flags & abi::posixFdWrite) != 0 ? POLLOUT : 0)), 0 });

    ::poll (polled.data(), (nfds_t) polled.size(), (int) wait.count());

    for (const auto& p : polled)
    {
        // An fd unregistered by an earlier callback in this round, or a plug-in destroyed by one,
        // is skipped.
        if (p.revents == 0 || descriptors.count (p.fd) == 0 || plugin == nullptr)
            continue;

        abi::PosixFdFlags flags = 0;
        flags |= (p.revents & POLLIN) != 0 ? abi::posixFdRead : 0;
        flags |= (p.revents & POLLOUT) != 0 ? abi::posixFdWrite : 0;
        flags |= (p.revents & (POLLERR | POLLHUP)) != 0 ? abi::posixFdError : 0;

        if (auto* support = static_cast<const abi::PluginPosixFdSupport*> (plugin->getExtension (plugin, abi::extPosixFdSupport)))
            support->onFd (plugin, p.fd, flags);
    }

    // Due timers are collected first and called afterwards, because onTimer may add or remove
    // timers in the map.
    std::vector<abi::Id> due;

    for (auto& [id, timer] : timers)
    {
        if (timer.due <= steady_clock::now())
        {
            due.push_back (id);
            // Rescheduling counts from now, not from the old due time, so a late timer fires once
            // instead of catching up in a burst.
            timer.due = steady_clock::now() + milliseconds (timer.periodMs);
        }
    }

    // The count check skips a timer cancelled by an earlier onTimer in this round; without the
    // plug-in's timer extension, due timers are rescheduled but never called.
    if (auto* support = static_cast<const abi::PluginTimerSupport*> (plugin->getExtension (plugin, abi::extTimerSupport)))
        for (const auto id : due)
            if (timers.count (id) != 0)
                support->onTimer (plugin, id);
}

//==============================================================================
namespace
{
struct ReadContext
{
    const std::vector<char>* bytes;
    size_t position;
    size_t chunkSize;
    size_t failAfter;
};

struct WriteContext
{
    std::vector<char>* bytes;
    size_t chunkSize;
};
} // namespace

// Each write takes at most chunkSize bytes and reports that count, so the plug-in must loop on
// short writes: 10 bytes with chunk 4 arrive as 4, 4 and 2.
std::vector<char> ClapMemoryStreams::save (const abi::PluginState& state, const abi::Plugin& plugin, size_t chunkSize, bool* ok)
{
    std::vector<char> bytes;
    WriteContext context { &bytes, chunkSize };
    abi::OutputStream stream { &context, [] (const abi::OutputStream* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& c = *static_cast<WriteContext*> (s->ctx);
        const auto n = std::min<uint64_t> (size, c.chunkSize);
        c.bytes->insert (c.bytes->end(), static_cast<const char*> (buffer), static_cast<const char*> (buffer) + n);
        return (int64_t) n;
    } };

    const auto saved = state.save (&plugin, &stream);

    if (ok != nullptr)
        *ok = saved;

    // The bytes are returned even when save fails, holding whatever was written before the
    // failure.
    return bytes;
}

bool ClapMemoryStreams::load (const abi::PluginState& state, const abi::Plugin& plugin, const std::vector<char>& bytes, size_t chunkSize,
                              size_t failAfter)
{
    ReadContext context { &bytes, 0, chunkSize, failAfter };
    abi::InputStream stream { &context, [] (const abi::InputStream* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& c = *static_cast<ReadContext*> (s->ctx);

        // Once failAfter bytes have been delivered, every further read returns -1.
        if (c.position >= c.failAfter)
            return -1;

        // With 10 bytes, chunk 4 and failAfter 6, reads give 4, then 2, then -1; without a failure
        // limit, the end of the data gives 0.
        const auto n = std::min<uint64_t> ({ size, c.chunkSize, c.bytes->size() - c.position, c.failAfter - c.position });
        // An empty state has no data pointer at all, and memcpy must never see one.
        if (n > 0)
            std::memcpy (buffer, c.bytes->data() + c.position, n);

        c.position += n;
        return (int64_t) n;
    } };

    // Both contexts live on this stack frame, so the stream is valid only during this call.
    return state.load (&plugin, &stream);
}

} // namespace nuvel::host

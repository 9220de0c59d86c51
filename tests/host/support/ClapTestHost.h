#pragma once

#include "plugin/clap/ClapAbi.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nuvel::host
{
namespace abi = tovrin::clap::abi;

//==============================================================================
/** A CLAP module file loaded as a host loads it: dlopen, clap_entry, init; deinit and
    dlclose when this goes.
*/
class ClapModuleFile
{
public:
    explicit ClapModuleFile (const std::string& path);
    ~ClapModuleFile();

    /** Empty when the module loaded; otherwise what went wrong. */
    [[nodiscard]] const std::string& getError() const noexcept { return error; }

    [[nodiscard]] const abi::PluginEntry* getEntry() const noexcept { return entry; }
    [[nodiscard]] const abi::PluginFactory* getFactory() const noexcept { return factory; }

    /** Calls deinit and closes the module now. */
    void unload();

private:
    void* handle = nullptr;
    const abi::PluginEntry* entry = nullptr;
    const abi::PluginFactory* factory = nullptr;
    bool initialised = false;
    std::string error;
};

//==============================================================================
/** A minimal CLAP host for one plug-in instance, with the main-thread services a host may
    offer: descriptor and timer callbacks, each of which can be left out, and calling the
    plug-in back on request (which can be ignored, as a careless host might).
*/
class ClapTestHost
{
public:
    struct Services
    {
        bool descriptors = true;
        bool timers = true;
        bool callbacks = true;
        std::string name;
        /** The state extension, through which the plug-in marks its state dirty. */
        bool state = true;
    };

    explicit ClapTestHost (Services services);
    ~ClapTestHost();

    [[nodiscard]] const abi::Host* get() const noexcept { return &host; }

    /** Creates and initialises the plug-in; null when either fails. */
    const abi::Plugin* createPlugin (const abi::PluginFactory& factory, const char* pluginId);

    /** Destroys the plug-in (if it still exists). */
    void destroyPlugin();

    [[nodiscard]] const abi::Plugin* getPlugin() const noexcept { return plugin; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return plugin != nullptr ? static_cast<const Extension*> (plugin->getExtension (plugin, id)) : nullptr;
    }

    /** Runs the host's main loop (descriptors, timers, requested callbacks) until the
        condition holds or the time is up; returns the condition's last value.
    */
    bool runUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit);

    /** Runs the main loop for about the given time. */
    void runFor (std::chrono::milliseconds time);

    [[nodiscard]] size_t getNumRegisteredDescriptors() const noexcept { return descriptors.size(); }
    [[nodiscard]] size_t getNumTimers() const noexcept { return timers.size(); }
    [[nodiscard]] int getNumCallbacksRequested() const noexcept { return callbacksRequested.load(); }
    [[nodiscard]] const std::vector<std::pair<uint32_t, uint32_t>>& getResizeRequests() const noexcept { return resizeRequests; }
    /** How often the plug-in said its state changed and should be saved again. */
    [[nodiscard]] int getNumDirtyMarks() const noexcept { return dirtyMarks; }

private:
    static ClapTestHost& from (const abi::Host* h);
    static const void* getExtension (const abi::Host* h, const char* id);
    void runOnce (std::chrono::milliseconds longestWait);

    struct Timer
    {
        uint32_t periodMs;
        std::chrono::steady_clock::time_point due;
    };

    Services services;
    abi::Host host {};
    const abi::Plugin* plugin = nullptr;
    std::map<int, abi::PosixFdFlags> descriptors;
    std::map<abi::Id, Timer> timers;
    abi::Id nextTimerId = 1;
    std::atomic<bool> callbackPending { false };
    std::atomic<int> callbacksRequested { 0 };
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    int dirtyMarks = 0;
};

//==============================================================================
/** Byte streams for the state extension that hand over at most chunkSize bytes per call,
    as a host may; a read stream can also fail after failAfter bytes.
*/
struct ClapMemoryStreams
{
    static std::vector<char> save (const abi::PluginState& state, const abi::Plugin& plugin, size_t chunkSize, bool* ok);
    static bool load (const abi::PluginState& state, const abi::Plugin& plugin, const std::vector<char>& bytes, size_t chunkSize,
                      size_t failAfter = SIZE_MAX);
};

} // namespace nuvel::host

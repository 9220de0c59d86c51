#pragma once

// The part of the CLAP plug-in interface (version 1.x, a C ABI) that our module uses, declared
// here from the published interface description: the entry point, the plug-in factory, the
// plug-in and host objects, processing, streams, and the extensions we offer or call. Layouts
// must match the ABI exactly; nothing here is ours to change.

#include <cstdint>

// Function pointers here have C++ language linkage; on the platforms we build for, their
// calling convention is the same as C's, which is what the host calls through.
namespace tovrin::clap::abi
{
//==============================================================================
struct Version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

/** The interface version this module is written against. Hosts accept any 1.x. */
inline constexpr Version interfaceVersion { 1, 2, 0 };

[[nodiscard]] inline constexpr bool isCompatible (Version v) { return v.major >= 1; }

using Id = uint32_t;
inline constexpr Id invalidId = UINT32_MAX;

inline constexpr int nameSize = 256;

//==============================================================================
struct PluginDescriptor
{
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated
};

struct Host
{
    Version clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*getExtension) (const Host*, const char* extensionId);
    void (*requestRestart) (const Host*);
    void (*requestProcess) (const Host*);
    void (*requestCallback) (const Host*);
};

//==============================================================================
struct EventHeader
{
    uint32_t size;
    uint32_t time;
    uint16_t spaceId;
    uint16_t type;
    uint32_t flags;
};

struct InputEvents
{
    void* ctx;
    uint32_t (*size) (const InputEvents*);
    const EventHeader* (*get) (const InputEvents*, uint32_t index);
};

struct OutputEvents
{
    void* ctx;
    bool (*tryPush) (const OutputEvents*, const EventHeader*);
};

struct AudioBuffer
{
    float** data32;
    double** data64;
    uint32_t channelCount;
    uint32_t latency;
    uint64_t constantMask;
};

struct EventTransport; // never read: the processor takes no transport

struct Process
{
    int64_t steadyTime;
    uint32_t framesCount;
    const EventTransport* transport;
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    uint32_t audioInputsCount;
    uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

using ProcessStatus = int32_t;
inline constexpr ProcessStatus processError = 0;
inline constexpr ProcessStatus processContinue = 1;

//==============================================================================
struct Plugin
{
    const PluginDescriptor* desc;
    void* pluginData;
    bool (*init) (const Plugin*);
    void (*destroy) (const Plugin*);
    bool (*activate) (const Plugin*, double sampleRate, uint32_t minFramesCount, uint32_t maxFramesCount);
    void (*deactivate) (const Plugin*);
    bool (*startProcessing) (const Plugin*);
    void (*stopProcessing) (const Plugin*);
    void (*reset) (const Plugin*);
    ProcessStatus (*process) (const Plugin*, const Process*);
    const void* (*getExtension) (const Plugin*, const char* id);
    void (*onMainThread) (const Plugin*);
};

struct PluginFactory
{
    uint32_t (*getPluginCount) (const PluginFactory*);
    const PluginDescriptor* (*getPluginDescriptor) (const PluginFactory*, uint32_t index);
    const Plugin* (*createPlugin) (const PluginFactory*, const Host*, const char* pluginId);
};

struct PluginEntry
{
    Version clapVersion;
    bool (*init) (const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory) (const char* factoryId);
};

inline constexpr const char* pluginFactoryId = "clap.plugin-factory";

//==============================================================================
// Audio ports
inline constexpr const char* extAudioPorts = "clap.audio-ports";
inline constexpr const char* portStereo = "stereo";
inline constexpr uint32_t audioPortIsMain = 1u << 0;

struct AudioPortInfo
{
    Id id;
    char name[nameSize];
    uint32_t flags;
    uint32_t channelCount;
    const char* portType;
    Id inPlacePair;
};

struct PluginAudioPorts
{
    uint32_t (*count) (const Plugin*, bool isInput);
    bool (*get) (const Plugin*, uint32_t index, bool isInput, AudioPortInfo* info);
};

//==============================================================================
// State
inline constexpr const char* extState = "clap.state";

struct InputStream
{
    void* ctx;
    /** Bytes read; 0 at the end of the stream; -1 on error. May read fewer bytes than asked. */
    int64_t (*read) (const InputStream*, void* buffer, uint64_t size);
};

struct OutputStream
{
    void* ctx;
    /** Bytes written; -1 on error. May write fewer bytes than asked. */
    int64_t (*write) (const OutputStream*, const void* buffer, uint64_t size);
};

struct PluginState
{
    bool (*save) (const Plugin*, const OutputStream*);
    bool (*load) (const Plugin*, const InputStream*);
};

struct HostState
{
    /** The plug-in's state changed and should be saved again. [main thread] */
    void (*markDirty) (const Host*);
};

//==============================================================================
// Latency
inline constexpr const char* extLatency = "clap.latency";

struct PluginLatency
{
    uint32_t (*get) (const Plugin*);
};

//==============================================================================
// GUI
inline constexpr const char* extGui = "clap.gui";
inline constexpr const char* windowApiX11 = "x11";

struct Window
{
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints
{
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    uint32_t aspectRatioWidth;
    uint32_t aspectRatioHeight;
};

struct PluginGui
{
    bool (*isApiSupported) (const Plugin*, const char* api, bool isFloating);
    bool (*getPreferredApi) (const Plugin*, const char** api, bool* isFloating);
    bool (*create) (const Plugin*, const char* api, bool isFloating);
    void (*destroy) (const Plugin*);
    bool (*setScale) (const Plugin*, double scale);
    bool (*getSize) (const Plugin*, uint32_t* width, uint32_t* height);
    bool (*canResize) (const Plugin*);
    bool (*getResizeHints) (const Plugin*, GuiResizeHints* hints);
    bool (*adjustSize) (const Plugin*, uint32_t* width, uint32_t* height);
    bool (*setSize) (const Plugin*, uint32_t width, uint32_t height);
    bool (*setParent) (const Plugin*, const Window* window);
    bool (*setTransient) (const Plugin*, const Window* window);
    void (*suggestTitle) (const Plugin*, const char* title);
    bool (*show) (const Plugin*);
    bool (*hide) (const Plugin*);
};

struct HostGui
{
    void (*resizeHintsChanged) (const Host*);
    bool (*requestResize) (const Host*, uint32_t width, uint32_t height);
    bool (*requestShow) (const Host*);
    bool (*requestHide) (const Host*);
    void (*closed) (const Host*, bool wasDestroyed);
};

//==============================================================================
// Timers and file descriptors serviced by the host's main thread
inline constexpr const char* extTimerSupport = "clap.timer-support";

struct PluginTimerSupport
{
    void (*onTimer) (const Plugin*, Id timerId);
};

struct HostTimerSupport
{
    bool (*registerTimer) (const Host*, uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer) (const Host*, Id timerId);
};

inline constexpr const char* extPosixFdSupport = "clap.posix-fd-support";

using PosixFdFlags = uint32_t;
inline constexpr PosixFdFlags posixFdRead = 1u << 0;
inline constexpr PosixFdFlags posixFdWrite = 1u << 1;
inline constexpr PosixFdFlags posixFdError = 1u << 2;

struct PluginPosixFdSupport
{
    void (*onFd) (const Plugin*, int fd, PosixFdFlags flags);
};

struct HostPosixFdSupport
{
    bool (*registerFd) (const Host*, int fd, PosixFdFlags flags);
    bool (*modifyFd) (const Host*, int fd, PosixFdFlags flags);
    bool (*unregisterFd) (const Host*, int fd);
};

} // namespace tovrin::clap::abi

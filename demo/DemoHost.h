#pragma once

namespace tovrin::demo
{
//==============================================================================
// STAND-IN for the host side of the demo player, which the demo work replaces: the seven
// interfaces through which a script drives the editor, here still without operations.

class DemoParameterHost
{
public:
    virtual ~DemoParameterHost() = default;
};

class DemoPresetHost
{
public:
    virtual ~DemoPresetHost() = default;
};

class DemoCommandHost
{
public:
    virtual ~DemoCommandHost() = default;
};

class DemoMidiHost
{
public:
    virtual ~DemoMidiHost() = default;
};

class DemoAudioHost
{
public:
    virtual ~DemoAudioHost() = default;
};

class DemoStateHost
{
public:
    virtual ~DemoStateHost() = default;
};

class DemoBypassHost
{
public:
    virtual ~DemoBypassHost() = default;
};

/** The union of the seven interfaces; no members of its own. */
class DemoHost : public DemoParameterHost,
                 public DemoPresetHost,
                 public DemoCommandHost,
                 public DemoMidiHost,
                 public DemoAudioHost,
                 public DemoStateHost,
                 public DemoBypassHost
{
public:
    ~DemoHost() override = default;
};

} // namespace tovrin::demo

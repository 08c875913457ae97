#pragma once

#include "framework/component/ContainerModule.h"

#include <juce_core/juce_core.h>

#include <memory>

class ZTContainer;
class ZTCore;

/** The module host of one instance, as its core sees it: made by CreateHost, kept until the core
    goes. The module-host subsystem implements it together with a factory. Message thread. */
class InstanceHost
{
public:
    virtual ~InstanceHost() = default;

    /** The flag the host raises while the shell loads or unloads a module. */
    virtual void SetModuleLoading (bool loading) = 0;

    /** The file that holds the running plugin code. */
    virtual void SetModuleFile (const juce::String& path) = 0;

    /** The companion table handed to a module beside the host; it points at the host or at
        nothing. */
    class Resources
    {
    public:
        virtual ~Resources() = default;
    };

    /** Makes hosts and their companion tables for a core. */
    class Factory
    {
    public:
        virtual ~Factory() = default;
        virtual std::unique_ptr<InstanceHost> CreateHost (ZTCore& core) = 0;
        virtual std::unique_ptr<Resources> CreateResources (InstanceHost* host) = 0;

        /** What the module container keeps of a loaded module; made with the container, before
            any host exists. None by default: the container then loads no module. */
        virtual std::unique_ptr<ContainerModule> CreateContainerModule (ZTContainer&) { return nullptr; }
    };
};

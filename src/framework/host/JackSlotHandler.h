#pragma once

#include "framework/host/ZTHost.h"

/** The host slots of jacks and multi-jacks, answered by the subsystem that owns them once it
    registers an implementation with the module host (ModuleHost::SetJackSlotHandler). Every
    operation answers nothing (0, false, null) here, which is also what the host answers while no
    handler is registered. Threads: each slot comes on the thread the module calls it from; the
    handler is set on the message thread before a module loads and must outlive the host's use of
    it. */
class JackSlotHandler
{
public:
    virtual ~JackSlotHandler() = default;

    /** 227 */
    virtual int CreateJack (ZTControlDescriptor* /*descriptor*/, int /*kind*/) { return zthost::nothing<int>(); }
    /** 228 */
    virtual void AddJackToMultiJack (int /*jackId*/, int /*multiJackId*/) {}
    /** 229 */
    virtual int CreateMultiJack (ZTControlDescriptor* /*descriptor*/, int /*kind*/) { return zthost::nothing<int>(); }
};

#pragma once

#include "framework/host/ZTHost.h"

/** The host slots of canvases, answered by the subsystem that owns them once it registers an
    implementation with the module host (ModuleHost::SetCanvasSlotHandler). Every operation answers
    nothing (0, false, null) here, which is also what the host answers while no handler is
    registered. Threads: each slot comes on the thread the module calls it from; the handler is set
    on the message thread before a module loads and must outlive the host's use of it. */
class CanvasSlotHandler
{
public:
    virtual ~CanvasSlotHandler() = default;

    /** 223 */
    virtual int CreateCanvas (ZTControlDescriptor* /*descriptor*/, int /*width*/, int /*height*/) { return zthost::nothing<int>(); }
    /** 224 */
    virtual void SetCanvasHighResolution (int /*id*/, bool /*on*/) {}
    /** 225 */
    virtual void RepaintCanvas (int /*id*/) {}
    /** 226 */
    virtual void RepaintCanvasArea (int /*id*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
};

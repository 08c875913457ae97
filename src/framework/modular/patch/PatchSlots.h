#pragma once

#include "framework/host/CanvasSlotHandler.h"
#include "framework/host/InstanceModuleHost.h"
#include "framework/host/JackSlotHandler.h"

class ModuleHostLink;
class ZTComponent;
class ZTCore;

/** The module host's jack, multi-jack and canvas slots of one plugin instance. Widgets are made
    as every create slot makes them: the module's descriptor and names, adopted by the module
    container, shown on top of it.

    Threads: the create and group slots come on the message thread; the canvas slots may come
    from any thread: off the message thread they use the canvas under the container's registry
    lock (ModuleHostLink::UseComponent), so it cannot be deleted meanwhile, and its repaint is
    queued. */
class PatchSlots : public JackSlotHandler,
                   public CanvasSlotHandler,
                   public InstanceModuleHost::Part
{
public:
    PatchSlots (ZTCore& core, ModuleHostLink& link);

    /** Registers a new handler with the host, which keeps it: the host factory's hook. */
    static void Install (ZTCore& core, InstanceModuleHost& host);

    int CreateJack (ZTControlDescriptor* descriptor, int kind) override;
    void AddJackToMultiJack (int jackId, int multiJackId) override;
    int CreateMultiJack (ZTControlDescriptor* descriptor, int kind) override;

    int CreateCanvas (ZTControlDescriptor* descriptor, int width, int height) override;
    void SetCanvasHighResolution (int id, bool on) override;
    void RepaintCanvas (int id) override;
    void RepaintCanvasArea (int id, int x, int y, int width, int height) override;

private:
    int adopt (std::unique_ptr<ZTComponent> widget, ZTControlDescriptor* descriptor);
    juce::WeakReference<ZTComponent> find (int id);

    template <typename Use>
    void useCanvas (int id, Use&& use);

    ZTCore& core;
    ModuleHostLink& link;
};

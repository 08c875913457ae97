#pragma once

#include "framework/component/ModuleLink.h"
#include "framework/host/ZTModule.h"

/** A loaded module object as the instance core calls it: timer ticks reach the module's timer
    entry and framework events its HandleEvent, without a control descriptor and with the
    integer arguments 0. The loader makes one per module object and sets it in the core while
    the module is loaded. Message thread. */
class ZTModuleLink : public ModuleLink
{
public:
    explicit ZTModuleLink (ZTModule& moduleToCall) : module (moduleToCall) {}

    ZTModule& GetModule() const noexcept                      { return module; }

    void TimerFired (int timerId) override                    { module.TimerCallback (timerId); }

    void SendEvent (int eventCode, double value, void* argument) override
    {
        module.HandleEvent (nullptr, eventCode, value, 0, 0, 0, argument);
    }

    /** The module object behind a core's module entries; null when none is loaded or the
        entries are not a module object's. */
    static ZTModule* ModuleOf (ModuleLink* link)
    {
        auto* moduleLink = dynamic_cast<ZTModuleLink*> (link);
        return moduleLink != nullptr ? &moduleLink->module : nullptr;
    }

private:
    ZTModule& module;

    JUCE_DECLARE_NON_COPYABLE (ZTModuleLink)
};

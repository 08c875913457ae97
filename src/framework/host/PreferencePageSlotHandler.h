#pragma once

#include "framework/host/ZTHost.h"

/** The host slots of the module's pages in the preference panel, answered by the subsystem that
    owns them once it registers an implementation with the module host
    (ModuleHost::SetPreferencePageSlotHandler). Every operation answers nothing (0, false, null)
    here, which is also what the host answers while no handler is registered. Threads: each slot
    comes on the thread the module calls it from; the handler is set on the message thread before a
    module loads and must outlive the host's use of it. */
class PreferencePageSlotHandler
{
public:
    virtual ~PreferencePageSlotHandler() = default;

    /** 301 */
    virtual void AddPreferencePage (void* /*page*/) {}
    /** 302 */
    virtual void SetModulePagesFirst (bool /*first*/) {}
    /** 303 */
    virtual void RemovePreferencePage (void* /*page*/) {}
};

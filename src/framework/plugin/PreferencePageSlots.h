#pragma once

#include "framework/host/InstanceModuleHost.h"
#include "framework/host/PreferencePageSlotHandler.h"

class ZTCore;
class ZTPreferencePanel;

/** The module host's preference-page slots of one plugin instance: they act on the preference
    panel of the instance's plugin window, found at each call (the window's shell may come after
    the host). Without a panel they do nothing.

    The module hands its page over as an untyped pointer to its PrefPage, which it keeps alive
    while registered. Message thread only. */
class PreferencePageSlots : public PreferencePageSlotHandler,
                            public InstanceModuleHost::Part
{
public:
    explicit PreferencePageSlots (ZTCore& core);

    /** Registers a new handler with the host, which keeps it: the host factory's hook. */
    static void Install (ZTCore& core, InstanceModuleHost& host);

    void AddPreferencePage (void* page) override;
    void SetModulePagesFirst (bool first) override;
    void RemovePreferencePage (void* page) override;

private:
    ZTPreferencePanel* panel() const;

    ZTCore& core;
};

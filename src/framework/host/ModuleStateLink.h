#pragma once

#include <juce_core/juce_core.h>

class ZTComponent;
class ZTModule;

/** What a module's themes and state need of the container that keeps the module's widgets: its
    registry, the loaded module object and whether the last session is being restored. The module
    container implements it. Message thread. */
class ModuleStateLink
{
public:
    virtual ~ModuleStateLink() = default;

    /** Every registered component, in the order they registered. */
    virtual juce::Array<juce::WeakReference<ZTComponent>> GetRegisteredComponents() = 0;

    /** The loaded module object; null while none is loaded. */
    virtual ZTModule* GetModule() = 0;

    /** True while the preset manager loads the last session's preset. */
    virtual bool IsRestoringLastSession()          { return false; }
};

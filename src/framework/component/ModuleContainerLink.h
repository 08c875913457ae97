#pragma once

#include <juce_core/juce_core.h>

class ZTComponent;

/** What components need of their instance's module container: the look-up of skin names, the
    registry they leave when deleted, and widgets found again by name for undo. The module container implements it; the GUI manager
    holds it, null while no module interface exists. Message thread. */
class ModuleContainerLink
{
public:
    virtual ~ModuleContainerLink() = default;

    /** The resource id of the module's item `name` for widgets of type `typeName`; the null id
        when the module has none. */
    virtual juce::Uuid LookupResource (const juce::String& name, const juce::String& typeName) = 0;

    /** The registered component of exactly that name, null when there is none. */
    virtual ZTComponent* FindComponentByName (const juce::String& name) = 0;

    /** Forgets a component that is being deleted. */
    virtual void UnregisterComponent (ZTComponent* component) = 0;
};

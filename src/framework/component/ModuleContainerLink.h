#pragma once

#include <juce_core/juce_core.h>

class ZTComponent;

/** What a component needs of its instance's module container: the look-up of skin names and the
    registry it leaves when it is deleted. The module container implements it; the GUI manager
    holds it, null while no module interface exists. Message thread. */
class ModuleContainerLink
{
public:
    virtual ~ModuleContainerLink() = default;

    /** The resource id of the module's item `name` for widgets of type `typeName`; the null id
        when the module has none. */
    virtual juce::Uuid LookupResource (const juce::String& name, const juce::String& typeName) = 0;

    /** Forgets a component that is being deleted. */
    virtual void UnregisterComponent (ZTComponent* component) = 0;
};

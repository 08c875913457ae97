#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTCoreInterface;

/** The part of a plugin-framework component that the image sets use.

    Framework widgets derive from juce::Component and from this, so a set that draws for a
    juce::Component finds its framework side by a dynamic cast. Message thread only.
*/
class ZTComponentInterface
{
public:
    virtual ~ZTComponentInterface() = default;

    /** The instance core handed to the component when it was made; may be null. */
    virtual ZTCoreInterface* GetInstanceCore() const = 0;

    /** The juce::Component this framework component draws as; may be null. */
    virtual juce::Component* GetOwnerComponent() const = 0;
};

/** (|scale x| + |scale y|) / 2 of the transform of the framework component's owner; 1.0 for a null
    component, one without an owner or an owner without a transform. */
double GetComponentScale (const ZTComponentInterface* component);

/** (|scale x| + |scale y|) / 2 of the component's own transform; 1.0 when it has none. */
double GetComponentTransformScale (const juce::Component* component);

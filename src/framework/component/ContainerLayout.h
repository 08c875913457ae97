#pragma once

#include <juce_core/juce_core.h>

class ZTComponent;

/** A layout of a module's widgets as the container keeps it: named, forgetting widgets that go,
    and able to move its widgets into place. The layouts subsystem implements it. Message thread. */
class ContainerLayout
{
public:
    virtual ~ContainerLayout() = default;

    virtual juce::String GetName() const = 0;

    /** Forgets the first entry that names this component. */
    virtual void RemoveComponent (const ZTComponent* component) = 0;

    /** Tells the widgets of the layout to take their places. */
    virtual void BroadcastUpdateControls() = 0;
};

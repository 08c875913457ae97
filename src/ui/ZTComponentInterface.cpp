/*
 * Boils a component's transform down to one average scale factor from its diagonal: a mirrored
 * axis counts by its size, and the off-diagonal terms are not read.
 */
#include "ui/ZTComponentInterface.h"

double GetComponentScale (const ZTComponentInterface* component)
{
    if (component == nullptr)
        return 1.0;

    return GetComponentTransformScale (component->GetOwnerComponent());
}

double GetComponentTransformScale (const juce::Component* component)
{
    if (component == nullptr || ! component->isTransformed())
        return 1.0;

    const auto transform = component->getTransform();
    return (std::abs ((double) transform.mat00) + std::abs ((double) transform.mat11)) / 2.0;
}

/*
 * Finds the component that dialogs are laid over and measures a component's own scaling.
 */
#include "dialogs/DialogHost.h"

namespace olvane
{
juce::Component* findDialogHost (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;

    // Starts at the parent, so a DialogHost inside another yields the outer one; the component
    // itself is tried only afterwards.
    for (auto* c = component->getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<DialogHost*> (c) != nullptr)
            return c;

    if (dynamic_cast<DialogHost*> (component) != nullptr)
        return component;

    return component->getTopLevelComponent();
}

float getComponentScale (const juce::Component& component)
{
    if (! component.isTransformed())
        return 1.0f;

    const auto t = component.getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) / 2.0f;
}

} // namespace olvane

#pragma once

#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTComponent.h"
#include "support/CallbackRecorder.h"

#include <map>
#include <vector>

namespace olvane::test
{
/** A value widget as the widget classes build one: a juce::Component first, the ZTComponent part
    second, owning itself. It shows a value and tells the module of new ones. */
class TestWidget : public juce::Component,
                   public ZTComponent
{
public:
    explicit TestWidget (ZTCore* instanceCore = nullptr) : ZTComponent (instanceCore, this) {}

    void SetValue (double value, bool updateWidget, bool notifyModule, bool) override
    {
        setValues.push_back (value);

        if (notifyModule && GetDescriptor() != nullptr)
            GetDescriptor()->callbacks->ValueChanged (*GetDescriptor(), value, 0, 1, 0);

        if (updateWidget)
            shown = value;
    }

    void SetDoubleProperty (double value, const juce::String& property, bool, bool) override
    {
        properties[property] = value;
    }

    void ApplySkin (ZTSkin& loaded) override
    {
        appliedSkins.add (loaded.GetName());
        appliedSections = loaded.GetNumSections();
    }

    juce::String GetTypeName() override { return "TestWidget"; }

    double shown = 0.0;
    std::vector<double> setValues;
    std::map<juce::String, double> properties;
    juce::StringArray appliedSkins;
    int appliedSections = -1;
};

/** The module container's side that components use: a table of skin names, and the components
    that unregistered. */
class ContainerDouble : public ModuleContainerLink
{
public:
    juce::Uuid LookupResource (const juce::String& name, const juce::String& typeName) override
    {
        lookups.add (name + "/" + typeName);
        auto it = table.find (name);
        return it != table.end() ? it->second : juce::Uuid::null();
    }

    void UnregisterComponent (ZTComponent* component) override { unregistered.push_back (component); }

    ZTComponent* FindComponentByName (const juce::String& name) override
    {
        for (auto* c : components)
            if (c->GetName() == name)
                return c;

        return nullptr;
    }

    std::vector<ZTComponent*> components;

    std::map<juce::String, juce::Uuid> table;
    juce::StringArray lookups;
    std::vector<ZTComponent*> unregistered;
};

} // namespace olvane::test

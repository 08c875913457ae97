#pragma once

#include "InstanceDoubles.h"
#include "TestWidget.h"
#include "support/ScriptedMenuRunner.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"

namespace olvane::test
{
/** A value widget as knobs and sliders are to the menu and the bubbles: mappable, with a value
    from 0 to 1, a default, a bubble and an editable value. It paints a plain dial. */
class ValueWidget : public juce::Component,
                    public juce::SettableTooltipClient,
                    public ZTComponent
{
public:
    explicit ValueWidget (ZTCore* instanceCore, const juce::String& widgetName = "Cutoff")
        : ZTComponent (instanceCore, this)
    {
        mappable = true;
        parameterIndex = 0;
        hasDefault = true;
        defaultValue = 0.25;
        SetName (widgetName);
        SetDisplayName (widgetName);
        setSize (60, 60);
    }

    bool HasValueBubble() override                       { return bubble; }
    bool IsValueEditable() override                      { return true; }
    double GetValue() override                           { return value; }
    double GetNormalisedValue() override                 { return value; }

    void SetValue (double v, bool, bool, bool) override  { value = v; repaint(); }

    /** The module would apply the typed value; the double applies it itself. */
    void SetValueFromText (double v, juce::String text) override
    {
        ZTComponent::SetValueFromText (v, text);
        SetValue (v, true, false, false);
    }

    void paint (juce::Graphics& g) override
    {
        auto area = getLocalBounds().toFloat().reduced (4.0f);
        g.setColour (juce::Colour (0xff37474f));
        g.fillEllipse (area);
        g.setColour (juce::Colours::orange);
        const float angle = juce::MathConstants<float>::pi * (1.5f * (float) value - 0.75f);
        const auto centre = area.getCentre();
        g.drawLine ({ centre, centre.getPointOnCircumference (area.getWidth() / 2.0f - 3.0f, angle) }, 3.0f);
    }

    double value = 0.5;
    bool bubble = true;
};

/** One plugin instance with recording mapping services, a module, a scripted menu runner and a
    container that finds widgets by name (for the undo steps). Widgets made on it must go before
    it does. */
struct WidgetInstance
{
    WidgetInstance()
    {
        seams.createControlMapping = [this] (ZTCore&) {
            auto m = std::make_unique<ControlMappingDouble>();
            mapping = m.get();
            return m;
        };
        seams.createMPEMapping = [this] (ZTCore&) {
            auto m = std::make_unique<MPEMappingDouble>();
            mpe = m.get();
            return m;
        };
        seams.createTooltipWindow = [] { return std::unique_ptr<juce::Component>(); };
        core = std::make_unique<ZTCore> (seams);
        core->SetModule (&module);
        gui().SetShell (&shell);
        gui().SetContainer (&container);
        gui().setSize (400, 300);

        auto scripted = std::make_unique<ScriptedMenuRunner>();
        runner = scripted.get();
        gui().SetMenuRunner (std::move (scripted));
    }

    ~WidgetInstance() { core.reset(); }

    GuiManager& gui() { return *core->GetGuiManager(); }
    ZTToolTipManager& tips() { return gui().GetToolTipManager(); }

    /** A widget on the GUI manager's face, registered by name and with a descriptor. */
    std::unique_ptr<ValueWidget> MakeWidget (const juce::String& name = "Cutoff")
    {
        auto w = std::make_unique<ValueWidget> (core.get(), name);
        descriptors.push_back (std::make_unique<ZTControlDescriptor>());
        descriptors.back()->callbacks = &callbacks;
        w->SetDescriptor (descriptors.back().get());
        w->setTopLeftPosition (40 + 80 * (int) container.components.size(), 120);
        gui().addAndMakeVisible (*w);
        container.components.push_back (w.get());
        return w;
    }

    ZTCore::Seams seams;
    ControlMappingDouble* mapping = nullptr;
    MPEMappingDouble* mpe = nullptr;
    ShellDouble shell;
    ModuleDouble module;
    ContainerDouble container;
    CallbackRecorder callbacks;
    std::vector<std::unique_ptr<ZTControlDescriptor>> descriptors;
    ScriptedMenuRunner* runner = nullptr;
    std::unique_ptr<ZTCore> core;
};

} // namespace olvane::test

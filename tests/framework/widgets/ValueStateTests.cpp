/*
 * Saves five widgets to a ValueTree through ContainerModuleServices, changes them all, loads the
 * tree and expects the saved values back. Each widget is registered under its own name, and that
 * name is the property its value is stored under. A recorder per widget shows what its module
 * hears during the load.
 */
#include "ControlRecorder.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ContainerModuleServices.h"
#include "framework/widgets/ZTKnob.h"
#include "framework/widgets/ZTSlider.h"
#include "framework/widgets/ZTSwitch.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <functional>

namespace olvane::test
{
namespace
{
// Ties the resource user to a scope. The test declares it before the core and the widgets, so it
// is released after them.
struct ResourceUser
{
    ResourceUser()  { ResourceManager::AddUser(); }
    ~ResourceUser() { ResourceManager::RemoveUser(); }
};
} // namespace

TEST (ValueWidgetState, KnobSliderAndSwitchValuesRoundTripThroughTheContainersState)
{
    PrefsUser prefs;
    ResourceUser resources;
    ZTCore core;
    ContainerModuleServices services (*core.GetContainer());

    // saved and other must differ, or a load that does nothing would pass. The name doubles as the
    // property key, so it has to be unique among the cases.
    struct Case
    {
        const char* name;
        std::function<ValueWidget* (ZTCore&)> make;
        double saved, other;
    };

    const Case cases[] = {
        { "Cutoff", [] (ZTCore& c) { auto* k = new ZTKnob (&c); k->SetRange (0.0, 10.0, 0.0, false, 0); return (ValueWidget*) k; }, 7.25, 1.0 },
        { "Steps",  [] (ZTCore& c) { auto* k = new ZTKnob (&c); k->SetRange (0.0, 11.0, 0.0, false, 12); return (ValueWidget*) k; }, 11.0, 3.0 },
        { "Level",  [] (ZTCore& c) { auto* s = new ZTSlider (&c, juce::Slider::LinearVertical); s->SetRange (0.0, 1.0, 0.0, 5); return (ValueWidget*) s; }, 0.75, 0.25 },
        { "Pan",    [] (ZTCore& c) { auto* s = new ZTSlider (&c, juce::Slider::LinearHorizontal); s->SetRange (-1.0, 1.0, 0.0, 0); return (ValueWidget*) s; }, -0.4, 0.6 },
        { "Mode",   [] (ZTCore& c) { auto* s = new ZTSwitch (&c); s->setRange (0.0, 3.0, 1.0); return (ValueWidget*) s; }, 2.0, 0.0 },
    };

    juce::OwnedArray<ControlRecorder> modules;
    juce::OwnedArray<ValueWidget> widgets;

    // Widgets and recorders are added in the order of cases, so one index serves all three in the
    // loops below.
    for (const auto& c : cases)
    {
        auto* w = widgets.add (c.make (core));
        auto* module = modules.add (new ControlRecorder (c.name));
        w->SetDescriptor (&module->descriptor);
        w->SetName (c.name);
        core.GetContainer()->RegisterComponent (w);
        w->SetValue (c.saved, true, false, false);
    }

    juce::ValueTree state ("state");
    services.SaveState (state);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_DOUBLE_EQ ((double) state.getProperty (cases[i].name), cases[i].saved) << cases[i].name;
        widgets[(int) i]->SetValue (cases[i].other, true, false, false);
        // Clearing comes after the change to other, so that only values sent by LoadState are left
        // to count.
        modules[(int) i]->clear();
    }

    services.LoadState (state);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_DOUBLE_EQ (widgets[(int) i]->getValue(), cases[i].saved) << cases[i].name;
        EXPECT_EQ (modules[(int) i]->values, std::vector<double> { cases[i].saved }) << "the module hears a loaded value once: " << cases[i].name;
    }

    // Deletes the widgets while their recorders, the services and the core still exist.
    widgets.clear();
}

} // namespace olvane::test

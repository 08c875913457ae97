#pragma once

#include "framework/component/InstanceDoubles.h"
#include "framework/component/TestWidget.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "services/ZTPrefsOptions.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace olvane::test
{
/** The shell's side panel as the MPE code sees it: it counts the MPE tab refreshes and may run
    what the real tab does on each (refresh a table). */
struct MPEShell : ShellDouble
{
    void UpdateMPETab() override
    {
        ++tabRefreshes;

        if (onTabRefresh)
            onTabRefresh();
    }

    int tabRefreshes = 0;
    std::function<void()> onTabRefresh;
};

/** A module's side of one control that takes MPE: the descriptor with its channel values, and
    what the module reports as its MPE level. */
struct MPEControlCallbacks : ZTControlCallbacks
{
    void MPEChanged (ZTControlDescriptor& d, bool on) override   { d.mpeOn = on ? 1 : 0; }
    double GetMPELevel (ZTControlDescriptor&) override            { return level; }

    double level = 0.0;
};

struct MPEControl
{
    MPEControl (ZTCore& core, const juce::String& name, const juce::String& displayName)
        : widget (std::make_unique<TestWidget> (&core))
    {
        descriptor.callbacks = &callbacks;
        descriptor.acceptsMPE = 1;
        descriptor.mpeValues = values.data();
        widget->SetDescriptor (&descriptor);
        widget->SetName (name);
        widget->SetDisplayName (displayName.isNotEmpty() ? displayName : name);
        widget->setSize (40, 40);
        core.GetContainer()->RegisterComponent (widget.get());
    }

    void clearMarks()                          { std::fill (std::begin (descriptor.channelChanged), std::end (descriptor.channelChanged), (juce::uint16) 0); }

    MPEControlCallbacks callbacks;
    ZTControlDescriptor descriptor;
    std::array<double, 16> values {};
    std::unique_ptr<TestWidget> widget;        // goes first: it unregisters while the rest lives
};

/** One plugin instance with the real MPE mapping manager, a recording module and shell, and
    controls registered in its module container. */
struct MPEInstance
{
    MPEInstance()
    {
        ZTCore::Seams seams;
        seams.createMPEMapping = [] (ZTCore& c) { return std::make_unique<MPEMappingManager> (c); };
        seams.createTooltipWindow = [] { return std::unique_ptr<juce::Component>(); };
        core = std::make_unique<ZTCore> (std::move (seams));
        core->SetModule (&module);
        core->GetGuiManager()->SetShell (&shell);
    }

    ~MPEInstance()
    {
        controls.clear();
        core->GetGuiManager()->SetShell (nullptr);
        core.reset();
    }

    MPEMappingManager& mpe()                   { return *MPEMappingManager::Of (*core); }
    juce::UndoManager& undo()                  { return *core->GetUndoManager(); }
    ZTContainer& container()                   { return *core->GetContainer(); }

    MPEControl& add (const juce::String& name, const juce::String& displayName = {})
    {
        controls.push_back (std::make_unique<MPEControl> (*core, name, displayName));
        return *controls.back();
    }

    /** A row for the control with these settings, as an editor writes it. */
    void set (MPEControl& c, int paramType, int polarity, int relativeMode, float curve = 0.0f, bool withUndo = false)
    {
        MPEControlMapping row;
        row.paramType = paramType;
        row.polarity = polarity;
        row.relativeMode = relativeMode;
        row.curve = curve;
        mpe().SetMapping (c.widget.get(), row, withUndo);
    }

    /** The values of the module events with that code, in order. */
    std::vector<double> events (int code) const
    {
        std::vector<double> values;

        for (auto& e : module.events)
            if (e.code == code)
                values.push_back (e.value);

        return values;
    }

    juce::StringArray rowNames()
    {
        juce::StringArray names;
        MPEControlMapping row;

        for (int i = 0; mpe().GetRow (i, row); ++i)
            names.add (row.mpeControlName);

        return names;
    }

    ModuleDouble module;
    MPEShell shell;
    std::unique_ptr<ZTCore> core;
    std::vector<std::unique_ptr<MPEControl>> controls;
};

/** A test on a temporary machine with MPE offered and switched on. */
struct MPETest : InstanceFixture
{
    MPETest()
    {
        ZTPrefs::getInstance()->GetFrameworkSwitches().HasMPE = true;
        ZTPrefs::GetInterfaceOptions()->mpeMode = true;
    }

    ~MPETest() override
    {
        ZTPrefs::getInstance()->GetFrameworkSwitches().HasMPE = false;
        ZTPrefs::GetInterfaceOptions()->mpeMode = false;
    }
};
} // namespace olvane::test

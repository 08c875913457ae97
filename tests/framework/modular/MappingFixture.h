#pragma once

#include "framework/component/AutoParameter.h"
#include "framework/component/InstanceDoubles.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/InstanceModuleLoader.h"
#include "framework/host/ModuleHostFactory.h"
#include "framework/host/TestModuleLibrary.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "support/AudioThread.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/MidiBlockFilter.h"

#include <gtest/gtest.h>

namespace olvane::test
{
/** One plugin instance as the shell builds it, with the real mapping manager made through the
    core's seam and the real test module loaded with dlopen. */
struct MappingInstance
{
    MappingInstance() : core (makeSeams())
    {
        container().SetUserAreaSource ([] { return juce::Rectangle<int> (0, 0, 1920, 1080); });
        container().setBounds (0, 0, 800, 500);
        core.GetGuiManager()->SetShell (&shell);
    }

    ~MappingInstance()
    {
        loader.Unload();
        core.GetGuiManager()->SetShell (nullptr);
    }

    ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        seams.hostFactory = &factory;
        seams.processor = &processor;
        seams.createPlaceholder = [] { return std::make_unique<PlaceholderDouble>(); };
        seams.createControlMapping = [] (ZTCore& c) { return std::make_unique<ControlMappingManager> (c); };
        return seams;
    }

    bool load()
    {
        const bool loaded = loader.Load (juce::File (OLVANE_TEST_MODULE), juce::File (OLVANE_TEST_MODULE_RESOURCE));
        container().setBounds (0, 0, 800, 500);
        return loaded;
    }

    ZTContainer& container()                 { return *core.GetContainer(); }
    juce::UndoManager& undo()                { return *core.GetUndoManager(); }
    ControlMappingManager& mapping()         { return *dynamic_cast<ControlMappingManager*> (core.GetControlMapping()); }

    TestProcessor processor;
    ShellDouble shell;
    ModuleHostFactory factory;
    ZTCore core;
    InstanceModuleLoader loader { core };
};

/** The test module with its knob, slider and toggles loaded into a plugin instance whose
    preferences live in a temporary machine; the value widgets are made automatable, so each has
    its host parameter. */
struct MappingTest : InstanceFixture
{
    MappingTest()
    {
        module.setScript ("valueWidgets", "on");
        module.setScript ("controlWidgets", "on");
        instance = std::make_unique<MappingInstance>();
        EXPECT_TRUE (instance->load());

        int index = 0;

        for (auto* name : { "knob", "slider", "toggle", "button" })
            if (auto* c = control (name))
                c->MakeAutomatable (index++);

        // Published to the processor, as a plugin's are.
        instance->container().BindAutoParameters (&instance->processor);
    }

    ~MappingTest() override { instance.reset(); }

    ControlMappingManager& mapping()                   { return instance->mapping(); }
    juce::UndoManager& undo()                          { return instance->undo(); }
    ZTComponent* control (const juce::String& name)    { return instance->container().FindComponentByName (name); }

    /** The control's host parameter value: the unrounded value a mapping wrote. */
    float parameterValue (const juce::String& name)
    {
        auto* c = control (name);
        return c != nullptr && c->GetHostParameter() != nullptr ? c->GetHostParameter()->getValue() : -1.0f;
    }

    /** The values the module heard from a control, as the test module recorded them. */
    juce::StringArray heardValues (const juce::String& name) const
    {
        juce::StringArray values;

        for (auto& line : module.linesContaining ("ControlValue control=" + name + " "))
            values.add (line.fromFirstOccurrenceOf ("value=", false, false).upToFirstOccurrenceOf (" ", false, false));

        return values;
    }

    /** The last `count` values the module heard from a control, joined by commas. */
    juce::String lastHeard (const juce::String& name, int count) const
    {
        const auto values = heardValues (name);
        juce::StringArray last;

        for (int i = juce::jmax (0, values.size() - count); i < values.size(); ++i)
            last.add (values[i]);

        return last.joinIntoString (",");
    }

    MappingTarget targetFor (const juce::String& name)
    {
        MappingTarget t;
        t.controlName = name;
        t.controlId = control (name) != nullptr ? control (name)->GetId() : 0;
        return t;
    }

    /** A mapping record of the given source for a control, global unless told. */
    MappingData midiRecord (const juce::MidiMessage& m, const juce::String& name, bool global = true)
    {
        MappingData d;
        d.type = MappingData::midi;
        d.midiMessage = m;
        d.isGlobal = global;
        d.target = targetFor (name);
        return d;
    }

    MappingData keyRecord (int keyCode, const juce::String& name, bool global = true)
    {
        MappingData d;
        d.type = MappingData::keyboard;
        d.keycode = keyCode;
        d.isGlobal = global;
        d.target = targetFor (name);
        return d;
    }

    /** One block through the processor's filter on a thread standing for the audio thread;
        returns what is passed on to the module. */
    juce::MidiBuffer filter (std::initializer_list<juce::MidiMessage> events)
    {
        juce::MidiBuffer block;
        int position = 0;

        for (auto& e : events)
            block.addEvent (e, position++);

        AudioThread::run ([&] { FilterMidiBlock (mapping(), block); });
        return block;
    }

    /** Runs the message loop until everything posted so far, the manager's deferred update
        included, has run. */
    static void settle()
    {
        auto seen = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([seen] { seen->store (true); });
        EXPECT_TRUE (EventRecorder::pumpUntil ([seen] { return seen->load(); }));
    }

    static juce::MidiMessage cc (int channel, int number, int value)  { return juce::MidiMessage::controllerEvent (channel, number, value); }
    static juce::MidiMessage noteOn (int channel, int note, int velocity) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
    static juce::MidiMessage noteOff (int channel, int note)          { return juce::MidiMessage::noteOff (channel, note); }
    static juce::MidiMessage pressure (int channel, int value)        { return juce::MidiMessage::channelPressureChange (channel, value); }
    static juce::MidiMessage mmc (int device, int command)
    {
        const juce::uint8 bytes[] = { 0xF0, 0x7F, (juce::uint8) device, 0x06, (juce::uint8) command, 0xF7 };
        return juce::MidiMessage (bytes, (int) sizeof (bytes));
    }

    TestModuleLibrary module;
    CapturingLogger log;
    std::unique_ptr<MappingInstance> instance;
};
} // namespace olvane::test

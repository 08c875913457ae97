#pragma once

#include "PatchFixture.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTMidiMessageListener.h"
#include "framework/host/ModuleHost.h"
#include "framework/modular/midi/KeyboardSlots.h"
#include "framework/modular/midi/MTK.h"

namespace olvane::test
{
/** Keeps the messages handed to the processor, as "90 3c 5a". */
struct MidiHeard : ZTMidiMessageListener
{
    void HandleMidiMessage (const juce::MidiMessage& m) override
    {
        heard.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()));
    }

    juce::StringArray heard;
};

/** The shell's part in the performance keyboard, as the window root will play it: the window is
    made on first use; showing is Show then the MIDI listener, hiding Hide then none. */
struct KeyboardShell : ShellDouble
{
    explicit KeyboardShell (ZTCore& c) : core (c) {}

    bool IsComputerKeyboardShowing() override   { return window != nullptr && window->IsShowing(); }

    void ShowComputerKeyboard (bool show) override
    {
        if (window == nullptr)
            window = std::make_unique<MTK> (&core);

        if (show)
        {
            window->Show();
            window->SetMidiListener (&midi);
        }
        else
        {
            window->Hide();
            window->SetMidiListener (nullptr);
        }
    }

    ZTCore& core;
    MidiHeard midi;
    std::unique_ptr<MTK> window;
};

/** One plugin instance whose module host answers the jack and keyboard slots, with the shell
    above; the real test module loads with dlopen. */
struct KeyboardInstance
{
    KeyboardInstance()
        : factory ({}, [] (ZTCore& c, InstanceModuleHost& h)
                   {
                       PatchSlots::Install (c, h);
                       KeyboardSlots::Install (c, h);
                   }),
          core (makeSeams())
    {
        core.GetContainer()->SetUserAreaSource ([] { return juce::Rectangle<int> (0, 0, 1920, 1080); });
        gui().setSize (700, 487);
        gui().SetShell (&shell);
    }

    ~KeyboardInstance()
    {
        shell.window.reset();
        loader.Unload();
        gui().SetShell (nullptr);
    }

    ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        seams.hostFactory = &factory;
        seams.processor = &processor;
        seams.cableLayers = &cables;
        seams.createPlaceholder = [] { return std::make_unique<PlaceholderDouble>(); };
        return seams;
    }

    bool load()     { return loader.Load (juce::File (OLVANE_TEST_MODULE), juce::File (OLVANE_TEST_MODULE_RESOURCE)); }

    GuiManager& gui()                       { return *core.GetGuiManager(); }
    ZTHost& host()                          { return *InstanceModuleHost::HostOf (core); }

    /** The window, made and shown as the keyboard command does. */
    MTK& showWindow()
    {
        gui().perform (juce::ApplicationCommandTarget::InvocationInfo (GuiManager::showComputerKeyboard));
        return *shell.window;
    }

    TestProcessor processor;
    ModuleHostFactory factory;
    CableMgrFactory cables;
    ZTCore core;
    InstanceModuleLoader loader { core };
    KeyboardShell shell { core };
};

} // namespace olvane::test

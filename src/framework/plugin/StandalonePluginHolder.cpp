/*
 * Builds the processor from the factory, connects it to the audio and MIDI devices through the
 * player, and takes the connection down again before the processor is freed. A
 * ZtpluginAudioProcessor starts and stops its own audio with the device manager and player handed
 * to it; another kind of processor is wired up here. The devices' threads call the player, so
 * teardown detaches it first.
 */
#include "framework/plugin/StandalonePluginHolder.h"

#include "framework/plugin/DummyAudioIODeviceType.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"

ZTStandalonePluginHolder::ZTStandalonePluginHolder (ProcessorFactory createProcessor)
    : factory (std::move (createProcessor))
{
    createPlugin();

    // Before the devices open, so the switch's device is the one they open.
    dummyDevices = DummyAudioIODeviceType::AddIfRequested (deviceManager);

    if (dummyDevices != nullptr)
        dummyDevices->GetMidiSource().SetHandler (&player);

    if (auto* framework = dynamic_cast<ZtpluginAudioProcessor*> (processor.get()))
    {
        framework->StartStandaloneAudio (deviceManager, player);
    }
    else if (processor != nullptr)
    {
        // The player is registered before the devices open and puts out silence until it has a
        // processor. Setting the processor last lets the player prepare it with the opened
        // device's rate and block size. The empty identifier stands for all enabled MIDI inputs.
        deviceManager.addAudioCallback (&player);
        deviceManager.addMidiInputDeviceCallback ({}, &player);
        deviceManager.initialise (processor->getMainBusNumInputChannels(), processor->getMainBusNumOutputChannels(),
                                  nullptr, true);
        player.setProcessor (processor.get());
    }
}

ZTStandalonePluginHolder::~ZTStandalonePluginHolder()
{
    if (auto* framework = dynamic_cast<ZtpluginAudioProcessor*> (processor.get()))
    {
        framework->StopStandaloneAudio (deviceManager, player);
    }
    else
    {
        // Also reached when the factory gave no processor; removing a callback that was never
        // added does nothing.
        deviceManager.removeMidiInputDeviceCallback ({}, &player);
        deviceManager.removeAudioCallback (&player);
        deviceManager.closeAudioDevice();
    }

    if (dummyDevices != nullptr)
        dummyDevices->GetMidiSource().SetHandler (nullptr);

    deletePlugin();
}

void ZTStandalonePluginHolder::createPlugin()
{
    processor = factory != nullptr ? factory() : nullptr;

    if (processor == nullptr)
        return;

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (firstSampleRate, firstBlockSize);
}

void ZTStandalonePluginHolder::deletePlugin()
{
    // The player must let go of the processor before it is freed.
    stopPlaying();
    processor = nullptr;
}

void ZTStandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

void ZTStandalonePluginHolder::showAudioSettingsDialog()
{
    int inputs = 0, outputs = 0;

    if (processor != nullptr)
    {
        if (auto* bus = processor->getBus (true, 0))
            inputs = juce::jmax (0, bus->getDefaultLayout().size());

        if (auto* bus = processor->getBus (false, 0))
            outputs = juce::jmax (0, bus->getDefaultLayout().size());
    }

    // A missing main bus leaves its maximum at 0 channels; a stereo default layout gives 2. MIDI
    // inputs are offered, MIDI outputs are not.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, inputs, 0, outputs, true,
                                                                          false, true, false);
    selector->setSize (500, 550);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

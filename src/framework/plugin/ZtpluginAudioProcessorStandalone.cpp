// The processor's share of the standalone application: its audio and MIDI devices.
#include "framework/plugin/ZtpluginAudioProcessor.h"

#include "services/ZTPrefs.h"

// Wires the player to the devices, opens them and hands the manager to the core. The player is
// registered before the device opens, so it hears of the start and knows the sample rate and block
// size by the time it is given the processor.
void ZtpluginAudioProcessor::StartStandaloneAudio (juce::AudioDeviceManager& deviceManager,
                                                   juce::AudioProcessorPlayer& player)
{
    deviceManager.addAudioCallback (&player);
    // An empty identifier stands for every enabled MIDI input.
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    const auto* input = getBus (true, 0);
    const auto* output = getBus (false, 0);
    // A missing bus asks for no channels in that direction.
    const int inputs = input != nullptr ? input->getNumberOfChannels() : 0;
    const int outputs = output != nullptr ? output->getNumberOfChannels() : 0;

    const auto saved = ZTPrefs::getInstance()->ReadAudioDeviceSettings();
    // Without saved settings, or if they fail, JUCE falls back to a default device. An error is
    // only logged, and the start goes on.
    const auto error = deviceManager.initialise (inputs, outputs, saved.get(), true, {}, nullptr);
    juce::Logger::writeToLog ("Audio/MIDI init result: " + error);

    // A first start plays whatever MIDI there is; later starts keep the inputs the user chose.
    if (saved == nullptr)
        for (const auto& device : juce::MidiInput::getAvailableDevices())
            deviceManager.setMidiInputDeviceEnabled (device.identifier, true);

    player.setProcessor (this);

    if (core != nullptr)
        core->SetDeviceManager (&deviceManager);

    juce::String outputName, inputName;
    int bufferSize = 0;
    double rate = 0.0;

    // With no device open, the log shows empty names and zeros.
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto setup = deviceManager.getAudioDeviceSetup();
        outputName = setup.outputDeviceName;
        inputName = setup.inputDeviceName;
        bufferSize = device->getCurrentBufferSizeSamples();
        rate = device->getCurrentSampleRate();
    }

    juce::Logger::writeToLog ("Standalone audio init");
    juce::Logger::writeToLog ("Output device = " + outputName + " buffer size = " + juce::String (bufferSize)
                              + " sample rate = " + juce::String (rate));
    juce::Logger::writeToLog ("Input device = " + inputName);
}

// Stops the MIDI input first, then takes the player off the audio before the device is closed.
void ZtpluginAudioProcessor::StopStandaloneAudio (juce::AudioDeviceManager& deviceManager,
                                                  juce::AudioProcessorPlayer& player)
{
    deviceManager.removeMidiInputDeviceCallback ({}, &player);

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        deviceManager.setMidiInputDeviceEnabled (device.identifier, false);

    deviceManager.removeAudioCallback (&player);
    deviceManager.closeAudioDevice();

    // Clears the core's pointer only if it still names this manager; one set by someone else
    // stays.
    if (core != nullptr && core->GetDeviceManager() == &deviceManager)
        core->SetDeviceManager (nullptr);
}

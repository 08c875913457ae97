#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

class DummyAudioIODeviceType;

/** The standalone application's audio: the plug-in's processor, the device manager and the
    player between them. The player itself is the devices' audio and MIDI callback, so what the
    device delivers goes straight to the processor.

    It keeps no settings of its own: the audio devices live in the preferences' device settings
    and the session in the window root's last-session preset.

    Threads: made, used and deleted on the message thread; the device manager calls the player
    on its audio and MIDI threads. */
class ZTStandalonePluginHolder
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    /** Makes the processor with createProcessor and starts playing it through the devices
        (the dummy device when its environment switch asks for it). */
    explicit ZTStandalonePluginHolder (ProcessorFactory createProcessor);
    ~ZTStandalonePluginHolder();

    void createPlugin();
    void deletePlugin();
    void stopPlaying();

    /** The device selector in a dialog of its own ("Audio/MIDI Settings"). */
    void showAudioSettingsDialog();

    juce::AudioProcessor* getProcessor() const noexcept             { return processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept           { return deviceManager; }

    static constexpr double firstSampleRate = 44100.0;
    static constexpr int firstBlockSize = 512;

private:
    ProcessorFactory factory;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<juce::AudioProcessor> processor;
    DummyAudioIODeviceType* dummyDevices = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTStandalonePluginHolder)
};

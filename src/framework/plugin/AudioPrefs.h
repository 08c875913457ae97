#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

/** The standalone program's "Audio/MIDI" page: JUCE's device selector (stereo output, up to two
    inputs, MIDI inputs, no MIDI output) in a scrolling view. When the device manager changes, the
    settings last chosen explicitly replace "audioDeviceSettings" in the preferences (in memory;
    the panel saves them when it closes).

    The settings are taken from the device manager behind the plug-in processor, reached through
    the given source each time; nothing is stored while it has none. Message thread only. */
class AudioPrefs : public juce::Component,
                   public juce::ChangeListener
{
public:
    using DeviceManagerSource = std::function<juce::AudioDeviceManager*()>;

    AudioPrefs (juce::AudioDeviceManager& deviceManager, DeviceManagerSource processorDevices);
    ~AudioPrefs() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::AudioDeviceSelectorComponent& GetSelector() noexcept { return *selector; }

private:
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
    juce::AudioDeviceManager& deviceManager;
    juce::Viewport viewport { {} };
    DeviceManagerSource processorDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPrefs)
};

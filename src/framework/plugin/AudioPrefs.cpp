/*
 * Hosts JUCE's audio device selector in a viewport and copies the chosen device settings into the
 * interface options when the device manager reports a change.
 */
#include "framework/plugin/AudioPrefs.h"

#include "framework/plugin/PrefPage.h"
#include "services/ZTPrefs.h"

AudioPrefs::AudioPrefs (juce::AudioDeviceManager& devices, DeviceManagerSource source)
    : deviceManager (devices), processorDevices (std::move (source))
{
    selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 2, 2, 2, true, false, true, false);
    addAndMakeVisible (viewport);
    viewport.setViewedComponent (selector.get(), false);
    deviceManager.addChangeListener (this);
}

AudioPrefs::~AudioPrefs()
{
    deviceManager.removeChangeListener (this);
    // The viewport doesn't own the selector, so it lets go of it before the selector is destroyed.
    viewport.setViewedComponent (nullptr, false);
    selector.reset();
}

void AudioPrefs::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* devices = processorDevices != nullptr ? processorDevices() : nullptr;

    if (devices == nullptr)
        return;

    // createStateXml returns null until settings have been chosen explicitly, and the stored ones
    // then stay.
    if (auto state = devices->createStateXml())
        ZTPrefs::GetInterfaceOptions()->audioDeviceSettings = std::make_unique<juce::XmlElement> (*state);
}

void AudioPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PrefPage::backgroundColour));
}

void AudioPrefs::resized()
{
    viewport.setBounds (getLocalBounds());
    selector->setBounds (getLocalBounds());
}

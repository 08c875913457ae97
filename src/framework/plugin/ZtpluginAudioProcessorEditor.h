#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZtpluginAudioProcessor;

/** The plug-in's window content: for now the instance's GUI manager, shown at its own size. The
    GUI manager belongs to the instance core; the editor only shows it and gives it back when it
    goes. Message thread. */
class ZtpluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZtpluginAudioProcessorEditor (ZtpluginAudioProcessor& processor);
    ~ZtpluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Component::SafePointer<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZtpluginAudioProcessorEditor)
};

// The standalone format's application: the framework's own, in place of JUCE's stock one.
#include "framework/plugin/StandaloneFilterApp.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ZTStandaloneFilterApp (JucePlugin_Name, JucePlugin_VersionString, []
    {
        // The wrapper type tells the processor it runs as the standalone application.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    });
}

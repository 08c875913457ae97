// JUCE's entry point of every format: the framework's processor with its start-up already run.
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "ztplugin/PluginOptions.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return createPluginFilter (MakePluginOptions());
}

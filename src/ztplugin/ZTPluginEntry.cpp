// JUCE's entry point of every format: the framework's processor with its start-up already run.
#include "framework/plugin/StandaloneFilterApp.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    ZtpluginAudioProcessor::Options options;

    // The standalone application keeps the last command line it was handed, a later launch's too.
    options.commandLine = []
    {
        auto* app = ZTStandaloneFilterApp::GetInstance();
        return app != nullptr ? app->GetCommandLineParameters() : juce::StringArray();
    };

    return createPluginFilter (std::move (options));
}

#include "ztplugin/PluginOptions.h"

#include "framework/plugin/StandaloneFilterApp.h"
#include "ztplugin/EightiesPlaceholder.h"

ZtpluginAudioProcessor::Options MakePluginOptions()
{
    ZtpluginAudioProcessor::Options options;

    // The standalone application keeps the last command line it was handed, a later launch's too.
    options.commandLine = []
    {
        auto* app = ZTStandaloneFilterApp::GetInstance();
        return app != nullptr ? app->GetCommandLineParameters() : juce::StringArray();
    };

    options.createPlaceholder = []() -> std::unique_ptr<LoadingPlaceholder> { return std::make_unique<EightiesPlaceholder>(); };

    return options;
}

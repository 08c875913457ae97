#include "ztplugin/PluginOptions.h"

#include "framework/plugin/StandaloneFilterApp.h"
#include "store/ZTInternet.h"
#include "views/WebStatusNoticeWindow.h"
#include "ztplugin/EightiesPlaceholder.h"

ZtpluginAudioProcessor::Options MakePluginOptions()
{
    ZtpluginAudioProcessor::Options options;

    // This product's switches: no cables and no OpenGL.
    options.usesCables = false;
    options.usesOpenGL = false;

    // The standalone application keeps the last command line it was handed, a later launch's too.
    options.commandLine = []
    {
        auto* app = ZTStandaloneFilterApp::GetInstance();
        return app != nullptr ? app->GetCommandLineParameters() : juce::StringArray();
    };

    options.createPlaceholder = []() -> std::unique_ptr<LoadingPlaceholder> { return std::make_unique<EightiesPlaceholder>(); };

    options.createStatusStrip = [] (juce::Component& owner) -> std::unique_ptr<juce::Component>
    { return std::make_unique<WebStatusNoticeWindow> (&owner, *ZTInternet::getInstance()); };

    return options;
}

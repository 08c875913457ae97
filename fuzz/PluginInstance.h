#pragma once

// One plug-in instance as a host makes it, with the test module loaded, for the readers that
// belong to an instance (its state, presets, controller mappings, sounds). Made once per process:
// an instance takes far longer to make than an input takes to read.
#include "FuzzSupport.h"

#include "framework/component/ZTCore.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "services/ZTPrefs.h"
#include "store/LoginWindowHost.h"

namespace olvane::fuzz
{
class PluginInstance
{
public:
    /** Made before the first input (see OLVANE_FUZZ_MAKE_INSTANCE_FIRST): making it takes longer
        than an input may. Never destroyed, as the environment is not. */
    static PluginInstance& get()
    {
        static PluginInstance* instance = new PluginInstance();
        return *instance;
    }

    ZtpluginAudioProcessor& processor() { return *plugin; }
    ZTCore& core() { return *plugin->GetCore(); }

    /** The test module records every call it hears; the record is emptied after each input so
        that a long run does not grow it without end. */
    void forgetModuleCalls()
    {
        if (resetModule != nullptr)
            resetModule();
    }

private:
    struct NoLoginWindow final : LoginWindowHost
    {
        bool IsShowing() const override { return false; }
        void SetInstructions (juce::Component*) override {}
    };

    PluginInstance()
    {
        Environment::get();

        // No store to sign in to: every connection is refused at once.
        ::setenv ("OLVANE_STORE_URL", "http://127.0.0.1:1", 1);

        // Widgets for the mappings and states to name.
        ::setenv ("OLVANE_TEST_MODULE_valueWidgets", "on", 1);
        ::setenv ("OLVANE_TEST_MODULE_controlWidgets", "on", 1);

        ZTPrefs::Retain();
        auto* prefs = ZTPrefs::getInstance();
        prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", "ZTSEC", "0000", "ZTAUT", "0000", "", "");
        prefs->SetStorageOptions();
        auto* options = ZTPrefs::GetInterfaceOptions();
        options->pluginFileLocation = OLVANE_TEST_MODULE;
        options->pluginResourceFileLocation = OLVANE_TEST_MODULE_RESOURCE;
        prefs->SavePrefs();
        ZTPrefs::Release();

        ZtpluginAudioProcessor::Options pluginOptions;
        pluginOptions.chooseFile = [] (const juce::String&, const juce::String&) -> std::optional<juce::File> { return std::nullopt; };
        pluginOptions.createLoginWindow = [] { return std::make_unique<NoLoginWindow>(); };
        plugin.reset (createPluginFilter (std::move (pluginOptions)));
        plugin->prepareToPlay (48000.0, 64);

        if (module.open (OLVANE_TEST_MODULE))
            resetModule = reinterpret_cast<void (*)()> (module.getFunction ("OlvaneTestModule_Reset"));

        if (plugin->GetCore() == nullptr || plugin->GetCore()->GetModule() == nullptr)
        {
            std::fprintf (stderr, "The test module did not load: the run would not reach the module's state\n");
            std::abort();
        }
    }

    std::unique_ptr<ZtpluginAudioProcessor> plugin;
    juce::DynamicLibrary module;
    void (*resetModule)() = nullptr;
};

} // namespace olvane::fuzz

/** libFuzzer calls this once before the first input. */
#define OLVANE_FUZZ_MAKE_INSTANCE_FIRST \
    extern "C" int LLVMFuzzerInitialize (int*, char***) { olvane::fuzz::PluginInstance::get(); return 0; }

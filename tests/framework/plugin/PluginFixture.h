#pragma once

#include "framework/host/InstanceModuleHost.h"
#include "framework/host/TestModuleLibrary.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "services/ZTPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace olvane::test
{
/** A play head whose answer each test sets. */
struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void at (juce::int64 samples, bool playing = true)
    {
        PositionInfo info;
        info.setTimeInSamples (samples);
        info.setIsPlaying (playing);
        info.setBpm (120.0);
        position = info;
    }

    juce::Optional<PositionInfo> position;
};

/** The sign-in window as the store client sees it, counting how often it was shown. The real one
    is modal over the window root: shown at every start without a session, it would take the
    clicks of the tests about everything else. */
struct PluginLoginCounter : LoginWindowHost
{
    explicit PluginLoginCounter (std::vector<juce::Component*>& shownOver) : parents (shownOver) {}
    bool IsShowing() const override                        { return false; }
    void SetInstructions (juce::Component* parent) override { parents.push_back (parent); }
    std::vector<juce::Component*>& parents;
};

/** A machine of its own for plug-in instances: a temporary home whose preferences name the test
    module (unless a test says otherwise), a store address that refuses every connection, a
    capturing logger, and the test module's own controls. */
struct PluginFixture : ::testing::Test
{
    PluginFixture()
    {
        const auto* previous = std::getenv ("OLVANE_STORE_URL");
        hadStoreUrl = previous != nullptr;
        previousStoreUrl = hadStoreUrl ? previous : "";
        setenv ("OLVANE_STORE_URL", "http://127.0.0.1:1", 1);
    }

    ~PluginFixture() override
    {
        processors.clear();

        if (afterTheInstances != nullptr)
            afterTheInstances();

        if (hadStoreUrl)
            setenv ("OLVANE_STORE_URL", previousStoreUrl.toRawUTF8(), 1);
        else
            unsetenv ("OLVANE_STORE_URL");
    }

    /** Stores the two module preferences where the first instance reads them. */
    static void writeModulePreferences (const juce::String& library, const juce::String& resource,
                                        int lastStandaloneQuality = 1)
    {
        ZTPrefs::Retain();
        auto* prefs = ZTPrefs::getInstance();
        prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", "ZTSEC", "0000", "ZTAUT", "0000", "", "");
        prefs->SetStorageOptions();
        auto* options = ZTPrefs::GetInterfaceOptions();
        options->pluginFileLocation = library;
        options->pluginResourceFileLocation = resource;
        options->lastStandaloneQuality = lastStandaloneQuality;
        prefs->SavePrefs();
        ZTPrefs::Release();
    }

    static void useTestModule()
    {
        writeModulePreferences (OLVANE_TEST_MODULE, OLVANE_TEST_MODULE_RESOURCE);
    }

    /** A new instance as a host makes it; it lives until the fixture goes or the test drops it. */
    ZtpluginAudioProcessor& makeProcessor (ZtpluginAudioProcessor::Options options = {})
    {
        options.chooseFile = [this] (const juce::String& title, const juce::String&) -> std::optional<juce::File>
        {
            choosersOpened.add (title);
            return std::nullopt;
        };

        if (options.createLoginWindow == nullptr && ! realLoginWindow)
            options.createLoginWindow = [this] { return std::make_unique<PluginLoginCounter> (loginShownOver); };

        processors.emplace_back (createPluginFilter (std::move (options)));
        return *processors.back();
    }

    /** An instance with the test module loaded and prepared for 64-sample blocks at 48 kHz. */
    ZtpluginAudioProcessor& makePrepared (int maximumBlock = 64)
    {
        useTestModule();
        auto& processor = makeProcessor();
        EXPECT_NE (processor.GetModule(), nullptr) << log.getLines().joinIntoString ("\n");
        processor.prepareToPlay (48000.0, maximumBlock);
        return processor;
    }

    static ModuleHost* hostOf (ZtpluginAudioProcessor& processor)
    {
        auto* core = processor.GetCore();
        return core != nullptr ? InstanceModuleHost::HostOf (*core) : nullptr;
    }

    /** The module's recorded calls that contain `part`. */
    int countCalls (const juce::String& part) const { return module.linesContaining (part).size(); }

    TemporarySystemRoot root;
    CapturingLogger log;
    TestModuleLibrary module;
    juce::StringArray choosersOpened;
    std::vector<juce::Component*> loginShownOver;   // the parent of each showing of the sign-in window
    bool realLoginWindow = false;                    // the framework's own sign-in window instead
    std::vector<std::unique_ptr<ZtpluginAudioProcessor>> processors;
    juce::String previousStoreUrl;
    bool hadStoreUrl = false;

    /** Runs once the instances have gone and before the capturing logger goes: what a test
        started that may still log from another thread (a store client's thread) ends here. */
    std::function<void()> afterTheInstances;
};

} // namespace olvane::test

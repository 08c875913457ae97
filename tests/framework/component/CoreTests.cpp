/*
 * Checks what a ZTCore sets up and tears down: its instance id and tooltip window, services shared
 * between cores, the host with its companion resources, the module timer, tempo, OpenGL and audio
 * defaults. What the core talks to comes in through seams or setters as plain pointers, so the
 * tests take care that modules and shells are detached before they die. Shared services are
 * counted over the living cores, which makes the order of construction and destruction part of the
 * checks.
 */
#include "InstanceDoubles.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "store/ZTInternet.h"
#include "services/PrefsFixture.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "ui/DrawableCache.h"
#include "ui/ResourceManager.h"

using namespace olvane::test;

namespace
{
// Processor and host factory are passed as plain pointers and must outlive the core; null means
// there is none. The tooltip window waits 700 ms before it shows a tip.
ZTCore::Seams seamsWith (TestProcessor* processor, HostFactoryDouble* hosts = nullptr)
{
    ZTCore::Seams seams;
    seams.processor = processor;
    seams.hostFactory = hosts;
    seams.createTooltipWindow = [] { return std::make_unique<juce::TooltipWindow> (nullptr, 700); };
    return seams;
}
} // namespace

using CoreTest = InstanceFixture;

TEST_F (CoreTest, InstanceIdsTooltipWindowLogLinesAndTheLastCoreFreesSharedServices)
{
    CapturingLogger log;
    TestProcessor processor;

    auto first = std::make_unique<ZTCore> (seamsWith (&processor));
    EXPECT_EQ (first->GetInstanceId(), 1);
    EXPECT_NE (first->GetTooltipWindow(), nullptr);
    EXPECT_EQ (first->GetInstanceName(), "Undefined ID:1");
    EXPECT_TRUE (log.contains ("Instance ID = (1) STARTING UP ZTPlugin: wrapper type = Undefined"));

    // One more preferences user for the second core, taken back when the first core goes. The
    // tooltip window depends on this count, so just the first core gets one.
    ZTPrefs::Retain();
    auto second = std::make_unique<ZTCore> (seamsWith (&processor));
    EXPECT_EQ (second->GetInstanceId(), 2);
    EXPECT_EQ (second->GetTooltipWindow(), nullptr);

    first.reset();
    ZTPrefs::Release();
    EXPECT_TRUE (log.contains ("Instance ID = (1) SHUTTING DOWN ZTPlugin: wrapper type = Undefined"));
    // The second core still lives, so the shared objects must too. These look-ups never create the
    // object; otherwise the null checks at the end could not succeed.
    EXPECT_NE (ResourceManager::GetInstanceWithoutCreating(), nullptr);
    EXPECT_NE (DrawableCache::GetInstance (false), nullptr);
    EXPECT_EQ (ZTInternet::getReferenceCount(), 1);

    // The user count is 2 again: no tooltip window for a third instance either.
    ZTPrefs::Retain();
    auto third = std::make_unique<ZTCore> (seamsWith (&processor));
    // An id is a count, not a lasting identity: the third core gets 2 while the second, which also
    // has 2, is still alive.
    EXPECT_EQ (third->GetInstanceId(), 2);
    EXPECT_EQ (third->GetTooltipWindow(), nullptr);

    third.reset();
    second.reset();
    EXPECT_EQ (ResourceManager::GetInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (DrawableCache::GetInstance (false), nullptr);
    EXPECT_EQ (ZTInternet::getReferenceCount(), 0);
}

TEST_F (CoreTest, WithoutProcessorThereIsNoNameAndNoLogLine)
{
    CapturingLogger log;
    {
        ZTCore core;
        EXPECT_EQ (core.GetInstanceName(), "");
        EXPECT_EQ (core.GetProcessor(), nullptr);
        core.SetOversampling (4);   // nothing to reach, nothing happens
    }
    EXPECT_FALSE (log.containsSubstring ("Instance ID"));
}

TEST_F (CoreTest, CreateHostKeepsTheFirstHostAndRenewsItsCompanion)
{
    CapturingLogger log;
    HostFactoryDouble factory;
    ZTCore core (seamsWith (nullptr, &factory));

    EXPECT_FALSE (core.CreateHost (-1));
    EXPECT_TRUE (log.contains ("Unable to create host with apiLevel =>-1"));
    auto* firstResources = dynamic_cast<ResourcesDouble*> (core.GetResources());
    ASSERT_NE (firstResources, nullptr);
    // The failed call still leaves a resources companion, one without a host.
    EXPECT_EQ (firstResources->host, nullptr);

    EXPECT_TRUE (core.CreateHost (9));
    auto* host = dynamic_cast<HostDouble*> (core.GetHost());
    ASSERT_NE (host, nullptr);
    // Fetched again from the core, since a successful call replaces the companion and
    // firstResources may no longer be used.
    EXPECT_EQ (dynamic_cast<ResourcesDouble*> (core.GetResources())->host, host);
    EXPECT_EQ (host->file, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

    EXPECT_TRUE (core.CreateHost (9));
    EXPECT_EQ (core.GetHost(), host);
    // The second call keeps the host, so the factory made one, but the loading call on it is
    // repeated and reaches 2.
    EXPECT_EQ (factory.hostsMade, 1);
    EXPECT_EQ (host->loadingCalls, 2);
}

TEST_F (CoreTest, ModuleTimerReachesOnlyALoadedModuleAndOversamplingGoesToTheProcessor)
{
    TestProcessor processor;
    ZTCore core (seamsWith (&processor));
    ModuleDouble module;

    core.GetModuleTimer().timerCallback (7);   // no module: nothing to call

    core.SetModule (&module);
    core.GetModuleTimer().startTimer (3, 5);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! module.timers.empty(); }));
    EXPECT_EQ (module.timers.front(), 3);

    // The module is declared after the core and dies first, so it has to be detached. The timer
    // was started at 5 ms; 30 ms of pumping would show several more ticks if they still got
    // through.
    core.SetModule (nullptr);
    const auto heard = module.timers.size();
    EventRecorder::pump (30);
    EXPECT_EQ (module.timers.size(), heard);

    core.SetOversampling (2);
    EXPECT_EQ (processor.oversampling, std::vector<int> { 2 });
}

TEST_F (CoreTest, StandaloneTempoFromTheAudioThreadRefreshesTheToolbarOnTheMessageThread)
{
    auto previous = juce::JUCEApplicationBase::createInstance;
    // JUCE takes the process for a standalone application when this pointer is set. It is never
    // called here and just has to be non-null.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    {
        ZTCore core;
        ShellDouble shell;
        core.GetGuiManager()->SetShell (&shell);

        std::thread audio ([&] { core.SetStandaloneTempo (133.0); });
        // After the join the tempo is certainly stored. The toolbar refresh is a separate step
        // that needs the message loop, so it is pumped for below.
        audio.join();

        EXPECT_EQ (core.GetStandaloneTempo(), 133.0);
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return shell.refreshes.load() > 0; }));
        EXPECT_TRUE (shell.refreshedOnMessageThread.load());
        // The shell is declared after the core and is destroyed before it.
        core.GetGuiManager()->SetShell (nullptr);
    }

    // A global of the process: left in place, it would make the rest of this test and later ones
    // look standalone.
    juce::JUCEApplicationBase::createInstance = previous;

    // As a plugin the tempo is only stored.
    ZTCore core;
    ShellDouble shell;
    core.GetGuiManager()->SetShell (&shell);
    core.SetStandaloneTempo (90.0);
    EventRecorder::pump (30);
    EXPECT_EQ (shell.refreshes.load(), 0);
    core.GetGuiManager()->SetShell (nullptr);
}

using CoreOpenGL = PrefsFixture;

TEST_F (CoreOpenGL, OnlyWhereOfferedAndChosen)
{
    auto* prefs = ZTPrefs::getInstance();
    // Needed before the user settings are asked for, as JUCE opens no settings file without its
    // options.
    prefs->SetStorageOptions();
    ASSERT_NE (prefs->GetApplicationProperties().getUserSettings(), nullptr);
    prefs->GetApplicationProperties().getUserSettings()->setValue ("UseOpenGL", true);

    // A temporary core, gone at the end of the statement. Each one reads the switch and the
    // setting afresh, and both must be on for a manager to exist: here the setting is on but the
    // switch is still off.
    EXPECT_EQ (ZTCore().GetGLManager(), nullptr);

    prefs->GetFrameworkSwitches().HasOpenGL = true;
    EXPECT_NE (ZTCore().GetGLManager(), nullptr);

    prefs->GetApplicationProperties().getUserSettings()->setValue ("UseOpenGL", false);
    EXPECT_EQ (ZTCore().GetGLManager(), nullptr);
}

TEST_F (CoreTest, AudioFieldsStartAtTheirDefaults)
{
    ZTCore core;
    // The values a core has before a processor or a module has touched it.
    auto& audio = core.GetAudio();

    EXPECT_EQ (core.GetStandaloneTempo(), 120.0);
    EXPECT_EQ (audio.sampleRate, 48000.0);
    EXPECT_EQ (audio.qualityFactor, 1);
    EXPECT_EQ (audio.totalOversampling, 1);
    EXPECT_EQ (audio.inputBuses.size(), 24u);
    EXPECT_EQ (audio.outputBuses.size(), 24u);
    EXPECT_EQ (audio.leftSections, nullptr);
    EXPECT_EQ (core.GetContainer()->getWidth(), 700);
    EXPECT_EQ (core.GetContainer()->getHeight(), 450);
}

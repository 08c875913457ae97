// Two threads that really overlap: a producer keeps calling while the message thread binds,
// deletes and rebuilds what it calls. Run under the sanitizers (scripts/test-threads.sh for
// ThreadSanitizer); a use of a deleted widget or an unguarded shared field fails the run.

#include "framework/component/AutoParameter.h"
#include "framework/component/GuiManager.h"
#include "framework/component/RegistryFixture.h"
#include "framework/component/TestWidget.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/InstanceModuleHost.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/PluginProperties.h"
#include "support/UpdateQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace olvane::test
{
namespace
{
constexpr int rounds = 300;

/** A producer thread that repeats `call` until stopped, counting its rounds. */
struct Producer
{
    template <typename Call>
    explicit Producer (Call call)
        : thread ([this, call]
          {
              while (! stop.load())
              {
                  call();
                  ++calls;
              }
          })
    {
    }

    ~Producer()
    {
        stop = true;
        thread.join();
    }

    /** Returns once the producer has made `n` more calls: the two threads overlap. */
    void waitForCalls (int n) const
    {
        const auto start = calls.load();

        while (calls.load() < start + n)
            std::this_thread::yield();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };
    std::thread thread;
};

/** The module's widgets are made through the host, with a resource registry of their own. */
struct SlotRace : RegistryFixture
{
};

/** A widget that shows the normalised value it is given. */
struct AutomatedWidget : TestWidget
{
    using TestWidget::TestWidget;
    double ValueToNormalised (double v) override { return v; }
};
} // namespace

TEST (AutomationRace, HostValuesOnTheAudioThreadNeverReachAWidgetTheMessageThreadDeletes)
{
    ZTCore core;
    auto& container = *core.GetContainer();
    auto& updates = core.GetGuiManager()->GetUpdateManager();
    AutoParameter parameter ("p000", "Level", "", nullptr);

    std::atomic<bool> high { false };
    Producer audio ([&] { parameter.setValue ((high = ! high) ? 0.75f : 0.25f); });

    for (int round = 0; round < rounds; ++round)
    {
        auto* widget = new AutomatedWidget (&core);
        container.RegisterComponent (widget);
        parameter.AttachControl (widget);

        audio.waitForCalls (2);
        updates.ApplyPending();
        ASSERT_TRUE (widget->shown == 0.25 || widget->shown == 0.75) << widget->shown;

        // The module goes without detaching its parameters first, as an unload does.
        audio.waitForCalls (2);
        container.DeleteComponent (widget);
        audio.waitForCalls (2);
        updates.ApplyPending();
    }

    EXPECT_EQ (parameter.GetControl(), nullptr);
}

TEST_F (SlotRace, AWidgetFoundOffTheMessageThreadLivesUntilTheSlotReturns)
{
    ZTCore core;
    InstanceModuleHost instanceHost (core);
    auto& host = instanceHost.GetModuleHost();
    auto& container = *core.GetContainer();

    std::atomic<int> target { 0 };
    Producer module ([&]
    {
        const int id = target.load();
        host.ComponentSetValue (id, 0.5, false);
        host.ComponentSetEnabled (id, true);
        host.ComponentSetVisible (id, true);
        host.ComponentSetPosition (id, 3, 4);
        host.ComponentContainerShowGroup (id, "group");
    });

    for (int round = 0; round < rounds; ++round)
    {
        const int id = host.LabelCreate (nullptr, "label");
        ASSERT_GT (id, 0);
        target = id;
        module.waitForCalls (2);

        // Both ways a module's widget goes: its own delete slot, and the unload of the module.
        if (round % 2 == 0)
            host.ComponentDelete (id);
        else
            container.DeleteAdoptedComponents();

        ASSERT_EQ (container.GetNumComponents(), 0);
        module.waitForCalls (2);
        drainUpdates (core);
    }
}

TEST_F (SlotRace, AQuietSetValueStoresIntoWhicheverParameterTheWidgetHoldsWhileItIsRebound)
{
    ZTCore core;
    InstanceModuleHost instanceHost (core);
    auto& host = instanceHost.GetModuleHost();

    // Slot 26 without notifying stores the value into the widget's host parameter.
    std::atomic<int> target { 0 };
    Producer module ([&] { host.ComponentSetValue (target.load(), 0.5, false); });

    for (int round = 0; round < rounds; ++round)
    {
        const int id = host.LabelCreate (nullptr, "level");
        ASSERT_GT (id, 0);
        host.ComponentMakeAutomatable (id, 0);
        auto* widget = core.GetContainer()->FindComponent (id).get();
        ASSERT_NE (widget, nullptr);
        ASSERT_NE (widget->GetHostParameter(), nullptr);
        target = id;
        module.waitForCalls (2);

        // A parameter of the processor's pool takes over, as binding to a pool does, and lets
        // go again: the widget's own parameter and then the pooled one stop being its parameter
        // while the module keeps storing into whichever it read.
        AutoParameter pooled ("p000", "Level", "", nullptr);
        pooled.AttachControl (widget);
        module.waitForCalls (2);
        EXPECT_EQ (pooled.getValue(), (float) widget->ValueToNormalised (0.5));
        pooled.AttachControl (nullptr);
        module.waitForCalls (2);
        ASSERT_EQ (widget->GetHostParameter(), nullptr);

        host.ComponentDelete (id);
        drainUpdates (core);
    }
}

TEST (PluginPropertiesRace, TwoProcessesWritingAtOnceLoseNothing)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());

    auto writeAll = [&folder] (const char* prefix)
    {
        PluginProperties properties ([folder] { return folder; }, [] { return nullptr; });

        for (int i = 0; i < 100; ++i)
            properties.SetPluginProperty (prefix + juce::String (i), juce::var (i));
    };

    // The other process starts writing at once and runs while this one writes too.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        writeAll ("b");
        ::_exit (0);
    }

    writeAll ("a");

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    PluginProperties reader ([folder] { return folder; }, [] { return nullptr; });

    for (int i = 0; i < 100; ++i)
    {
        EXPECT_TRUE (reader.HasPluginProperty ("a" + juce::String (i))) << i;
        EXPECT_TRUE (reader.HasPluginProperty ("b" + juce::String (i))) << i;
    }

    folder.deleteRecursively();
}

} // namespace olvane::test

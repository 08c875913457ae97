/*
 * Checks the queue that carries widget changes from other threads to the message thread. Setters
 * called inside AudioThread::run add updater objects to the queue of the widget's core;
 * drainUpdates, or the queue's own timer, applies them on the message thread, where TestWidget
 * records what arrived. A later change can take the place of one still waiting, so the tests look
 * at the pending count before a drain and at the widget after it.
 */
#include "TestWidget.h"

#include "framework/component/TSUpdaters.h"
#include "framework/component/ZTCore.h"
#include "support/AudioThread.h"
#include "support/EventRecorder.h"
#include "support/UpdateQueue.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace olvane::test;

namespace
{
    struct UpdateQueue : ::testing::Test
    {
        ThreadSafeDrovixComponentManager& queue() { return core.GetGuiManager()->GetUpdateManager(); }

        ZTCore core;
        CallbackRecorder module;
    };
} // namespace

TEST_F (UpdateQueue, AValueSetOnTheAudioThreadReachesTheModuleAtOnceAndTheWidgetAfterADrain)
{
    TestWidget widget (&core);
    widget.SetDescriptor (&module.descriptor());

    // The widget starts at 0.0, so -1.0 marks a thread that never got this far; reading 0.0 below
    // proves that it did and saw the widget unchanged.
    double shownWhenModuleHeard = -1.0;
    const auto audio = AudioThread::run ([&]
    {
        widget.SetValueThreadSafe (0.75, true, true, false, false);
        shownWhenModuleHeard = widget.shown;
    });

    auto heard = module.callsTo (8);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].thread, audio);
    EXPECT_EQ (heard[0].args, (std::vector<double> { 0.75, 0, 1, 0 }));
    EXPECT_EQ (shownWhenModuleHeard, 0.0) << "the widget changes only on the message thread";

    drainUpdates (core);
    EXPECT_EQ (widget.shown, 0.75);
    EXPECT_EQ (module.count (8), 1) << "the drain does not tell the module again";

    // On the message thread the widget's own setter runs at once.
    widget.SetValueThreadSafe (0.5, true, true, false, false);
    EXPECT_EQ (widget.shown, 0.5);
    EXPECT_EQ (queue().GetNumPending(), 0);
}

TEST_F (UpdateQueue, ThreadSafeSettersQueueTheirWorkOffTheMessageThread)
{
    TestWidget parent, widget (&core);
    // addChildComponent leaves the widget invisible, so the later SetVisible (true) has something
    // to change.
    parent.addChildComponent (widget);
    widget.setBounds (0, 0, 20, 10);

    AudioThread::run ([&]
    {
        // A normalised value is limited to 1, so 1.4 arrives as 1.0 after the drain.
        widget.SetNormalisedValueThreadSafe (1.4, true, false, true);
        widget.SetDoublePropertyThreadSafe (3.0, "min", true, true);
        // Only the last argument's flag sets it apart from min: min is set at once and queued as
        // well, max is only queued. Hence one property but seven pending changes before the drain.
        widget.SetDoublePropertyThreadSafe (7.0, "max", true, false);
        widget.SetEnabled (false);
        widget.SetPosition (4, 5);
        widget.SetVisible (true);
        widget.RepaintThreadSafe ({}, false);
    });

    EXPECT_TRUE (widget.isEnabled());
    EXPECT_EQ (widget.properties.size(), 1u) << "b asks for the property to be set at once";
    EXPECT_EQ (queue().GetNumPending(), 7);

    drainUpdates (core);

    EXPECT_EQ (widget.shown, 1.0);
    EXPECT_EQ (widget.properties["min"], 3.0);
    EXPECT_EQ (widget.properties["max"], 7.0);
    EXPECT_FALSE (widget.isEnabled()) << "a later move of the widget does not drop the enable";
    EXPECT_EQ (widget.getPosition(), juce::Point<int> (4, 5));
    EXPECT_TRUE (widget.isVisible());
    EXPECT_EQ (queue().GetNumPending(), 0);
}

TEST_F (UpdateQueue, OnlyALaterChangeOfTheSameClassTargetAndSubjectReplacesAQueuedOne)
{
    TestWidget a (&core), b (&core);
    juce::Component plainA, plainB;

    using Make = std::function<std::unique_ptr<TSUpdaterBase>()>;
    // Factories rather than finished updaters: Add takes ownership, so a case builds its two
    // changes afresh for its own manager.
    struct Case { const char* what; Make first, second; int pending; };

    const Case cases[] = {
        { "two values of one widget", [&] { return std::make_unique<TSSetValue> (&a, 0.1, true, false); },
                                      [&] { return std::make_unique<TSSetValue> (&a, 0.2, true, false); }, 1 },
        { "values of two widgets",    [&] { return std::make_unique<TSSetValue> (&a, 0.1, true, false); },
                                      [&] { return std::make_unique<TSSetValue> (&b, 0.2, true, false); }, 2 },
        { "enable, then position",    [&] { return std::make_unique<TSEnable> (&a, false); },
                                      [&] { return std::make_unique<TSSetPosition> (&a, 1, 2); }, 2 },
        { "visible, then repaint",    [&] { return std::make_unique<TSSetVisible> (&a, true); },
                                      [&] { return std::make_unique<TSRepainter> (static_cast<ZTComponent*> (&a), juce::Rectangle<int>()); }, 2 },
        { "two plain components",     [&] { return std::make_unique<TSRepainter> (&plainA, juce::Rectangle<int>()); },
                                      [&] { return std::make_unique<TSRepainter> (&plainB, juce::Rectangle<int>()); }, 2 },
        { "one plain component",      [&] { return std::make_unique<TSRepainter> (&plainA, juce::Rectangle<int>()); },
                                      [&] { return std::make_unique<TSRepainter> (&plainA, juce::Rectangle<int>()); }, 1 },
        { "a value, then a normalised value",
                                      [&] { return std::make_unique<TSSetValue> (&a, 0.1, true, false); },
                                      [&] { return std::make_unique<TSSetNormalizedValue> (&a, 0.2, true, false, false); }, 2 },
        { "two properties",           [&] { return std::make_unique<TSSetDoublePropertyValue> (&a, 1.0, "min", false, false); },
                                      [&] { return std::make_unique<TSSetDoublePropertyValue> (&a, 2.0, "max", false, false); }, 2 },
        { "one property twice",       [&] { return std::make_unique<TSSetDoublePropertyValue> (&a, 1.0, "min", false, false); },
                                      [&] { return std::make_unique<TSSetDoublePropertyValue> (&a, 2.0, "min", false, false); }, 1 },
        { "no target at all",         [&] { return std::make_unique<TSSetValue> (static_cast<ZTComponent*> (nullptr), 0.1, true, false); },
                                      [&] { return std::make_unique<TSSetValue> (static_cast<ZTComponent*> (nullptr), 0.2, true, false); }, 2 },
    };

    for (const auto& c : cases)
    {
        // A new manager for each case keeps the counts apart. It is destroyed with its changes
        // still queued, and they are dropped unapplied, so setValues of a and b stay empty for the
        // check further down.
        ThreadSafeDrovixComponentManager manager;
        manager.Add (c.first());
        manager.Add (c.second());
        EXPECT_EQ (manager.GetNumPending(), c.pending) << c.what;
    }

    // The later value wins.
    a.SetDescriptor (&module.descriptor());
    // a's second value replaces its first although b's was queued in between. setValues then holds
    // just 0.2, so the 0.1 was never applied, not merely overwritten.
    AudioThread::run ([&]
    {
        a.SetValueThreadSafe (0.1, true, false, false, false);
        b.SetValueThreadSafe (0.3, true, false, false, false);
        a.SetValueThreadSafe (0.2, true, false, false, false);
    });
    drainUpdates (core);
    EXPECT_EQ (a.setValues, (std::vector<double> { 0.2 }));
    EXPECT_EQ (b.setValues, (std::vector<double> { 0.3 }));
}

TEST_F (UpdateQueue, RepaintsOfOneWidgetKeepBothAreas)
{
    TestWidget widget (&core);
    // TestWidget is both a juce::Component and a ZTComponent; the cast settles which TSRepainter
    // constructor is meant.
    auto* target = static_cast<ZTComponent*> (&widget);
    TSRepainter later (target, { 10, 10, 5, 5 });

    // The later change takes in the earlier one's area. The smallest rectangle around both runs
    // from 0 to 10 + 5 = 15 in each direction, so it also covers ground that was in neither.
    EXPECT_TRUE (later.Absorb (TSRepainter (target, { 0, 0, 4, 4 })));
    EXPECT_EQ (later.GetArea(), juce::Rectangle<int> (0, 0, 15, 15));

    // A plain union would ignore the empty rectangle and stay at 15 by 15, so emptiness has to be
    // handled on its own, or a whole-widget repaint would shrink to a part.
    EXPECT_TRUE (later.Absorb (TSRepainter (target, juce::Rectangle<int>())));
    EXPECT_TRUE (later.GetArea().isEmpty()) << "an empty area stands for the whole widget";
}

TEST_F (UpdateQueue, ChangesForADeletedWidgetAreSkipped)
{
    auto widget = std::make_unique<TestWidget> (&core);
    auto label = std::make_unique<juce::Label>();

    AudioThread::run ([&]
    {
        widget->SetValueThreadSafe (0.5, true, false, false, false);
        widget->SetEnabled (false);
        widget->SetSkinId (juce::Uuid());
        widget->RepaintThreadSafe ({}, true);
        queue().Add (std::make_unique<TSRepainter> (label.get(), juce::Rectangle<int>()));
    });

    widget.reset();
    label.reset();
    // Deleting a target takes nothing off the queue: the four changes for the widget and the one
    // for the label are still there, and the drain removes them without applying them.
    EXPECT_EQ (queue().GetNumPending(), 5);
    drainUpdates (core);   // under the sanitizers: no use of the deleted widget
    EXPECT_EQ (queue().GetNumPending(), 0);
}

TEST_F (UpdateQueue, ClonesCarryEveryFieldAndTheirOwnTarget)
{
    TestWidget widget (&core);
    juce::Label label;
    ZTComponent labelPart (&core, &label);

    struct Listener : juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override { ++changes; }
        int changes = 0;
    } listener;
    label.addListener (&listener);

    // The originals are temporaries that are gone at the end of their own lines, so the clones
    // must hold their own target, value and text.
    const auto value = TSSetValue (&widget, 0.4, true, false).Clone();
    const auto silent = TSSetLabelText (&labelPart, "quiet", true).Clone();
    const auto loud = TSSetLabelText (&labelPart, "loud", false).Clone();

    EXPECT_EQ (value->GetKind(), 2);
    EXPECT_EQ (silent->GetKind(), 4);

    value->Apply();
    EXPECT_EQ (widget.shown, 0.4);

    silent->Apply();
    EXPECT_EQ (label.getText(), "quiet");
    EXPECT_EQ (listener.changes, 0);

    loud->Apply();
    EXPECT_EQ (label.getText(), "loud");
    EXPECT_EQ (listener.changes, 1);

    // A label text for a widget that is no label changes nothing.
    EXPECT_TRUE (TSSetLabelText (&widget, "x", false).Apply());
    // listener is declared after label and is destroyed before it, so it is taken off while both
    // are alive.
    label.removeListener (&listener);
}

TEST_F (UpdateQueue, TheTimerDrainsAndUpdatesLeftAtDestructionAreDropped)
{
    TestWidget widget (&core);

    AudioThread::run ([&] { widget.SetValueThreadSafe (0.9, true, false, false, false); });
    // Nothing calls drainUpdates here; running the message loop lets the queue's own timer apply
    // the value within 2000 ms.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return widget.shown == 0.9; }, 2000));

    auto manager = std::make_unique<ThreadSafeDrovixComponentManager>();
    manager->Add (std::make_unique<TSSetValue> (&widget, 0.1, true, false));
    manager.reset();
    EXPECT_EQ (widget.setValues, (std::vector<double> { 0.9 }));
}

TEST_F (UpdateQueue, ManyProducersAgainstTheDrainingMessageThread)
{
    std::vector<std::unique_ptr<TestWidget>> widgets;

    for (int i = 0; i < 16; ++i)
        widgets.push_back (std::make_unique<TestWidget> (&core));

    std::atomic<int> running { 8 };
    std::vector<std::thread> producers;

    for (int t = 0; t < 8; ++t)
        producers.emplace_back ([&, t]
        {
            for (int i = 0; i < 2000; ++i)
            {
                // A thread goes through the 16 widgets in turn, starting at its own number, so all
                // eight write to every widget and their changes meet in the queue.
                auto& w = *widgets[(size_t) ((i + t) % 16)];
                w.SetValueThreadSafe (i, true, false, false, false);
                w.RepaintThreadSafe ({ i % 7, 0, 3, 3 }, false);
            }

            --running;
        });

    while (running > 0)
        drainUpdates (core);

    for (auto& p : producers)
        p.join();

    // The loop can end with changes queued after its last drain, so one more drain is needed once
    // the producers are joined.
    drainUpdates (core);

    // A thread makes 2000 = 125 x 16 rounds, so its last visit to a widget falls in i = 1984 to
    // 1999. Whichever thread wrote last, the value is at least 1984; a lower one would mean an old
    // change beat a newer one.
    for (auto& w : widgets)
        EXPECT_GE (w->shown, 1984.0) << "the value set last is the one shown";
}

TEST_F (UpdateQueue, AQuietQueueIsPolledSlowerAndWorkBringsTheFastPaceBack)
{
    TestWidget widget (&core);
    ThreadSafeDrovixComponentManager manager;
    ASSERT_EQ (manager.GetPollIntervalMs(), ThreadSafeDrovixComponentManager::periodMs);

    // Empty polls adding up to about two seconds at the fast pace, fired by hand; after them the
    // manager has slowed down by itself.
    for (int poll = 0; poll < 2000 / ThreadSafeDrovixComponentManager::periodMs; ++poll)
        manager.Poll();

    EXPECT_EQ (manager.GetPollIntervalMs(), ThreadSafeDrovixComponentManager::restingPeriodMs);

    // Work queued from another thread is applied by the next (slower) poll, which brings the
    // fast pace back.
    AudioThread::run ([&] { manager.Add (std::make_unique<TSSetValue> (&widget, 0.4, true, false)); });
    manager.Poll();
    EXPECT_EQ (widget.setValues.back(), 0.4);
    EXPECT_EQ (manager.GetPollIntervalMs(), ThreadSafeDrovixComponentManager::periodMs);
}

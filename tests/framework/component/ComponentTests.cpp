#include "TestWidget.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "support/AudioThread.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace olvane::test;

namespace
{
    /** Runs the checks in a fresh process of this binary, where no component was made yet. */
    void inFreshProcess (const std::function<bool()>& checks)
    {
        // The threadsafe style starts the binary anew instead of only forking, so the id counter
        // is at its first value. The parent sees nothing but the exit code, which is why the
        // checks return a bool instead of using EXPECT macros.
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        EXPECT_EXIT (std::_Exit (checks() ? 0 : 1), ::testing::ExitedWithCode (0), "");
    }
} // namespace

TEST (ZTComponent, IdsStartAt100AndASetIdKeepsLaterIdsAboveIt)
{
    inFreshProcess ([]
    {
        TestWidget first, second;
        const bool startsAt100 = first.GetId() == 100 && second.GetId() == 101;

        // Lifts the counter to 501, which the next widget gets; true also copies the id into the
        // owner's component ID.
        first.SetId (500, true);
        TestWidget third;

        return startsAt100
            && first.GetId() == 500 && first.getComponentID() == "500"
            && second.getComponentID() == "101"
            && third.GetId() == 501;
    });
}

TEST (ZTComponent, TheIdCounterOnlyEverRises)
{
    const int start = ZTComponent::NextId();

    // Raised from many threads at once, it ends above the highest id any of them saw.
    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([start, t]
        {
            // Across the threads i * 8 + t runs from 0 to 7999, so modulo 5000 the highest id is
            // start + 4999, and small ids also come after large ones. A lost or lowering update
            // could leave the counter too low.
            for (int i = 0; i < 1000; ++i)
                ZTComponent::EnsureIdAbove (start + (i * 8 + t) % 5000);
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (ZTComponent::NextId(), start + 5000);

    ZTComponent::EnsureIdAbove (start);   // below the counter: nothing changes
    EXPECT_EQ (ZTComponent::NextId(), start + 5001);

    // The widget takes start + 5002 when it is made, so the next id is start + 5003.
    TestWidget widget;
    widget.SetId (start + 10, false);     // an old id given back does not lower the counter
    EXPECT_EQ (ZTComponent::NextId(), start + 5003);
    EXPECT_NE (widget.getComponentID(), juce::String (start + 10)) << "setOwnerId false";
}

TEST (ZTComponent, IdsFromTheBoundUpNeverMoveTheCounterSoItCannotWrap)
{
    ZTCore core;
    const int before = ZTComponent::NextId();

    // A module's look-up of the largest id, and a restored state that holds it.
    for (int id : { ZTComponent::maxCountedId, std::numeric_limits<int>::max() - 1, std::numeric_limits<int>::max() })
        EXPECT_EQ (core.GetContainer()->FindComponent (id).get(), nullptr) << id;

    TestWidget widget;
    widget.SetId (std::numeric_limits<int>::max(), false);

    // The widget took an id when it was made, hence a small margin and not an exact value. Had the
    // largest int been counted, the id after it would not fit an int.
    const int next = ZTComponent::NextId();
    EXPECT_GT (next, before);
    EXPECT_LT (next, before + 10);
}

TEST (ZTComponent, TheOwnerTakesNameAndIdButNoKeyboardFocus)
{
    TestWidget widget;
    EXPECT_FALSE (widget.getWantsKeyboardFocus());
    EXPECT_EQ (widget.getComponentID(), juce::String (widget.GetId()));

    widget.SetName ("Cutoff");
    widget.SetDisplayName ("Filter Cutoff");
    EXPECT_EQ (widget.getName(), "Cutoff");
    EXPECT_EQ (widget.GetDisplayName(), "Filter Cutoff");
}

TEST (ZTComponent, BaseOperationsWithAndWithoutAnOwner)
{
    TestWidget widget;
    widget.setBounds (10, 20, 30, 40);

    for (auto [given, passed] : { std::pair { 1.7, 1.0 }, { -0.2, 0.0 }, { 0.25, 0.25 } })
    {
        widget.setValues.clear();
        // Values are held to 0...1 before they are passed on: 1.7 arrives as 1 and -0.2 as 0.
        widget.SetNormalisedValue (given, true, false, true);
        ASSERT_EQ (widget.setValues.size(), 1u);
        EXPECT_EQ (widget.setValues[0], passed) << given;
    }

    juce::Rectangle<int> bounds (1, 2, 3, 4);
    // 0 means the bounds were written, in the widget's own coordinates: the position (10, 20)
    // becomes (0, 0). With nowhere to write, or without an owner, the answer is 2.
    EXPECT_EQ (widget.GetShape (&bounds, nullptr), 0);
    EXPECT_EQ (bounds, juce::Rectangle<int> (0, 0, 30, 40));
    EXPECT_EQ (widget.GetShape (nullptr, nullptr), 2);

    ZTComponent ownerless (nullptr, nullptr);
    bounds = { 1, 2, 3, 4 };
    EXPECT_EQ (ownerless.GetShape (&bounds, nullptr), 2);
    EXPECT_EQ (bounds, juce::Rectangle<int> (1, 2, 3, 4)) << "nothing written";
    EXPECT_EQ (ownerless.GetWidth(), 0);
    EXPECT_FALSE (ownerless.AddChild (&widget));
    EXPECT_EQ (GetComponentScale (&ownerless), 1.0);
    EXPECT_EQ (ownerless.GetTooltipText(), "");

    widget.SetSize (50, 60);
    widget.SetPosition (5, 6);
    EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (5, 6, 50, 60));

    widget.SetInToolbar (true);
    widget.SetVisible (true);
    EXPECT_FALSE (widget.isVisible()) << "a widget in the toolbar keeps its visibility";
    widget.SetInToolbar (false);
    widget.SetVisible (true);
    EXPECT_TRUE (widget.isVisible());
}

TEST (ZTComponent, ChildrenScaleAndTooltip)
{
    TestWidget parent, child;
    EXPECT_TRUE (parent.AddChild (&child));
    EXPECT_EQ (child.getParentComponent(), &parent);
    EXPECT_FALSE (child.isVisible()) << "added as a hidden child";
    EXPECT_TRUE (parent.RemoveChild (&child));
    EXPECT_EQ (child.getParentComponent(), nullptr);
    EXPECT_FALSE (parent.AddChild (nullptr));

    EXPECT_EQ (GetComponentScale (&child), 1.0);
    child.SetScale (1.5);
    EXPECT_EQ (GetComponentScale (&child), 1.5);

    // Worked out in single precision, from the two diagonal coefficients.
    child.setTransform (juce::AffineTransform (1.1f, 0.5f, 0.0f, 0.0f, -1.1f, 0.0f));
    // The -1.1 counts by magnitude, as a signed mean would be 0, and the 0.5 off the diagonal
    // plays no part.
    EXPECT_EQ (GetComponentScale (&child), (double) 1.1f);
    // 1.1f widened to double is about 1.10000002, so a result worked out in double would be
    // noticed.
    EXPECT_NE (GetComponentScale (&child), 1.1);

    CallbackRecorder module;
    module.setText ("12.5 Hz");
    child.SetDescriptor (&module.descriptor());
    EXPECT_EQ (child.GetTooltipText(), "12.5 Hz");
}

TEST (ZTComponent, DestructionUnregistersThenTellsWatchersThenClearsWeakReferences)
{
    ZTCore core;
    ContainerDouble container;
    core.GetGuiManager()->SetContainer (&container);

    struct Watcher : ZTComponent::DeletionWatcher
    {
        void ComponentDeleted (ZTComponent& c) override
        {
            // Noted during the call, because afterwards only the end state could be seen: by now
            // the widget must be unregistered while the weak reference is still alive.
            seen = &c;
            unregisteredBefore = container->unregistered.size();
            weakStillSet = weak != nullptr;
        }

        ContainerDouble* container = nullptr;
        juce::WeakReference<ZTComponent> weak;
        ZTComponent* seen = nullptr;
        size_t unregisteredBefore = 0;
        bool weakStillSet = false;
    };

    auto widget = std::make_unique<TestWidget> (&core);
    auto* raw = static_cast<ZTComponent*> (widget.get());
    Watcher watcher, removed;
    watcher.container = &container;
    watcher.weak = raw;
    widget->AddDeletionWatcher (&watcher);
    widget->AddDeletionWatcher (&removed);
    widget->RemoveDeletionWatcher (&removed);

    widget.reset();

    EXPECT_EQ (watcher.seen, raw);
    EXPECT_EQ (watcher.unregisteredBefore, 1u);
    EXPECT_TRUE (watcher.weakStillSet);
    EXPECT_EQ (watcher.weak, nullptr);
    EXPECT_EQ (removed.seen, nullptr);
    ASSERT_EQ (container.unregistered.size(), 1u);
    EXPECT_EQ (container.unregistered[0], raw);

    // The container goes out of scope before the core, which must not keep the pointer.
    core.GetGuiManager()->SetContainer (nullptr);
}

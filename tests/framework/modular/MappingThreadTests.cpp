// Controller mappings with the audio thread and the message thread really overlapping: a one-shot
// learn that ends on the audio thread while the message thread deletes widgets, the table built
// without the lock the audio thread takes, and a held knob that a mapping drives.
#include "MappingFixture.h"

#include "framework/modular/midi/ControllerMapTab.h"
#include "framework/widgets/ZTKnob.h"

#include <atomic>
#include <thread>

namespace olvane::test
{
namespace
{
/** A widget that counts on which thread it was asked to repaint. */
struct RepaintProbe : juce::Component, ZTComponent
{
    explicit RepaintProbe (ZTCore* core) : ZTComponent (core, this) {}

    void RepaintThreadSafe (juce::Rectangle<int> area, bool queueIt) override
    {
        (juce::MessageManager::existsAndIsCurrentThread() ? onMessageThread : offMessageThread).fetch_add (1);
        // The call is passed on after counting, so the probe is repainted like other widgets.
        ZTComponent::RepaintThreadSafe (area, queueIt);
    }

    // Atomic because either thread may count while the test reads.
    std::atomic<int> onMessageThread { 0 }, offMessageThread { 0 };
};

/** Counts the manager's change messages. */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    // A plain int is enough, since JUCE delivers change messages on the message thread, where the
    // tests read it.
    int changes = 0;
};

/** An audio thread that filters blocks of one controller message each until stopped. */
struct FilteringAudioThread
{
    explicit FilteringAudioThread (ControlMappingManager& m)
        : thread ([this, &m]
          {
              // Cycles through controllers 30 to 37 with rising values: blocks 0 and 8 both carry
              // controller 30, with values 0 and 8.
              for (int i = 0; ! stop.load(); ++i)
              {
                  juce::MidiBuffer block;
                  block.addEvent (juce::MidiMessage::controllerEvent (1, 30 + i % 8, i % 128), 0);
                  FilterMidiBlock (m, block);
                  // Counted after filtering, so a new count means that a whole block has gone
                  // through the manager.
                  blocks.fetch_add (1);
                  std::this_thread::yield();
              }
          })
    {
    }

    // The thread has to be joined before its std::thread is destroyed, or the program terminates.
    // It also uses the manager, which must outlive this object.
    ~FilteringAudioThread()
    {
        stop = true;
        thread.join();
    }

    // Returns once a block has been completed after the call. That block may have begun before it,
    // so a change made just before is not certain to have been seen.
    void waitForBlock() const
    {
        for (const int seen = blocks.load(); blocks.load() == seen;)
            std::this_thread::yield();
    }

    // The flag and the counter are declared before the thread, because members are initialised in
    // this order and the thread uses both as soon as it starts.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

using MappingThreads = MappingTest;

TEST_F (MappingThreads, ALearnEndedOnTheAudioThreadIsRepaintedAndAnnouncedOnTheMessageThread)
{
    auto* probe = new RepaintProbe (&instance->core);
    instance->container().AdoptComponent (probe);
    ChangeCounter listener;
    mapping().addChangeListener (&listener);

    mapping().SetLearnTarget (control ("knob"), true);
    // Starting the learn may cause repaints and messages of its own. They are let through here and
    // the counters set to zero, so what is counted below comes from its end.
    settle();
    probe->onMessageThread = 0;
    listener.changes = 0;

    EXPECT_TRUE (filter ({ cc (1, 30, 127) }).isEmpty()) << "learned and taken";
    EXPECT_FALSE (mapping().IsLearning());
    EXPECT_EQ (probe->offMessageThread.load(), 0) << "no widget is touched on the audio thread";
    // No messages have been pumped since the filtering, so a change counted here would have been
    // delivered directly from it.
    EXPECT_EQ (listener.changes, 0);

    settle();
    EXPECT_GT (probe->onMessageThread.load(), 0) << "the deferred update repaints the learn highlights";
    EXPECT_GT (listener.changes, 0) << "and tells the mapping tab that learning stopped";
    EXPECT_EQ (probe->offMessageThread.load(), 0);
    // The listener is a local and the manager outlives it, so it has to be removed before the test
    // returns.
    mapping().removeChangeListener (&listener);
}

TEST_F (MappingThreads, OneShotLearnsEndOnTheAudioThreadWhileTheMessageThreadDeletesWidgets)
{
    auto& container = instance->container();
    FilteringAudioThread audio (mapping());

    for (int round = 0; round < 300; ++round)
    {
        std::vector<ZTComponent*> widgets;

        for (int n = 0; n < 20; ++n)
        {
            widgets.push_back (new RepaintProbe (&instance->core));
            container.AdoptComponent (widgets.back());
        }

        mapping().SetLearnTarget (control ("knob"), true);
        audio.waitForBlock();

        // The learn ends on the audio thread while these go.
        for (auto* w : widgets)
            container.DeleteComponent (w);

        // The block waited for above may have started before the target was set, so the learn can
        // still be running. Waiting here makes each of the 300 rounds end exactly one learn.
        while (mapping().IsLearning())
            std::this_thread::yield();

        // Messages are pumped in one round of 25, which leaves deferred updates pending while
        // widgets in later rounds are created and deleted.
        if (round % 25 == 0)
            EventRecorder::pump (1);
    }

    // One more block passes before the remaining updates run; after that no replaced mapping may
    // be left in the retired list.
    audio.waitForBlock();
    settle();
    EXPECT_EQ (mapping().GetNumRetired(), 0);
    EXPECT_EQ (mapping().GetNumMappings(), 1) << "each learn replaced the knob's mapping";
}

TEST_F (MappingThreads, TheTableIsBuiltOutsideTheLockTheAudioThreadTakes)
{
    // Each cell the table makes is added to its row: at that moment another thread tries the
    // manager's lock.
    struct LockProbe : juce::ComponentListener
    {
        explicit LockProbe (const juce::CriticalSection& l) : lock (l) {}

        void componentChildrenChanged (juce::Component&) override
        {
            bool free = false;
            // The attempt has to come from another thread: a CriticalSection is re-entrant, so the
            // thread that holds it would get it again and the probe would report it as free.
            AudioThread::run ([&] { free = lock.tryEnter(); if (free) lock.exit(); });
            ++(free ? freeSeen : heldSeen);
        }

        const juce::CriticalSection& lock;
        int freeSeen = 0, heldSeen = 0;
    } probe (mapping().GetLock());

    ControllerMapTab tab (&instance->core);
    auto* rows = tab.GetTable().getViewport()->getViewedComponent();
    ASSERT_GT (rows->getNumChildComponents(), 0);

    // The rows hold the table's row components, which hold the cells.
    std::function<void (juce::Component&, bool)> listen = [&] (juce::Component& c, bool on)
    {
        on ? c.addComponentListener (&probe) : c.removeComponentListener (&probe);

        for (auto* child : c.getChildren())
            listen (*child, on);
    };

    // The probe is attached before any mapping exists, so it sees the first cells being added to
    // the rows.
    for (auto* row : rows->getChildren())
        listen (*row, true);

    mapping().AddMappingFromData (midiRecord (cc (1, 7, 0), "knob"));
    mapping().AddMappingFromData (midiRecord (noteOn (1, 60, 100), "slider"));
    settle();
    // Without this check the zero expected for heldSeen would also hold if no cell had been made
    // at all.
    EXPECT_GT (probe.freeSeen, 0) << "the deferred update built cells";

    juce::ValueTree stored ("mappings");
    mapping().SaveMappings (stored, 2);
    // Clearing and loading rebuilds the table by a second route, with the probe still attached.
    mapping().ClearMappings (false);
    mapping().LoadMappings (stored, true);
    settle();

    EXPECT_EQ (probe.heldSeen, 0) << "no cell was made while the lock was held";
    EXPECT_EQ (tab.GetTable().getNumRows(), 2);

    // Detached again so that tearing down the table no longer calls the probe.
    for (auto* row : rows->getChildren())
        listen (*row, false);
}

TEST_F (MappingThreads, AKnobHeldOnTheMessageThreadWhileAMappingDrivesItFromTheAudioThread)
{
    // Controller 30 is the first of the eight that the audio thread sends, so one block in eight
    // drives the knob.
    mapping().AddMappingFromData (midiRecord (cc (1, 30, 0), "knob"));
    auto* knob = dynamic_cast<ZTKnob*> (control ("knob"));
    ASSERT_NE (knob, nullptr);

    const auto centre = knob->getLocalBounds().getCentre().toFloat();
    auto mouse = [&] (juce::ModifierKeys mods)
    {
        // The current position and the position of the press are both the centre, so the mouse
        // adds no movement of its own.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 0, 0, 0, 0, 0,
                                 knob, knob, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false);
    };

    {
        // The inner scope stops the audio thread before the final check; otherwise its next
        // controller value could replace the one sent there.
        FilteringAudioThread audio (mapping());

        for (int round = 0; round < 300; ++round)
        {
            knob->mouseDown (mouse (juce::ModifierKeys::leftButtonModifier));
            // A block is completed both while the knob is held and after it is let go, so
            // filtering overlaps with both states in each round.
            audio.waitForBlock();
            knob->mouseUp (mouse ({}));
            audio.waitForBlock();
        }
    }

    settle();
    filter ({ cc (1, 30, 127) });
    EXPECT_EQ (parameterValue ("knob"), 1.0f) << "released, the knob follows its mapping again";
}

} // namespace olvane::test

// MIDI and key learn: the control menu's one-shot learn, continuous learn replacing mappings as
// one undo step made on the message thread, key learn, real MIDI input and the audio thread
// against the message thread's edits.
#include "MappingFixture.h"

#include "framework/component/ControlMenu.h"
#include "support/AudioThread.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <thread>

namespace olvane::test
{
using MappingLearnTest = MappingTest;

// The menu's learn is a one-shot: the first usable message makes the mapping, ends learning,
// resets the target to id 0 and also drives the control. The learning block runs through
// AudioThread::run, while the checks and the undo stay on the test's own thread.
TEST_F (MappingLearnTest, MenuLearnThenAControllerEndsLearningWithTheControlMoved)
{
    undo().clearUndoHistory();
    ControlMenu (*control ("knob")).Perform (ControlMenu::midiLearn);
    ASSERT_TRUE (mapping().IsLearning());
    EXPECT_TRUE (mapping().IsLearningOnce());
    EXPECT_EQ (mapping().GetLearnTarget().controlName, "knob");

    // Copied out because the block dies with the lambda; the checks below read it without a lock,
    // so run() must have finished by then.
    juce::MidiBuffer passedOn;
    AudioThread::run ([&]
    {
        juce::MidiBuffer block;
        block.addEvent (cc (3, 30, 127), 0);
        FilterMidiBlock (mapping(), block);
        passedOn = block;
    });

    EXPECT_TRUE (passedOn.isEmpty()) << "the learned message is taken";
    EXPECT_FALSE (mapping().IsLearning());
    EXPECT_EQ (mapping().GetLearnTarget().controlId, 0);
    // 127 of 127 is 1.0 as a normalised parameter value; the same position is heard as 10 in the
    // knob's own range.
    EXPECT_EQ (parameterValue ("knob"), 1.0f) << "the learned controller moved the knob at once";
    EXPECT_EQ (heardValues ("knob").strings.getLast(), "10");

    const auto records = mapping().GetMappingRecords();
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0], midiRecord (cc (3, 30, 127), "knob"));
    EXPECT_EQ (mapping().GetMappingDescription (control ("knob")), "MIDI CC 30");

    // The mapping was learned off the message thread, so its undo step exists only once the
    // deferred work has run.
    settle();
    EXPECT_EQ (undo().getUndoDescription(), "MIDI Learn");
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (mapping().GetNumMappings(), 0);

    // Learning is off: the next controller drives nothing and is passed on.
    EXPECT_EQ (filter ({ cc (3, 30, 0) }).getNumEvents(), 1);
}

// Continuous learning swaps a slider's note mapping for a controller. The audio thread changes the
// list at once but leaves two things to the message thread: deleting the replaced mapping and
// recording the undo actions.
TEST_F (MappingLearnTest, ReplacingAMappingIsOneUndoStepMadeOnTheMessageThread)
{
    const auto note = midiRecord (noteOn (1, 60, 100), "slider", false);
    mapping().AddMappingFromData (note);
    // Lets the work deferred by the first mapping finish before the history is cleared, so that
    // the action counts below come from the learn alone.
    settle();
    undo().clearUndoHistory();

    // Gives the learned mapping the preset scope, which the record compared after settle() also
    // has (its last argument is false).
    ZTPrefs::GetInterfaceOptions()->newMappingsAreGlobal = false;
    mapping().SetLearning (true);
    ASSERT_TRUE (mapping().SetLearnTarget (control ("slider"), false));
    // No menu is involved here, so the test opens the transaction itself; the later counts of 0
    // and 2 are counts within it.
    undo().beginNewTransaction ("MIDI Learn");

    bool taken = false;
    AudioThread::run ([&] { taken = mapping().ProcessMidiMessage (cc (1, 40, 64)); });

    EXPECT_TRUE (taken);
    EXPECT_EQ (mapping().GetNumRetired(), 1) << "the replaced mapping waits for the message thread";
    EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), 0) << "nothing reaches the undo manager off its thread";
    EXPECT_TRUE (mapping().IsLearning()) << "continuous learning stays on";

    settle();
    EXPECT_EQ (mapping().GetNumRetired(), 0);
    // Both actions share one transaction, which is why a single undo() below brings the note back
    // and a single redo() the controller.
    EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), 2);
    EXPECT_EQ (mapping().GetMappingRecords(), std::vector<MappingData> { midiRecord (cc (1, 40, 64), "slider", false) });

    // The same source again keeps the mapping and makes no step.
    AudioThread::run ([&] { taken = mapping().ProcessMidiMessage (cc (9, 40, 3)); });
    // Channel 9 and value 3 differ from the learned channel 1 and value 64, yet this counts as the
    // same source: the controller number decides. Settling first shows that no action was merely
    // delayed.
    settle();
    EXPECT_TRUE (taken);
    EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), 2);

    mapping().SetLearning (false);
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (mapping().GetMappingRecords(), std::vector<MappingData> { note });
    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (mapping().GetMappingRecords()[0].midiMessage->getControllerNumber(), 40);
}

TEST_F (MappingLearnTest, LearningNeedsALearnableTargetAndTransportMessagesNeverFire)
{
    // Each case forces a parameter index on a control. The knob is refused at -1, while "number"
    // is refused even at 0, so the index is not the sole condition.
    struct Case { const char* control; int parameterIndex; bool accepted; };

    for (const Case c : { Case { "knob", 0, true }, Case { "knob", -1, false }, Case { "number", 0, false } })
    {
        auto* target = control (c.control);
        ASSERT_NE (target, nullptr) << c.control;
        // The real index is put back two lines down. The check between them is an EXPECT, not an
        // ASSERT, so that a failure cannot return early and leave the knob altered.
        const int kept = std::exchange (target->parameterIndex, c.parameterIndex);
        EXPECT_EQ (mapping().SetLearnTarget (target, false), c.accepted) << c.control << " " << c.parameterIndex;
        target->parameterIndex = kept;
    }

    // Learning without a target makes nothing.
    mapping().SetLearning (true);
    // The first case did accept the knob as target, so this also relies on that target being gone
    // after the refused calls and SetLearning (true).
    EXPECT_FALSE (mapping().ProcessMidiMessage (cc (1, 1, 1)));
    EXPECT_EQ (mapping().GetNumMappings(), 0);

    // Start is learned but never matches.
    ASSERT_TRUE (mapping().SetLearnTarget (control ("knob"), false));
    EXPECT_TRUE (mapping().ProcessMidiMessage (juce::MidiMessage::midiStart()));
    EXPECT_EQ (mapping().GetNumMappings(), 1);
    mapping().SetLearning (false);

    // Counted after learning has ended, so that anything sent while Start was being learned is
    // left out of the comparison.
    const auto heard = heardValues ("knob").size();
    EXPECT_FALSE (mapping().ProcessMidiMessage (juce::MidiMessage::midiStart()));
    EXPECT_EQ (heardValues ("knob").size(), heard);
}

// The key that is learned also acts on its new mapping straight away. One learn goes through the
// key listener and the other through ProcessKey, and both report the key as used.
TEST_F (MappingLearnTest, KeyLearnReplaysThePressOnTheNewMapping)
{
    // Reports every key as up, so the result does not depend on a real keyboard.
    mapping().isKeyCurrentlyDown = [] (int) { return false; };
    undo().clearUndoHistory();

    // A momentary control goes to the top and back.
    ControlMenu (*control ("slider")).Perform (ControlMenu::midiLearn);
    EXPECT_TRUE (mapping().GetKeyListener()->keyPressed (juce::KeyPress ('L'), nullptr));
    EXPECT_FALSE (mapping().IsLearning());
    EXPECT_EQ (lastHeard ("slider", 2), "1,0");
    EXPECT_EQ (mapping().GetMappingDescription (control ("slider")), "Keyboard L");

    // A switch-like toggle flips once.
    ControlMenu (*control ("toggle")).Perform (ControlMenu::midiLearn);
    // The toggle starts at 1. The learning press flips it to 0 and the next, ordinary press flips
    // it back to 1; if the replay flipped on both press and release, it would still read 1 here.
    EXPECT_TRUE (mapping().ProcessKey ('T', true));
    EXPECT_EQ (control ("toggle")->GetValue(), 0.0);
    EXPECT_TRUE (mapping().ProcessKey ('T', true)) << "learning is off again";
    EXPECT_EQ (control ("toggle")->GetValue(), 1.0);

    // Key learn records on the spot, in the menu's transaction.
    EXPECT_EQ (undo().getUndoDescription(), "MIDI Learn");
    // The slider's and the toggle's learns are separate transactions, so emptying the list takes
    // two undos.
    ASSERT_TRUE (undo().undo());
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (mapping().GetNumMappings(), 0);
}

TEST_F (MappingLearnTest, RealMidiInputDrivesTheFilterOnTheMidiThread)
{
    // Wraps every incoming message in a block of its own, since the filter works on buffers, and
    // counts what is left in it afterwards.
    struct Input : juce::MidiInputCallback
    {
        explicit Input (ControlMappingService& m) : mapping (m) {}

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            juce::MidiBuffer block;
            block.addEvent (message, 0);
            FilterMidiBlock (mapping, block);
            // Added before received, so that once the waiting thread sees received at 3, passedOn
            // is already final.
            passedOn.fetch_add (block.getNumEvents());
            received.fetch_add (1);
        }

        ControlMappingService& mapping;
        std::atomic<int> received { 0 }, passedOn { 0 };
    } input (mapping());

    ControlMenu (*control ("knob")).Perform (ControlMenu::midiLearn);
    const auto messages = { cc (1, 21, 127), cc (1, 21, 0), noteOn (1, 60, 100) };

    if (juce::File ("/dev/snd/seq").exists())
    {
        // Opens a virtual output port, which the system then lists among its inputs; the loop
        // below finds it by part of its name.
        auto output = juce::MidiOutput::createNewDevice ("Olvane mapping test");
        ASSERT_NE (output, nullptr);
        std::unique_ptr<juce::MidiInput> device;

        for (const auto& info : juce::MidiInput::getAvailableDevices())
            if (info.name.contains ("Olvane mapping test"))
                device = juce::MidiInput::openDevice (info.identifier, &input);

        ASSERT_NE (device, nullptr);
        // The device calls into input, which is declared outside this block and therefore outlives
        // it.
        device->start();

        for (auto& m : messages)
            output->sendMessageNow (m);

        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return input.received.load() == 3; }));
        device->stop();
    }
    else
    {
        std::cout << "[ NOTE ] no ALSA sequencer here: the input callback is fed on a thread of its own\n";
        std::thread midiThread ([&]
        {
            for (auto& m : messages)
                input.handleIncomingMidiMessage (nullptr, m);
        });
        // The join makes all three callbacks complete, so this branch needs no waiting loop.
        midiThread.join();
    }

    // Learned from the first and taken, moved by the first two; the second controller and the
    // unmapped note pass on.
    EXPECT_FALSE (mapping().IsLearning());
    EXPECT_EQ (input.passedOn.load(), 2);
    EXPECT_EQ (lastHeard ("knob", 2), "10,0");
    settle();
    EXPECT_EQ (mapping().GetNumMappings(), 1);
    EXPECT_TRUE (undo().canUndo());
}

// Runs a steady stream of filtered blocks while the main thread loads, unlearns, undoes, clears
// and learns. There is little to assert beyond the retired count; the point is that both threads
// work on the list at the same time.
TEST_F (MappingLearnTest, AudioThreadAgainstTheMessageThreadsEdits)
{
    juce::ValueTree stored ("mappings");
    mapping().AddMappingFromData (midiRecord (cc (1, 1, 0), "knob"));
    mapping().AddMappingFromData (midiRecord (noteOn (1, 60, 100), "slider"));
    mapping().AddMappingFromData (midiRecord (cc (1, 2, 0), "toggle"));
    // Scope 2 stores global and preset mappings alike, so each reload brings back all three.
    mapping().SaveMappings (stored, 2);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };

    // Up to the join below, nothing may return early: destroying a thread that is still joinable
    // ends the process.
    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer block;
            block.addEvent (cc (1, 1, i % 128), 0);
            block.addEvent (noteOn (1, 60, 100), 1);
            // 37 is odd, so the values run through all of 0 to 127 in jumps: 0, 37, 74, 111, 20.
            // The toggle's threshold of 64 is crossed upwards again and again, here from 37 to 74.
            block.addEvent (cc (1, 2, (i * 37) % 128), 2);
            block.addEvent (noteOff (1, 60), 3);
            FilterMidiBlock (mapping(), block);
            rounds.fetch_add (1);

            // An audio thread leaves the lock free between blocks.
            std::this_thread::yield();
        }
    });

    // The message thread edits while the audio thread runs: both really overlap.
    auto nextBlock = [&rounds]
    {
        // Spins until the block counter moves on from the value it had at the call.
        for (const int seen = rounds.load(); rounds.load() == seen;)
            std::this_thread::yield();
    };

    nextBlock();

    for (int edits = 0; edits < 30; ++edits)
    {
        // Even rounds load as a preset change, which also drops the preset mappings; odd rounds
        // just append.
        mapping().LoadMappings (stored, edits % 2 == 0);
        undo().beginNewTransaction ("Unlearn MIDI");
        mapping().UnlearnControl (control ("knob"));
        mapping().UnlearnAll();
        undo().undo();
        mapping().ClearMappings (edits % 3 == 0);
        mapping().LoadMappings (stored, false);

        // Learning on the audio thread for a block, retiring what it replaces; the deferred
        // update then deletes them while the audio thread goes on.
        mapping().SetLearning (true);
        mapping().SetLearnTarget (control ("slider"), false);
        nextBlock();
        mapping().SetLearning (false);
        EventRecorder::pump (1);
    }

    nextBlock();
    // The thread uses stop, rounds and the fixture by reference, so it has to end before they go.
    stop = true;
    audio.join();

    settle();
    EXPECT_EQ (mapping().GetNumRetired(), 0) << "retired mappings are deleted on the message thread";
}
} // namespace olvane::test

// The module's keyboard entries of the host table: made and driven by the real test module, ids
// that name no keyboard, the range rules, the orientation values and the entries a module calls
// from its own thread.
#include "MTKFixture.h"

#include "framework/modular/midi/ZTKeyboard.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

namespace olvane::test
{
struct KeyboardSlotsTest : PatchTest
{
    KeyboardSlotsTest()
    {
        // The script is set before the load, because the module makes its keyboards, kbh and kbv,
        // while it is being loaded. This instance is separate from the one that PatchTest can
        // load.
        module.setScript ("keyboardWidgets", "on");
        EXPECT_TRUE (kb.load());
    }

    ZTKeyboard& keyboard (const juce::String& name)
    {
        for (auto& ref : kb.core.GetContainer()->GetRegisteredComponents())
            if (auto* k = dynamic_cast<ZTKeyboard*> (ref.get()); k != nullptr && k->GetName() == name)
                return *k;

        ADD_FAILURE() << "no keyboard " << name;
        // The function returns a reference, so a missing name needs some keyboard to refer to. A
        // static one outlives the call, and the test goes on after the recorded failure.
        static ZTKeyboard none (nullptr, MyMidiKeyboardComponent::horizontalKeyboard);
        return none;
    }

    // Cuts the log lines of one keyboard down to code and numbers: "code=41 value=0 ints=60,0,1
    // thread..." becomes "41 60,0,1". A line whose value is not 0 keeps its middle part and so
    // fails a comparison.
    juce::StringArray events (const juce::String& name) const
    {
        juce::StringArray out;
        for (const auto& line : module.linesContaining ("descriptor=" + name + " code="))
            out.add (line.fromFirstOccurrenceOf ("code=", false, false).upToFirstOccurrenceOf (" thread", false, false)
                         .replace (" value=0 ints=", " "));
        return out;
    }

    int call (const char* operation, int a, int b = 0, int c = 0)
    {
        return module.callHost (&kb.host(), operation, "", a, b, c);
    }

    KeyboardInstance kb;
};

TEST_F (KeyboardSlotsTest, TheModuleMakesItsKeyboardsAndEveryEntryReachesThem)
{
    auto& h = keyboard ("kbh");
    auto& v = keyboard ("kbv");
    auto& keys = h.GetKeyboard();

    EXPECT_TRUE (h.isVisible());
    EXPECT_EQ (h.getParentComponent(), kb.core.GetContainer());
    EXPECT_EQ (h.getBounds(), juce::Rectangle<int> (10, 300, 400, 60));

    // The ten colours in the order the module gives them.
    using Kb = MyMidiKeyboardComponent;
    // The 0 in seventh place marks the colour that has no colour id. It is the label colour of the
    // black keys, kept in a plain member and read from there below.
    const int ids[] = { Kb::whiteNoteColourId, Kb::blackNoteColourId, Kb::keySeparatorLineColourId,
                        Kb::mouseOverKeyOverlayColourId, Kb::keyDownOverlayColourId, Kb::textLabelColourId, 0,
                        Kb::upDownButtonBackgroundColourId, Kb::upDownButtonArrowColourId, Kb::shadowColourId };

    for (int i = 0; i < 10; ++i)
    {
        // The ten greys rise in equal steps, 0xff101010 for the first and 0xffa0a0a0 for the
        // tenth. As no two are equal, a pair of swapped arguments would show.
        const auto expected = juce::Colour (0xff101010u + 0x00101010u * (juce::uint32) i);
        EXPECT_EQ (ids[i] != 0 ? keys.findColour (ids[i]) : keys.blackKeyLabelColour, expected) << i;
    }

    EXPECT_FLOAT_EQ (keys.getKeyWidth(), 20.0f);
    EXPECT_FLOAT_EQ (keys.getBlackNoteWidthProportion(), 0.6f);
    EXPECT_FLOAT_EQ (keys.getBlackNoteLengthProportion(), 0.65f);
    EXPECT_EQ (juce::Range<int> (keys.getRangeStart(), keys.getRangeEnd()), juce::Range<int> (36, 96));
    // The range of notes accepted as input follows the visible range. Range serves here only to
    // compare two numbers at once.
    EXPECT_EQ (juce::Range<int> (h.inputLowNote, h.inputHighNote), juce::Range<int> (36, 96));
    EXPECT_FALSE (keys.areScrollButtonsVisible());
    EXPECT_EQ (keys.getScrollButtonWidth(), 20);
    EXPECT_FLOAT_EQ (keys.getVelocity(), 0.5f);
    EXPECT_EQ (keys.getMidiChannel(), 3);
    EXPECT_EQ (keys.getWhiteNoteText (60), "Do");
    EXPECT_EQ (keys.getWhiteNoteText (62), juce::String::fromUTF8 ("R\xc3\xa9")) << "labels arrive as UTF-8";
    EXPECT_EQ (keys.getWhiteNoteText (61), "");
    EXPECT_EQ (v.GetKeyboard().getWhiteNoteText (48), "");
    EXPECT_EQ (keys.GetLowestMappedOffset(), 0);
    EXPECT_EQ (keys.GetHighestMappedOffset(), 0) << "the second mapping was removed";
    EXPECT_EQ (keys.getKeyPressBaseOctave(), 4);
    EXPECT_EQ (keys.getOctaveForMiddleC(), 4);
    EXPECT_EQ (v.GetKeyboard().getOrientation(), MyMidiKeyboardComponent::verticalKeyboardFacingRight);
    // This text is written by the module from what it read back through the host table, so it
    // checks the answers as the module sees them.
    EXPECT_EQ (module.linesContaining ("KeyboardWidgets").joinIntoString ("").fromFirstOccurrenceOf ("middleC=", true, false)
                   .upToFirstOccurrenceOf (" thread", false, false),
               "middleC=4 noteOn=0");
}

TEST_F (KeyboardSlotsTest, IdsThatNameNoKeyboardAnswerNothing)
{
    auto& h = keyboard ("kbh");
    ZTControlDescriptor jackDescriptor;
    // A jack's id names a real component, so it tests the kind of component as well as whether the
    // id exists at all.
    const int jack = kb.host().CreateJack (&jackDescriptor, 0);
    // A note that is held beforehand would reveal a note off or an all-notes-off that reached this
    // keyboard by mistake.
    h.GetState().noteOn (1, 60, 1.0f);
    const auto before = h.GetKeyboard().getKeyWidth();

    for (const int id : { 0, -1, 987654, jack })
    {
        auto& host = kb.host();
        // The values sent in this loop differ from what kbh already has, for instance width 30
        // against 20 and channel 9 against 3, so a call that went astray would be seen in the
        // checks after it.
        host.SetKeyboardColours (id, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
        host.SetKeyboardKeyWidth (id, 30.0f, 0.5f, 0.5f);
        host.SetKeyboardRange (id, 10, 20);
        host.SetKeyboardScrollButtonsVisible (id, true);
        host.SetKeyboardScrollButtonWidth (id, 30);
        host.SetKeyboardVelocity (id, 0.1f, true);
        host.SetKeyboardMidiChannel (id, 9);
        EXPECT_FALSE (host.IsKeyboardNoteOn (id, 1, 60)) << id;
        host.KeyboardNoteOn (id, 1, 61, 1.0f);
        host.KeyboardNoteOff (id, 1, 60, 0.0f);
        host.KeyboardAllNotesOff (id, 0);
        host.SetKeyboardKeyLabel (id, 60, "x");
        host.RemoveKeyboardKeyLabel (id, 60);
        host.ClearKeyboardKeyLabels (id);
        host.SetKeyboardKeyMapping (id, 'a', 0);
        host.RemoveKeyboardKeyMapping (id, 0);
        host.SetKeyboardKeyMappingOctave (id, 2);
        host.SetKeyboardShowKeyLabels (id, false);
        host.SetKeyboardOctaveForMiddleC (id, 5);
        EXPECT_EQ (host.GetKeyboardOctaveForMiddleC (id), 0) << id;
        host.SetKeyboardOrientation (id, 1);
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
        host.KeyboardProcessMidiBuffer (id, &buffer);
    }

    EXPECT_TRUE (h.GetState().isNoteOn (1, 60));
    // The four entries that queue notes must drop an unknown id at once and not leave work in
    // another keyboard's queue.
    EXPECT_EQ (h.GetNumQueuedNotes(), 0);
    EXPECT_EQ (h.GetKeyboard().getKeyWidth(), before);
    EXPECT_EQ (h.GetKeyboard().getMidiChannel(), 3);
    EXPECT_EQ (h.GetKeyboard().getOrientation(), MyMidiKeyboardComponent::horizontalKeyboard);
}

TEST_F (KeyboardSlotsTest, TheRangeIsClampedThenMadeTwoKeysAtLeast)
{
    struct Case { int lowest, highest, low, high; };

    // Both ends are first limited to 0..127, the lower one then to 126, and the upper one to at
    // least one more than the lower. So 200, -5 becomes 127, 0 and ends as 126, 127, while 70, 50
    // keeps its 70 and gets 71.
    for (const auto& c : { Case { 0, 127, 0, 127 }, Case { 60, 60, 60, 61 }, Case { 127, 127, 126, 127 },
                           Case { 200, -5, 126, 127 }, Case { 70, 50, 70, 71 } })
    {
        kb.host().SetKeyboardRange (keyboard ("kbh").GetId(), c.lowest, c.highest);
        auto& h = keyboard ("kbh");
        const auto label = juce::String (c.lowest) + ", " + juce::String (c.highest);
        EXPECT_EQ (h.GetKeyboard().getRangeStart(), c.low) << label;
        EXPECT_EQ (h.GetKeyboard().getRangeEnd(), c.high) << label;
        EXPECT_EQ (h.inputLowNote, c.low) << label;
        EXPECT_EQ (h.inputHighNote, c.high) << label;
    }
}

TEST_F (KeyboardSlotsTest, AKeyMappingOctaveIsKeptWhereItsNotesAre)
{
    auto& h = keyboard ("kbh");
    // Labels must be on and a key must be mapped, or the paint below would have no label to work
    // out from the octave.
    kb.host().SetKeyboardShowKeyLabels (h.GetId(), true);
    kb.host().SetKeyboardKeyMapping (h.GetId(), 'a', 0);

    // Every paint works out 12 x octave; a module may send any number.
    for (const auto& [sent, kept] : { std::pair { INT_MAX, 10 }, std::pair { INT_MIN, 0 }, std::pair { -1, 0 },
                                      std::pair { 11, 10 }, std::pair { 3, 3 } })
    {
        // The octave is held to 0..10. Ten octaves give 120, still a MIDI note, while 11 x 12 =
        // 132 is not, and 12 x INT_MAX would overflow an int.
        kb.host().SetKeyboardKeyMappingOctave (h.GetId(), sent);
        EXPECT_EQ (h.GetKeyboard().getKeyPressBaseOctave(), kept) << sent;
        EXPECT_EQ (h.GetKeyboard().GetKeyLabelOctave(), kept) << sent;
        paintToImage (h);
    }
}

TEST_F (KeyboardSlotsTest, OrientationOneAndTwoAreVerticalAndAnythingElseHorizontal)
{
    const int id = keyboard ("kbv").GetId();

    // The values are ordered so that every step changes something: kbv starts facing right, then
    // turns left, horizontal, right and horizontal again. An ignored call would therefore fail.
    for (const auto& [value, expected] : { std::pair { 1, MyMidiKeyboardComponent::verticalKeyboardFacingLeft },
                                           std::pair { 5, MyMidiKeyboardComponent::horizontalKeyboard },
                                           std::pair { 2, MyMidiKeyboardComponent::verticalKeyboardFacingRight },
                                           std::pair { -1, MyMidiKeyboardComponent::horizontalKeyboard } })
    {
        kb.host().SetKeyboardOrientation (id, value);
        EXPECT_EQ (keyboard ("kbv").GetKeyboard().getOrientation(), expected) << value;
    }
}

TEST_F (KeyboardSlotsTest, EntriesFromTheModulesThreadOnlyQueueUntilTheMessageThreadAppliesThem)
{
    auto& h = keyboard ("kbh");
    const int id = h.GetId();
    // This note goes straight into the state on the message thread, so it sounds before the queued
    // calls and gives the all-notes-off something to end.
    h.GetState().noteOn (2, 50, 1.0f);

    call ("KeyboardNoteOn.thread", id, 60, 1);
    EXPECT_EQ (call ("KeyboardAllNotesOff.thread", id, 2), 0);
    call ("KeyboardProcessMidiBuffer.thread", id, 64, 4);
    call ("KeyboardNoteOff.thread", id, 60, 1);
    call ("KeyboardNoteOn.thread", id, 72, 1);

    EXPECT_FALSE (kb.host().IsKeyboardNoteOn (id, 1, 72)) << "nothing is applied before the message thread runs";
    EXPECT_TRUE (kb.host().IsKeyboardNoteOn (id, 2, 50)) << "the all-notes-off waits in the queue too";
    // Pumping the message loop lets the keyboard empty its queue; no entry is applied by the
    // calling thread itself.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return h.GetNumQueuedNotes() == 0; }));

    // Note 72 was the last to be queued and 60 was started and stopped within the queue, so the
    // final state already depends on the order being kept.
    EXPECT_TRUE (kb.host().IsKeyboardNoteOn (id, 1, 72));
    EXPECT_TRUE (kb.host().IsKeyboardNoteOn (id, 4, 64));
    EXPECT_FALSE (kb.host().IsKeyboardNoteOn (id, 1, 60));
    EXPECT_FALSE (kb.host().IsKeyboardNoteOn (id, 2, 50));
    // The first event belongs to the direct note 50 and the rest follow the calls. The
    // all-notes-off appears as the end of 50, between the starts of 60 and 64. In the events with
    // code 41 and 42 the last number is the channel.
    EXPECT_EQ (events ("kbh"), juce::StringArray ("39 50,0,0", "41 60,0,1", "40 50,0,0", "41 64,1,4", "42 60,0,1", "41 72,0,1"))
        << "in the order the module called, the buffer's controller skipped";
}

TEST_F (KeyboardSlotsTest, AKeyboardTheModuleDeletesWhileItsAudioThreadFeedsItWaitsForTheEntry)
{
    // Each round the module's audio thread plays a burst into its keyboard through the four
    // any-thread entries; meanwhile the module, on the message thread, deletes that keyboard
    // and makes another.
    auto& host = kb.host();
    ZTControlDescriptor descriptor;
    std::strcpy (descriptor.name, "fed");
    // The id is atomic because the message thread replaces it while the audio thread reads it.
    std::atomic<int> id { host.CreateKeyboard (&descriptor, 0) };
    std::atomic<int> round { 0 }, calls { 0 };
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        buffer.addEvent (juce::MidiMessage::noteOff (1, 60), 1);

        for (int served = 0; ! stop.load();)
        {
            // The audio thread idles until the round number differs from the one it last served,
            // so its bursts fall close to the deletions instead of running freely.
            if (round.load() == served)
            {
                std::this_thread::yield();
                continue;
            }

            served = round.load();

            for (int n = 0; n < 8; ++n)
            {
                // The id is read again for every pass, but one pass keeps its copy through all
                // four calls. The keyboard behind it may therefore be deleted between two of them,
                // or during one.
                const int k = id.load();
                host.KeyboardNoteOn (k, 1, 62, 1.0f);
                host.KeyboardProcessMidiBuffer (k, &buffer);
                host.KeyboardNoteOff (k, 1, 62, 0.0f);
                host.KeyboardAllNotesOff (k, 0);
                calls.fetch_add (1);
            }
        }
    });

    for (int r = 1; r <= 300; ++r)
    {
        // The count is read before the round starts. Read afterwards, it might already include the
        // whole burst, and the wait below would never end.
        const int seen = calls.load();
        round = r;

        // Waiting for one finished pass makes sure the audio thread has been at work since the
        // count was read; up to seven more passes of its burst can then overlap the deletion.
        while (calls.load() == seen)
            std::this_thread::yield();

        const int going = id.load();
        // The new id is published before the old keyboard is deleted, so a pass that starts after
        // this finds a living keyboard, and only one that has already read the old id can still
        // meet the deletion.
        id = host.CreateKeyboard (&descriptor, 0);
        host.ComponentDelete (going);

        // The loop runs on the message thread, so queued notes are applied only when it pumps.
        // Doing so every 50th round lets them pile up in between.
        if (r % 50 == 0)
            EventRecorder::pump (1);
    }

    stop = true;
    // The thread uses locals of this test by reference and must end before they do. Joining ahead
    // of the ASSERT also matters: an early return with a joinable thread would end the whole
    // program.
    audio.join();

    auto* last = dynamic_cast<ZTKeyboard*> (kb.core.GetContainer()->FindComponent (id.load()).get());
    ASSERT_NE (last, nullptr);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return last->GetNumQueuedNotes() == 0; }));
    // In every pass the notes 60 and 62 are stopped after they are started, so once the queue is
    // empty, a note still on would mean a lost or reordered entry.
    EXPECT_FALSE (last->GetState().isNoteOn (1, 60));
    EXPECT_FALSE (last->GetState().isNoteOn (1, 62));
}

} // namespace olvane::test

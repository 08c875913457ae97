// The shared note state: masks per note and channel, and what its listeners hear.
#include "KeyboardFixture.h"

namespace olvane::test
{
// Both note-ons are heard, but they set the same bit, so the first note-off clears it and the
// second finds it clear and calls nobody. Note 61 was not on and note 200 lies past 127, so their
// note-offs are silent too.
TEST (KeyboardState, RepeatedNoteOnsNeedOneNoteOffAndASecondOffCallsNobody)
{
    MyMidiKeyboardState state;
    NoteRecorder rec;
    state.addListener (&rec);

    state.noteOn (3, 60, 0.5f);
    state.noteOn (3, 60, 0.7f);
    state.noteOff (3, 60, 0.2f);
    state.noteOff (3, 60, 0.2f);
    state.noteOff (3, 61, 0.2f);
    state.noteOff (3, 200, 0.2f);

    EXPECT_FALSE (state.isNoteOn (3, 60));
    const std::vector<HeardNote> expected { { true, 3, 60, 0.5f }, { true, 3, 60, 0.7f }, { false, 3, 60, 0.2f } };
    EXPECT_EQ (rec.heard, expected);
}

// A channel outside 1..16 has no bit in the mask. Its note-on still reaches the listener, but a
// note-off needs a set bit to be passed on, so exactly one call is heard per channel.
TEST (KeyboardState, ChannelsOutsideTheRangeNotifyButSetNoBit)
{
    MyMidiKeyboardState state;
    NoteRecorder rec;
    state.addListener (&rec);

    for (int channel : { 0, 17 })
    {
        rec.heard.clear();
        state.noteOn (channel, 64, 1.0f);
        EXPECT_FALSE (state.isNoteOn (channel, 64)) << channel;
        EXPECT_FALSE (state.isNoteOnForChannels (0xFFFF, 64)) << channel;
        state.noteOff (channel, 64, 0.0f);
        const std::vector<HeardNote> expected { { true, channel, 64, 1.0f } };
        EXPECT_EQ (rec.heard, expected) << channel;
    }

    state.noteOn (1, 128, 1.0f);
    state.noteOn (1, -1, 1.0f);
    // The one entry is the note-on of channel 17, left from the last pass of the loop. Notes 128
    // and -1 added nothing to it.
    EXPECT_EQ (rec.heard.size(), 1u) << "notes outside 0..127 are ignored";
}

TEST (KeyboardState, QueriesAreFalseOutsideTheNoteRangeAndMatchChannelMasks)
{
    MyMidiKeyboardState state;
    state.noteOn (16, 127, 1.0f);
    state.noteOn (1, 0, 1.0f);

    struct Case { int channelOrMask; int note; bool isOn; bool forMask; };
    // Each row puts one number through both queries, as a channel and as a mask where channel n is
    // bit n - 1. So 0x8000 finds channel 16 as a mask but is out of range as a channel, while 16
    // read as a mask is bit 4, channel 5, where nothing sounds.
    const Case cases[] = {
        { 16, 127, true, false },  { 0x8000, 127, false, true }, { 0x7FFF, 127, false, false },
        { 1, 0, true, true },      { 1, -1, false, false },      { 1, 128, false, false },
        { 0xFFFF, 0, false, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (state.isNoteOn (c.channelOrMask, c.note), c.isOn) << c.channelOrMask << "/" << c.note;
        EXPECT_EQ (state.isNoteOnForChannels (c.channelOrMask, c.note), c.forMask) << c.channelOrMask << "/" << c.note;
    }
}

TEST (KeyboardState, AllNotesOffGoesChannelByChannelAscendingAndClearsEveryMask)
{
    MyMidiKeyboardState state;
    state.noteOn (5, 70, 1.0f);
    state.noteOn (2, 90, 1.0f);
    state.noteOn (2, 10, 1.0f);
    state.noteOn (5, 3, 1.0f);

    NoteRecorder rec;
    state.addListener (&rec);
    state.allNotesOff (0);

    // Channel 0 means all channels. The order is by channel and then by note, not the order
    // played: 5/70 was struck first and is released last.
    const std::vector<HeardNote> expected {
        { false, 2, 10, 0.0f }, { false, 2, 90, 0.0f }, { false, 5, 3, 0.0f }, { false, 5, 70, 0.0f } };
    EXPECT_EQ (rec.heard, expected);

    for (int note = 0; note < 128; ++note)
        ASSERT_FALSE (state.isNoteOnForChannels (0xFFFF, note)) << note;

    state.noteOn (4, 1, 1.0f);
    state.noteOn (6, 1, 1.0f);
    state.allNotesOff (4);
    EXPECT_FALSE (state.isNoteOn (4, 1));
    EXPECT_TRUE (state.isNoteOn (6, 1)) << "one channel leaves the others alone";
}

TEST (KeyboardState, ListenersAreCalledLastRegisteredFirstAndMayChangeTheState)
{
    MyMidiKeyboardState state;
    std::vector<int> order;

    struct Tagged : MyMidiKeyboardStateListener
    {
        Tagged (std::vector<int>& o, int t) : order (o), tag (t) {}
        void handleNoteOn (MyMidiKeyboardState* s, int ch, int note, float) override
        {
            order.push_back (tag);
            if (tag == 2 && note == 60)
                s->noteOff (ch, note, 0.0f); // re-entrant: the lock is recursive
        }
        void handleNoteOff (MyMidiKeyboardState*, int, int, float) override { order.push_back (-tag); }
        std::vector<int>& order;
        int tag;
    };

    Tagged a (order, 1), b (order, 2);
    state.addListener (&a);
    state.addListener (&b);
    state.addListener (&a);

    state.noteOn (1, 60, 1.0f);
    // b registered last, so it hears the note-on first. Its note-off then runs through both
    // listeners (-2, -1) before a hears the note-on (1). Adding a twice has no effect, or 1 would
    // appear twice.
    EXPECT_EQ (order, (std::vector<int> { 2, -2, -1, 1 }));
    EXPECT_FALSE (state.isNoteOn (1, 60));

    order.clear();
    state.removeListener (&b);
    state.removeListener (&b);
    state.noteOn (1, 61, 1.0f);
    EXPECT_EQ (order, (std::vector<int> { 1 }));
}

} // namespace olvane::test

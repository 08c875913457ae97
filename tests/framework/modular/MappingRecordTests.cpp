// The controller mapping record: matching, texts, the learn label and the stored form.
#include "MappingFixture.h"

#include "framework/modular/midi/DrovixMapping.h"
#include "support/ComponentImage.h"

namespace olvane::test
{
using MappingRecordTest = MappingTest;

// Builds DrovixMapping objects from MIDI messages, key codes, MappingData records and stored
// trees, and checks which messages they match, how they describe their source, what they save and
// how their learn label is drawn. Most tests are tables of cases, and a case that needs a mapping
// constructs its own on the fixture's core, so no case depends on the one before. Stored trees go
// through the constructor that takes a ValueTree, which settles ranges out of bounds, unknown
// control names and incomplete messages. The names used for targets, such as "knob", have to exist
// in the fixture unless a test wants the lookup to fail.
TEST_F (MappingRecordTest, MatchesBySourceWhateverTheChannel)
{
    struct Case { juce::MidiMessage learned, incoming; bool matches; const char* what; };

    // A match compares the kind of message and its number and ignores channel and value: note 60
    // learned on channel 1 is matched by note 60 on channel 16, and by its note-off. The last
    // three rows compare a message with an identical one and still expect no match, so equal bytes
    // alone are not enough.
    const Case cases[] = {
        { noteOn (1, 60, 100), noteOn (16, 60, 90),  true,  "note-on, other channel" },
        { noteOn (1, 60, 100), noteOff (16, 60),     true,  "note-off of the learned note-on" },
        { noteOff (3, 60),     noteOn (1, 60, 1),    true,  "note-on of a learned note-off" },
        { noteOn (1, 60, 100), noteOn (1, 61, 100),  false, "another note" },
        { cc (1, 1, 0),        cc (9, 1, 127),       true,  "controller 1 on channel 9" },
        { cc (1, 1, 0),        cc (1, 2, 0),         false, "another controller" },
        { cc (1, 1, 0),        noteOn (1, 1, 100),   false, "a note with the controller's number" },
        { pressure (1, 10),    pressure (7, 99),     true,  "pressure, any value and channel" },
        { mmc (0, 2),          mmc (127, 2),         true,  "Play from device 127" },
        { mmc (0, 2),          mmc (0, 1),           false, "Stop for a Play mapping" },
        { juce::MidiMessage::midiStart(), juce::MidiMessage::midiStart(), false, "Start" },
        { juce::MidiMessage::midiStop(),  juce::MidiMessage::midiStop(),  false, "Stop" },
        { juce::MidiMessage::pitchWheel (1, 100), juce::MidiMessage::pitchWheel (1, 100), false, "pitch wheel" },
    };

    for (const auto& c : cases)
    {
        DrovixMapping m (&instance->core, c.learned, targetFor ("knob"));
        EXPECT_EQ (m.Matches (c.incoming), c.matches) << c.what;
    }

    // Only a MIDI mapping with a message matches anything.
    DrovixMapping key (&instance->core, 65, targetFor ("knob"));
    // The key code and the controller number are both 65, so comparing bare numbers would match
    // here; the mapping's type has to count as well.
    EXPECT_FALSE (key.Matches (cc (1, 65, 0)));
}

TEST_F (MappingRecordTest, TextsNameTheSource)
{
    struct Case { MappingData record; const char* name; const char* detail; const char* description; };

    // A perform record names its controller as text and has no message or key code, so it is
    // filled in by hand.
    MappingData perform;
    perform.type = MappingData::perform;
    perform.perfControllerName = "Ribbon";

    // The description is the name, a space and the detail, with two exceptions. A controller's own
    // name is dropped, so "74 (Sound Brightness)" becomes "MIDI CC 74", and pressure does not
    // repeat its word. MMC command 8 has no name, which leaves the space at the end of "MIDI MMC
    // ". Octaves count from -1: note 0 is C-1, and 60 / 12 - 1 gives C4.
    const Case cases[] = {
        { midiRecord (cc (1, 74, 3), "knob"),     "MIDI CC",       "74 (Sound Brightness)", "MIDI CC 74" },
        { midiRecord (cc (1, 7, 3), "knob"),      "MIDI CC",       "7 (Volume (coarse))",     "MIDI CC 7" },
        { midiRecord (cc (1, 3, 3), "knob"),      "MIDI CC",       "3",                       "MIDI CC 3" },
        { midiRecord (noteOn (1, 60, 1), "knob"), "MIDI Note",     "C4",                      "MIDI Note C4" },
        { midiRecord (noteOn (1, 0, 1), "knob"),  "MIDI Note",     "C-1",                     "MIDI Note C-1" },
        { midiRecord (noteOff (1, 61), "knob"),   "MIDI Note",     "C#4",                     "MIDI Note C#4" },
        { midiRecord (pressure (1, 5), "knob"),   "MIDI Pressure", "Pressure",                "MIDI Pressure" },
        { midiRecord (mmc (0, 2), "knob"),        "MIDI MMC",      "Play",                    "MIDI MMC Play" },
        { midiRecord (mmc (0, 8), "knob"),        "MIDI MMC",      "",                        "MIDI MMC " },
        { keyRecord ('A', "knob"),                "Keyboard",      "A",                       "Keyboard A" },
        { perform,                                "Perform",       "Ribbon",                  "Perform Ribbon" },
    };

    for (const auto& c : cases)
    {
        DrovixMapping m (&instance->core, c.record);
        EXPECT_EQ (m.GetSourceName(), c.name) << c.description;
        EXPECT_EQ (m.GetSourceDetail (false), c.detail) << c.description;
        EXPECT_EQ (m.GetDescription(), c.description);
    }

    // The position in the list is the command number. Commands 0, 8 and 10 have no name and give
    // an empty string.
    const juce::StringArray names { "", "Stop", "Play", "Deferred Play", "Fast Forward", "Rewind",
                                    "Record Start", "Record Stop", "", "Pause", "" };

    for (int command = 0; command < names.size(); ++command)
        EXPECT_EQ (DrovixMapping::GetMMCCommandName (command), names[command]) << command;
}

TEST_F (MappingRecordTest, StoredFormRoundTripsAndLoadClampsTheRange)
{
    DrovixMapping original (&instance->core, midiRecord (cc (5, 74, 9), "slider", false));
    // The minimum is set above the maximum, and the maximum is negative, so the comparison after
    // loading also shows that a reversed range is kept as it is and not sorted.
    original.GetData().target.controller_min = 0.25;
    original.GetData().target.controller_max = -0.5;
    original.GetData().target.curve = 0.75;

    juce::ValueTree stored ("c_0");
    original.SaveToValueTree (stored);
    // A MIDI mapping writes its message as a binary property and leaves the key code out
    // altogether.
    EXPECT_FALSE (stored.hasProperty ("keycode"));
    EXPECT_TRUE (stored.getProperty ("data").isBinaryData());

    DrovixMapping loaded (&instance->core, stored);
    EXPECT_EQ (loaded.GetData(), original.GetData());

    struct Case { juce::var min, max, curve, global; double wantMin, wantMax, wantCurve; bool wantGlobal; };

    // Missing values load as minimum 0, maximum 1, curve 0 and global. A minimum of 1.5 becomes
    // 0.0, its default, and not the nearer limit of 1.0, while -0.2 is within range and stays. NaN
    // has a row of its own because it compares false with every number, so plain limit checks
    // would let it through.
    const Case cases[] = {
        { 1.5,  1.5, {},  {},    0.0,  1.0, 0.0, true  },
        { -0.2, 0.7, 0.5, false, -0.2, 0.7, 0.5, false },
        { {},   {},  {},  {},    0.0,  1.0, 0.0, true  },
        { std::numeric_limits<double>::quiet_NaN(), 0.5, {}, {}, 0.0, 0.5, 0.0, true },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree t ("c_0");
        t.setProperty ("controlName", "knob", nullptr);
        t.setProperty ("controlType", MappingData::keyboard, nullptr);
        t.setProperty ("keycode", 'Q', nullptr);

        // A void value stands for a property that is left out, so the load meets a tree that lacks
        // it and not one that holds an empty value.
        for (auto [key, value] : { std::pair { "controller_min", c.min }, { "controller_max", c.max },
                                   { "curve", c.curve }, { "isGlobal", c.global } })
            if (! value.isVoid())
                t.setProperty (key, value, nullptr);

        DrovixMapping m (&instance->core, t);
        const auto& d = m.GetData();
        EXPECT_EQ (d.target.controller_min, c.wantMin);
        EXPECT_EQ (d.target.controller_max, c.wantMax);
        EXPECT_EQ (d.target.curve, c.wantCurve);
        EXPECT_EQ (d.isGlobal, c.wantGlobal);
        EXPECT_EQ (d.keycode, 'Q');
        // The tree holds just the control's name; the id comes from looking that name up during
        // the load.
        EXPECT_EQ (d.target.controlId, control ("knob")->GetId());
    }
}

TEST_F (MappingRecordTest, AnUnknownControlLoadsInert)
{
    // The tree is saved from a working mapping and only then given another name, so its message
    // and type are still good and the failed lookup alone decides the result.
    juce::ValueTree t ("c_0");
    DrovixMapping (&instance->core, midiRecord (cc (1, 1, 0), "knob")).SaveToValueTree (t);
    t.setProperty ("controlName", "gone", nullptr);
    // 0.3 is within the range, so reading 0.0 below shows that the stored range is not taken over
    // when the control is not found.
    t.setProperty ("controller_min", 0.3, nullptr);

    DrovixMapping m (&instance->core, t);
    EXPECT_EQ (m.GetType(), MappingData::none);
    EXPECT_EQ (m.GetData().target.controller_min, 0.0);
    // The stored name survives although the type falls back to none.
    EXPECT_EQ (m.GetData().target.controlName, "gone");
    EXPECT_FALSE (m.Matches (cc (1, 1, 0)));
    EXPECT_TRUE (m.GetControlDisplayName().isEmpty());
}

TEST_F (MappingRecordTest, OnlyAWholeStoredMessageIsTaken)
{
    struct Case { std::vector<juce::uint8> bytes; bool taken; };

    // The status byte sets the length: 0xB0 and 0x90 need two data bytes and 0xD0 one, so two
    // bytes in all are whole for 0xD0 but short for 0x90.
    const Case cases[] = {
        { { 0xB0, 0x4A, 0x10 },                   true  },
        { { 0xD0, 0x40 },                         true  },
        { { 0xF0, 0x7F, 0x00, 0x06, 0x02, 0xF7 }, true  },
        { { 0xB0 },                               false },   // cut off after the status byte
        { { 0x90, 0x3C },                         false },
        { { 0xB0, 0x4A, 0x10, 0x00 },             false },   // a byte too many
        { { 0x4A, 0x10 },                         false },   // no status byte
        { { 0xB0, 0xFA, 0x10 },                   false },   // a status byte as data
        { { 0xF0, 0x7F, 0x00, 0x06, 0x02 },       false },   // no end of the block
        { { 0xF0, 0x43, 0x00, 0x06, 0x02, 0xF7 }, false },   // not machine control
        { {},                                     false },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree t ("c_0");
        t.setProperty ("controlName", "knob", nullptr);
        t.setProperty ("controlType", MappingData::midi, nullptr);
        // The property is set even when there are no bytes, so the last row tests an empty block
        // and not a missing property.
        t.setProperty ("data", juce::var (juce::MemoryBlock (c.bytes.data(), c.bytes.size())), nullptr);

        DrovixMapping m (&instance->core, t);
        const auto hex = juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (m.GetMidiMessage() != nullptr, c.taken) << hex;
        // Refusing the message does not change the type, unlike an unknown control name, which
        // turns it to none.
        EXPECT_EQ (m.GetType(), MappingData::midi) << hex;

        if (! c.taken)
        {
            // A mapping without a message matches nothing, reads as its type and is saved bare.
            EXPECT_FALSE (m.Matches (cc (1, 0x4A, 0x10))) << hex;
            EXPECT_EQ (m.GetDescription(), "MIDI") << hex;

            juce::ValueTree saved ("c_0");
            m.SaveToValueTree (saved);
            EXPECT_FALSE (saved.hasProperty ("data")) << hex;
        }
    }
}

TEST_F (MappingRecordTest, LearnLabelFitsTheControlsArea)
{
    struct Case { juce::Rectangle<int> area, label; };

    // The label is centred in the area: a width of 26 in 60 leaves (60 - 26) / 2 = 17 on either
    // side. A height of 40 gives a label 10 high and 41 gives 11, so 15 remain above and below in
    // both. An empty area gives an empty label.
    const Case cases[] = {
        { { 0, 0, 10, 40 }, { 0, 15, 10, 10 } },
        { { 0, 0, 10, 41 }, { 0, 15, 10, 11 } },
        { { 0, 0, 60, 20 }, { 17, 0, 26, 20 } },
        { { 5, 5, 20, 20 }, { 5, 5, 20, 20 } },
        { { 0, 0, 0, 0 },   { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DrovixMapping::GetLabelArea (c.area), c.label) << c.area.toString();

    // Drawn: yellow when highlighted, pale otherwise, outlined in black, nothing outside.
    DrovixMapping m (&instance->core, midiRecord (cc (1, 74, 0), "knob"));

    for (bool highlighted : { true, false })
    {
        // The image starts out cleared, so a pixel that nothing was drawn on reads as 0.
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        {
            juce::Graphics g (image);
            m.PaintLabel (g, { 0, 0, 60, 20 }, highlighted);
        }

        // In an area of 60 by 20 the label begins at x = 17. That makes (17, 10) its left edge,
        // (2, 10) a point outside it and (19, 2) a point of the fill just within the outline.
        EXPECT_EQ (image.getPixelAt (2, 10).getARGB(), 0u) << "left of the label";
        EXPECT_EQ (image.getPixelAt (17, 10).getARGB(), 0xFF000000u) << "outline";
        EXPECT_EQ (image.getPixelAt (19, 2).getARGB(), highlighted ? 0xFFFFFF00u : 0xFFFFFFE0u);
    }
}
} // namespace olvane::test

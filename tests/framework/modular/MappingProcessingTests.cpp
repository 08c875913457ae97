// Mapped MIDI and keys driving the test module's controls: what the processor's filter keeps,
// toggles, ranges and curves, momentary keys and the keys the module hears.
#include "MappingFixture.h"

#include "framework/component/ModuleLink.h"

namespace olvane::test
{
using MappingProcessingTest = MappingTest;

TEST_F (MappingProcessingTest, AcceptedKindsAndMatchedNotesAreTakenFromTheBlock)
{
    mapping().AddMappingFromData (midiRecord (noteOn (1, 60, 100), "knob"));
    mapping().AddMappingFromData (midiRecord (cc (1, 74, 0), "slider"));

    // Matched notes stay out of the module's MIDI; mapped controllers pass on, as does everything
    // unmapped.
    const auto passed = filter ({ noteOn (3, 60, 90), noteOn (1, 61, 90), cc (2, 74, 64), noteOff (3, 60),
                                  juce::MidiMessage::pitchWheel (1, 9000), juce::MidiMessage::midiStart() });

    juce::StringArray kept;

    for (const auto e : passed)
        kept.add (juce::String::toHexString (e.data, e.numBytes));

    EXPECT_EQ (kept, juce::StringArray ({ "90 3d 5a", "b1 4a 40", "e0 28 46", "fa" }));
    EXPECT_EQ (lastHeard ("knob", 2), "10,0") << "note on sends the top, note off the bottom";
    EXPECT_NEAR (parameterValue ("slider"), 64.0 / 127.0, 1e-6);
}

TEST_F (MappingProcessingTest, AnUngroupedToggleFlipsOnUpwardCrossingsOf64)
{
    mapping().AddMappingFromData (midiRecord (cc (1, 20, 0), "toggle"));
    auto* toggle = control ("toggle");
    ASSERT_NE (toggle, nullptr);
    ASSERT_EQ (toggle->GetValue(), 1.0) << "the module makes it on";

    juce::StringArray states;

    for (int v : { 10, 70, 80, 20, 100 })
    {
        filter ({ cc (1, 20, v) });
        states.add (juce::String (toggle->GetValue()));
    }

    EXPECT_EQ (states.joinIntoString (","), "1,0,0,0,1");
    EXPECT_EQ (parameterValue ("toggle"), 1.0f);

    // Notes: each note-on flips it, note-offs and zero velocities do nothing.
    mapping().ClearMappings (false);
    mapping().AddMappingFromData (midiRecord (noteOn (1, 40, 100), "toggle"));
    filter ({ noteOn (1, 40, 100), noteOff (1, 40), noteOn (1, 40, 0), noteOn (1, 40, 5) });
    EXPECT_EQ (toggle->GetValue(), 1.0);
    EXPECT_EQ (parameterValue ("toggle"), 1.0f);

    // A toggle in a radio group is driven like any control.
    auto* grouped = dynamic_cast<juce::Button*> (toggle->GetOwner());
    grouped->setRadioGroupId (5);
    filter ({ noteOff (1, 40) });
    EXPECT_EQ (parameterValue ("toggle"), 0.0f);
    grouped->setRadioGroupId (0);
}

TEST_F (MappingProcessingTest, RangeAndCurveShapeTheValue)
{
    struct Case { juce::MidiMessage message; double min, max, curve, expected; };

    const Case cases[] = {
        { cc (1, 7, 127), 0.8, 0.2, 0.0, 0.2 },
        { cc (1, 7, 0),   0.8, 0.2, 0.0, 0.8 },
        { cc (1, 7, 64),  0.0, 1.0, 1.0, std::sqrt (64.0 / 127.0) },
        { cc (1, 7, 64),  0.0, 1.0, -1.0, std::pow (64.0 / 127.0, 2.0) },
        { cc (1, 7, 0),   0.1, 0.9, -1.0, 0.1 },
        { cc (1, 7, 127), 0.1, 0.9, 1.0, 0.9 },
        { pressure (1, 127), 0.0, 0.5, 0.0, 0.5 },
        { mmc (3, 2),     0.3, 0.9, 0.0, 0.3 },
    };

    for (const auto& c : cases)
    {
        auto record = midiRecord (c.message, "slider");
        record.target.controller_min = c.min;
        record.target.controller_max = c.max;
        record.target.curve = c.curve;
        mapping().ClearMappings (false);
        mapping().AddMappingFromData (record);
        control ("slider")->GetHostParameter()->StoreValue (-1.0f);

        filter ({ c.message });
        EXPECT_NEAR (parameterValue ("slider"), c.expected, 1e-6)
            << juce::String::toHexString (c.message.getRawData(), c.message.getRawDataSize()) << " curve " << c.curve;
    }

    // The curve's exponent: 1 / (c + 1) above 0, 1 - c below.
    EXPECT_DOUBLE_EQ (std::pow (0.25, 1.0 / (1.0 + 1.0)), 0.5);
    EXPECT_DOUBLE_EQ (std::pow (0.5, 1.0 - (-1.0)), 0.25);
}

TEST_F (MappingProcessingTest, EveryMatchingMappingActsAndAbsentControlsAreSkipped)
{
    auto gone = midiRecord (noteOn (1, 50, 1), "knob");
    gone.target.controlName = "unloaded";
    mapping().AddMappingFromData (gone);
    mapping().AddMappingFromData (midiRecord (noteOn (1, 50, 1), "slider"));
    mapping().AddMappingFromData (midiRecord (noteOn (1, 50, 1), "knob"));

    EXPECT_TRUE (filter ({ noteOn (2, 50, 100) }).isEmpty());
    EXPECT_EQ (parameterValue ("slider"), 1.0f);
    EXPECT_EQ (parameterValue ("knob"), 1.0f);

    // Only the absent control's mapping: the note still counts as used.
    mapping().ClearMappings (false);
    mapping().AddMappingFromData (gone);
    EXPECT_TRUE (filter ({ noteOn (2, 50, 100) }).isEmpty());
    EXPECT_EQ (filter ({ noteOn (2, 51, 100) }).getNumEvents(), 1);

    // A cached id that now belongs to another control (a reloaded module) gives way to the name.
    auto stale = midiRecord (cc (1, 9, 0), "toggle");
    stale.target.controlId = control ("knob")->GetId();
    mapping().AddMappingFromData (stale);
    const auto knobBefore = parameterValue ("knob");
    filter ({ cc (1, 9, 127) });
    EXPECT_EQ (parameterValue ("knob"), knobBefore);
    EXPECT_EQ (parameterValue ("toggle"), 0.0f) << "the toggle, on from the start, flipped";
    EXPECT_EQ (mapping().GetMappingRecords().back().target.controlId, control ("toggle")->GetId());
}

TEST_F (MappingProcessingTest, MappedKeysDriveControlsAndOthersReachTheModule)
{
    auto momentary = keyRecord ('M', "knob");
    momentary.target.controller_min = 0.2;
    momentary.target.controller_max = 0.6;
    mapping().AddMappingFromData (momentary);
    mapping().AddMappingFromData (keyRecord ('T', "toggle"));

    juce::Array<int> down;
    mapping().isKeyCurrentlyDown = [&down] (int k) { return down.contains (k); };
    mapping().currentModifiers = [] { return juce::ModifierKeys(); };
    auto& keys = *mapping().GetKeyListener();

    down.add ('M');
    EXPECT_TRUE (keys.keyPressed (juce::KeyPress ('M'), nullptr));
    EXPECT_NEAR (control ("knob")->GetNormalisedValue(), 0.6, 1e-9);

    down.clear();
    EXPECT_FALSE (keys.keyStateChanged (true, nullptr)) << "a key going down releases nothing";
    EXPECT_TRUE (keys.keyStateChanged (false, nullptr));
    EXPECT_NEAR (control ("knob")->GetNormalisedValue(), 0.2, 1e-9);
    EXPECT_FALSE (keys.keyStateChanged (false, nullptr)) << "released once";

    // The switch-like toggle flips on the press only.
    EXPECT_TRUE (mapping().ProcessKey ('T', true));
    EXPECT_TRUE (mapping().ProcessKey ('T', false));
    EXPECT_EQ (control ("toggle")->GetValue(), 0.0);

    // A mapped key is not handed on; an unmapped one reaches the module as event 37, 1.0 while it
    // is held with the same modifiers.
    const auto before = module.linesContaining ("code=37").size();
    down.add ('M');
    keys.keyPressed (juce::KeyPress ('M'), nullptr);
    EXPECT_EQ (module.linesContaining ("code=37").size(), before);

    down.add ('Z');
    EXPECT_FALSE (keys.keyPressed (juce::KeyPress ('Z'), nullptr));
    keys.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::shiftModifier, 0), nullptr);
    down.clear();
    keys.keyPressed (juce::KeyPress ('Z'), nullptr);

    juce::StringArray heard;

    for (auto& line : module.linesContaining ("descriptor=null code=37"))
        heard.add (line.fromFirstOccurrenceOf ("value=", false, false).upToFirstOccurrenceOf (" ", false, false));

    EXPECT_EQ (heard, juce::StringArray ({ "1", "0", "0" }));
}
} // namespace olvane::test

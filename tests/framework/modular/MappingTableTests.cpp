// The controller mapping table: its cells by source kind, the edits and their undo steps, sorting,
// the value meters and the learn highlight painted by the real widgets.
#include "MappingFixture.h"

#include "framework/modular/midi/CellContainer.h"
#include "framework/modular/midi/ControllerMapTab.h"
#include "framework/modular/midi/MyComboBox.h"
#include "framework/widgets/ControlKnobContainer.h"
#include "framework/widgets/MyCurveControl.h"
#include "framework/widgets/ZTSlider.h"
#include "support/ComponentImage.h"

namespace olvane::test
{
// Opens a ControllerMapTab over the fixture's mapping manager and works it as a user would,
// through combo boxes, knobs, curve editors, toggles and sorting, then reads the result from the
// manager's records and the undo history. The table shows what the manager holds, and its rows are
// rebuilt by a deferred update, so a test that adds mappings calls refresh() before it fetches a
// cell. Columns 2 to 7 are type, value, preset toggle, minimum, maximum and curve. The learn
// highlight tests at the end build on the same setup but paint the controls' own widgets into
// images.
struct MappingTableTest : MappingTest
{
    MappingTableTest()
    {
        tab = std::make_unique<ControllerMapTab> (&instance->core);
        settle();
    }

    // The tab goes before the base fixture, which owns the core the tab was built on.
    ~MappingTableTest() override { tab.reset(); }

    juce::TableListBox& table()                          { return tab->GetTable(); }

    // The deferred update has to run first; updateContent() then brings the table's row components
    // in line with the new number of rows, so that cells can be looked up.
    void refresh()
    {
        settle();
        table().updateContent();
    }

    // JUCE takes the column first, so the arguments are swapped here to let the tests say row,
    // then column. The result may be null for a cell that is off screen or out of range.
    juce::Component* cell (int row, int column)          { return table().getCellComponent (column, row); }

    // Looks inside a CellContainer if the cell is one and otherwise takes the cell itself. A
    // missing cell and a widget of another type both give null, which the tests use to show that a
    // column is empty for a kind of source.
    template <typename Widget>
    Widget* widget (int row, int column)
    {
        auto* c = cell (row, column);

        if (auto* container = dynamic_cast<CellContainer*> (c))
            return dynamic_cast<Widget*> (container->GetContent());

        return dynamic_cast<Widget*> (c);
    }

    // The range knobs sit in a container of their own type, which widget() does not unwrap. Null
    // means that the row has no knob in this column.
    ControllerMinMaxKnob* knob (int row, int column)
    {
        auto* c = dynamic_cast<ControlKnobContainer*> (cell (row, column));
        return c != nullptr ? &c->GetKnob() : nullptr;
    }

    // Returns a copy, so a record taken before an edit does not follow it. A row past the end
    // throws, which fails the test instead of reading beyond the records.
    MappingData record (int row)                         { return mapping().GetMappingRecords().at ((size_t) row); }

    // Asks the manager to paint the background straight into an image, so the colour does not
    // depend on which cells or rows are on screen. The pixel read is the middle of the 100 by 36
    // area.
    juce::Colour rowColour (int row)
    {
        juce::Image image (juce::Image::ARGB, 100, 36, true);
        juce::Graphics g (image);
        mapping().paintRowBackground (g, row, 100, 36, false);
        return image.getPixelAt (50, 18);
    }

    /** Drags a min/max knob as JUCE reports a drag: start, value changes, end. */
    void drag (ControllerMinMaxKnob& k, std::initializer_list<double> values)
    {
        k.startedDragging();

        for (double v : values)
            k.setValue (v, juce::sendNotificationSync);

        mapping().sliderDragEnded (&k);
    }

    std::unique_ptr<ControllerMapTab> tab;
};

TEST_F (MappingTableTest, EachSourceKindGetsItsCells)
{
    mapping().AddMappingFromData (midiRecord (cc (1, 7, 0), "knob"));
    mapping().AddMappingFromData (midiRecord (pressure (1, 10), "slider"));
    mapping().AddMappingFromData (midiRecord (mmc (0, 2), "toggle"));
    mapping().AddMappingFromData (keyRecord ('B', "button"));
    refresh();
    ASSERT_EQ (table().getNumRows(), 4);

    // A valueItems of -1 means that the row has no value box at all, as with pressure, which has
    // no number to choose. MMC offers 8 entries, as many as there are named commands.
    struct Expected { int kind, valueItems; bool knobs, curve; };
    const Expected expected[] = {
        { ControlMappingManager::ccKind,       128, true,  true },
        { ControlMappingManager::pressureKind,  -1, true,  true },
        { ControlMappingManager::mmcKind,        8, false, false },
        { ControlMappingManager::keyKind,       36, true,  false },
    };

    for (int row = 0; row < 4; ++row)
    {
        SCOPED_TRACE (row);
        const auto& e = expected[row];
        auto* type = widget<MyComboBox> (row, 2);
        ASSERT_NE (type, nullptr);
        EXPECT_EQ (type->getSelectedId(), e.kind);
        EXPECT_EQ (type->getProperties()["type"].toString(), "2");
        EXPECT_EQ (type->getProperties()["name"].toString(), record (row).target.controlName);

        auto* value = widget<MyComboBox> (row, 3);
        EXPECT_EQ (value != nullptr ? value->getNumItems() : -1, e.valueItems);

        auto* preset = widget<juce::ToggleButton> (row, 4);
        ASSERT_NE (preset, nullptr);
        EXPECT_FALSE (preset->getToggleState());

        EXPECT_EQ (knob (row, 5) != nullptr, e.knobs);
        EXPECT_EQ (knob (row, 6) != nullptr, e.knobs);
        EXPECT_EQ (widget<MyCurveControl> (row, 7) != nullptr, e.curve);
    }

    // An item's id is its number plus one, because JUCE keeps id 0 for "nothing selected".
    // Controller 7 therefore has id 8 and stands at index 7.
    EXPECT_EQ (widget<MyComboBox> (0, 3)->getSelectedId(), 8);
    EXPECT_EQ (widget<MyComboBox> (0, 3)->getItemText (7), "7 (Volume (coarse))");
    EXPECT_EQ (knob (3, 6)->getProperties()["controlname"].toString(), "button");
}

TEST_F (MappingTableTest, TypeAndValueChoicesReplaceTheMappingAsNamedUndoSteps)
{
    mapping().AddMappingFromData (midiRecord (cc (1, 7, 0), "knob"));
    mapping().AddMappingFromData (midiRecord (noteOn (1, 60, 100), "slider"));
    refresh();

    // With synchronous notification the change has been handled when the call returns, so the
    // record can be read at once. The new kind starts from a default source, here the key 'A'.
    widget<MyComboBox> (0, 2)->setSelectedId (ControlMappingManager::keyKind, juce::sendNotificationSync);
    EXPECT_EQ (record (0).type, MappingData::keyboard);
    EXPECT_EQ (record (0).keycode, 'A');
    EXPECT_EQ (undo().getUndoDescription(), "Mapped MIDI Control Type Changed");

    ASSERT_TRUE (undo().undo());
    ASSERT_EQ (record (0).type, MappingData::midi);
    EXPECT_TRUE (record (0).midiMessage->isController());
    EXPECT_EQ (record (0).midiMessage->getControllerNumber(), 7);

    // The undo changed the mapping, so the rows are brought up to date and the cell is fetched
    // anew.
    refresh();
    // Id 73 is note 72, or 0x48 in the bytes below. The channel and the velocity of 100 (0x64) are
    // carried over from the message that was there before.
    widget<MyComboBox> (1, 3)->setSelectedId (73, juce::sendNotificationSync);
    // The copy is kept in a local because the reference to its message below would dangle if it
    // pointed into a temporary.
    const auto noteRecord = record (1);
    ASSERT_TRUE (noteRecord.midiMessage.has_value());
    const auto& stored = *noteRecord.midiMessage;
    EXPECT_EQ (juce::String::toHexString (stored.getRawData(), stored.getRawDataSize()), "90 48 64");
    EXPECT_EQ (undo().getUndoDescription(), "Mapped MIDI Control Changed");
}

TEST_F (MappingTableTest, KnobDragsAreOneStepAndAReturnToTheStartIsNone)
{
    mapping().AddMappingFromData (keyRecord ('K', "knob"));
    refresh();
    auto* maxKnob = knob (0, 6);
    auto* minKnob = knob (0, 5);
    ASSERT_NE (maxKnob, nullptr);
    ASSERT_DOUBLE_EQ (maxKnob->getValue(), 1.0);

    // Three values in one drag have to end up as one step, so a single undo leads from 0.6
    // straight back to 1.0. That nothing is left to undo afterwards also shows that adding the
    // mapping was not a step.
    drag (*maxKnob, { 0.9, 0.75, 0.6 });
    EXPECT_DOUBLE_EQ (record (0).target.controller_max, 0.6);
    ASSERT_TRUE (undo().undo());
    EXPECT_DOUBLE_EQ (record (0).target.controller_max, 1.0);
    EXPECT_FALSE (undo().canUndo());

    // The minimum starts at 0.0 and ends there, so the drag leaves no step although it passed
    // through 0.3.
    drag (*minKnob, { 0.3, 0.0 });
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (MappingTableTest, CurveEditIsStoredAndOneStepOnceReleased)
{
    mapping().AddMappingFromData (midiRecord (cc (1, 7, 0), "knob"));
    refresh();
    auto* curve = widget<MyCurveControl> (0, 7);
    ASSERT_NE (curve, nullptr);

    // A change of a released editor (a typed value, the menu) is one step from the curve before.
    curve->SetCurveAmount (0.75f);
    // The listener is called directly, so the test need not wait for the broadcaster's
    // asynchronous message.
    mapping().changeListenerCallback (curve);
    // The editor and the record use different scales: an amount of 0.75 in the editor is stored as
    // a curve of 0.5.
    EXPECT_FLOAT_EQ ((float) record (0).target.curve, 0.5f);
    EXPECT_EQ (undo().getUndoDescription(), "Mapped MIDI Control Changed");

    ASSERT_TRUE (undo().undo());
    EXPECT_FLOAT_EQ ((float) record (0).target.curve, 0.0f);
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (MappingTableTest, PresetToggleRecolorsTheRowAndAPresetChangeRemovesIt)
{
    mapping().AddMappingFromData (midiRecord (cc (1, 7, 0), "knob"));
    mapping().AddMappingFromData (midiRecord (cc (1, 8, 0), "slider"));
    refresh();
    EXPECT_EQ (rowColour (0), juce::Colour (0xFF5A5A5Au));

    // The toggle is the reverse of isGlobal: switched on, the mapping belongs to the preset and is
    // no longer global.
    widget<juce::ToggleButton> (0, 4)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (record (0).isGlobal);
    settle();   // the rows are rebuilt by the deferred update
    EXPECT_EQ (rowColour (0), juce::Colour (0xFF7E7389u));

    // Passing true removes the mappings that are not global. Row 0 was made one of them above, so
    // the slider's mapping moves up into its place.
    mapping().ClearMappings (true);
    ASSERT_EQ (mapping().GetNumMappings(), 1);
    EXPECT_EQ (record (0).target.controlName, "slider");
}

TEST_F (MappingTableTest, SortingIsStableByTheColumnsOrder)
{
    auto withTarget = [this] (const juce::String& name, int controller, double min, double curve)
    {
        auto d = midiRecord (cc (1, controller, 0), name);
        d.target.controller_min = min;
        d.target.curve = curve;
        mapping().AddMappingFromData (d);
    };

    // The values hold ties on purpose: knob and toggle share the minimum 0.2, and knob and button
    // share the curve 0.5.
    withTarget ("knob", 1, 0.2, 0.5);
    withTarget ("slider", 2, 0.7, -0.5);
    withTarget ("toggle", 3, 0.2, 0.0);
    withTarget ("button", 4, 0.9, 0.5);

    auto order = [this]
    {
        juce::StringArray names;

        for (auto& r : mapping().GetMappingRecords())
            names.add (r.target.controlName);

        return names.joinIntoString (",");
    };

    struct Case { int column; bool forwards; const char* expected; };
    // Each sort starts from the order the previous one left, so the order of these rows matters
    // for ties. After the second, knob stands before button, and the curve sort keeps them so at
    // 0.5. Forwards means falling values for columns 3 and 5 but rising ones for column 7:
    // minimums run 0.9, 0.7, 0.2, 0.2 and curves -0.5, 0, 0.5, 0.5.
    const Case cases[] = {
        { 5, true,  "button,slider,knob,toggle" },
        { 5, false, "knob,toggle,slider,button" },
        { 7, true,  "slider,toggle,knob,button" },
        { 3, true,  "button,toggle,slider,knob" },
    };

    for (const auto& c : cases)
    {
        mapping().sortOrderChanged (c.column, c.forwards);
        EXPECT_EQ (order(), c.expected) << "column " << c.column << (c.forwards ? " forwards" : " backwards");
    }
}

TEST_F (MappingTableTest, MetersFollowTheControlsValue)
{
    mapping().AddMappingFromData (midiRecord (cc (1, 7, 0), "knob"));
    refresh();

    // The control takes the value on the message thread; the meter reads it at its next tick.
    auto meterReaches = [this] (int level)
    {
        // The tick is called by hand on each pass, so the level is read again without waiting for
        // the real timer.
        return EventRecorder::pumpUntil ([this, level] { mapping().timerCallback(); return mapping().GetMeterLevel (0) == level; });
    };

    filter ({ cc (1, 7, 127) });
    EXPECT_TRUE (meterReaches (35)) << mapping().GetMeterLevel (0);
    // Zero comes after full level, so this check cannot pass on a meter that never moved.
    filter ({ cc (1, 7, 0) });
    EXPECT_TRUE (meterReaches (0)) << mapping().GetMeterLevel (0);
    filter ({ cc (1, 7, 64) });
    // The full level is 35 and fractions are cut off: 64 / 127 * 35 is about 17.6 and reads 17.
    EXPECT_TRUE (meterReaches ((int) (64.0 / 127.0 * 35.0))) << mapping().GetMeterLevel (0);
}

//==============================================================================
struct LearnHighlightTest : MappingTableTest
{
    juce::Image paintOf (const juce::String& name)       { return paintToImage (*control (name)->GetOwner()); }

    static bool tinted (juce::Colour painted, juce::Colour base, juce::Colour tint)
    {
        // The expected colour is the tint laid over the plain pixel at an opacity of 0.3; the
        // tolerance of 3 absorbs rounding in the blend.
        return coloursMatch (painted, base.overlaidWith (tint.withAlpha (0.3f)), 3);
    }
};

TEST_F (LearnHighlightTest, OneShotMarksOnlyTheTargetContinuousMarksAll)
{
    // The plain pictures are taken before learning starts, because their pixels are the base
    // colours that the tint is checked against.
    const auto plainKnob = paintOf ("knob");
    const auto plainSlider = paintOf ("slider");
    const juce::Colour blue (0xFF0000FFu), purple (0xFF800080u);

    ASSERT_TRUE (mapping().SetLearnTarget (control ("knob"), true));
    auto knobShot = paintOf ("knob");
    auto sliderShot = paintOf ("slider");
    // The target's white outline covers (0, 0), so the tint is read a few pixels further in.
    const juce::Point<int> inside (3, 3);
    EXPECT_TRUE (tinted (knobShot.getPixelAt (inside.x, inside.y), plainKnob.getPixelAt (inside.x, inside.y), blue));
    EXPECT_EQ (knobShot.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (sliderShot.getPixelAt (inside.x, inside.y), plainSlider.getPixelAt (inside.x, inside.y));

    // Learning is ended and started again to leave the one-shot mode; the target is then set with
    // false so that it stays continuous, which the assertion confirms.
    mapping().SetLearning (false);
    mapping().SetLearning (true);
    mapping().SetLearnTarget (control ("knob"), false);
    ASSERT_FALSE (mapping().IsLearningOnce());
    knobShot = paintOf ("knob");
    sliderShot = paintOf ("slider");
    EXPECT_TRUE (tinted (knobShot.getPixelAt (inside.x, inside.y), plainKnob.getPixelAt (inside.x, inside.y), blue));
    EXPECT_TRUE (tinted (sliderShot.getPixelAt (inside.x, inside.y), plainSlider.getPixelAt (inside.x, inside.y), purple));
    EXPECT_NE (sliderShot.getPixelAt (0, 0), juce::Colours::white);
}

TEST_F (LearnHighlightTest, APathOutlineGetsALabelCentredOnIt)
{
    auto* slider = dynamic_cast<ZTSlider*> (control ("slider")->GetOwner());
    ASSERT_NE (slider, nullptr);
    slider->setSize (60, 100);   // wide enough to hold the whole label
    slider->SetUseHitShape (true);
    mapping().AddMappingFromData (midiRecord (cc (1, 7, 0), "slider"));
    mapping().SetLearning (true);

    const auto shot = paintOf ("slider");
    const auto centre = slider->GetHitShape().getBounds().getCentre().toInt();
    // The label is 26 by 25, so its corner lies 13 to the left of the centre and, with 12.5 cut to
    // 12, 12 above it.
    const juce::Rectangle<int> label (centre.x - 13, centre.y - 12, 26, 25);
    const juce::Colour fill (0xFFFFFFE0u);

    // getRight() and getBottom() are one past the last pixel, so the far corner is at minus one,
    // and getRight() itself is the first column outside the label.
    EXPECT_EQ (shot.getPixelAt (label.getX(), label.getY()), juce::Colours::black);
    EXPECT_EQ (shot.getPixelAt (label.getRight() - 1, label.getBottom() - 1), juce::Colours::black);
    EXPECT_EQ (shot.getPixelAt (label.getX() + 1, label.getY() + 1), fill);
    EXPECT_NE (shot.getPixelAt (label.getX() - 1, label.getCentreY()), fill);
    EXPECT_NE (shot.getPixelAt (label.getRight(), label.getCentreY()), fill);
}
} // namespace olvane::test

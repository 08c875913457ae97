/*
 * Runs the real mapping manager inside a plugin instance whose module and shell are doubles. A
 * test registers controls, gives them rows, then either reports values through HandleMPEValue or
 * edits, undoes, saves and loads the rows. Results are read from the control's sixteen channel
 * values and change marks, from the rows and from the events the module recorded. Rows hold on to
 * a control by name, and by id when there is no name, so they can outlive a widget and be bound to
 * a new one.
 */
#include "MPEFixture.h"

#include "framework/component/ControlMenu.h"
#include "support/ComponentImage.h"
#include "support/ScriptedMenuRunner.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace olvane::test;

namespace
{
using MPEValues = MPETest;
using MPEEdits = MPETest;
using MPEStorage = MPETest;

// The codes by which the tests pick one kind of message out of everything the module recorded.
constexpr int mpeAssignmentsEvent = MPEMappingManager::assignmentsChangedEvent;
constexpr int mpePitchEvent = MPEMappingManager::pitchBendRangeEvent;
} // namespace

//==============================================================================
TEST_F (MPEValues, CurveBendsBothSignsAndLeavesZero)
{
    struct Case { float curve; double value, expected; };
    // A positive curve uses the exponent 1 / (1 + curve) and a negative one 1 - curve. The power
    // is taken of the magnitude and the sign put back: with curve -0.5, -0.25 becomes -(0.25 ^
    // 1.5) = -0.125. Taking the power of the negative value itself would give no number.
    const Case cases[] = {
        { 0.5f, 0.25, std::pow (0.25, 1.0 / 1.5) },
        { -0.5f, -0.25, -std::pow (0.25, 1.5) },
        { 0.5f, -0.25, -std::pow (0.25, 1.0 / 1.5) },
        { 0.9f, 0.0, 0.0 },
        { -1.0f, 0.0, 0.0 },
        { 0.0f, 0.3, 0.3 },
    };

    for (const auto& c : cases)
    {
        // A new instance for each case, so no value, mark or row carries over.
        MPEInstance instance;
        auto& control = instance.add ("cutoff");
        instance.set (control, 1, 0, 0, c.curve);
        control.values[3] = 0.123;   // so that 0 is a change too

        instance.mpe().HandleMPEValue (1, 3, c.value, 0.0, false);

        EXPECT_NEAR (control.values[3], c.expected, 1e-12) << "curve " << c.curve << " value " << c.value;
        EXPECT_EQ (control.descriptor.channelChanged[3], 1);
    }
}

TEST_F (MPEValues, StoresClampedValuesComparedBeforeClampingAndIgnoresOtherChannels)
{
    MPEInstance instance;
    auto& control = instance.add ("cutoff");
    instance.set (control, 2, 0, 0);
    auto& mpe = instance.mpe();

    // The arguments are dimension, channel, value, bipolar value and force. The row's paramType
    // has to equal the dimension for the report to reach the control.
    mpe.HandleMPEValue (2, 5, 1.3, 0.0, false);
    EXPECT_EQ (control.values[5], 1.0);
    EXPECT_EQ (control.descriptor.channelChanged[5], 1);

    // 1.3 is not the stored 1.0, so the same report stores again.
    control.clearMarks();
    mpe.HandleMPEValue (2, 5, 1.3, 0.0, false);
    EXPECT_EQ (control.descriptor.channelChanged[5], 1);

    // An unchanged value is not stored, unless forced, which marks 2.
    control.clearMarks();
    // The first 0.4 is a real change and sets a mark. It is cleared so that the next check sees
    // only what the repeated report does.
    mpe.HandleMPEValue (2, 5, 0.4, 0.0, false);
    control.clearMarks();
    mpe.HandleMPEValue (2, 5, 0.4, 0.0, false);
    EXPECT_EQ (control.descriptor.channelChanged[5], 0);
    mpe.HandleMPEValue (2, 5, 0.4, 0.0, true);
    EXPECT_EQ (control.descriptor.channelChanged[5], 2);

    // Other channels, other dimensions and unknown dimensions change nothing.
    control.clearMarks();
    const auto before = control.values;

    // Channels 16 and -1 lie outside the sixteen slots, 0 is a dimension this row does not listen
    // to, and 4 and -1 are no dimensions at all. All are forced and carry 0.9 in both values, so
    // one that got through would certainly show.
    for (auto [dimension, channel] : { std::pair { 2, 16 }, { 2, -1 }, { 0, 5 }, { 4, 5 }, { -1, 5 } })
        mpe.HandleMPEValue (dimension, channel, 0.9, 0.9, true);

    EXPECT_EQ (control.values, before);
    EXPECT_TRUE (std::all_of (std::begin (control.descriptor.channelChanged), std::end (control.descriptor.channelChanged),
                              [] (auto mark) { return mark == 0; }));
}

TEST_F (MPEValues, OnlyRelativeBipolarRowsTakeTheBipolarValue)
{
    struct Case { int polarity, relativeMode; double expected; };
    // relativeMode 0 is the relative setting and 1 the absolute one, so only polarity 1 with
    // relativeMode 0 takes the second value. It is stored as -0.6, so negative values are kept and
    // not raised to 0.
    const Case cases[] = { { 1, 0, -0.6 }, { 1, 1, 0.2 }, { 0, 0, 0.2 }, { 0, 1, 0.2 } };

    for (const auto& c : cases)
    {
        MPEInstance instance;
        auto& control = instance.add ("cutoff");
        instance.set (control, 0, c.polarity, c.relativeMode);

        instance.mpe().HandleMPEValue (0, 0, 0.2, -0.6, false);

        EXPECT_EQ (control.values[0], c.expected) << "polarity " << c.polarity << " relativeMode " << c.relativeMode;
    }
}

// Dimension 3 is not a value to map but a reset of one channel: it ignores the 0.9 and reaches
// rows of any paramType, here 0 and 2. Channel 8 and the control without a row must keep their
// 0.5.
TEST_F (MPEValues, DimensionThreeClearsTheChannelOfEveryAssignedControl)
{
    MPEInstance instance;
    auto& x = instance.add ("x");
    auto& z = instance.add ("z");
    auto& unassigned = instance.add ("free");
    instance.set (x, 0, 0, 0);
    instance.set (z, 2, 0, 0);

    for (auto* c : { &x, &z, &unassigned })
    {
        c->values[7] = 0.5;
        c->values[8] = 0.5;
        // Cleared here so that the check of the marks at the end shows only what the reset itself
        // does.
        c->clearMarks();
    }

    instance.mpe().HandleMPEValue (3, 7, 0.9, 0.9, true);

    EXPECT_EQ (x.values[7], 0.0);
    EXPECT_EQ (z.values[7], 0.0);
    EXPECT_EQ (x.values[8], 0.5);
    EXPECT_EQ (unassigned.values[7], 0.5);
    EXPECT_EQ (x.descriptor.channelChanged[7], 0);   // clearing marks nothing
}

// One thread reports values without pause while this one adds, maps, unmaps and deletes controls.
// It relies on the manager keeping a report and the removal of a control apart.
TEST_F (MPEValues, ReportsFromAnotherThreadWhileControlsComeAndGo)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();
    std::atomic<bool> stop { false };
    std::atomic<int> reports { 0 };

    std::thread module ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // The remainders walk through dimensions 0 to 3, the reset among them, and all 16
            // channels. Every second report is forced, so it stores even when the value has not
            // changed.
            mpe.HandleMPEValue (i % 4, i % 16, (i % 100) / 100.0, 0.5, (i & 1) != 0);
            ++reports;
        }
    });

    // Deleting a bound control while reports run must never let a report reach it.
    for (int round = 0; round < 200; ++round)
    {
        auto& c = instance.add ("c" + juce::String (round % 3));
        instance.set (c, round % 3, round & 1, 0);

        // In even rounds the row goes before its control. In odd rounds the control is deleted
        // while its row is still bound, and the row stays behind without a control.
        if (round % 2 == 0)
            mpe.RemoveMapping (c.widget.get(), false);

        // Only one control exists at a time, so the first entry is the one just added. The
        // reference c is dead from here on.
        instance.controls.erase (instance.controls.begin());
    }

    // The 200 rounds may be over before the other thread has done much. Waiting for 1000 reports
    // makes sure that it really ran, also against the rows left without a control.
    while (reports.load() < 1000)
        std::this_thread::yield();

    // This has to come before the join, since the reporting loop ends only when it sees the flag.
    stop = true;
    module.join();

    MPEControlMapping row;
    for (int i = 0; mpe.GetRow (i, row); ++i)
        EXPECT_EQ (row.control.get(), nullptr) << "every control went";
}

//==============================================================================
TEST_F (MPEEdits, AssigningAddsThenReassigningResetsTheRangeAsOneStepEach)
{
    MPEInstance instance;
    auto& control = instance.add ("cutoff");
    auto& mpe = instance.mpe();

    // The last three arguments are paramType, polarity and relativeMode. A control without a row
    // gets a new one, which is the case that tells the module.
    mpe.AssignControl (control.widget.get(), 1, 1, 0);

    MPEControlMapping row;
    ASSERT_TRUE (mpe.GetMappingForControl (control.widget.get(), row));
    EXPECT_EQ (row.mpeControlName, "cutoff");
    EXPECT_EQ (row.mpeControlID, control.widget->GetId());
    EXPECT_EQ (row.paramType, 1);
    EXPECT_EQ (row.polarity, 1);
    EXPECT_EQ (instance.undo().getUndoDescription(), "Add MPE");
    EXPECT_EQ (instance.events (mpeAssignmentsEvent).size(), 1u);
    ASSERT_NE (control.widget->GetMPEAssignment(), nullptr);
    EXPECT_EQ (control.descriptor.mpeOn, 1);

    row.minimum = 0.2;
    row.maximum = 0.7;
    row.amount = -0.5;
    row.curve = 0.4f;
    // Written without undo, so it adds no step of its own. These settings are still what the next
    // undo step has to bring back.
    mpe.SetMapping (control.widget.get(), row, false);
    mpe.AssignControl (control.widget.get(), 2, 1, 0);

    ASSERT_TRUE (mpe.GetMappingForControl (control.widget.get(), row));
    EXPECT_EQ (row.paramType, 2);
    // Reassigning keeps the row but returns range, amount and curve to their defaults: 0.2 to 0.7
    // becomes 0 to 1, and amount -0.5 becomes 1.
    EXPECT_EQ (std::tuple (row.minimum, row.maximum, row.amount, row.curve), std::tuple (0.0, 1.0, 1.0, 0.0f));
    EXPECT_EQ (mpe.GetNumRows(), 1);
    EXPECT_EQ (instance.undo().getUndoDescription(), "Change MPE");
    EXPECT_EQ (instance.events (mpeAssignmentsEvent).size(), 1u) << "a changed row tells the module nothing";

    ASSERT_TRUE (instance.undo().undo());
    ASSERT_TRUE (mpe.GetMappingForControl (control.widget.get(), row));
    // Undo restores the whole row as it was just before the reassignment, including the settings
    // that were written without undo.
    EXPECT_EQ (std::tuple (row.paramType, row.minimum, row.curve), std::tuple (1, 0.2, 0.4f));

    // The second undo takes the row away altogether, though it was changed after it was added. The
    // widget's assignment and the descriptor's flag must go with it.
    ASSERT_TRUE (instance.undo().undo());
    EXPECT_EQ (mpe.GetNumRows(), 0);
    EXPECT_EQ (control.widget->GetMPEAssignment(), nullptr);
    EXPECT_EQ (control.descriptor.mpeOn, 0);

    ASSERT_TRUE (instance.undo().redo());
    EXPECT_TRUE (mpe.HasMapping (control.widget.get()));
}

TEST_F (MPEEdits, PitchBendRangeIsKeptInItsLimitsAndUndoneWithPitchBendOn)
{
    struct Case { int asked, stored, redone; };
    // The range is held to 2..96, so 120 becomes 96 while 0 and -5 become 2. The module is told
    // the stored number, not the one asked for.
    const Case cases[] = { { 120, 96, 96 }, { 0, 2, 2 }, { -5, 2, 2 }, { 24, 24, 24 } };

    for (const auto& c : cases)
    {
        MPEInstance instance;
        auto& mpe = instance.mpe();

        mpe.SetPitchBendRange (c.asked, true, true);
        EXPECT_EQ (mpe.GetPitchBendRange(), c.stored);
        EXPECT_TRUE (mpe.GetUsesPitchBend());
        EXPECT_EQ (instance.events (mpePitchEvent).back(), (double) c.stored);
        EXPECT_EQ (instance.undo().getUndoDescription(), "Set MPE Pitch Range");

        ASSERT_TRUE (instance.undo().undo());
        // 48 is the range of a new instance, and pitch bend is on there from the start, so undo
        // leads back to both.
        EXPECT_EQ (mpe.GetPitchBendRange(), 48) << c.asked;
        EXPECT_TRUE (mpe.GetUsesPitchBend()) << c.asked;

        // Redoing a range of 0 gives the smallest range, not "pitch bend off".
        ASSERT_TRUE (instance.undo().redo());
        EXPECT_EQ (mpe.GetPitchBendRange(), c.redone) << c.asked;
        EXPECT_TRUE (mpe.GetUsesPitchBend()) << c.asked;
    }
}

TEST_F (MPEEdits, SwitchingPitchBendOffIsUndoneWithTheOldRange)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();
    mpe.SetPitchBendRange (12, false, false);

    mpe.SetUsesPitchBend (false, true, true);
    EXPECT_FALSE (mpe.GetUsesPitchBend());
    EXPECT_EQ (instance.undo().getUndoDescription(), "Use MPE Pitch Range");

    ASSERT_TRUE (instance.undo().undo());
    EXPECT_TRUE (mpe.GetUsesPitchBend());
    EXPECT_EQ (mpe.GetPitchBendRange(), 12);

    ASSERT_TRUE (instance.undo().redo());
    EXPECT_FALSE (mpe.GetUsesPitchBend());
    // The module hears the range while pitch bend is on and 0 while it is off: 12 when set, 0 when
    // switched off, 12 on undo and 0 on redo.
    EXPECT_EQ (instance.events (mpePitchEvent), (std::vector<double> { 12, 0, 12, 0 }));
}

TEST_F (MPEEdits, ClearAllIsOneStepThatRestoresRowsInOrderAndThePitchBendSetting)
{
    for (const bool pitchBendOn : { true, false })
    {
        MPEInstance instance;
        auto& mpe = instance.mpe();

        for (auto name : { "a", "b", "c" })
            instance.set (instance.add (name), 0, 0, 0);

        mpe.SetPitchBendRange (24, false, false);
        mpe.SetUsesPitchBend (pitchBendOn, false, false);
        // Empties the history, so that the canUndo check below speaks only of the step made by
        // ClearAll.
        instance.undo().clearUndoHistory();

        mpe.ClearAll (true);
        EXPECT_EQ (mpe.GetNumRows(), 0);
        EXPECT_EQ (mpe.GetPitchBendRange(), 48);
        EXPECT_TRUE (mpe.GetUsesPitchBend());
        EXPECT_EQ (instance.undo().getUndoDescription(), "Clear MPE");
        // One action for each of the three rows and one for the pitch bend setting, all in a
        // single transaction.
        EXPECT_EQ (instance.undo().getNumActionsInCurrentTransaction(), 4);

        ASSERT_TRUE (instance.undo().undo());
        EXPECT_FALSE (instance.undo().canUndo()) << "one step";
        EXPECT_EQ (instance.rowNames(), (juce::StringArray { "a", "b", "c" }));
        EXPECT_EQ (mpe.GetUsesPitchBend(), pitchBendOn);

        // With pitch bend on, undo brings back the 24. With it off, only the off state returns and
        // the range stays at the 48 that ClearAll had set.
        EXPECT_EQ (mpe.GetPitchBendRange(), pitchBendOn ? 24 : 48);
    }
}

TEST_F (MPEEdits, UndoRecordsFindTheirControlByNameAndDoNothingWithoutIt)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();
    mpe.AssignControl (instance.add ("cutoff").widget.get(), 1, 0, 0);
    mpe.RemoveMapping (instance.controls[0]->widget.get(), true);

    // The control goes: undoing its removal finds nothing and adds nothing.
    instance.controls.clear();
    // Undo has to count as done even though no control is found. JUCE's UndoManager drops its
    // whole history when an action fails, and the redo below would then have nothing to run.
    ASSERT_TRUE (instance.undo().undo());
    EXPECT_EQ (mpe.GetNumRows(), 0);

    // A new control of that name (a reloaded module) takes the record's row.
    auto& reloaded = instance.add ("cutoff");
    ASSERT_TRUE (instance.undo().redo());
    // The redo removes the row again, which does nothing here, and this undo then finds the new
    // widget by its name. The row it adds carries the new widget's id, not the one of the deleted
    // widget.
    ASSERT_TRUE (instance.undo().undo());
    MPEControlMapping row;
    ASSERT_TRUE (mpe.GetMappingForControl (reloaded.widget.get(), row));
    EXPECT_EQ (row.paramType, 1);
    EXPECT_EQ (row.mpeControlID, reloaded.widget->GetId());
}

TEST_F (MPEEdits, RemovingTellsTheModuleEvenWithoutARowAndBadIndexesDoNothing)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();
    auto& control = instance.add ("cutoff");

    mpe.RemoveMapping (control.widget.get(), true);
    // The module is told although there was no row to remove, but no undo step is made, since
    // there is nothing to bring back.
    EXPECT_EQ (instance.events (mpeAssignmentsEvent).size(), 1u);
    EXPECT_FALSE (instance.undo().canUndo());

    instance.set (control, 0, 0, 0);
    const auto heard = instance.events (mpeAssignmentsEvent).size();

    // Below the first row, just past the last one and far past it. None of them may touch the row
    // or send the module anything.
    for (int index : { -1, 1, 99 })
        mpe.RemoveRow (index, true);

    EXPECT_EQ (mpe.GetNumRows(), 1);
    EXPECT_EQ (instance.events (mpeAssignmentsEvent).size(), heard);
}

TEST_F (MPEEdits, TheControlMenusAbsoluteGivesAFreshControlAnAbsoluteRow)
{
    MPEInstance instance;
    auto& control = instance.add ("cutoff");
    control.widget->mappable = true;
    control.widget->parameterIndex = 0;
    auto runner = std::make_unique<ScriptedMenuRunner>();
    auto* menu = runner.get();
    instance.core->GetGuiManager()->SetMenuRunner (std::move (runner));

    menu->ChooseText ("Absolute");
    control.widget->ShowControlMenu ({ 10, 10 }, false);

    MPEControlMapping row;
    ASSERT_TRUE (instance.mpe().GetMappingForControl (control.widget.get(), row));
    // In the row, absolute is relativeMode 1. The descriptor's mpeRelative carries the same
    // number, so it too is 1 for an absolute control.
    EXPECT_EQ (row.relativeMode, 1);
    EXPECT_EQ (control.descriptor.mpeRelative, 1);

    // The menu then shows it ticked.
    menu->Dismiss();
    control.widget->ShowControlMenu ({ 10, 10 }, false);
    EXPECT_TRUE (menu->lastMenu.contains ("Absolute#1006*")) << menu->lastMenu;
}

TEST_F (MPEEdits, RebindingFindsReloadedControlsByName)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();
    instance.set (instance.add ("cutoff"), 1, 0, 0);
    instance.controls.clear();

    MPEControlMapping row;
    ASSERT_TRUE (mpe.GetRow (0, row));
    // The row outlives its widget. It keeps the name and loses the pointer, which is what
    // rebinding starts from.
    EXPECT_EQ (row.control.get(), nullptr);

    auto& reloaded = instance.add ("cutoff");
    // Rebinding looks the name up among the registered controls and renews the pointer and the id.
    // The value reported next arrives at the new widget, which shows that the report path was
    // rebound as well as the row.
    mpe.RebindControls();
    mpe.HandleMPEValue (1, 2, 0.5, 0.0, false);

    ASSERT_TRUE (mpe.GetRow (0, row));
    EXPECT_EQ (row.control.get(), reloaded.widget.get());
    EXPECT_EQ (row.mpeControlID, reloaded.widget->GetId());
    EXPECT_EQ (reloaded.values[2], 0.5);
}

TEST_F (MPEEdits, SettingsForTheModuleFollowTheModeAndPitchBend)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();
    mpe.SetUsesPitchBend (false, false, false);
    mpe.SendMPESettingsToModule();
    // The fixture switches the mode off after each test and on before the next, so this change
    // does not leak into other tests.
    ZTPrefs::GetInterfaceOptions()->mpeMode = false;
    mpe.SendMPESettingsToModule();

    std::vector<std::pair<int, double>> heard;
    for (auto& e : instance.module.events)
        heard.push_back ({ e.code, e.value });

    // The first pair comes from switching pitch bend off. Each send then gives three events, 44,
    // 45 and 46. Only the value of 44 differs between the two sends: 1 with the mode on and 0 with
    // it off.
    const std::vector<std::pair<int, double>> expected { { 45, 0 }, { 44, 1 }, { 45, 0 }, { 46, 0 }, { 44, 0 }, { 45, 0 }, { 46, 0 } };
    EXPECT_EQ (heard, expected);
}

//==============================================================================
TEST_F (MPEStorage, RowsSaveAsNumberedChildrenAndLoadBackByName)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();
    auto& a = instance.add ("a");
    auto& b = instance.add ("b");
    instance.set (a, 1, 1, 0, -0.25f);
    MPEControlMapping row;
    row.paramType = 2;
    row.relativeMode = 1;
    row.minimum = 0.1;
    row.maximum = 0.6;
    mpe.SetMapping (b.widget.get(), row, false);
    mpe.SetPitchBendRange (24, false, false);

    juce::ValueTree saved ("mpe");
    mpe.SaveToValueTree (saved);

    EXPECT_EQ ((int) saved["pitchBendRange"], 24);
    EXPECT_TRUE ((bool) saved["usesPitchBend"]);
    const auto controls = saved.getChildWithName ("controls");
    ASSERT_EQ (controls.getNumChildren(), 2);
    EXPECT_EQ (controls.getChild (0).getType().toString(), "c0");
    EXPECT_EQ (controls.getChild (1).getType().toString(), "c1");

    const auto second = controls.getChild (1);
    EXPECT_EQ (second.getNumProperties(), 8);
    // The id is not saved, so a saved row can find its control only by name when it is loaded.
    EXPECT_FALSE (second.hasProperty ("mpeControlID"));
    EXPECT_EQ (second["mpeControlName"].toString(), "b");
    EXPECT_EQ (std::tuple ((int) second["paramType"], (int) second["relativeMode"], (double) second["min"], (double) second["max"]),
               std::tuple (2, 1, 0.1, 0.6));
    EXPECT_EQ ((double) controls.getChild (0)["curve"], -0.25);

    // Removes the rows first, so that everything checked below must come from the tree. Without
    // undo, this leaves no step behind.
    mpe.ClearAll (false);
    mpe.LoadFromValueTree (saved);

    EXPECT_EQ (instance.rowNames(), (juce::StringArray { "a", "b" }));
    ASSERT_TRUE (mpe.GetMappingForControl (b.widget.get(), row));
    EXPECT_EQ (std::tuple (row.paramType, row.relativeMode, row.minimum, row.maximum), std::tuple (2, 1, 0.1, 0.6));
    // Loading must also bring the control's descriptor up to date and not only the manager's row.
    EXPECT_EQ (b.descriptor.mpeRelative, 1);
    EXPECT_EQ (b.descriptor.mpeMaximum, 0.6);
    EXPECT_EQ (mpe.GetPitchBendRange(), 24);
}

TEST_F (MPEStorage, LoadingDropsUnknownControlsAndKeepsThePitchBendAsStored)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();
    // This control has no name, so a row can reach it only through its id.
    auto& byId = instance.add ("");
    instance.add ("named");

    juce::ValueTree tree ("mpe");
    tree.setProperty ("pitchBendRange", 200, nullptr);
    tree.setProperty ("usesPitchBend", true, nullptr);
    juce::ValueTree controls ("controls");

    auto child = [&] (const juce::String& name, juce::var id, double curve = 0.0)
    {
        juce::ValueTree c ("c" + juce::String (controls.getNumChildren()));
        c.setProperty ("mpeControlName", name, nullptr);
        c.setProperty ("mpeControlID", id, nullptr);
        c.setProperty ("curve", curve, nullptr);
        // Every child carries an amount that is not a number. Loading must replace it, since a NaN
        // would spread through any calculation made with it.
        c.setProperty ("amount", std::nan (""), nullptr);
        controls.appendChild (c, nullptr);
    };

    child ("", 0);                               // dropped: neither name nor id
    // The id belongs to a control that exists, but the name is not empty and matches nothing. The
    // row is dropped and does not fall back to the id.
    child ("missing", byId.widget->GetId());     // dropped: a name wins over the id
    child ("", byId.widget->GetId(), 7.0);       // found by id
    child ("named", 0);
    tree.appendChild (controls, nullptr);

    mpe.LoadFromValueTree (tree);

    EXPECT_EQ (mpe.GetNumRows(), 2);
    MPEControlMapping row;
    ASSERT_TRUE (mpe.GetMappingForControl (byId.widget.get(), row));
    EXPECT_EQ (row.curve, 1.0f) << "a damaged curve stays in the editors' range";
    EXPECT_EQ (row.amount, 1.0) << "no number gives the default";
    // SetPitchBendRange would hold this to 96. Loading takes the number as stored and passes the
    // same 200 on to the module.
    EXPECT_EQ (mpe.GetPitchBendRange(), 200);
    EXPECT_EQ (instance.events (mpePitchEvent).back(), 200.0);

    // Without the two properties: range 0 and pitch bend off, as stored.
    mpe.LoadFromValueTree (juce::ValueTree ("mpe"));
    EXPECT_EQ (mpe.GetPitchBendRange(), 0);
    EXPECT_FALSE (mpe.GetUsesPitchBend());
    EXPECT_EQ (mpe.GetNumRows(), 0);
}

TEST_F (MPEStorage, SortingByColumnsKeepsEqualRowsInOrder)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();

    struct Spec { const char* name; int paramType, relativeMode; double amount; float curve; };
    // Alpha and Gamma share the curve 0.2, and beta and Gamma share relativeMode 0, so the sorts
    // by those settings have ties to keep in order. The small b in beta shows that names are
    // compared without regard to case.
    const Spec specs[] = { { "Alpha", 0, 1, 0.5, 0.2f }, { "beta", 2, 0, 0.3, -0.4f }, { "Gamma", 1, 0, 0.9, 0.2f } };

    for (const auto& s : specs)
    {
        MPEControlMapping row;
        row.paramType = s.paramType;
        row.relativeMode = s.relativeMode;
        row.amount = s.amount;
        row.curve = s.curve;
        mpe.SetMapping (instance.add (s.name).widget.get(), row, false);
    }

    struct Case { int column; bool forwards; juce::StringArray expected; };
    // The cases build on each other: each sort starts from the order the one before it left, and
    // that order decides ties. Column 6 starts from Gamma, beta, Alpha, so Gamma stays ahead of
    // Alpha in both directions. Moving a case can change what the next one should expect.
    const Case cases[] = {
        { 1, true, { "Gamma", "beta", "Alpha" } },
        { 1, false, { "Alpha", "beta", "Gamma" } },
        { 2, true, { "beta", "Gamma", "Alpha" } },
        { 3, true, { "beta", "Gamma", "Alpha" } },
        { 3, false, { "Alpha", "beta", "Gamma" } },
        { 5, true, { "Gamma", "beta", "Alpha" } },
        { 6, true, { "beta", "Gamma", "Alpha" } },   // Gamma and Alpha tie and keep their order
        { 6, false, { "Gamma", "Alpha", "beta" } },
    };

    for (const auto& c : cases)
    {
        // Forwards does not mean ascending in every column: names run from Gamma down to Alpha,
        // while curves run from -0.4 up to 0.2.
        mpe.SortRows (c.column, c.forwards);
        EXPECT_EQ (instance.rowNames(), c.expected) << "column " << c.column << (c.forwards ? " forwards" : " backwards");
    }

    // A row whose control went compares equal by name.
    instance.controls.erase (instance.controls.begin());
    mpe.SortRows (1, true);
    EXPECT_EQ (mpe.GetNumRows(), 3);
}

TEST_F (MPEStorage, TheOverlayShowsAssignableControlsAndTheAssignedDimension)
{
    MPEInstance instance;
    auto& mpe = instance.mpe();
    auto& assigned = instance.add ("a");
    auto& free = instance.add ("b");
    // Wider than high, so the place of the centred box can be told from one put in the left
    // corner.
    assigned.widget->setSize (60, 40);
    instance.set (assigned, 2, 0, 0);

    auto paint = [&] (MPEControl& c)
    {
        // Each call starts from a transparent image, so the alpha read later comes from this
        // overlay alone and does not add up over several paints.
        juce::Image image (juce::Image::ARGB, c.widget->getWidth(), c.widget->getHeight(), true);
        juce::Graphics g (image);
        mpe.PaintMPEOverlay (g, *c.widget);
        return image;
    };

    EXPECT_EQ (paint (assigned).getPixelAt (2, 2).getAlpha(), 0) << "nothing while not highlighting";

    mpe.SetHighlightControls (true);
    const auto image = paint (assigned);
    const auto tint = image.getPixelAt (2, 2);
    EXPECT_EQ (tint.getAlpha(), 128);
    EXPECT_GT (tint.getBlue(), tint.getRed());
    // The box: 38 x 38 centred, shrunk by 6 on every side to 26 x 26 at (17, 7).
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colour (0xFFFFE600));
    // The box covers x from 17 to 42. Its left edge is the black outline, while 16 and 43 are the
    // first pixels outside it and show only the half-transparent tint.
    EXPECT_EQ (image.getPixelAt (17, 20), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (16, 20).getAlpha(), 128);
    EXPECT_EQ (image.getPixelAt (43, 20).getAlpha(), 128);
    // A control that takes MPE but has no row gets the tint even in its middle, with no box over
    // it.
    EXPECT_EQ (paint (free).getPixelAt (20, 20).getAlpha(), 128);

    free.descriptor.acceptsMPE = 0;
    // Once the descriptor no longer accepts MPE, nothing is painted, though highlighting is still
    // on.
    EXPECT_EQ (paint (free).getPixelAt (20, 20).getAlpha(), 0);
}

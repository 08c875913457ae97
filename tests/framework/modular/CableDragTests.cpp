// Patching with the mouse on the test module's groups: dragging cables between groups, dropping
// them in empty space or on occupied jacks, snapping, greying, Shift-drags, the hover that opens a
// group, the zoom view's auto-scroll, and click-to-connect.
#include "GestureFixture.h"

namespace olvane::test
{
// Group k of the test module sits at (40 + 100 k, 40 + 60 k), 20 x 20; kinds 0 and 1 fit.
TEST_F (GestureTest, ADragFromGroupToGroupConnectsTheirFreeJacksInOneUndoableStep)
{
    auto& patch = load();
    // With the history emptied after loading, the later canUndo() check can only find what the
    // drag itself recorded.
    patch.undo().clearUndoHistory();
    auto& from = patch.group (0);

    // With the layout above, the pointer goes from (50, 50) by way of (52, 50) and (80, 70) to
    // (150, 110), the centre of group 1.
    drag (from, centreOf (from), { centreOf (from) + juce::Point<int> (2, 0), centreOf (from) + juce::Point<int> (30, 20),
                                   centreOf (patch.group (1)) });

    ASSERT_EQ (mgr().GetCables().size(), 1);
    EXPECT_NE (cableBetween (patch.jack (0, 0), patch.jack (1, 0)), nullptr);
    EXPECT_TRUE (mgr().IsNotDragging());
    EXPECT_EQ (mgr().GetDragDrawer().getParentComponent(), nullptr);
    EXPECT_TRUE (noGroupGreyed());
    EXPECT_EQ (patch.undo().getUndoDescription(), "Connect Cable");

    // One undo has to remove the cable and also use up the history. If the drop had opened two
    // transactions, canUndo() would still be true here.
    patch.undo().undo();
    EXPECT_TRUE (mgr().GetCables().isEmpty());
    EXPECT_FALSE (patch.undo().canUndo());
}

TEST_F (GestureTest, ACableDroppedInEmptySpaceGoesAndOneUndoPlugsItBack)
{
    auto& patch = load();
    patch.connect (patch.jack (0, 0), patch.jack (1, 0));
    // The colour is copied before the drag because the cable is removed by the drop. A cable
    // rebuilt with a fresh colour instead of the recorded one would fail the last check.
    const auto colour = mgr().GetCables()[0]->GetColour();
    auto& group = patch.group (1);

    // The group already holds a cable, so an unmodified drag pulls that cable off instead of
    // starting a new one. The drop at x = 300 falls between the columns of groups 2 (240 to 260)
    // and 3 (340 to 360).
    drag (group, centreOf (group), { centreOf (group) + juce::Point<int> (5, 5), { 300, 450 } });

    EXPECT_TRUE (mgr().GetCables().isEmpty());
    EXPECT_TRUE (noGroupGreyed());

    patch.undo().undo();
    ASSERT_EQ (mgr().GetCables().size(), 1);
    EXPECT_NE (cableBetween (patch.jack (0, 0), patch.jack (1, 0)), nullptr);
    EXPECT_EQ (mgr().GetCables()[0]->GetColour(), colour);
}

TEST_F (GestureTest, ADropOnAnOccupiedJackRemovesItsCableInTheSameTransaction)
{
    auto& patch = load (3);
    // Jack positions are read right after Expand below, so the platter must not still be moving at
    // that point.
    mgr().GetCableSettings().doJackPlatterAnimations = false;
    mgr().SetGlobalCableColour (false, juce::Colours::red);
    patch.connect (patch.jack (0, 0), patch.jack (1, 0));
    // The global colour changes between the two cables, so red marks the old one and blue the
    // dragged one. The count alone could not tell them apart, as there is one cable before and one
    // after.
    mgr().SetGlobalCableColour (false, juce::Colours::blue);

    patch.group (0).Expand (false);
    patch.group (1).Expand (false);
    // This jack is free, so pressing it starts a new cable and leaves the red one on jack (0, 0)
    // alone until the drop.
    auto* pressed = patch.jack (0, 2);
    auto* occupied = patch.jack (1, 0);

    drag (*pressed, centreOf (*pressed), { centreOf (*pressed) + juce::Point<int> (3, 0), centreOf (*occupied) });

    ASSERT_EQ (mgr().GetCables().size(), 1);
    EXPECT_EQ (mgr().GetCables()[0]->GetColour(), juce::Colours::blue);
    EXPECT_EQ (patch.undo().getUndoDescription(), "Connect Cable");

    // A single undo must both take the blue cable away and plug the red one back. With the removal
    // in a transaction of its own, this would leave no cable at all.
    patch.undo().undo();
    ASSERT_EQ (mgr().GetCables().size(), 1);
    EXPECT_EQ (mgr().GetCables()[0]->GetColour(), juce::Colours::red);
    EXPECT_NE (cableBetween (patch.jack (0, 0), patch.jack (1, 0)), nullptr);
}

TEST_F (GestureTest, ARefusedDropOnAnOccupiedJackLeavesItsCableWhereItIs)
{
    auto& patch = load (2);
    mgr().GetCableSettings().doJackPlatterAnimations = false;
    patch.connect (patch.jack (0, 0), patch.jack (1, 0));

    // A MIDI cable dropped on an audio jack that holds a cable.
    patch.group (1).Expand (false);
    patch.group (2).Expand (false);
    auto* pressed = patch.jack (2, 0);
    auto* occupied = patch.jack (1, 0);
    drag (*pressed, centreOf (*pressed), { centreOf (*pressed) + juce::Point<int> (3, 0), centreOf (*occupied) });

    // The drop has to be judged before the occupied jack is cleared. In the other order the audio
    // cable would be gone even though nothing replaced it.
    ASSERT_EQ (mgr().GetCables().size(), 1);
    EXPECT_NE (cableBetween (patch.jack (0, 0), occupied), nullptr);
    EXPECT_FALSE (pressed->HasCable());
}

TEST_F (GestureTest, ACableTakenOffItsJackAndDroppedBackThere)
{
    // Pulled by its first end it is plugged back as it was; pulled by its second end it becomes
    // a new cable between the groups' free jacks, in two records of one transaction.
    struct Case { bool pullFirstEnd; bool sameCable; };
    const Case cases[] = { { true, true }, { false, false } };

    for (const auto& c : cases)
    {
        // Each case loads the module anew, so the cable, its id and the undo history of the case
        // before cannot leak into this one.
        instance.reset();
        auto& patch = load (2);
        mgr().GetCableSettings().doJackPlatterAnimations = false;
        auto* cable = patch.connect (patch.jack (0, 0), patch.jack (1, 0));
        // Colour and id are copied out while the cable exists, because the drag may replace it and
        // leave the pointer dangling.
        const auto colour = cable->GetColour();
        const int cableId = cable->GetId();
        patch.undo().clearUndoHistory();

        auto& group = patch.group (c.pullFirstEnd ? 0 : 1);
        group.Expand (false);
        auto* jack = group.GetJackAt (0);
        // The pointer goes 40 pixels away on both axes before it returns, so the cable really
        // leaves the jack before it is dropped there.
        drag (*jack, centreOf (*jack), { centreOf (*jack) + juce::Point<int> (40, 40), centreOf (*jack) });

        ASSERT_EQ (mgr().GetCables().size(), 1) << c.pullFirstEnd;
        // Two booleans are compared, so the second case fails if the id is unchanged, just as the
        // first fails if it differs.
        EXPECT_EQ (mgr().GetCables()[0]->GetId() == cableId, c.sameCable);
        EXPECT_EQ (mgr().GetCables()[0]->GetColour(), colour);
        EXPECT_NE (cableBetween (patch.jack (0, 0), patch.jack (1, 0)), nullptr);
        // Plugging the same cable back leaves the history empty. Replacing it records something,
        // so an undo must then be available.
        EXPECT_EQ (patch.undo().canUndo(), ! c.sameCable);
    }
}

TEST_F (GestureTest, TheFreeEndSnapsOnlyWithinTenPixelsOfACompatibleJack)
{
    struct Case { int kind; juce::Point<int> offset; bool snaps; };
    // The ten pixels count per axis: (9, 9) is about 12.7 pixels from the centre in a straight
    // line and still snaps. For group 1, (-10, -10) gives (140, 100), its top left corner, which
    // is still in range.
    const Case cases[] = {
        { 1, { 9, 9 }, true },
        { 1, { -10, -10 }, true },
        { 1, { 0, 0 }, true },
        { 2, { 3, 3 }, false },   // a group that cannot take the cable
    };

    for (const auto& c : cases)
    {
        instance.reset();
        auto& patch = load();
        auto& from = patch.group (0);
        // The snapped end lies half a pixel past the integer centre, at (150.5, 110.5) for group
        // 1. That keeps a snap apart from a plain follow even in the { 0, 0 } case, where the
        // pointer is at (150, 110).
        const auto target = centreOf (patch.group (1)).toFloat() + juce::Point<float> (0.5f, 0.5f);
        const auto over = centreOf (patch.group (c.kind)) + c.offset;
        // The lambda runs while the button is still down. After the release there would be no
        // dragged cable left to ask for its end point.
        drag (from, centreOf (from), { centreOf (from) + juce::Point<int> (5, 0), over }, leftButton, [&]
        {
            auto* cable = mgr().GetDraggedCable();
            // A failing ASSERT returns from the lambda alone, so it guards the next line against a
            // null cable but does not leave the test.
            ASSERT_NE (cable, nullptr);
            EXPECT_EQ (cable->GetEndPoint(), c.snaps ? target : over.toFloat()) << c.kind << " " << c.offset.toString();
        });
    }

    // Eleven pixels left of the centre is past the jack (and the group): no snap.
    instance.reset();
    auto& patch = load();
    auto& from = patch.group (0);
    // This is x = 139, one pixel outside the group's left edge at 140, which the { -10, -10 } case
    // above still counts as a hit.
    const auto outside = centreOf (patch.group (1)) + juce::Point<int> (-11, 0);
    drag (from, centreOf (from), { centreOf (from) + juce::Point<int> (5, 0), outside }, leftButton, [&]
    {
        EXPECT_EQ (mgr().GetDraggedCable()->GetEndPoint(), outside.toFloat());
    });
}

TEST_F (GestureTest, GroupsGreyOnlyBeyondTenPixelsAndAlwaysComeBack)
{
    auto& patch = load();
    auto& from = patch.group (0);
    const auto start = centreOf (from);

    // The offset (6, 8) is exactly 10 pixels from the press (36 + 64 = 100), so the limit itself
    // must not grey anything yet.
    drag (from, start, { start + juce::Point<int> (3, 0), start + juce::Point<int> (6, 8) }, leftButton, [&]
    {
        EXPECT_EQ (countGreyed(), 0);
        // A further move is sent by hand in the middle of the drag, 11 pixels from the press. The
        // last argument keeps the original press position, from which the distance is measured.
        from.mouseDrag (event (from, start + juce::Point<int> (11, 0), leftButton, start));

        // Only a group of the complementary kind stays usable.
        EXPECT_EQ (countGreyed(), 5);
        EXPECT_FALSE (patch.group (2).isEnabled());
        EXPECT_TRUE (patch.group (1).isEnabled());
    });

    EXPECT_TRUE (noGroupGreyed());
}

TEST_F (GestureTest, AShiftDragMovesEveryCableOfTheGroup)
{
    auto& patch = load (3);

    for (int i = 0; i < 3; ++i)
        patch.connect (patch.jack (0, i), patch.jack (1, i));

    patch.undo().clearUndoHistory();
    auto& group = patch.group (0);
    const auto start = centreOf (group);

    drag (group, start, { start + juce::Point<int> (5, 5), { 300, 450 } }, shiftLeft, [&]
    {
        // The three cables are already unplugged from the group and held by the drawer before the
        // button comes up, so the group counts no connected jack.
        EXPECT_EQ (mgr().GetDragDrawer().GetNumCables(), 3);
        EXPECT_EQ (group.CountConnectedJacks(), 0);
        // A plain press on a group with two cables opens it. With Shift the group must stay shut,
        // as the press begins a move of its cables.
        EXPECT_FALSE (group.isExpanded);
    });

    EXPECT_TRUE (mgr().GetCables().isEmpty());

    // The one undo has to restore all three cables, each between the same pair of jacks as before
    // and not just three cables somewhere.
    patch.undo().undo();
    EXPECT_EQ (mgr().GetCables().size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_NE (cableBetween (patch.jack (0, i), patch.jack (1, i)), nullptr) << i;
}

TEST_F (GestureTest, CablesOfOneShiftDropOnOneJackDoNotUnplugEachOther)
{
    auto& patch = load (3);
    mgr().GetCableSettings().doJackPlatterAnimations = false;

    for (int i = 0; i < 3; ++i)
        patch.connect (patch.jack (0, i), patch.jack (1, i));

    auto& group = patch.group (1);
    const auto start = centreOf (group);
    auto* target = patch.jack (1, 0);

    // The group opens during the drag; all three cables are released on one of its members.
    group.mouseDown (event (group, start, shiftLeft));
    // This first move starts the Shift-drag. It comes before Expand, so the cables are picked up
    // from the group while it is still closed.
    group.mouseDrag (event (group, start + juce::Point<int> (5, 5), shiftLeft, start));
    group.Expand (false);
    // The position is read only after the group has opened, because opening it moves its jacks.
    const auto over = centreOf (*target);
    group.mouseDrag (event (group, over, shiftLeft, start));
    group.mouseUp (event (group, over, shiftLeft, start));

    // The first cable to land makes the target jack occupied. The other two must then go to the
    // group's remaining jacks and not push it out as an old occupant, hence three connected jacks
    // at both ends.
    EXPECT_EQ (mgr().GetCables().size(), 3);
    EXPECT_EQ (patch.group (0).CountConnectedJacks(), 3);
    EXPECT_EQ (group.CountConnectedJacks(), 3);
}

TEST_F (GestureTest, TwoSecondsOverAConnectedGroupOpenItDuringADrag)
{
    auto& patch = load (2);
    mgr().GetCableSettings().doJackPlatterAnimations = false;
    patch.connect (patch.jack (0, 0), patch.jack (1, 0));
    patch.group (0).Expand (false);

    auto* source = patch.jack (0, 1);
    auto& target = patch.group (1);
    const auto start = centreOf (*source);
    // The fixture's pointer is set to the same place the drag events go, so code that asks for the
    // pointer position gets a matching answer.
    pointer = centreOf (target);

    drag (*source, start, { start + juce::Point<int> (3, 3), centreOf (target) }, leftButton, [&]
    {
        EXPECT_TRUE (target.isMouseOver);
        EXPECT_EQ (target.getTimerInterval (ZTMultiJack::hoverOpenTimerId), 2000);

        // Leaving clears the mark; coming back starts the two seconds anew.
        source->mouseDrag (event (*source, { 300, 450 }, leftButton, start));
        EXPECT_FALSE (target.isMouseOver);
        // The moves keep going to the source jack, since JUCE sends a drag to the component that
        // was pressed. The target's hover state therefore has to be kept up to date by the
        // source's drag handling.
        source->mouseDrag (event (*source, centreOf (target), leftButton, start));
        EXPECT_TRUE (target.isMouseOver);

        // The timer is fired by hand, so the test does not have to wait the two seconds.
        target.timerCallback (ZTMultiJack::hoverOpenTimerId);
        EXPECT_TRUE (target.isExpanded);
    });
}

TEST_F (GestureTest, InTheZoomViewADragRunsTheAutoScroll)
{
    auto& patch = load();
    auto& group = patch.group (0);

    for (bool showing : { false, true })
    {
        // Both passes share one shell, so its call list is emptied first. Otherwise a call logged
        // in one pass could satisfy the checks of the next.
        patch.shell.calls.clear();
        patch.shell.viewportShowing = showing;
        drag (group, centreOf (group), { centreOf (group) + juce::Point<int> (5, 0), { 300, 450 } }, leftButton, [&]
        {
            EXPECT_EQ (patch.shell.calls.contains ("autoscroll start"), showing);
            // The stop must wait for the release. It is checked again after the drag, when it is
            // expected just in the pass that also started the scroll.
            EXPECT_FALSE (patch.shell.calls.contains ("autoscroll stop"));
        });

        EXPECT_EQ (patch.shell.calls.contains ("autoscroll stop"), showing);
    }
}

TEST_F (GestureTest, ClicksOpenAndCloseThePlatterAndTwoCablesOpenItOnPress)
{
    auto& patch = load (3);
    mgr().GetCableSettings().doJackPlatterAnimations = false;
    auto& group = patch.group (0);
    const auto at = centreOf (group);

    // Fewer than two cables: the release opens it, the next click closes it.
    group.mouseDown (event (group, at, leftButton));
    EXPECT_FALSE (group.isExpanded);
    group.mouseUp (event (group, at, leftButton));
    EXPECT_TRUE (group.isExpanded);
    click (group, leftButton);
    EXPECT_FALSE (group.isExpanded);

    // Two cables: the press opens it and its own release leaves it open.
    patch.connect (patch.jack (0, 0), patch.jack (1, 0));
    patch.connect (patch.jack (0, 1), patch.jack (1, 1));
    group.mouseDown (event (group, at, leftButton));
    EXPECT_TRUE (group.isExpanded);
    // If this release toggled the platter as it does with fewer cables, it would shut what the
    // press has just opened.
    group.mouseUp (event (group, at, leftButton));
    EXPECT_TRUE (group.isExpanded);
    // The group is closed by hand so that the double click starts from a known state.
    group.Collapse();

    // A double click toggles it as well.
    group.mouseDoubleClick (event (group, at, leftButton));
    EXPECT_TRUE (group.isExpanded);
}

TEST_F (GestureTest, TheHoveredJackFollowsThePointerOverJacksAndGroups)
{
    auto& patch = load (2);
    // The cable sits on the second member, so a group that simply reported its first jack would
    // fail below.
    patch.connect (patch.jack (0, 1), patch.jack (1, 0));
    auto* jack = patch.jack (0, 0);
    auto& group = patch.group (0);

    jack->mouseEnter (event (*jack, centreOf (*jack), {}));
    EXPECT_TRUE (jack->isMouseOver);
    EXPECT_EQ (mgr().GetHoverJackId(), jack->GetId());
    jack->mouseExit (event (*jack, { 300, 450 }, {}));
    EXPECT_FALSE (jack->isMouseOver);
    EXPECT_EQ (mgr().GetHoverJackId(), 0);

    // Over a collapsed group the hovered jack is its first connected member, and moves with a
    // button held leave it alone.
    group.mouseEnter (event (group, centreOf (group), {}));
    EXPECT_EQ (mgr().GetHoverJackId(), patch.jack (0, 1)->GetId());
    // An id of 0 means no hovered jack. Clearing it first makes it visible if the move with the
    // button held sets it after all.
    mgr().SetHoverJack (0);
    group.mouseMove (event (group, centreOf (group), leftButton));
    EXPECT_EQ (mgr().GetHoverJackId(), 0);
    group.mouseMove (event (group, centreOf (group), {}));
    EXPECT_EQ (mgr().GetHoverJackId(), patch.jack (0, 1)->GetId());
    group.mouseExit (event (group, { 300, 450 }, {}));
    EXPECT_EQ (mgr().GetHoverJackId(), 0);
    EXPECT_FALSE (group.isMouseOver);
}

//==============================================================================
TEST_F (GestureTest, CtrlClicksConnectTheSourceToEachComplementaryTarget)
{
    auto& patch = load();
    patch.undo().clearUndoHistory();
    auto& source = patch.group (0);
    auto& target = patch.group (1);

    click (source, ctrlLeft);
    EXPECT_TRUE (mgr().IsDragArmed());
    EXPECT_EQ (mgr().GetDragging().GetSourceKind(), 0u);
    EXPECT_EQ (countGreyed(), 5);

    // A group of the source's own kind or of another pair is ignored.
    click (patch.group (2), ctrlLeft);
    // Clicking the source again neither connects it to itself nor ends the mode: the click on the
    // target below still makes a cable.
    click (source, ctrlLeft);
    EXPECT_TRUE (mgr().GetCables().isEmpty());

    click (target, ctrlLeft);
    ASSERT_EQ (mgr().GetCables().size(), 1);
    EXPECT_NE (cableBetween (patch.jack (0, 0), patch.jack (1, 0)), nullptr);

    // The source stays chosen while Ctrl is held: the next click connects its next free jack.
    click (target, ctrlLeft);
    ASSERT_EQ (mgr().GetCables().size(), 2);
    // Loaded without a member count, group 1 starts with a single jack, so jack (1, 1) must have
    // been added by now.
    EXPECT_NE (cableBetween (patch.jack (0, 1), patch.jack (1, 1)), nullptr);
    EXPECT_EQ (patch.undo().getUndoDescription(), "Connect Cable");

    // Letting go of Ctrl ends the mode and brings every group back.
    target.modifierKeysChanged (juce::ModifierKeys());
    EXPECT_FALSE (mgr().IsDragArmed());
    EXPECT_TRUE (noGroupGreyed());
    EXPECT_EQ (mgr().GetDragging().GetSourceKind(), jackkind::none);

    // One undo takes back both connections.
    patch.undo().undo();
    EXPECT_TRUE (mgr().GetCables().isEmpty());
}

TEST_F (GestureTest, ClickToConnectEndsWithAMoveOrAClickElsewhereWithoutCtrl)
{
    auto& patch = load();
    auto& container = patch.container();

    struct Case { const char* name; std::function<void()> act; };
    // None of these three events carries Ctrl. The point (700, 20) is bare panel, since the
    // topmost group starts at y = 40.
    const Case cases[] = {
        { "move over the panel", [&] { container.mouseMove (mouseAt (container, { 700, 20 }, {})); } },
        { "move over a group", [&] { patch.group (3).mouseMove (mouseAt (patch.group (3), { 2, 2 }, {})); } },
        { "click on the panel", [&] { mgr().mouseUp (mouseAt (container, { 700, 20 }, leftButton)); } },
    };

    for (const auto& c : cases)
    {
        click (patch.group (0), ctrlLeft);
        ASSERT_TRUE (mgr().IsDragArmed());

        // With Ctrl still held nothing ends.
        container.mouseMove (mouseAt (container, { 700, 20 }, juce::ModifierKeys::ctrlModifier));
        EXPECT_TRUE (mgr().IsDragArmed());

        c.act();
        EXPECT_FALSE (mgr().IsDragArmed()) << c.name;
        EXPECT_TRUE (noGroupGreyed()) << c.name;
    }

    // While armed, a jack starts no drag; its release is the click.
    click (patch.group (0), ctrlLeft);
    auto* jack = patch.jack (1, 0);
    drag (*jack, centreOf (*jack), { centreOf (*jack) + juce::Point<int> (20, 0) }, ctrlLeft, [&]
    {
        EXPECT_EQ (mgr().GetDraggedCable(), nullptr);
    });
    // The click counts for the jack that was pressed, although the button comes up 20 pixels away
    // from it. The other end is the first free jack of the chosen source, group 0.
    EXPECT_NE (cableBetween (patch.jack (0, 0), jack), nullptr);
}

TEST_F (GestureTest, ADropOnAFullGroupSoundsOpensItAndKeepsNoCable)
{
    auto& patch = load();
    mgr().GetCableSettings().doJackPlatterAnimations = false;
    // The module now refuses to add members, so a group whose jacks are all taken stays full
    // instead of growing for the new cable.
    module.setScript ("addJack", "refuse");

    ZTJack outside (&patch.core, 0);
    patch.container().addChildComponent (outside);
    mgr().ConnectJacks (outside.GetId(), patch.jack (1, 0)->GetId(), false);

    // An open group is never greyed.
    patch.group (4).Expand (false);
    auto& from = patch.group (0);
    drag (from, centreOf (from), { centreOf (from) + juce::Point<int> (20, 0), centreOf (patch.group (1)) }, leftButton, [&]
    {
        EXPECT_TRUE (patch.group (4).isEnabled());
        EXPECT_FALSE (patch.group (5).isEnabled());
    });

    EXPECT_EQ (alerts, 1);
    EXPECT_TRUE (patch.group (1).isExpanded);
    // The cable left over is the one from the outside jack. The dragged one must vanish without
    // staying plugged in at its source.
    EXPECT_EQ (mgr().GetCables().size(), 1);
    EXPECT_FALSE (patch.jack (0, 0)->HasCable());

    // One cable ends on a jack that lives on this function's stack, so the cables have to go
    // before that jack is destroyed.
    mgr().RemoveAllCables();
}

TEST_F (GestureTest, AFullTargetSoundsOnceAndOpens)
{
    auto& patch = load();
    mgr().GetCableSettings().doJackPlatterAnimations = false;
    module.setScript ("addJack", "refuse");

    // Group 1's only member takes a cable from a jack outside any group: nothing is free there.
    ZTJack outside (&patch.core, 0);
    patch.container().addChildComponent (outside);
    mgr().ConnectJacks (outside.GetId(), patch.jack (1, 0)->GetId(), false);
    // This checks the premise of the test: with a second, free member the click would connect and
    // no alert would sound.
    ASSERT_EQ (patch.group (1).GetNumJacks(), 1);

    click (patch.group (0), ctrlLeft);
    click (patch.group (1), ctrlLeft);

    // The click is a press and a release, and the two together may sound the alert just once.
    EXPECT_EQ (alerts, 1);
    EXPECT_TRUE (patch.group (1).isExpanded);
    EXPECT_EQ (mgr().GetCables().size(), 1);

    mgr().RemoveAllCables();
}
} // namespace olvane::test

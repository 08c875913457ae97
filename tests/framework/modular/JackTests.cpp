// Jacks and multi-jacks as a loaded module makes and uses them: kinds, the groups' growth and
// shrinking through the module's callbacks, and the module's connection callbacks.
#include "PatchFixture.h"

#include "framework/modular/patch/JackKind.h"

namespace olvane::test
{
TEST (PatchJackKinds, ComplementsTypeNamesAndCableTypes)
{
    // Kinds 0 to 5 come in pairs that differ in the lowest bit, so 2 and 3 answer each other, and
    // half the kind, rounded down, is the cable type. A kind above 5, here 6 and the largest
    // 32-bit value, falls back to complement 2, name "jack" and cable type 0, so taking the
    // complement twice does not lead back to it.
    struct Case { JackKind kind; JackKind complement; const char* typeName; int cableType; };
    const Case cases[] = {
        { 0, 1, "jack", 0 },     { 1, 0, "jack", 0 },
        { 2, 3, "midijack", 1 }, { 3, 2, "midijack", 1 },
        { 4, 5, "polyjack", 2 }, { 5, 4, "polyjack", 2 },
        { 6, 2, "jack", 0 },     { 0xFFFFFFFFu, 2, "jack", 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (jackkind::Complement (c.kind), c.complement) << c.kind;
        EXPECT_EQ (jackkind::TypeName (c.kind), c.typeName) << c.kind;
        EXPECT_EQ (jackkind::CableType (c.kind), c.cableType) << c.kind;
    }
}

TEST_F (PatchTest, ThePlugSizeFollowsTheSkinForMidiJacksOnly)
{
    PatchInstance patch;
    ZTJack midi (&patch.core, 3), audio (&patch.core, 0);
    midi.setSize (31, 31);
    audio.setSize (31, 31);
    // Both jacks are 31 pixels square. The midi jack answers 15 until a skin is applied and 10
    // after it, while the audio jack answers 11 with the same empty skin.
    EXPECT_EQ (midi.GetPlugSize(), 15);

    ZTSkin skin;
    midi.ApplySkin (skin);
    audio.ApplySkin (skin);
    EXPECT_EQ (midi.GetPlugSize(), 10);
    EXPECT_EQ (audio.GetPlugSize(), 11);
    // Jacks built straight from the constructor are counted by the patch's manager too, without a
    // group or a module load.
    EXPECT_EQ (patch.mgr().GetNumJacks(), 2);
}

TEST_F (PatchTest, TheOnlyMemberTakingACableGrowsItsGroupByOneThroughTheModule)
{
    auto& patch = loadJacks();
    ASSERT_EQ (patch.group (1).GetNumJacks(), 1);

    // The cable takes the only member at both ends, so both groups ask the module for one more and
    // go from 1 to 2.
    auto* cable = patch.connect (patch.jack (1, 0), patch.jack (0, 0));
    ASSERT_NE (cable, nullptr);

    EXPECT_EQ (patch.group (1).GetNumJacks(), 2);
    EXPECT_EQ (patch.group (0).GetNumJacks(), 2);
    EXPECT_EQ (countLines ("AddJack group=mj1"), 1);
    EXPECT_EQ (countLines ("AddJack group=mj0"), 1);

    // The members the module added are found in the container by id.
    auto* added = patch.jack (1, 1);
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (patch.container().FindComponent (added->GetId()).get(), added);
    EXPECT_FALSE (added->HasCable());

    // Nothing grows while a cable is being dragged.
    patch.mgr().SetNotDragging (false);
    // SetNotDragging takes the negated state, so false means a drag is under way. This cable uses
    // up the free member that both groups have just gained, and the count of 2 afterwards shows
    // that no third one was made.
    patch.mgr().ConnectJacks (added->GetId(), patch.jack (0, 1)->GetId(), false);
    patch.mgr().SetNotDragging (true);
    EXPECT_EQ (patch.group (1).GetNumJacks(), 2);
}

TEST_F (PatchTest, ARefusedAddJackLeavesTheGroupAndNoUndoStep)
{
    module.setScript ("addJack", "refuse");
    auto& patch = loadJacks();
    patch.connect (patch.jack (1, 0), patch.jack (0, 0));

    EXPECT_EQ (patch.group (1).GetNumJacks(), 1);
    EXPECT_EQ (patch.group (1).FindOrAddFreeJack(), nullptr);
    // Two requests were refused: one when the cable took the only member, one from the direct
    // FindOrAddFreeJack call above, which answers null when the module adds nothing.
    EXPECT_EQ (countLines ("AddJack group=mj1 id=0"), 2);
}

TEST_F (PatchTest, SevenMembersWithFiveConnectedShedTheFreedOneOnTimer13AndSixShedNone)
{
    auto& patch = loadJacks (7);
    auto& out = patch.group (1);
    juce::Array<Cable*> cables;

    // Pairing member i with member i leaves the seventh of both groups free, so no group has a
    // reason to grow and the counts below start from 7 and 6.
    for (int i = 0; i < 6; ++i)
        cables.add (patch.mgr().ConnectJacks (patch.jack (1, i)->GetId(), patch.jack (0, i)->GetId(), false));

    ASSERT_EQ (out.GetNumJacks(), 7);
    ASSERT_EQ (out.CountConnectedJacks(), 6);

    // 7 members, 5 connected after this: the freed member goes.
    juce::Component::SafePointer<ZTJack> freed (patch.jack (1, 2));
    // The id is read now because the jack itself is deleted further down, while the checks on the
    // log and the container still need its number.
    const int freedId = freed->GetId();
    // This leaves 5 of 7 connected. The member that goes is the one that lost its cable, not the
    // seventh, which was idle all along.
    patch.mgr().DisconnectCable (cables[2]->GetId(), false);

    EXPECT_EQ (out.GetNumJacks(), 6);
    EXPECT_EQ (out.IndexOfJack (freed), -1);
    EXPECT_EQ (countLines ("RemoveJack group=mj1 id=" + juce::String (freedId)), 1);
    EXPECT_EQ (patch.container().FindComponent (freedId).get(), nullptr);

    // Deleted by timer 13, not at removal.
    ASSERT_NE (freed.getComponent(), nullptr);
    EXPECT_TRUE (out.isTimerRunning (ZTMultiJack::deleteTimerId));
    EXPECT_EQ (out.getTimerInterval (ZTMultiJack::deleteTimerId), 200);
    // Calling the callback by hand stands in for the 200 ms wait, so the test needs no message
    // loop. The callback deletes the jack and stops its own timer.
    out.timerCallback (ZTMultiJack::deleteTimerId);
    EXPECT_EQ (freed.getComponent(), nullptr);
    EXPECT_FALSE (out.isTimerRunning (ZTMultiJack::deleteTimerId));

    // 6 members: no more shedding.
    patch.mgr().DisconnectCable (cables[3]->GetId(), false);
    // Now 4 of 6 are connected, which again leaves two free members, yet none goes: the number of
    // members matters, not only the number of free ones.
    EXPECT_EQ (out.GetNumJacks(), 6);
    EXPECT_EQ (countLines ("RemoveJack group=mj1"), 1);
}

TEST_F (PatchTest, TheModuleAnswerOfARemovalIsPassedOnButDoesNotStopIt)
{
    module.setScript ("removeJack", "no");
    auto& patch = loadJacks (3);
    auto& out = patch.group (1);
    const int id = out.GetJackAt (1)->GetId();

    // False here is the module's own answer handed back; the member has left the group all the
    // same, as the count of 2 shows.
    EXPECT_FALSE (out.RemoveRunTimeJack (id, false));
    EXPECT_EQ (out.GetNumJacks(), 2);
    EXPECT_FALSE (out.RemoveRunTimeJack (id, false));   // a stranger now
    // The second call is false for another reason: the id is no longer a member's. The module is
    // not asked about it, so its log keeps a single line.
    EXPECT_EQ (countLines ("RemoveJack group=mj1"), 1);
}

TEST_F (PatchTest, MemberQueriesAndMoves)
{
    auto& patch = loadJacks (4);
    auto& g = patch.group (1);
    auto* first = g.GetJackAt (0);
    auto* second = g.GetJackAt (1);
    ZTJack stranger (&patch.core, 1);

    EXPECT_EQ (g.GetJackAt (-1), nullptr);
    EXPECT_EQ (g.GetJackAt (4), nullptr);
    EXPECT_EQ (g.IndexOfJack (&stranger), -1);
    EXPECT_FALSE (g.MoveJack (&stranger, 1));
    // Moving to the place a member already holds counts as no move, and index 4 is one past the
    // last of the four members.
    EXPECT_FALSE (g.MoveJack (first, 0));
    EXPECT_FALSE (g.MoveJack (first, 4));

    // The others close up towards the front: after 0 goes to 3, the old second member is first.
    EXPECT_TRUE (g.MoveJack (first, 3));
    EXPECT_EQ (g.GetJackAt (0), second);
    EXPECT_EQ (g.GetJackAt (3), first);
    EXPECT_EQ (g.GetComplementOfFirstJack(), 0u);

    g.SetName ("renamed");
    // A group's name is handed on to its members.
    EXPECT_EQ (first->GetName(), "renamed");
    EXPECT_EQ (first->GetTypeName(), "jack");
    EXPECT_EQ (patch.group (3).GetTypeName(), "midijack");
}

TEST_F (PatchTest, ModulesBelowApiVersion2HearThroughTheJacksControlsAndLaterOnesThroughTheModule)
{
    struct Case { int api; const char* connected; const char* disconnected; };
    const Case cases[] = {
        { 1, "slot=53 Connected jack=mj1 cable=cable1", "slot=54 Disconnected jack=mj1" },
        { 2, "slot=10 JackConnected jack=mj1 cable=cable1", "slot=11 JackDisconnected jack=mj1" },
    };

    for (const auto& c : cases)
    {
        // Both rounds expect exactly one SetCableId and one ReleaseCableControl line, so the log
        // of the first round must be gone before the second starts.
        module.reset();
        auto& patch = loadJacks (1, c.api);
        auto* cable = patch.mgr().ConnectJacks (patch.jack (1, 0)->GetId(), patch.jack (0, 0)->GetId(), false);
        patch.mgr().DisconnectCable (cable->GetId(), false);

        EXPECT_EQ (countLines (c.connected), 1) << c.api;
        EXPECT_EQ (countLines (c.disconnected), 1) << c.api;
        EXPECT_EQ (countLines ("slot=58 SetCableId control=cable1"), 1) << c.api;
        EXPECT_EQ (countLines ("slot=13 ReleaseCableControl control=cable1"), 1) << c.api;
        // The loaded instance goes before the next round loads the module with another API
        // version; the patch reference must not be used after this.
        instance.reset();
    }
}

TEST_F (PatchTest, AMidiCableHasNoControlAndTheSameIdChangesNothing)
{
    auto& patch = loadJacks (1, 1);
    auto* cable = patch.mgr().ConnectJacks (patch.jack (3, 0)->GetId(), patch.jack (2, 0)->GetId(), false);
    ASSERT_NE (cable, nullptr);

    EXPECT_EQ (cable->GetType(), 1);
    EXPECT_EQ (cable->GetDescriptor(), nullptr);
    EXPECT_EQ (countLines ("CreateCableControl"), 0);
    EXPECT_EQ (countLines ("Connected jack=mj3"), 0);   // no control to hand over

    const int before = module.lines().size();
    // Setting the id that the jack already has is no change, so the module's log does not grow by
    // a single line.
    patch.jack (3, 0)->SetCable (cable->GetId(), false);
    EXPECT_EQ (module.lines().size(), before);
}
} // namespace olvane::test

/*
 * Drives a four-segment envelope through its setters, simulated node drags, undo steps and marker
 * updates, and compares the results with pixel positions worked out by hand. The fixture owns a
 * headless core and its envelopes; make() gives every test the same starting geometry, so expected
 * numbers can be derived from a 400 x 100 box. Drags travel through a node into the envelope,
 * which reports back through ValuesChanged and may leave a step in the core's undo manager. That
 * undo manager and the interface options are shared by all envelopes of a test, so tests clear the
 * history before a drag they want to judge.
 */
#include "ControlRecorder.h"
#include "EnvelopePictures.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTEnvelopeUndo.h"
#include "framework/widgets/ZTGuiEnvelope.h"
#include "services/ZTPrefs.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <functional>

namespace olvane::test
{
namespace
{
/** An envelope that keeps every ValuesChanged it gets. */
struct RecordingEnvelope : ZTGuiEnvelope
{
    using ZTGuiEnvelope::ZTGuiEnvelope;
    // The drag tests expect false for each move and true once for a finish; undo and redo also
    // report true.
    void ValuesChanged (bool finished) override { reports.push_back (finished); }
    std::vector<bool> reports;
};

using Reports = std::vector<bool>;
using P = juce::Point<float>;

/** Envelopes of 400 x 100 on the container of one headless instance, registered under the name
    "Env" so that their undo steps find them. Every test leaves the preferences as it found them. */
struct Envelopes : ::testing::Test
{
    // Paired with RemoveUser in the destructor. The members, and so the core, are already
    // constructed when this body runs.
    Envelopes()  { ResourceManager::AddUser(); }

    ~Envelopes() override
    {
        // Deletes the envelopes while the resource user still counts; left to the member
        // destructors, they would go only after RemoveUser.
        envelopes.clear();
        // One test switches this option off, so it is put back here even when an assertion ends
        // that test early.
        ZTPrefs::GetInterfaceOptions()->addUndoForControls = true;
        ResourceManager::RemoveUser();
    }

    /** Four segments of 25 % with ranges 0...1, times 1.0 and levels 1.0, 0.5, held, 0.0: the
        corners (0, 100), (100, 0), (200, 50), (300, 50), (400, 100). */
    RecordingEnvelope& make (const juce::String& name = "Env", bool registered = true)
    {
        // The array owns the envelope through a pointer, so the returned reference stays valid
        // until the fixture is destroyed, even if make() is called again.
        auto* e = envelopes.add (new RecordingEnvelope (&core));
        e->SetName (name);
        e->SetDisplayName (name);

        // An unregistered envelope is still a visible child of the container, but an undo step
        // cannot find it by name.
        if (registered)
            core.GetContainer()->RegisterComponent (e);

        core.GetContainer()->addAndMakeVisible (e);

        for (double level : { 1.0, 0.5, 0.5, 0.0 })
        {
            // The returned index addresses the new segment in the setters that follow; the
            // segments get 0 to 3.
            const int i = e->AddSegment (juce::Uuid());
            e->SetSegmentWidthPercent (i, 25);
            e->SetSegmentTime (i, 1.0);
            e->SetSegmentLevel (i, level);
        }

        // From here segment 2 follows the level of segment 1: setting segment 1 to 0.8 also moves
        // the flat line of segment 2 to 0.8.
        e->SetSustainHolds();
        // With the widths at 25 %, 400 pixels give each segment a share of 100, and the height of
        // 100 makes a level of 0.01 one pixel.
        e->setBounds (0, 0, 400, 100);
        return *e;
    }

    juce::UndoManager& undo() { return core.GetGuiManager()->GetUndoManager(); }

    // Declared before the core, so the preferences are set up first and outlive it.
    PrefsUser prefs;
    ZTCore core;
    // Declared last, since the envelopes keep working with the core and must be destroyed before
    // it.
    juce::OwnedArray<RecordingEnvelope> envelopes;
};

// The tolerance absorbs float rounding in the layout but is far below a pixel.
void expectPoint (P actual, P expected, const char* what)
{
    EXPECT_NEAR (actual.x, expected.x, 1e-4) << what;
    EXPECT_NEAR (actual.y, expected.y, 1e-4) << what;
}
} // namespace

TEST_F (Envelopes, SegmentsShareTheWidthAndPlaceTimeAndLevelInsideTheirShare)
{
    {
        auto& e = make();
        EXPECT_EQ (e.GetInsets(), juce::BorderSize<int> (0)) << "no nodes, no insets";
        // Five corners for four segments, as each segment starts where the one before ends. y
        // grows downwards: level 1.0 is y = 0 and level 0.0 is y = 100.
        const P corners[] = { { 0, 100 }, { 100, 0 }, { 200, 50 }, { 300, 50 }, { 400, 100 } };

        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE (i);
            expectPoint (e.GetSegment (i)->start, corners[i], "start");
            expectPoint (e.GetSegment (i)->end, corners[i + 1], "end");
            // The range names the first and last pixel of the share, so a share of 100 pixels
            // spans 99: segment 1 covers 100 to 199.
            EXPECT_EQ (e.GetSegment (i)->xRange, (SegmentBase::Span { 100.0f * i, 100.0f * i + 99.0f }));
        }

        EXPECT_EQ (e.GetSegment (0)->yRange, (SegmentBase::Span { 0, 100 }));
        EXPECT_EQ (e.GetSegment (1)->yRange, (SegmentBase::Span { 0, 100 }));
    }

    // The segment checked need not be the one changed, which lets a case look at the effect on a
    // neighbour.
    struct Case
    {
        const char* what;
        std::function<void (ZTGuiEnvelope&)> change;
        int segment;
        P start, end;
    };

    // With skew 2 a time of 0.5 becomes 0.5 squared = 0.25, so the end lies at 100 + 0.25 * 99 =
    // 124.75. A level of 0.5 likewise becomes 0.25 of the height, y = 75. An empty time range
    // makes segment 2 start at (100, 0), where segment 0 ended.
    const Case cases[] = {
        { "half the time ends mid-share", [] (auto& e) { e.SetSegmentTime (1, 0.5); }, 1, { 100, 0 }, { 150, 50 } },
        { "the next share starts there", [] (auto& e) { e.SetSegmentTime (1, 0.5); }, 2, { 150, 50 }, { 250, 50 } },
        { "skew 2 stores 0.5: x + 0.25 (wpx - 1)", [] (auto& e) { e.SetTimeSkew (1, 2.0); e.SetSegmentTime (1, 0.5); }, 1, { 100, 0 }, { 124.75f, 50 } },
        { "skews of 0 or less are refused", [] (auto& e) { e.SetTimeSkew (1, 0.0); e.SetTimeSkew (1, -2.0); e.SetSegmentTime (1, 0.5); }, 1, { 100, 0 }, { 150, 50 } },
        { "level 1 reaches the top", [] (auto& e) { e.SetSegmentLevel (1, 1.0); }, 1, { 100, 0 }, { 200, 0 } },
        { "level 0 the bottom line", [] (auto& e) { e.SetSegmentLevel (1, 0.0); }, 1, { 100, 0 }, { 200, 100 } },
        { "levels clamp into the range", [] (auto& e) { e.SetSegmentLevel (1, 7.0); }, 1, { 100, 0 }, { 200, 0 } },
        { "a holding segment stays flat at the level before", [] (auto& e) { e.SetSegmentLevel (1, 0.8); }, 2, { 200, 20 }, { 300, 20 } },
        { "skewed levels keep their ends", [] (auto& e) { e.SetSustainSkew (2.0); e.SetSegmentLevel (1, 0.5); }, 1, { 100, 0 }, { 200, 75 } },
        { "an empty range keeps the old end and takes no width",
          [] (auto& e) { e.SetSegmentTimeRange (1, 0.5, 0.5); e.SetSegmentTime (1, 0.2); }, 2, { 100, 0 }, { 200, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new envelope for each case keeps the changes from adding up; the checks use the
        // reference, so the repeated name does not matter.
        auto& e = make();
        c.change (e);
        expectPoint (e.GetSegment (c.segment)->start, c.start, "start");
        expectPoint (e.GetSegment (c.segment)->end, c.end, "end");
    }
}

TEST_F (Envelopes, TheNodePictureInsetsTheLinesAndCentresNodesOnSegmentEnds)
{
    auto& e = make();
    // The flag decides whether dragging may change the level too: with false the node moves in x
    // only.
    e.AddNode (0, false);
    e.AddNode (1, true);
    // The segments are numbered 0 to 3, so there is no segment 4 to carry a node.
    EXPECT_FALSE (e.AddNode (4, true));
    EXPECT_EQ (e.GetInsets(), juce::BorderSize<int> (0)) << "nodes without a picture take no room";

    e.SetShowNodes (true);
    e.SetNodeSkinId (registerNodeSkin (20, 12, "#30A0FF"));
    // Half the 20 x 12 picture on each side, in the order top, left, bottom, right, so a node
    // centred on an outermost segment end still fits inside.
    EXPECT_EQ (e.GetInsets(), juce::BorderSize<int> (6, 10, 6, 10));

    // Usable width 380: shares of 95 pixels from x = 10, heights between 6 and 94.
    expectPoint (e.GetSegment (0)->start, { 10, 100 }, "the first segment starts on the bottom edge");
    // x = 10 + 2 * 95 = 200, and level 0.5 is halfway between 6 and 94, y = 50.
    expectPoint (e.GetSegment (1)->end, { 200, 50 }, "decay end");
    EXPECT_EQ (e.GetSegment (1)->yRange, (SegmentBase::Span { 6, 94 }));
    // Segment 0 rises from the bottom edge, so its range reaches down to 100 while segment 1 stops
    // at 94.
    EXPECT_EQ (e.GetSegment (0)->yRange, (SegmentBase::Span { 6, 100 }));

    auto* node = e.GetNode (1);
    // The centre (200, 50) less half the picture (10, 6) gives the top left corner (190, 44).
    EXPECT_EQ (node->getBounds(), juce::Rectangle<int> (190, 44, 20, 12));
    EXPECT_EQ (node->yRange, e.GetSegment (1)->yRange);
    EXPECT_TRUE (node->isVisible());
    // Segment 0 ends at (10 + 95, 6) = (105, 6), which puts this node's corner at (95, 0).
    EXPECT_EQ (e.GetNode (0)->getBounds(), juce::Rectangle<int> (95, 0, 20, 12));

    e.SetShowNodes (false);
    EXPECT_FALSE (node->isVisible());

    // Destroy only gives the skin back: the envelope and its nodes stay.
    e.Destroy();
    EXPECT_FALSE (e.IsSkinLoaded());
    EXPECT_EQ (e.GetNumNodes(), 2);
    EXPECT_EQ (node->getWidth(), 20) << "the nodes keep their own copies of the picture";
}

TEST_F (Envelopes, AFinishedDragIsOneUndoStepThatRestoresTimeAndLevel)
{
    auto& e = make();
    e.SetSegmentTime (1, 0.5);   // decay end at (150, 50)
    e.AddNode (1, true);
    e.SetShowNodes (true);
    // Empties the history so that the action count below covers the drag alone.
    undo().clearUndoHistory();

    // Nodes are numbered in the order they were added, so node 0 sits on segment 1 here. The
    // offsets count from the press, not from each other: the end goes from (150, 50) to (170, 70).
    dragNode (*e.GetNode (0), { { 10, 10 }, { 20, 20 } });

    EXPECT_EQ (e.reports, (Reports { false, false, true }));
    // The inverse of the layout divides by the 99 pixels between the first and last pixel: (170 -
    // 100) / 99. The level is (100 - 70) / 100 = 0.3.
    EXPECT_DOUBLE_EQ (e.GetSegmentTime (1), 70.0 / 99.0);
    EXPECT_DOUBLE_EQ (e.GetSegment (1)->level, 0.3);
    EXPECT_DOUBLE_EQ (e.GetSegment (2)->level, 0.3) << "the holding segment follows";
    // Time and level travel in one action, so a single undo brings back both.
    EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (undo().getUndoDescription(), "Adjust Env");

    e.reports.clear();
    ASSERT_TRUE (undo().undo());
    EXPECT_DOUBLE_EQ (e.GetSegmentTime (1), 0.5);
    EXPECT_DOUBLE_EQ (e.GetSegment (1)->level, 0.5);
    EXPECT_DOUBLE_EQ (e.GetSegment (2)->level, 0.5);
    expectPoint (e.GetSegment (1)->end, { 150, 50 }, "laid out again");
    EXPECT_EQ (e.reports, (Reports { true }));

    ASSERT_TRUE (undo().redo());
    EXPECT_DOUBLE_EQ (e.GetSegment (2)->level, 0.3);
    // The list was not cleared after the undo, so it holds one finish for the undo and one for the
    // redo.
    EXPECT_EQ (e.reports, (Reports { true, true }));
}

TEST_F (Envelopes, DragsThatEndWhereTheyStartedLeaveNothingBehind)
{
    auto& e = make();
    e.SetSegmentTime (1, 0.5);
    e.AddNode (0, false);
    e.AddNode (1, true);
    e.SetShowNodes (true);
    undo().clearUndoHistory();

    // The second offset brings the mouse back to the press position before the release.
    dragNode (*e.GetNode (1), { { 13, 7 }, { 0, 0 } });
    EXPECT_EQ (e.reports, (Reports { false, false })) << "the module saw the way, not a finish";
    // Compared exactly on purpose: working the time out from the pixel again would give 50 / 99,
    // about 0.505, instead of 0.5.
    EXPECT_EQ (e.GetSegmentTime (1), 0.5) << "exactly the value it was pressed with";
    EXPECT_EQ (e.GetSegment (1)->level, 0.5);
    EXPECT_FALSE (undo().canUndo());

    e.reports.clear();
    dragNode (*e.GetNode (1), {});
    EXPECT_TRUE (e.reports.empty()) << "a still click calls nothing";

    // The attack node moves in x only, within its share.
    dragNode (*e.GetNode (0), { { 0, 40 } });
    EXPECT_TRUE (e.reports.empty());
    // Far beyond the left edge, so the time stops at the bottom of its range while the level stays
    // 1.0.
    dragNode (*e.GetNode (0), { { -500, 0 } });
    EXPECT_EQ (e.GetSegmentTime (0), 0.0);
    EXPECT_EQ (e.GetSegment (0)->level, 1.0);
    expectPoint (e.GetSegment (0)->end, { 0, 0 }, "held at the share's left edge");
    EXPECT_TRUE (undo().canUndo());
}

TEST_F (Envelopes, ASkewedNodeStaysUnderTheMouse)
{
    struct Case { double timeSkew, levelSkew; };

    // Skews above and below 1 bend the curve in opposite directions, so a drag that ignored the
    // skew, or inverted it wrongly, would miss the mouse.
    for (auto c : { Case { 2.0, 2.0 }, Case { 0.5, 0.5 }, Case { 0.5, 3.0 } })
    {
        const auto name = "Env " + juce::String (c.timeSkew) + " " + juce::String (c.levelSkew);
        SCOPED_TRACE (name);
        auto& e = make (name);   // undo steps find their envelope by name
        e.SetTimeSkew (1, c.timeSkew);
        e.SetSustainSkew (c.levelSkew);
        e.SetSegmentTime (1, 0.5);
        e.AddNode (1, true);
        e.SetShowNodes (true);
        // Read from the layout because it depends on the skews: 2.0 and 2.0 give (124.75, 75).
        const auto start = e.GetSegment (1)->end;

        dragNode (*e.GetNode (0), { { 17, 23 } });

        const auto& s = *e.GetSegment (1);
        EXPECT_NEAR (s.end.x, start.x + 17.0f, 1e-3);
        // Only the level skew of 3.0 reaches the edge: 0.5 cubed is 0.125, y = 87.5, and 23 more
        // pixels would pass 100.
        EXPECT_NEAR (s.end.y, juce::jmin (start.y + 23.0f, 100.0f), 1e-3) << "held at the bottom edge";
        EXPECT_EQ (e.reports, (Reports { false, true }));
    }
}

TEST_F (Envelopes, WithoutAnUndoStepAFinishedDragStillAppliesAndReports)
{
    // Each case blocks the undo step for a different reason; dirty says whether the GUI manager
    // must be marked as changed without one.
    struct Case { const char* what; bool undoOption, undoable, registered, dirty; };

    for (auto c : { Case { "not undoable", true, false, true, false },
                    Case { "unknown to its container", true, true, false, false },
                    Case { "undo for controls off", false, true, true, true } })
    {
        SCOPED_TRACE (c.what);
        ZTPrefs::GetInterfaceOptions()->addUndoForControls = c.undoOption;
        auto& e = make (c.registered ? "Env" : "Loose", c.registered);
        e.undoable = c.undoable;
        e.AddNode (1, true);
        e.SetShowNodes (true);
        undo().clearUndoHistory();

        dragNode (*e.GetNode (0), { { -20, 30 } });

        EXPECT_EQ (e.reports, (Reports { false, true }));
        // The end moves from (200, 50) to (180, 80): time (180 - 100) / 99 and level (100 - 80) /
        // 100.
        EXPECT_DOUBLE_EQ (e.GetSegmentTime (1), 80.0 / 99.0);
        EXPECT_DOUBLE_EQ (e.GetSegment (1)->level, 0.2);
        EXPECT_FALSE (undo().canUndo());
        // Of the three cases, only the one with the option off expects the dirty mark.
        EXPECT_EQ (core.GetGuiManager()->IsDirty(), c.dirty);
    }
}

TEST_F (Envelopes, UndoStepsFindTheirEnvelopeByName)
{
    auto& e = make ("Amp");
    // perform() applies the second and fourth numbers, time 0.25 and level 0.75, to segment 1.
    ZTEnvelopeUndo step (&core, "Amp", 0.5, 0.25, 0.5, 0.75, 1, true);

    EXPECT_EQ (step.FindEnvelope(), &e);
    ASSERT_TRUE (step.perform());
    EXPECT_EQ (e.GetSegmentTime (1), 0.25);
    EXPECT_EQ (e.GetSegment (2)->level, 0.75);
    EXPECT_EQ (e.reports, (Reports { true }));

    // One step names an envelope that does not exist, the other a segment beyond the four; both
    // must return false and leave the values alone.
    ZTEnvelopeUndo stray (&core, "Nobody", 0.5, 0.25, 0.5, 0.75, 1, false);
    ZTEnvelopeUndo badSegment (&core, "Amp", 0.5, 0.25, 0.5, 0.75, 9, false);
    EXPECT_FALSE (stray.undo());
    EXPECT_FALSE (badSegment.undo());
    EXPECT_EQ (e.GetSegmentTime (1), 0.25) << "nothing changed";
}

TEST_F (Envelopes, TheMarkerFollowsTheSegmentSlope)
{
    auto& e = make();
    auto& marker = e.GetMarker();
    EXPECT_FALSE (marker.isVisible());
    // Both start as true, so the check passes only if the marker itself says no.
    bool takesClicks = true, childrenTakeClicks = true;
    marker.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks || childrenTakeClicks);

    e.SetMarkerSkinId (registerNodeSkin (10, 10, "#FFD040"));
    ASSERT_EQ (marker.getBounds().getWidth(), 10);

    struct Case { int segment; double progress; juce::Point<int> centre; };

    // The centre is interpolated between the segment's corners: segment 0 runs from (0, 100) to
    // (100, 0), so progress 0.25 gives (25, 75).
    for (auto [segment, progress, centre] : { Case { 1, 1.5, { 200, 50 } },   // clamped: centred on the end
                                              Case { 1, 0.5, { 150, 25 } },
                                              Case { 0, 0.0, { 0, 100 } },
                                              Case { 0, 0.25, { 25, 75 } },
                                              Case { 2, 0.5, { 250, 50 } } })
    {
        e.UpdateMarker (true, segment, progress, false);
        EXPECT_TRUE (marker.isVisible());
        EXPECT_EQ (marker.getBounds(), juce::Rectangle<int> (centre.x - 5, centre.y - 5, 10, 10)) << segment << " " << progress;
        EXPECT_EQ (e.GetMarkerSegment(), segment);
    }

    EXPECT_EQ (e.GetMarkerProgress(), 0.5);
    // The loop left the marker halfway along segment 2, which follows segment 1 to level 0.9: x
    // stays 250 and y becomes 10.
    e.SetSegmentLevel (1, 0.9);   // the layout places a visible marker again
    EXPECT_EQ (marker.getBounds().getCentre(), juce::Point<int> (250, 10));

    e.UpdateMarker (true, 4, 0.5, false);
    EXPECT_FALSE (marker.isVisible()) << "no such segment";
    // Shows the marker again first, so that the next call has something to hide.
    e.UpdateMarker (true, 1, 0.5, false);
    e.UpdateMarker (false, 1, 0.5, false);
    EXPECT_FALSE (marker.isVisible());
}

TEST_F (Envelopes, OnAShallowSegmentTheMarkerMovesOnlyWhenItsXChanges)
{
    auto& e = make();
    e.SetSegmentLevel (0, 0.5);
    e.SetSegmentLevel (1, 0.55);   // (100, 50) to (200, 45): slope 0.05
    e.SetMarkerSkinId (registerNodeSkin (10, 10, "#FFD040"));
    auto& marker = e.GetMarker();

    // The 10 x 10 picture is centred on the rounded point, so (150, 48) puts its corner at (145,
    // 43).
    e.UpdateMarker (true, 1, 0.5, false);   // (150, 47.5) rounds to (150, 48)
    ASSERT_EQ (marker.getPosition(), juce::Point<int> (145, 43));

    // 150.2 still rounds to 150 while 47.49 now rounds to 47; without the rule the marker would
    // step up a pixel with no sideways move.
    e.UpdateMarker (true, 1, 0.502, false);   // (150.2, 47.49): only y would change
    EXPECT_EQ (marker.getPosition(), juce::Point<int> (145, 43));

    e.UpdateMarker (true, 1, 0.502, true);
    EXPECT_EQ (marker.getPosition(), juce::Point<int> (145, 42)) << "forced";

    // x rounds to 151, so the marker moves without being forced and takes the current y along.
    e.UpdateMarker (true, 1, 0.51, false);   // (151, 47.45)
    EXPECT_EQ (marker.getPosition(), juce::Point<int> (146, 42));
}

} // namespace olvane::test

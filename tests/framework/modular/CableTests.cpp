// A cable's geometry, animation, signal dots and painting.
#include "PatchFixture.h"

#include "support/ComponentImage.h"

namespace olvane::test
{
namespace
{
/** A manager on its own (no container) whose pointer the test places, in manager coordinates. */
struct LoneManager
{
    LoneManager()
    {
        mgr.setBounds (0, 0, 400, 400);
        auto& s = mgr.GetCableSettings();
        // The settings come back by reference and may be shared with other managers, so assigning
        // a fresh object clears whatever an earlier test left in them.
        s = CableSettings();
    }

    /** A cable with both ends set to jack ids nobody has, laid between two points. */
    Cable& cableBetween (juce::Point<float> a, juce::Point<float> b)
    {
        auto* cable = mgr.CreateCable (0);
        // With no real jacks behind the ids, the geometry comes solely from the end points set
        // next, which lets a test choose exact coordinates.
        cable->SetJacks (100001, 100002, false);
        cable->SetEndPoints (a, b);
        return *cable;
    }

    // The order of these members matters: the manager is built from `core` and reads `pointer`
    // through its callback, so both are declared before it and outlive it.
    ZTCore core;
    juce::Point<float> pointer;
    CableMgr mgr { core, {}, [this] { return pointer; } };
};
} // namespace

// The rest bend lies at the middle x, and its y is the larger end y plus a fifth of the distance.
// Distance and y are cut to whole numbers but x is not: in the third row 80.9 counts as 80 and
// 30.9 as 30, giving 80 + 6 = 86, while x stays 10.7.
TEST_F (PatchTest, TheRestBendHangsAFifthOfTheDistanceBelowTheLowerEnd)
{
    struct Case { juce::Point<float> a, b; bool dragged; juce::Point<float> bend; };
    const Case cases[] = {
        { { 0, 50 }, { 100, 50 }, false, { 50, 70 } },
        { { 0, 50 }, { 100, 90 }, false, { 50, 90 + 107 / 5.0f } },   // distance 107.7 counts as 107
        { { 10.7f, 50 }, { 10.7f, 80.9f }, false, { 10.7f, 80 + 30 / 5.0f } },
    };

    LoneManager lone;

    for (const auto& c : cases)
    {
        auto& cable = lone.cableBetween (c.a, c.b);
        EXPECT_NEAR (cable.GetRestBend().x, c.bend.x, 1e-4) << c.a.toString() << " " << c.b.toString();
        EXPECT_NEAR (cable.GetRestBend().y, c.bend.y, 1e-4) << c.a.toString() << " " << c.b.toString();
        // A newly laid cable starts at its rest bend, so it does not swing into place.
        EXPECT_EQ (cable.GetBendPoint(), cable.GetRestBend());
    }
}

// Thickness is a quarter of the smaller jack width times the setting, held between 1 and 16.
// Widths 20 and 40 at scale 1.0 give 5; width 20 at 0.1 gives 0.5, raised to 1; width 100 gives
// 25, cut to 16.
TEST_F (PatchTest, ThicknessFollowsTheNarrowerJackAndTheSettingWithinItsLimits)
{
    struct Case { int width1, width2; double scale; float thickness; };
    const Case cases[] = {
        { 20, 40, 1.0, 5.0f },
        { 20, 20, 0.1, 1.0f },     // 0.5 is raised to the minimum
        { 100, 200, 1.0, 16.0f },  // 25 is cut to the maximum
    };

    PatchInstance patch;

    for (const auto& c : cases)
    {
        patch.mgr().GetCableSettings().cableThickness = c.scale;
        ZTJack a (&patch.core, 1), b (&patch.core, 0);
        a.setBounds (10, 10, c.width1, c.width1);
        b.setBounds (300, 10, c.width2, c.width2);
        patch.container().addAndMakeVisible (a);
        patch.container().addAndMakeVisible (b);

        auto* cable = patch.mgr().ConnectJacks (a.GetId(), b.GetId(), false);
        ASSERT_NE (cable, nullptr);
        EXPECT_FLOAT_EQ (cable->GetThickness(), c.thickness) << c.width1 << " " << c.width2 << " " << c.scale;
        EXPECT_EQ (cable->GetStartPoint(), juce::Point<float> (10 + c.width1 * 0.5f, 10 + c.width1 * 0.5f));
        // The jacks are local to this pass of the loop, so the cables that refer to them are
        // removed while both still exist.
        patch.mgr().RemoveAllCables();
    }
}

TEST_F (PatchTest, TwoJacksOfOneKindMakeNoCableAndKeepTheirOwnCables)
{
    PatchInstance patch;
    ZTJack out (&patch.core, 1), in (&patch.core, 0), other (&patch.core, 1);

    auto* held = patch.mgr().ConnectJacks (out.GetId(), in.GetId(), false);
    ASSERT_EQ (in.GetCableId(), held->GetId());

    auto* wrong = patch.mgr().CreateCable (0);
    // The refusal has to come before anything is changed: the new cable keeps 0 for both ends, and
    // `out` still points to the cable it already had.
    EXPECT_FALSE (wrong->SetJacks (other.GetId(), out.GetId(), false));
    EXPECT_EQ (wrong->GetJack1Id(), 0);
    EXPECT_EQ (wrong->GetJack2Id(), 0);
    EXPECT_EQ (out.GetCableId(), held->GetId());
    EXPECT_EQ (in.GetCableId(), held->GetId());
}

// The 100 px are measured from the middle of the straight line between the ends, not from the
// hanging bend. For the flat cable that middle is (100, 100), so the target is (100, 0), although
// the rest bend is at (100, 140).
TEST_F (PatchTest, CablesNearThePointerSwerveAwayFromIt)
{
    struct Case { const char* what; juce::Point<float> a, b, pointer; bool moves; juce::Point<float> target; };
    const Case cases[] = {
        // Pointer right of a vertical cable: the bend goes 100 px to the left.
        { "vertical", { 100, 0 }, { 100, 200 }, { 110, 100 }, true, { 0, 100 } },
        // Pointer left of it: 100 px to the right.
        { "vertical, left", { 100, 0 }, { 100, 200 }, { 90, 100 }, true, { 200, 100 } },
        // A flat cable goes 100 px up.
        { "flat", { 0, 100 }, { 200, 100 }, { 100, 125 }, true, { 100, 0 } },
        // Near an end nothing moves.
        { "end", { 0, 100 }, { 200, 100 }, { 4, 103 }, false, {} },
        // Far away nothing moves.
        { "far", { 0, 100 }, { 200, 100 }, { 100, 300 }, false, {} },
    };

    for (const auto& c : cases)
    {
        LoneManager lone;
        lone.mgr.GetCableSettings().cablesMoveAway = true;
        auto& cable = lone.cableBetween (c.a, c.b);
        lone.pointer = c.pointer;
        // This call only picks the target. The bend itself moves later, through
        // AnimateTowardTarget.
        cable.MoveAwayFromPointer();

        EXPECT_EQ (cable.IsMovedAway(), c.moves) << c.what;

        if (c.moves)
        {
            EXPECT_NEAR (cable.GetBendTarget().x, c.target.x, 1.0) << c.what;
            EXPECT_NEAR (cable.GetBendTarget().y, c.target.y, 1.0) << c.what;
        }
        else
        {
            EXPECT_EQ (cable.GetBendTarget(), cable.GetRestBend()) << c.what;
        }
    }
}

TEST_F (PatchTest, TheBendSwingsFifteenPercentPerTickAfterTheDelayAndSnapsAtTheEnd)
{
    LoneManager lone;
    lone.mgr.GetCableSettings().cablesMoveAway = true;
    auto& cable = lone.cableBetween ({ 0, 100 }, { 200, 100 });
    lone.pointer = { 100, 125 };
    cable.MoveAwayFromPointer();
    const auto from = cable.GetBendPoint();

    for (int tick = 0; tick < 10; ++tick)
        cable.AnimateTowardTarget (false);

    EXPECT_EQ (cable.GetBendPoint(), from);   // ten ticks of delay

    cable.AnimateTowardTarget (false);
    // The eleventh tick is the first to move. From (100, 140) to the target (100, 0) is 140 px, so
    // the first step is 21 px.
    EXPECT_NEAR (cable.GetBendPoint().getDistanceFrom (from), from.getDistanceFrom (cable.GetBendTarget()) * 0.15f, 1e-3);

    for (int tick = 0; tick < 100; ++tick)
        cable.AnimateTowardTarget (false);

    // Steps of 15 percent of what remains would approach the target without landing on it, so
    // exact equality here depends on the final snap.
    EXPECT_EQ (cable.GetBendPoint(), cable.GetBendTarget());
}

TEST_F (PatchTest, SignalDotsFollowTheModulesValues)
{
    auto& patch = loadJacks();
    // The jacks are given in the opposite order to the poly cable, with the even kind first, so
    // that both dot directions are covered.
    auto* mono = patch.mgr().ConnectJacks (patch.jack (0, 0)->GetId(), patch.jack (1, 0)->GetId(), false);
    auto* poly = patch.mgr().ConnectJacks (patch.jack (5, 0)->GetId(), patch.jack (4, 0)->GetId(), false);

    // No signal, and a poly cable without channels: no dot (and no division by zero).
    mono->AddSignalDot();
    poly->AddSignalDot();
    EXPECT_EQ (mono->GetNumSignalDots() + poly->GetNumSignalDots(), 0);

    module.setScript ("signal", "0.25");
    module.setScript ("channels", "2");
    module.setScript ("channel.0", "0.5");
    mono->AddSignalDot();
    poly->AddSignalDot();
    ASSERT_EQ (mono->GetNumSignalDots(), 1);
    ASSERT_EQ (poly->GetNumSignalDots(), 1);

    // A first jack of even kind sends dots from end 2 toward end 1; an odd one the other way.
    EXPECT_EQ (mono->GetDotDirection(), -1.0f);
    EXPECT_LT (mono->GetSignalDotPosition (0).getDistanceFrom (mono->GetEndPoint()), 1.0f);
    EXPECT_EQ (poly->GetDotDirection(), 1.0f);
    EXPECT_LT (poly->GetSignalDotPosition (0).getDistanceFrom (poly->GetStartPoint()), 1.0f);

    // Each move goes 150 ms at the intensity's speed (152 px/s at 0.5) and drops dots off the end.
    const auto before = poly->GetSignalDotPosition (0);
    poly->AdvanceSignalDots (true);
    // One move covers 0.15 * 152 = 22.8 px along the path. The test measures the straight
    // distance, which is slightly shorter on a curve, hence the tolerance of one pixel.
    EXPECT_NEAR (poly->GetSignalDotPosition (0).getDistanceFrom (before), 0.15f * 152.0f, 1.0f);

    // The limit of 100 moves makes a dot that never leaves the cable fail the check below instead
    // of hanging the test.
    for (int i = 0; i < 100 && poly->GetNumSignalDots() > 0; ++i)
        poly->AdvanceSignalDots (true);

    EXPECT_EQ (poly->GetNumSignalDots(), 0);
}

TEST_F (PatchTest, PaintProbes)
{
    LoneManager lone;
    auto& s = lone.mgr.GetCableSettings();
    // Without the 3D shading the middle of the cable has its plain colour, which can be compared
    // directly.
    s.cables3D = false;
    auto& cable = lone.cableBetween ({ 50, 100 }, { 250, 100 });
    cable.SetColour (juce::Colours::red);

    const auto middle = cable.GetMainPath().getPointAlongPath (cable.GetLength() * 0.5f).roundToInt();

    auto paint = [&] (bool shadows)
    {
        // The setting is written directly and not through a setter, so the path and repaint area
        // are rebuilt by hand before painting.
        s.cableShadows = shadows;
        cable.BuildPath (false);
        cable.RepaintArea();
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        cable.Paint (g, 1.0f);
        return image;
    };

    const auto withShadow = paint (true);
    EXPECT_TRUE (coloursMatch (withShadow.getPixelAt (middle.x, middle.y), juce::Colours::red));
    // On the white ground a shadow shows as a loss of brightness. It falls to the lower right, so
    // the probe 7 px above the cable must stay white.
    EXPECT_LT (withShadow.getPixelAt (middle.x + 7, middle.y + 7).getBrightness(), 0.9f);
    EXPECT_TRUE (coloursMatch (withShadow.getPixelAt (middle.x, middle.y - 7), juce::Colours::white));

    const auto withoutShadow = paint (false);
    EXPECT_TRUE (coloursMatch (withoutShadow.getPixelAt (middle.x + 7, middle.y + 7), juce::Colours::white));
}

TEST_F (PatchTest, OnlyTheHoverJacksCablesAreOpaqueAndHiddenCablesDrawNothing)
{
    auto& patch = loadJacks();
    auto& mgr = patch.mgr();
    mgr.GetCableSettings().cableShadows = false;
    mgr.GetCableSettings().cables3D = false;
    mgr.SetGlobalCableColour (false, juce::Colours::red);

    auto* hovered = mgr.ConnectJacks (patch.jack (1, 0)->GetId(), patch.jack (0, 0)->GetId(), false);
    auto* other = mgr.ConnectJacks (patch.jack (5, 0)->GetId(), patch.jack (4, 0)->GetId(), false);
    mgr.SetHoverJack (patch.jack (1, 0)->GetId());

    auto alphaAtMiddle = [] (const juce::Image& image, Cable* cable)
    {
        const auto p = cable->GetMainPath().getPointAlongPath (cable->GetLength() * 0.5f).roundToInt();
        return image.getPixelAt (p.x, p.y).getAlpha();
    };

    // Painting the manager by itself keeps the jacks and the background out of the image, so the
    // alpha read is that of the cables alone.
    const auto shown = paintToImage (mgr);
    EXPECT_EQ (alphaAtMiddle (shown, hovered), 255);
    // The cable away from the hovered jack is drawn at the default transparency: 0.8 * 255 = 204,
    // give or take 2 for blending.
    EXPECT_NEAR (alphaAtMiddle (shown, other), juce::roundToInt (0.8f * 255), 2);

    mgr.SetShowCables (false);
    const auto hidden = paintToImage (mgr);
    EXPECT_EQ (alphaAtMiddle (hidden, hovered), 0);
    EXPECT_EQ (alphaAtMiddle (hidden, other), 0);
}
} // namespace olvane::test

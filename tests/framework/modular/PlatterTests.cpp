// The jack platter: its bounds, the opening and closing animation on the manager's clock, the
// members' slots facing their cables, and the timers that open and close it.
#include "GestureFixture.h"

#include "framework/modular/patch/JackPlatter.h"

namespace olvane::test
{
TEST (PatchPlatterGeometry, ExpandedBoundsGrowByAJackOrToTheCircleOfTheMembers)
{
    struct Case { juce::Rectangle<int> home; int members, jack; juce::Rectangle<int> open; };
    const Case cases[] = {
        { { 100, 100, 20, 20 }, 6, 20, { 80, 80, 60, 60 } },
        // 12 members: d = 2 * (20 * 1.5 * 12 / 2 pi) = 114.6 beyond the grown 80: 17 more each side.
        { { 100, 100, 40, 40 }, 12, 20, { 63, 63, 114, 114 } },
        // 7 members: d = 66.8 beyond 60 by 6.8, truncated and halved to 3.
        { { 100, 100, 20, 20 }, 7, 20, { 77, 77, 66, 66 } },
        // A circle that fits the grown rectangle leaves it as it is.
        { { 0, 0, 100, 100 }, 12, 10, { -10, -10, 120, 120 } },
        { { 5, 6, 20, 20 }, 0, 20, { 5, 6, 20, 20 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JackPlatter::ExpandedBounds (c.home, c.members, c.jack, c.jack), c.open) << c.members;
}

TEST (PatchPlatterGeometry, APlatterBeyondAnEdgeMovesInsideWithoutResizing)
{
    struct Case { juce::Rectangle<int> r, expected; };
    const Case cases[] = {
        { { 760, 10, 60, 60 }, { 740, 10, 60, 60 } },
        { { -15, 10, 60, 60 }, { 0, 10, 60, 60 } },
        { { 10, 470, 60, 60 }, { 10, 440, 60, 60 } },
        { { 10, -3, 60, 60 }, { 10, 0, 60, 60 } },
        { { 10, 10, 60, 60 }, { 10, 10, 60, 60 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JackPlatter::KeepInside (c.r, 800, 500), c.expected) << c.r.toString();
}

TEST (PatchPlatterGeometry, SlotsFaceTheFarEndsAndFreeMembersFillTheRest)
{
    // Eight members on an 80 x 80 platter at (100, 100), slot 0 to the right, clockwise.
    const juce::Point<int> origin (100, 100), centre (140, 140);
    const auto connectedTo = [&] (int index, juce::Point<int> far)
    {
        return JackPlatter::Member { index, JackPlatter::PreferredAngle (centre, far), true, far };
    };

    struct Case { const char* name; juce::Point<int> far; int slot; };
    const Case cases[] = {
        { "right", { 400, 140 }, 0 },
        { "down", { 140, 400 }, 2 },
        // Just above straight left: the first slot clockwise within one step of it.
        { "left and up", { -300, 100 }, 4 },
    };

    for (const auto& c : cases)
    {
        juce::Array<JackPlatter::Member> members;

        for (int i = 0; i < 7; ++i)
            JackPlatter::InsertSorted (members, { i, 0.0f, false, {} });

        JackPlatter::InsertSorted (members, connectedTo (7, c.far));
        const auto order = JackPlatter::AssignSlots (members, 80, 80, 20, origin);

        ASSERT_EQ (order.size(), 8);
        EXPECT_EQ (members[order[c.slot]].index, 7) << c.name;
    }

    EXPECT_FLOAT_EQ (JackPlatter::PreferredAngle (centre, { 400, 140 }), juce::MathConstants<float>::halfPi);
    EXPECT_EQ (JackPlatter::SlotPosition (0, 4, 60, 60, 20), juce::Point<int> (40, 20));
    EXPECT_EQ (JackPlatter::SlotPosition (1, 4, 60, 60, 20), juce::Point<int> (20, 40));

    // Straight up is angle 0: within one step only of slot 6 at 2 pi, which never matches it, so
    // that member waits until no free one is left.
    juce::Array<JackPlatter::Member> members;
    JackPlatter::InsertSorted (members, connectedTo (0, { 140, -300 }));
    JackPlatter::InsertSorted (members, { 1, 0.0f, false, {} });
    JackPlatter::InsertSorted (members, { 2, 0.0f, false, {} });
    JackPlatter::InsertSorted (members, { 3, 0.0f, false, {} });
    const auto order = JackPlatter::AssignSlots (members, 80, 80, 20, origin);
    EXPECT_EQ (members[order[3]].index, 0);
}

TEST_F (GestureTest, TheAnimationTruncatesTowardTheStartAndEndsExactlyAt300Ms)
{
    auto& patch = load (6);
    auto& group = patch.group (1);
    const auto home = group.getBounds();
    ASSERT_EQ (home, juce::Rectangle<int> (140, 100, 20, 20));

    group.Expand (false);
    EXPECT_EQ (group.getBounds(), home);
    EXPECT_TRUE (group.isExpanded && group.isAnimating);
    EXPECT_TRUE (group.isTimerRunning (ZTMultiJack::animationTimerId));
    EXPECT_EQ (group.getTimerInterval (ZTMultiJack::collapseTimerId), ZTMultiJack::collapsePollMs);
    EXPECT_TRUE (group.GetJackAt (0)->isVisible());

    struct Step { int ms; juce::Rectangle<int> bounds; };
    const Step steps[] = {
        { 100, { 134, 94, 33, 33 } },   // a third: 140 - trunc (20 / 3), 20 - trunc (-40 / 3)
        { 150, { 130, 90, 40, 40 } },
        { 300, { 120, 80, 60, 60 } },
    };

    const auto start = nowMs;

    for (const auto& s : steps)
    {
        nowMs = start + s.ms;
        group.AnimationStep();
        EXPECT_EQ (group.getBounds(), s.bounds) << s.ms;
    }

    EXPECT_FALSE (group.isAnimating);
    EXPECT_FALSE (group.isTimerRunning (ZTMultiJack::animationTimerId));
    EXPECT_EQ (group.GetHomeBounds(), home);

    // Closing runs back to the home and hides the members at the end.
    group.Collapse();
    nowMs += 300;
    group.AnimationStep();
    EXPECT_EQ (group.getBounds(), home);
    EXPECT_FALSE (group.isExpanded || group.isAnimating);
    EXPECT_FALSE (group.GetJackAt (0)->isVisible());
}

TEST_F (GestureTest, WithoutAnimationsTheFirstStepIsFinalAndPlattersStayInsideTheManager)
{
    auto& patch = load (6);
    mgr().GetCableSettings().doJackPlatterAnimations = false;

    struct Case { juce::Point<int> home; juce::Rectangle<int> open; };
    const Case cases[] = {
        { { 140, 100 }, { 120, 80, 60, 60 } },
        { { 790, 100 }, { 740, 80, 60, 60 } },
        { { 5, 470 }, { 0, 440, 60, 60 } },
    };

    for (const auto& c : cases)
    {
        auto& group = patch.group (1);
        group.setTopLeftPosition (c.home);
        EXPECT_EQ (group.GetHomeBounds().getPosition(), c.home);

        group.Expand (false);
        EXPECT_EQ (group.getBounds(), c.open) << c.home.toString();
        EXPECT_FALSE (group.isAnimating);

        // Moving an open platter does not move its home.
        group.setTopLeftPosition (300, 300);
        EXPECT_EQ (group.GetHomeBounds().getPosition(), c.home);

        group.Collapse();
        EXPECT_EQ (group.getBounds().getPosition(), c.home);
    }
}

TEST_F (GestureTest, MembersTakeTheSlotFacingTheirCable)
{
    auto& patch = load (4);
    mgr().GetCableSettings().doJackPlatterAnimations = false;
    patch.connect (patch.jack (0, 0), patch.jack (1, 0));
    auto& group = patch.group (0);
    ASSERT_EQ (group.GetNumJacks(), 4);

    // Group 0 opens to (20, 20, 60, 60), centre (50, 50); group 1 is moved right, then below.
    struct Case { juce::Point<int> farGroup; juce::Point<int> slot; };
    const Case cases[] = {
        { { 240, 40 }, { 40, 20 } },   // slot 0
        { { 40, 240 }, { 20, 40 } },   // slot 1 of 4
    };

    for (const auto& c : cases)
    {
        patch.group (1).setTopLeftPosition (c.farGroup);
        group.Expand (false);
        EXPECT_EQ (patch.jack (0, 0)->getPosition(), c.slot) << c.farGroup.toString();
        group.Collapse();
    }
}

TEST_F (GestureTest, TimersOpenAfterAHoverAndCloseOnceThePointerHasLeft)
{
    auto& patch = load (2);
    mgr().GetCableSettings().doJackPlatterAnimations = false;
    patch.connect (patch.jack (0, 0), patch.jack (1, 0));
    auto& group = patch.group (1);

    // The hint needs a connected member and starts the two seconds; it opens only with the
    // pointer still over the group.
    patch.group (2).SetHoverHint (true);
    EXPECT_FALSE (patch.group (2).isMouseOver);

    group.SetHoverHint (true);
    EXPECT_TRUE (group.isMouseOver);
    EXPECT_EQ (group.getTimerInterval (ZTMultiJack::hoverOpenTimerId), ZTMultiJack::hoverOpenMs);

    pointer = { 10, 10 };
    group.timerCallback (ZTMultiJack::hoverOpenTimerId);
    EXPECT_FALSE (group.isExpanded);
    EXPECT_FALSE (group.isTimerRunning (ZTMultiJack::hoverOpenTimerId));

    group.SetHoverHint (false);
    group.SetHoverHint (true);
    pointer = centreOf (group);
    group.timerCallback (ZTMultiJack::hoverOpenTimerId);
    EXPECT_TRUE (group.isExpanded);

    // Timer 12 polls: the pointer inside keeps it open, outside closes it.
    group.timerCallback (ZTMultiJack::collapseTimerId);
    EXPECT_TRUE (group.isExpanded);
    pointer = { 10, 10 };
    group.timerCallback (ZTMultiJack::collapseTimerId);
    EXPECT_FALSE (group.isExpanded);

    // A touch gives the pointer 2.2 s.
    group.Expand (true);
    EXPECT_EQ (group.getTimerInterval (ZTMultiJack::collapseTimerId), ZTMultiJack::touchCollapsePollMs);
}

TEST_F (GestureTest, HitsCountOnTheGroupAndOnItsMembers)
{
    auto& patch = load (6);
    mgr().GetCableSettings().doJackPlatterAnimations = false;
    auto& group = patch.group (1);
    group.Expand (false);

    auto* member = group.GetJackAt (0);
    member->setTopLeftPosition (group.getWidth() + 5, 0);
    EXPECT_TRUE (group.hitTest (1, 1));
    EXPECT_TRUE (group.hitTest (group.getWidth() + 10, 5));
    EXPECT_FALSE (group.hitTest (group.getWidth() + 10, group.getHeight() + 10));
}
} // namespace olvane::test

// Whether a widget is on screen: only a component in a real window is showing. Needs a display
// with a window manager (the "gui" tests).
#include "TestWidget.h"

#include "../../dialogs/WindowManagerCheck.h"

#include <gtest/gtest.h>

using namespace olvane::test;

TEST (ZTComponentOnScreen, AWidgetIsOnScreenWhileSomeOfItSurvivesEveryAncestorsClip)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    juce::Component window, panel;
    TestWidget widget;
    window.setBounds (0, 0, 300, 200);
    panel.setBounds (50, 50, 100, 100);
    window.addAndMakeVisible (panel);
    panel.addAndMakeVisible (widget);

    EXPECT_FALSE (widget.IsOnScreen()) << "not in a window";

    window.addToDesktop (0);
    window.setVisible (true);

    struct Case { juce::Rectangle<int> bounds; bool onScreen; };
    const Case cases[] = {
        { { 10, 10, 20, 20 }, true },
        { { 90, 90, 40, 40 }, true },      // partly clipped by the panel
        { { 120, 10, 20, 20 }, false },    // right of the panel, although inside the window
        { { -30, 10, 20, 20 }, false },
        { { 10, 10, 0, 20 }, false },
    };

    for (const auto& c : cases)
    {
        widget.setBounds (c.bounds);
        EXPECT_EQ (widget.IsOnScreen(), c.onScreen) << c.bounds.toString();
    }

    // Scaled by 2 about the window's origin, the panel covers (100, 100) to (300, 300).
    panel.setTransform (juce::AffineTransform::scale (2.0f));
    widget.setBounds (70, 70, 10, 10);
    EXPECT_EQ (widget.IsOnScreen(), false) << "beyond the window once scaled";
    widget.setBounds (40, 10, 10, 10);
    EXPECT_EQ (widget.IsOnScreen(), true);

    widget.setVisible (false);
    EXPECT_FALSE (widget.IsOnScreen());

    window.removeFromDesktop();
}

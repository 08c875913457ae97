// Value bubbles under the real mouse, in a real window: needs a display with a window manager
// (the "gui" tests).
#include "ValueWidget.h"

#include "../../dialogs/WindowManagerCheck.h"

#include "framework/component/ModifiedTooltipWindow.h"
#include "framework/component/ZTToolTip.h"
#include "support/ComponentImage.h"

using namespace olvane::test;

namespace
{
/** Runs the message loop until the condition holds or the time is up. */
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

/** Moves the pointer through another X client. A warp of our own followed by a pointer query (a
    round trip) would pull the motion event into Xlib's queue, where JUCE, which waits on the
    connection's socket, does not see it until some other traffic arrives; a window with nothing
    else going on then never hears of the pointer. */
bool moveMouseTo (juce::Point<int> screenPosition)
{
    juce::ChildProcess process;

    if (! process.start ("xdotool mousemove " + juce::String (screenPosition.x) + " " + juce::String (screenPosition.y)))
        return false;

    process.waitForProcessToFinish (10000);
    return process.getExitCode() == 0;
}

using ValueBubbleOnScreen = InstanceFixture;
} // namespace

TEST_F (ValueBubbleOnScreen, ARestingMouseRaisesTheBubbleAndMovingAwayFadesIt)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "install xdotool (scripts/install-deps.sh)";

    WidgetInstance instance;
    auto knob = instance.MakeWidget ("Cutoff");
    instance.module.controlText = [&knob] (ZTControlDescriptor*) { return juce::String (knob->value, 2) + " %"; };
    auto& gui = instance.gui();
    auto& tips = instance.tips();
    ModifiedTooltipWindow window;

    gui.setTopLeftPosition (60, 60);
    gui.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    gui.setVisible (true);
    gui.toFront (true);
    ASSERT_TRUE (waitFor ([&] { return gui.isShowing() && gui.getPeer() != nullptr; }));

    // The window manager may still move the window, and a window mapped under a resting pointer
    // hears of no pointer: the mouse goes to the widget, wriggling, until JUCE sees it there.
    int wriggles = 0;
    ASSERT_TRUE (waitFor ([&] {
        const auto centre = knob->getScreenBounds().getCentre();
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();

        if (mouse.getComponentUnderMouse() != knob.get())
            moveMouseTo (centre + (++wriggles % 2 == 0 ? juce::Point<int> (5, 5) : juce::Point<int>()));

        auto* t = tips.FindTip (knob.get());
        return t != nullptr && t->isVisible();
    })) << "the hover bubble shows once the mouse rests on the widget; under the mouse: "
        << [] { auto* c = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
                return c == nullptr ? juce::String ("nothing") : juce::String (typeid (*c).name()) + " " + c->getName(); }()
        << ", waiting: " << (tips.GetHovered() != nullptr) << ", mouse " << juce::Desktop::getMousePosition().toString()
        << ", widget " << knob->getScreenBounds().toString();
    auto* tip = tips.FindTip (knob.get());
    EXPECT_TRUE (tip->IsHover());
    EXPECT_TRUE (waitFor ([&] { return tip->GetShownText() == "0.50 %"; }));
    savePng (gui.createComponentSnapshot (gui.getLocalBounds()),
             juce::File::getCurrentWorkingDirectory().getChildFile ("value-bubble-hover-on-screen.png"));

    // Three pixels further, still over the widget: the bubble fades, then leaves its parent.
    moveMouseTo (knob->getScreenBounds().getCentre() + juce::Point<int> (3, 0));
    EXPECT_TRUE (waitFor ([&] { return ! tip->isVisible(); }));
    EXPECT_TRUE (waitFor ([&] { return tip->getParentComponent() == nullptr; }));

    // The entry field over the widget takes a typed value from the keyboard.
    tips.EditValue (knob.get());
    auto* editor = tip->GetLabel()->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (waitFor ([&] { return editor->hasKeyboardFocus (true); }, 2000));
    savePng (gui.createComponentSnapshot (gui.getLocalBounds()),
             juce::File::getCurrentWorkingDirectory().getChildFile ("value-bubble-edit-on-screen.png"));

    editor->setText ("0,25");
    gui.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitFor ([&] { return ! tips.IsEditing(); }, 2000)) << "the editor reports Return through the message loop";
    EXPECT_DOUBLE_EQ (knob->value, 0.25);
    EXPECT_EQ (gui.GetUndoManager().getUndoDescription(), "Edit Cutoff");
    EXPECT_FALSE (tips.IsEditing());

    // A widget that asks for its ordinary tooltip gets its text from the window, not a bubble.
    knob->ordinaryTooltip = true;
    knob->setTooltip ("Cutoff knob");
    gui.getPeer()->grabFocus();
    EXPECT_TRUE (waitFor ([&] { return window.getTipFor (*knob) == "Cutoff knob"; }, 2000));

    tips.DeleteAllTips();
    gui.removeFromDesktop();
}

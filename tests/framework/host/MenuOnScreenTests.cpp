// A real popup menu in a real window: needs a display with a window manager (the "gui" tests).
#include "ServicesInstance.h"

#include "../../dialogs/WindowManagerCheck.h"

#include <gtest/gtest.h>

using namespace olvane::test;

TEST (StringListMenuOnScreen, EscapeClosesTheMenuAndNothingIsChosen)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    ServicesInstance instance;
    auto* gui = instance.core.GetGuiManager();
    gui->SetMenuRunner (nullptr);   // back to the modal menu the program shows
    gui->addToDesktop (0);
    gui->setVisible (true);
    auto& anchor = instance.addWidget ({ 100, 100, 80, 30 });

    // A menu closes itself at once while no window of the program has the focus, as when the user
    // switched to another program: the window takes it first, with the pointer kept over it so that
    // the window manager does not give it elsewhere.
    juce::Desktop::setMousePosition (gui->getScreenBounds().getCentre());

    for (auto until = juce::Time::getMillisecondCounter() + 20000;
         ! juce::Process::isForegroundProcess() && juce::Time::getMillisecondCounter() < until;)
    {
        if (auto* peer = gui->getPeer(); peer != nullptr && ! peer->isFocused())
            peer->grabFocus();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    ASSERT_TRUE (juce::Process::isForegroundProcess()) << "the window never got the focus";

    /** Presses Escape in the menu's window once it shows; should that not close it, the menu is
        dismissed after a while so the test ends. */
    struct User : juce::Timer
    {
        ~User() override { stopTimer(); }

        void timerCallback() override
        {
            ticks += 1;
            auto* menu = juce::Component::getCurrentlyModalComponent();

            if (! pressed && menu != nullptr && menu->isShowing())
            {
                pressed = true;

                if (auto* peer = menu->getPeer())
                    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            }
            else if (ticks > 200 && juce::PopupMenu::dismissAllActiveMenus())
            {
                stopTimer();
            }
        }

        int ticks = 0;
        bool pressed = false;
    } user;

    user.startTimer (25);

    const char* texts[] = { "Copy", "{sep}", "Paste" };
    EXPECT_EQ (instance.host.ShowPopupMenu (texts, 3, -1, anchor.GetId()), -1);
    EXPECT_TRUE (user.pressed);
    EXPECT_LT (user.ticks, 200) << "Escape did not close the menu";

    gui->removeFromDesktop();
}

// The drop-down state reaching a real menu window, and the menu following the real pointer by it.
// Needs a display with a window manager (the "gui" tests); without one the tests skip.
#include "ServerPress.h"
#include "WindowManagerCheck.h"

#include "support/EventRecorder.h"
#include "support/RealPointer.h"
#include "ui/ZTPopupMenu.h"

#include <gtest/gtest.h>

#include <map>

using olvane::test::EventRecorder;
using olvane::test::RealPointer;

namespace
{
    /** Records how each item was drawn last: what the user sees highlighted. */
    struct MenuPaintRecorder : public juce::LookAndFeel_V4
    {
        void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override
        {
            drawn[text] = isHighlighted;
            juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                                     text, shortcutKeyText, icon, textColour);
        }

        std::map<juce::String, bool> drawn;
    };

    /** The menu's owner: a press on it opens the menu, as a drop-down's does. */
    struct MenuOwner : public juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override   { if (onPress) onPress(); }
        void mouseUp (const juce::MouseEvent&) override     { ++releases; }

        std::function<void()> onPress;
        int releases = 0;
    };

    class PopupMenuWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! olvane::test::windowManagerIsRunning())
                GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

            // An open menu closes itself while no window of the program has the focus. The focus
            // is taken here, not asked of the window manager (toFront): its answer could come
            // while a menu is open, and JUCE closes the menu when its owner's frame is restacked.
            target.setBounds (100, 100, 200, 30);
            target.setWantsKeyboardFocus (true);
            target.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            target.setVisible (true);

            // The window manager gives the focus to the window under the pointer: keep the
            // pointer over the menu's owner, or the menu closes when the focus wanders off.
            juce::Desktop::setMousePosition (target.getScreenBounds().getCentre());

            // Until JUCE has handled the focus, the window manager's events about the new window
            // are still on their way; one reaching it while a menu is modal closes the menu.
            ASSERT_TRUE (EventRecorder::pumpUntil ([this]
            {
                if (auto* peer = target.getPeer(); peer != nullptr && ! peer->isFocused())
                    peer->grabFocus();

                return target.hasKeyboardFocus (false);
            })) << "the window never got the focus";

            for (int i = 1; i <= 3; ++i)
                menu.addItem (i, "Item " + juce::String (i));

            menu.setLookAndFeel (&painter);
            broadcaster.addActionListener (&menu);
        }

        void TearDown() override
        {
            broadcaster.removeActionListener (&menu);
            juce::PopupMenu::dismissAllActiveMenus();
            EventRecorder::pumpUntil ([this] { return menu.GetMenuWindow() == nullptr; }, 2000);
        }

        /** The state the open window carries, or -1 without a window. */
        int windowState() const     { return menu.GetWindowDropdownState(); }

        juce::PopupMenu::Options options()   { return juce::PopupMenu::Options().withTargetComponent (&target); }

        /** A press on the owner opens the menu and sends `message` to it, as a drop-down would. */
        void openByPress (const juce::String& message)
        {
            result = -1;
            target.onPress = [this, message]
            {
                menu.showMenuAsync (options(), [this] (int r) { result = r; });
                broadcaster.sendActionMessage (message);
            };

            // xdotool's move waits for the pointer to move: it is moved only when elsewhere.
            const auto onTarget = target.getScreenBounds().getCentre().translated (40, 0);

            if (juce::Desktop::getMousePosition() != onTarget)
                ASSERT_TRUE (RealPointer::MoveTo (onTarget, [] { return true; }));

            ASSERT_TRUE (RealPointer::Press ([this] { return menu.GetMenuWindow() != nullptr; })) << "the press opened no menu";
            target.onPress = nullptr;
        }

        juce::Point<int> itemCentre (int index) const
        {
            auto* item = menu.GetMenuWindow()->getChildComponent (index);
            return item->getScreenBounds().getCentre();
        }

        /** Lets the menu's trackers run: they tick every 50 ms on the message thread, as this
            timer does, so six of its ticks give them at least four, over 250 ms. */
        static void letTheTrackersTick()
        {
            struct Ticks : public juce::Timer
            {
                void timerCallback() override   { ++count; }
                int count = 0;
            } ticks;

            ticks.startTimer (50);
            EventRecorder::pumpUntil ([&] { return ticks.count >= 6; });
        }

        /** The items drawn highlighted in a paint of the whole window made from now on. */
        juce::StringArray highlighted()
        {
            auto* window = menu.GetMenuWindow();

            if (window == nullptr)
                return { "(no window)" };

            painter.drawn.clear();
            window->repaint();
            EventRecorder::pumpUntil ([this] { return painter.drawn.size() == 3 || menu.GetMenuWindow() == nullptr; });

            juce::StringArray texts;

            for (auto& [text, isHighlighted] : painter.drawn)
                if (isHighlighted)
                    texts.add (text);

            return texts;
        }

        MenuPaintRecorder painter;
        MenuOwner target;
        ZTPopupMenu menu;
        juce::ActionBroadcaster broadcaster;   // goes first: no message outlives the menu
        int result = -1;
    };
} // namespace

TEST_F (PopupMenuWindow, APressHeldFromOutsideWhileActiveNeitherHighlightsNorPicks)
{
    openByPress ("dropdownActive");
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return windowState() == ZTPopupMenu::dropdownActiveState; }));

    const auto item2 = itemCentre (1);
    ASSERT_TRUE (RealPointer::MoveTo (item2, [&] { return juce::Desktop::getMousePosition() == item2; }));
    letTheTrackersTick();
    EXPECT_EQ (highlighted().joinIntoString (","), "") << "the timer followed the held press";

    ASSERT_TRUE (RealPointer::Release ([this] { return target.releases == 1; }));
    letTheTrackersTick();
    EXPECT_EQ (result, -1) << "the release over an item picked it";
    EXPECT_NE (menu.GetMenuWindow(), nullptr) << "the release closed the menu";
}

TEST_F (PopupMenuWindow, WhileActiveTheWindowsOwnEventsStillHighlightAndAClickPicks)
{
    // Set at once: before the first tick, which closes a menu while the window manager has
    // moved the focus for a moment.
    menu.showMenuAsync (options(), [this] (int r) { result = r; });
    menu.SetDropdownActive (true);
    ASSERT_EQ (windowState(), ZTPopupMenu::dropdownActiveState);

    // Moved without a button, the pointer's events reach the menu window itself. The jump into
    // the window reaches JUCE as an entry only; the step inside it is a move.
    const auto item3 = itemCentre (2);
    ASSERT_TRUE (RealPointer::MoveTo (item3.translated (-4, 0), [] { return true; }));
    ASSERT_TRUE (RealPointer::MoveTo (item3, [this] { return highlighted() == juce::StringArray { "Item 3" }; }));

    letTheTrackersTick();   // JUCE ignores a release in the menu's first quarter second
    ASSERT_TRUE (RealPointer::Press ([] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }));
    ASSERT_TRUE (RealPointer::Release ([this] { return result == 3; })) << result;
}

TEST_F (PopupMenuWindow, InactiveWhileTheButtonIsHeldWaitsForTheReleaseWhichPicksNothing)
{
    openByPress ("dropdownActive");
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return windowState() == ZTPopupMenu::dropdownActiveState; }));
    const auto item2 = itemCentre (1);
    ASSERT_TRUE (RealPointer::MoveTo (item2, [&] { return juce::Desktop::getMousePosition() == item2; }));

    broadcaster.sendActionMessage ("dropdownInactive");
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return windowState() == ZTPopupMenu::dropdownInactiveState; }));
    letTheTrackersTick();
    EXPECT_EQ (highlighted().joinIntoString (","), "") << "the timer followed the press still held";

    // Released, the trackers forget the press and follow the pointer again: it rests on item 2.
    ASSERT_TRUE (RealPointer::Release ([this] { return target.releases == 1; }));
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return highlighted() == juce::StringArray { "Item 2" }; }));
    letTheTrackersTick();
    EXPECT_EQ (result, -1) << "the release picked the item";
    ASSERT_NE (menu.GetMenuWindow(), nullptr) << "the release closed the menu";

    ASSERT_TRUE (RealPointer::Press ([] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }));
    ASSERT_TRUE (RealPointer::Release ([this] { return result == 2; })) << "the next click picks: " << result;
}

TEST_F (PopupMenuWindow, OtherTextsLeaveJucesTrackingOfAHeldPress)
{
    // JUCE's own menu follows a press held from outside over the items.
    for (auto* text : { "dropdownactive", "DropdownActive", "dropdownActive " })
    {
        SCOPED_TRACE (text);
        openByPress (text);
        ASSERT_TRUE (EventRecorder::deliverQueued());
        EXPECT_EQ (windowState(), ZTPopupMenu::dropdownNormalState);

        const auto item2 = itemCentre (1);
        EXPECT_TRUE (RealPointer::MoveTo (item2, [this] { return highlighted() == juce::StringArray { "Item 2" }; }));

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (RealPointer::Release ([this] { return menu.GetMenuWindow() == nullptr; }));
    }
}

TEST_F (PopupMenuWindow, AClickThatCameWithAReplyIsHandledWithoutAnotherEvent)
{
    // Xlib takes the events that arrive while it waits for a reply into a queue of its own, and
    // the display's socket then no longer wakes the message loop for them. An open menu asks for
    // the pointer's position twenty times a second, so its clicks often arrive that way.
    int presses = 0;
    target.onPress = [&] { ++presses; };

    for (const bool down : { true, false })
    {
        SCOPED_TRACE (down ? "press" : "release");
        ASSERT_TRUE (olvane::test::pressLeftButtonOnServer (down));
        juce::Desktop::getMousePosition();   // a reply, which comes after the button's event

        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return down ? presses == 1 : target.releases == 1; }))
            << "the event waited for another one";
    }
}

TEST_F (PopupMenuWindow, TheStateReachesTheOpenWindow)
{
    menu.SetDropdownActive (true);
    menu.showMenuAsync (options());

    ASSERT_NE (menu.GetMenuWindow(), nullptr);
    EXPECT_EQ (windowState(), ZTPopupMenu::dropdownNormalState) << "a new window starts normal";

    broadcaster.sendActionMessage ("dropdownActive");
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return windowState() == ZTPopupMenu::dropdownActiveState; }));

    broadcaster.sendActionMessage ("dropdownactive");
    broadcaster.sendActionMessage ("dropdownInactive");
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return windowState() == ZTPopupMenu::dropdownInactiveState; }));
    EXPECT_EQ (menu.GetDropdownState(), ZTPopupMenu::dropdownInactiveState);

    // A copy or a move of the shown menu has no window and starts normal; the menu keeps its window.
    ZTPopupMenu copy (menu);
    ZTPopupMenu assigned;
    assigned = menu;
    ZTPopupMenu moveAssigned;
    moveAssigned = std::move (menu);
    ZTPopupMenu moved (std::move (menu));

    for (auto* other : { &copy, &assigned, &moveAssigned, &moved })
    {
        EXPECT_EQ (other->GetMenuWindow(), nullptr);
        EXPECT_EQ (other->GetDropdownState(), ZTPopupMenu::dropdownNormalState);
    }

    EXPECT_EQ (moveAssigned.getNumItems(), 3);
    EXPECT_EQ (windowState(), ZTPopupMenu::dropdownInactiveState) << "the shown menu keeps its window";
}

TEST_F (PopupMenuWindow, AStateChangeAfterTheWindowClosedTouchesNothing)
{
    int result = -1;
    menu.showMenuAsync (options(), [&result] (int r) { result = r; });
    ASSERT_NE (menu.GetMenuWindow(), nullptr);

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return result == 0 && menu.GetMenuWindow() == nullptr; }))
        << "the window is deleted once the menu is dismissed";

    // Under the sanitizers: the deleted window is not touched.
    broadcaster.sendActionMessage ("dropdownActive");
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return menu.GetDropdownState() == ZTPopupMenu::dropdownActiveState; }));
    menu.SetDropdownActive (false);
    EXPECT_EQ (menu.GetMenuWindow(), nullptr);
}

TEST_F (PopupMenuWindow, AModalShowHoldsItsWindowOnlyWhileItRuns)
{
    int stateInside = -1;
    bool hadWindow = false;

    // Queued behind the show's own look-up of its window.
    juce::MessageManager::callAsync ([&]
    {
        juce::MessageManager::callAsync ([&]
        {
            hadWindow = menu.GetMenuWindow() != nullptr;
            menu.SetDropdownActive (true);
            stateInside = windowState();
            juce::PopupMenu::dismissAllActiveMenus();
        });
    });

    EXPECT_EQ (menu.showMenu (options()), 0);
    EXPECT_TRUE (hadWindow);
    EXPECT_EQ (stateInside, ZTPopupMenu::dropdownActiveState);
    EXPECT_EQ (menu.GetMenuWindow(), nullptr);
}

TEST_F (PopupMenuWindow, AMenuWithoutItemsOpensNoWindow)
{
    ZTPopupMenu empty;
    empty.showMenuAsync (options());
    EXPECT_EQ (empty.GetMenuWindow(), nullptr);
    empty.SetDropdownActive (true);
    EXPECT_EQ (empty.GetDropdownState(), ZTPopupMenu::dropdownActiveState);
}

namespace
{
    /** A window of the program's own that counts presses and knows whether the pointer is over it. */
    struct ClickTarget : public juce::Component
    {
        void mouseEnter (const juce::MouseEvent&) override  { entered = true; }
        void mouseDown (const juce::MouseEvent&) override   { ++presses; }
        void mouseUp (const juce::MouseEvent&) override     { ++releases; }

        bool entered = false;
        int presses = 0, releases = 0;
    };

    /** Shows the window under the pointer and waits until it has the focus and the pointer's
        entry: the window manager's events about it have come, and none is left to wake the
        message loop for a click. */
    bool showUnderThePointer (ClickTarget& window)
    {
        window.setBounds (100, 100, 200, 30);
        window.setWantsKeyboardFocus (true);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);

        if (window.getPeer() == nullptr || ! RealPointer::WaitUntilMapped (*window.getPeer()))
            return false;

        juce::Desktop::setMousePosition (window.getScreenBounds().getCentre());

        return EventRecorder::pumpUntil ([&window]
        {
            if (auto* peer = window.getPeer(); peer != nullptr && ! peer->isFocused())
                peer->grabFocus();

            return window.entered && window.hasKeyboardFocus (false);
        });
    }
} // namespace

TEST (JuceStartedAgain, AClickThatCameWithAReplyIsHandledInEveryLife)
{
    // A plug-in's JUCE ends with its last instance and starts again with the next one, in the same
    // process. JUCE may end right after a window closed, whose X traffic left events in Xlib's
    // queue, or with a press that a reply brought in still waiting for its dispatch: what was
    // posted for them goes with the message queue, and the next life must still hear its clicks.
    if (! olvane::test::windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    for (const bool pressPending : { false, true })
    {
        SCOPED_TRACE (pressPending ? "JUCE ended with a press waiting for its dispatch" : "JUCE ended right after a window closed");

        {
            auto window = std::make_unique<ClickTarget>();
            ASSERT_TRUE (showUnderThePointer (*window)) << "the window of the life before never got the focus";

            if (pressPending)
            {
                ASSERT_TRUE (olvane::test::pressLeftButtonOnServer (true));
                juce::Desktop::getMousePosition();   // a reply, which brings the press into Xlib's queue
            }

            window.reset();
        }

        juce::shutdownJuce_GUI();
        juce::initialiseJuce_GUI();

        if (pressPending)
        {
            ASSERT_TRUE (olvane::test::pressLeftButtonOnServer (false));
        }

        ClickTarget window;
        ASSERT_TRUE (showUnderThePointer (window)) << "the window of the next life never got the focus";

        // The reply brings the event into Xlib's queue; its dispatch is posted then, so it has run
        // once everything posted before a marker has.
        for (const bool down : { true, false })
        {
            SCOPED_TRACE (down ? "press" : "release");
            ASSERT_TRUE (olvane::test::pressLeftButtonOnServer (down));
            juce::Desktop::getMousePosition();

            ASSERT_TRUE (EventRecorder::deliverQueued());
            EXPECT_EQ (down ? window.presses : window.releases, 1) << "the event waits for another one";
        }
    }
}

/*
 * Tests how the shared SafeDialogManager arranges several dialogs at once. Modal ones are stacked
 * on a single veil over the host, where only the newest is enabled, while non-modal ones lie
 * directly in the main component and are hidden as long as a modal one is up. State such as
 * parents, order and enablement is mostly checked right after a call, but events are broadcast
 * through the message loop, so the tests pump it before they look at the recorded messages.
 */
#include "DialogTestSupport.h"

#include "dialogs/SafeBackground.h"
#include "dialogs/SafeMsgDialog.h"
#include "services/Events.h"
#include "support/ComponentImage.h"

using namespace olvane::test;

namespace
{
    class SafeDialogManagerTest : public DialogFixture {};

    // Takes the size of the content and returns the bounds of the frame: a height of 100 becomes
    // 100 plus the title bar.
    juce::Rectangle<int> place (int x, int y, int w, int h) { return { x, y, w, h + SafeDialog::titleBarHeight }; }
} // namespace

TEST_F (SafeDialogManagerTest, StackedModalDialogsShareOneVeilAndOnlyTheTopOneIsLive)
{
    RecordingOwner firstOwner, secondOwner;
    SafeMsgDialog first (&firstOwner, &main), second (&secondOwner, &main);

    first.AskYesNo ("first", 1, "First", "First question?", {}, {}, {});
    second.ShowMessageBox ("second", 2, "Second", "Second message.", {}, {});

    auto* veil = manager().GetBackdrop();
    ASSERT_NE (veil, nullptr);
    auto* firstFrame = first.GetFrame();
    auto* secondFrame = second.GetFrame();

    EXPECT_EQ (manager().GetNumModalDialogs(), 2);
    EXPECT_EQ (veil->getParentComponent(), &host);
    EXPECT_EQ (host.getChildren().getLast(), veil) << "the veil covers the window";
    EXPECT_EQ (veil->getBounds(), host.getLocalBounds());
    EXPECT_EQ (firstFrame->getParentComponent(), veil);
    EXPECT_EQ (secondFrame->getParentComponent(), veil);
    EXPECT_EQ (veil->getChildren().getLast(), secondFrame) << "the newer one is on top";
    EXPECT_TRUE (secondFrame->isEnabled());
    EXPECT_FALSE (firstFrame->isEnabled());

    // The older question cannot be answered from behind.
    first.GetButtonForResult (3)->triggerClick();
    // triggerClick only posts the click, so the loop must run before the missing answer means
    // anything.
    settle();
    EXPECT_TRUE (firstOwner.answers.empty());

    second.GetButtonForResult (1)->triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return secondOwner.answers.size() == 1; }));
    // The older dialog is enabled again by the time the newer one's answer has been seen, with no
    // further wait.
    EXPECT_TRUE (firstFrame->isEnabled()) << "the next one comes back";
    EXPECT_EQ (veil->getParentComponent(), &host);
    EXPECT_EQ (manager().GetNumModalDialogs(), 1);

    first.GetButtonForResult (3)->triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return firstOwner.answers.size() == 1; }));
    EXPECT_EQ (firstOwner.answers[0].result, 3);
    EXPECT_EQ (veil->getParentComponent(), nullptr) << "the veil goes with the last one";

    // Two dialogs give two showing and two closing events; the older one's return to the top is
    // not announced as a new showing.
    ASSERT_TRUE (waitUntil ([&] { return events.getMessages().size() == 4; }));
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ Events::showingModalDialog, Events::showingModalDialog,
                                                          Events::closingModalDialog, Events::closingModalDialog }));
}

TEST_F (SafeDialogManagerTest, NonModalDialogsHideBehindAModalOneAndReturnInTheirOrder)
{
    SafeDialog a (false, false, false), b (false, false, false), modal (true, false, false);
    auto ca = makeContent (200, 100), cb = makeContent (200, 100), cm = makeContent (300, 150);
    auto ra = place (10, 10, 200, 100), rb = place (50, 50, 200, 100);

    a.ShowDialog (&main, ca.get(), "A", ra, "a");
    b.ShowDialog (&main, cb.get(), "B", rb, "b");
    EXPECT_EQ (a.getParentComponent(), &main);
    EXPECT_TRUE (a.isAlwaysOnTop());
    // A higher child index is nearer the front, so B, shown later, starts above A.
    EXPECT_GT (main.getIndexOfChildComponent (&b), main.getIndexOfChildComponent (&a));

    // A click on A's frame brings it in front of B.
    const juce::Point<int> titleBar (20, 10);
    // The position equals the down position, which makes this a plain press and not a drag.
    a.mouseDown (mouseAt (a, titleBar, titleBar));
    EXPECT_GT (main.getIndexOfChildComponent (&a), main.getIndexOfChildComponent (&b));

    modal.ShowCentred (&main, cm.get(), "Modal", "modal");
    EXPECT_FALSE (a.isVisible());
    EXPECT_FALSE (b.isVisible());

    modal.CloseDialog();
    EXPECT_TRUE (a.isVisible());
    EXPECT_TRUE (b.isVisible());
    // The order restored is the one the click made, not the order in which the dialogs were first
    // shown.
    EXPECT_GT (main.getIndexOfChildComponent (&a), main.getIndexOfChildComponent (&b)) << "A stays in front";
    EXPECT_EQ (manager().GetNumNonModalDialogs(), 2);

    settle();
    // The list is compared only after settling, so that a late event from a non-modal dialog would
    // still be in it.
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ Events::showingModalDialog, Events::closingModalDialog }))
        << "non-modal dialogs are not announced";
}

TEST_F (SafeDialogManagerTest, AClickOnAModalFrameAnnouncesItAgainWithoutRestacking)
{
    SafeDialog older (true, false, false), newer (true, false, false);
    auto c1 = makeContent (300, 150), c2 = makeContent (300, 150);
    older.ShowCentred (&main, c1.get(), "Older", "older");
    newer.ShowCentred (&main, c2.get(), "Newer", "newer");
    ASSERT_TRUE (waitUntil ([&] { return events.count (Events::showingModalDialog) == 2; }));

    const juce::Point<int> titleBar (20, 10);
    // Two showing events have arrived by now, so a count of three can only come from this click.
    newer.mouseDown (mouseAt (newer, titleBar, titleBar));
    ASSERT_TRUE (waitUntil ([&] { return events.count (Events::showingModalDialog) == 3; }));
    EXPECT_EQ (manager().GetBackdrop()->getChildren().getLast(), &newer);

    // The one held behind ignores the click altogether.
    older.mouseDown (mouseAt (older, titleBar, titleBar));
    // An event that must not come cannot be waited for, so the queue is drained before the count
    // is compared.
    settle();
    EXPECT_EQ (events.count (Events::showingModalDialog), 3);
    EXPECT_FALSE (older.isEnabled());
    EXPECT_TRUE (manager().IsFrontDialog (&newer));
}

TEST_F (SafeDialogManagerTest, TheVeilDimsTheWindowAndSwallowsClicksEvenWhenInvisible)
{
    struct Painted : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } painted;
    // A white surface over the whole main component gives the veil a known colour to dim.
    painted.setBounds (main.getLocalBounds());
    main.addAndMakeVisible (painted);

    SafeDialog dialog (true, false, false);
    auto content = makeContent (200, 100);
    dialog.ShowCentred (&main, content.get(), "Veiled", "veiled");

    auto image = paintToImage (host);
    // Each channel goes 60 % of the way from 255 to 85: 255 - 0.6 * 170 = 153. The pixel at (5, 5)
    // lies well outside the small centred dialog, so only the veil covers it.
    const auto expected = juce::Colours::white.interpolatedWith (juce::Colour (0xff555555), 0.6f);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (5, 5), expected)) << image.getPixelAt (5, 5).toDisplayString (true);
    EXPECT_EQ (host.getComponentAt (5, 5), manager().GetBackdrop());

    // With alpha 0 the pixel is plain white again, but the veil remains a visible component and is
    // still what the hit test finds.
    manager().GetBackdrop()->SetAlpha (0.0f);
    image = paintToImage (host);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (5, 5), juce::Colours::white));
    EXPECT_EQ (host.getComponentAt (5, 5), manager().GetBackdrop()) << "still blocks clicks";
}

TEST_F (SafeDialogManagerTest, CloseAllClosesEveryModalDialog)
{
    SafeDialog d1 (true, false, false), d2 (true, false, false);
    auto c1 = makeContent (300, 150), c2 = makeContent (300, 150);
    d1.ShowCentred (&main, c1.get(), "One", "one");
    d2.ShowCentred (&main, c2.get(), "Two", "two");

    manager().CloseAll();
    // Checked without pumping: the dialogs are closed and their content detached when CloseAll
    // returns.
    EXPECT_EQ (manager().GetNumModalDialogs(), 0);
    EXPECT_FALSE (d1.IsContentAttached());
    EXPECT_FALSE (d2.IsContentAttached());
    // The manager keeps the veil and only takes it off the window, so the pointer can still be
    // asked for.
    EXPECT_EQ (manager().GetBackdrop()->getParentComponent(), nullptr);

    // CloseAll leads to four closing events for two dialogs, whereas the two dialogs closed one by
    // one in the first test give two.
    ASSERT_TRUE (waitUntil ([&] { return events.count (Events::closingModalDialog) == 4; }));
}

TEST_F (SafeDialogManagerTest, TheRegistryLivesWhileItHasUsers)
{
    // The fixture holds one user.
    auto* registry = SafeDialogManager::getInstanceWithoutCreating();
    ASSERT_NE (registry, nullptr);

    // The count goes from one to two and back, so the same instance must remain.
    SafeDialogManager::Acquire();
    SafeDialogManager::Release();
    EXPECT_EQ (SafeDialogManager::getInstanceWithoutCreating(), registry);

    // The listener is taken off first, because the next release brings the count to zero and the
    // pointer must not be used after it.
    registry->removeActionListener (&events);
    SafeDialogManager::Release();
    // Asked without creating, since getInstance would make a new registry and hide the deletion.
    EXPECT_EQ (SafeDialogManager::getInstanceWithoutCreating(), nullptr);

    // Released more often than acquired: the first release that reaches zero deletes, and the
    // next user starts afresh.
    SafeDialogManager::Release();
    // The surplus release must not take the count below zero. From zero, two acquires and one
    // release leave one user; from minus one they would leave none, and the registry would be
    // gone.
    SafeDialogManager::Acquire();
    SafeDialogManager::Acquire();
    SafeDialogManager::Release();
    EXPECT_NE (SafeDialogManager::getInstanceWithoutCreating(), nullptr);
    // The one user left is released by the fixture's destructor, which also removes this listener.
    SafeDialogManager::getInstance()->addActionListener (&events);   // the fixture's user again
}

/*
 * Exercises a frame component that borrows a content component and shows it over a host window,
 * either freely placed or modal on a shared veil. The tests show the dialog, move, resize or close
 * it through direct calls and synthetic input, and compare its geometry and parentage with the
 * manager's state. An optional owner, set as listener before showing, supplies permissions and
 * limits and records what it is told. Clicks and the shown notice travel through the message
 * queue, so the tests concerned wait or settle before they check.
 */
#include "DialogTestSupport.h"

#include "dialogs/SafeBackground.h"
#include "services/Events.h"

using namespace olvane::test;

namespace
{
    // Bounds passed to ShowDialog include this height but not the outline or border. Its value is
    // 29, so content 300 high gives a frame of 300 + 29 + 2 = 331.
    constexpr int title = SafeDialog::titleBarHeight;

    class SafeDialogTest : public DialogFixture {};
} // namespace

TEST_F (SafeDialogTest, TheFrameWrapsTheContentUnderTheTitleBar)
{
    struct Case { bool resizable; int border; };

    // The border takes up room at the left, right and bottom but not above the title bar, hence
    // two borders in the width and one in the height.
    for (auto c : { Case { false, 0 }, Case { true, SafeDialog::borderSize } })
    {
        // The three flags stand for modal, following the content's size, and resizable.
        SafeDialog dialog (false, false, c.resizable);
        auto content = makeContent (300, 200);
        juce::Rectangle<int> bounds (100, 50, 300, 200 + title);
        dialog.ShowDialog (&main, content.get(), "Title", bounds, "id");

        SCOPED_TRACE (c.resizable ? "resizable" : "fixed");
        EXPECT_EQ (content->getParentComponent(), &dialog);
        EXPECT_EQ (content->getPosition(), juce::Point<int> (1 + c.border, 1 + title));
        EXPECT_EQ (dialog.getWidth(), 300 + 2 + 2 * c.border);
        EXPECT_EQ (dialog.getHeight(), 200 + title + 2 + c.border);
        // The button sits inside the right border and the one pixel outline. In the fixed case
        // that is x = 302 - 0 - 29 - 1 = 272.
        EXPECT_EQ (dialog.GetCloseButton().getBounds(),
                   juce::Rectangle<int> (dialog.getWidth() - c.border - 29 - 1, 0, 29, 29));
        EXPECT_EQ (dialog.GetCloseButton().getName(), "Go Away");
        EXPECT_EQ (dialog.GetContentArea(),
                   juce::Rectangle<int> (0, 0, dialog.getWidth() - 2 * c.border, dialog.getHeight() - c.border));
        EXPECT_TRUE (dialog.IsContentAttached());

        // Closing hands the content back unparented and undeleted; the test still owns it.
        dialog.CloseDialog();
        EXPECT_EQ (content->getParentComponent(), nullptr);
        EXPECT_EQ (dialog.getParentComponent(), nullptr);
        EXPECT_FALSE (dialog.IsContentAttached());
    }
}

// A modal dialog is a child of the veil, and the veil a child of the host, so GetHost has to look
// past the direct parent.
TEST_F (SafeDialogTest, ACentredModalDialogSitsOnTheVeilAndRecentresWithTheWindow)
{
    SafeDialog dialog (true, false, false);
    auto content = makeContent (400, 300);
    dialog.ShowCentred (&main, content.get(), "Centred", "centred");

    auto* veil = manager().GetBackdrop();
    ASSERT_NE (veil, nullptr);
    EXPECT_EQ (veil->getParentComponent(), &host);
    EXPECT_EQ (dialog.getParentComponent(), veil);
    EXPECT_EQ (dialog.GetHost(), &host);
    // The frame around 400 x 300 is 400 + 2 wide and 300 + 29 + 2 high.
    EXPECT_EQ (dialog.getPosition(), centredPosition (host.getBounds(), 402, 331));

    host.setSize (1400, 1000);
    EXPECT_EQ (dialog.getPosition(), centredPosition (host.getBounds(), 402, 331));
    EXPECT_EQ (veil->getBounds(), host.getLocalBounds()) << "the veil follows the window";
}

// Unlike a centred dialog, a placed one keeps its position until a smaller window or an outlying
// request would put it out of reach.
TEST_F (SafeDialogTest, ADialogAtExplicitBoundsIsOnlyPushedBackInside)
{
    SafeDialog dialog (false, false, false);
    auto content = makeContent (200, 100);
    juce::Rectangle<int> bounds (700, 500, 200, 100 + title);
    dialog.ShowDialog (&main, content.get(), "Placed", bounds, "placed");

    EXPECT_EQ (dialog.getPosition(), juce::Point<int> (700, 500));
    EXPECT_EQ (bounds.getWidth(), 200);

    // At (700, 500) the dialog would lie outside a 600 x 400 window, so it is pulled back until 40
    // pixels remain inside each way, at (560, 360).
    host.setSize (600, 400);
    EXPECT_EQ (dialog.getPosition(), juce::Point<int> (600 - 40, 400 - 40));

    // Too far left leaves a strip of 40 pixels showing, x = 40 - 202 = -162, while a negative y
    // becomes 0 so that the title bar can still be grabbed.
    juce::Rectangle<int> outside (-900, -50, 200, 100 + title);
    dialog.ShowDialog (&main, content.get(), "Placed", outside, "placed");
    EXPECT_EQ (dialog.getPosition(), juce::Point<int> (40 - dialog.getWidth(), 0));
}

TEST_F (SafeDialogTest, DraggingTheTitleBarKeepsTheDialogWithinTheWindow)
{
    SafeDialog dialog (true, false, false);
    auto content = makeContent (1200, 300);   // wider than the window
    dialog.ShowCentred (&main, content.get(), "Wide", "wide");

    const auto start = dialog.getPosition();
    const int w = dialog.getWidth();

    struct Case { juce::Point<int> drag; juce::Point<int> expected; };
    // One free move, then one drag against each limit. Sideways, 40 pixels stay visible: x runs
    // from 40 - 1202 = -1162 to 984. Vertically the whole title bar stays, so y runs from 0 to 830
    // - 29 = 801.
    const Case cases[] = {
        { { 15, 20 },        start + juce::Point<int> (15, 20) },
        { { -5000, 0 },      { 40 - w, start.y } },
        { { 5000, 0 },       { 1024 - 40, start.y } },
        { { 0, -5000 },      { start.x, 0 } },
        { { 0, 5000 },       { start.x, 830 - title } },
    };

    for (auto& c : cases)
    {
        // Ten pixels down is inside the title bar, so the press starts a move and not a resize.
        const juce::Point<int> down (100, 10);
        dialog.mouseDown (mouseAt (dialog, down, down));
        dialog.mouseDrag (mouseAt (dialog, down + c.drag, down));
        EXPECT_EQ (dialog.getPosition(), c.expected) << c.drag.toString();
        EXPECT_EQ (dialog.getWidth(), w);
        // Every case's expectation is measured from the start position, so the previous drag has
        // to be undone.
        dialog.setTopLeftPosition (start);
    }
}

TEST_F (SafeDialogTest, TheBordersOfferOnlyTheResizingTheOwnerAllows)
{
    RecordingOwner owner;
    SafeDialog dialog (false, false, true);
    dialog.listener = &owner;
    auto content = makeContent (300, 200);
    juce::Rectangle<int> bounds (100, 100, 300, 200 + title);
    dialog.ShowDialog (&main, content.get(), "Sizes", bounds, "sizes");

    const int w = dialog.getWidth(), h = dialog.getHeight();
    // Points two pixels in from the right and bottom edges, or at x = 2 on the left, fall on the
    // border and clear of the content.
    const juce::Point<int> corner (w - 2, h - 2), left (2, h / 2), right (w - 2, h / 2), bottom (w / 2, h - 2),
        titleBar (w / 2, 10), inside (w / 2, h / 2);

    struct Case { bool horizontal, vertical; int atCorner, atLeft, atRight, atBottom; };
    // When one direction is barred, the corner falls back to the edge that still works, and the
    // barred edges report no zone.
    const Case cases[] = {
        { true,  true,  SafeDialog::bottomRightZone, SafeDialog::leftEdgeZone, SafeDialog::rightEdgeZone, SafeDialog::bottomEdgeZone },
        { false, true,  SafeDialog::bottomEdgeZone,  SafeDialog::noZone,       SafeDialog::noZone,        SafeDialog::bottomEdgeZone },
        { true,  false, SafeDialog::rightEdgeZone,   SafeDialog::leftEdgeZone, SafeDialog::rightEdgeZone, SafeDialog::noZone },
    };

    for (auto& c : cases)
    {
        // The permissions change while the dialog is open, so GetDragZone must follow the owner's
        // current answer and not one remembered from showing.
        owner.horizontal = c.horizontal;
        owner.vertical = c.vertical;
        SCOPED_TRACE (juce::String ("h ") + (c.horizontal ? "on" : "off") + ", v " + (c.vertical ? "on" : "off"));
        EXPECT_EQ (dialog.GetDragZone (corner.x, corner.y), c.atCorner);
        EXPECT_EQ (dialog.GetDragZone (left.x, left.y), c.atLeft);
        EXPECT_EQ (dialog.GetDragZone (right.x, right.y), c.atRight);
        EXPECT_EQ (dialog.GetDragZone (bottom.x, bottom.y), c.atBottom);
        EXPECT_EQ (dialog.GetDragZone (titleBar.x, titleBar.y), SafeDialog::titleBarZone);
        EXPECT_EQ (dialog.GetDragZone (inside.x, inside.y), SafeDialog::noZone);
    }

    SafeDialog fixed (false, false, false);
    EXPECT_EQ (fixed.GetDragZone (5, 100), SafeDialog::noZone);
    // Row 29 is the last row of the title bar, because the content begins at 1 + 29 = 30.
    EXPECT_EQ (fixed.GetDragZone (5, 29), SafeDialog::titleBarZone);
}

// The owner's limits apply to the content's size, not the frame's, and the bounds it is told about
// are the content's in the parent's coordinates.
TEST_F (SafeDialogTest, ResizingStaysWithinTheOwnersLimits)
{
    RecordingOwner owner;
    owner.minBounds = { 0, 0, 250, 150 };
    owner.maxBounds = { 0, 0, 500, 400 };

    SafeDialog dialog (false, false, true);
    dialog.listener = &owner;
    auto content = makeContent (300, 200);
    juce::Rectangle<int> bounds (100, 100, 300, 200 + title);
    dialog.ShowDialog (&main, content.get(), "Sizes", bounds, "sizes");

    const auto startBounds = dialog.getBounds();
    const int o = SafeDialog::outlineWidth, b = SafeDialog::borderSize;

    // The left edge dragged far right stops at the minimum width; the right side stays put.
    const juce::Point<int> leftEdge (2, 100);
    dialog.mouseDown (mouseAt (dialog, leftEdge, leftEdge));
    // Moving 200 to the right asks for a width of 100. The minimum of 250 allows a change of 50,
    // so the left edge moves by 50 and not 200.
    dialog.mouseDrag (mouseAt (dialog, leftEdge + juce::Point<int> (200, 0), leftEdge));

    // Calling back() on an empty list is undefined, so the test stops here if no change was
    // reported.
    ASSERT_FALSE (owner.boundsChanges.empty());
    EXPECT_EQ (owner.boundsChanges.back(),
               juce::Rectangle<int> (startBounds.getX() + o + b + 50, startBounds.getY() + o + title, 250, 200));
    EXPECT_EQ (dialog.getRight(), startBounds.getRight());
    EXPECT_EQ (dialog.getWidth(), 250 + 2 * o + 2 * b);

    // The corner dragged far out stops at the maximum size.
    dialog.setBounds (startBounds);
    const juce::Point<int> corner (dialog.getWidth() - 2, dialog.getHeight() - 2);
    dialog.mouseDown (mouseAt (dialog, corner, corner));
    // The request for 1200 x 1100 is cut to 500 x 400, and the top left corner must not move.
    dialog.mouseDrag (mouseAt (dialog, corner + juce::Point<int> (900, 900), corner));
    EXPECT_EQ (owner.boundsChanges.back().getWidth(), 500);
    EXPECT_EQ (owner.boundsChanges.back().getHeight(), 400);
    EXPECT_EQ (dialog.getPosition(), startBounds.getPosition());
    EXPECT_EQ (dialog.getHeight(), 400 + 2 * o + title + b);

    // The bottom edge changes only the height, down to the minimum.
    dialog.setBounds (startBounds);
    const juce::Point<int> bottom (100, dialog.getHeight() - 2);
    dialog.mouseDown (mouseAt (dialog, bottom, bottom));
    // The sideways 80 is ignored on this edge, and 200 - 500 would be negative, so the height ends
    // at 150.
    dialog.mouseDrag (mouseAt (dialog, bottom + juce::Point<int> (80, -500), bottom));
    EXPECT_EQ (owner.boundsChanges.back().getWidth(), 300);
    EXPECT_EQ (owner.boundsChanges.back().getHeight(), 150);
}

TEST_F (SafeDialogTest, TheCloseButtonAndEscapeCloseOnlyWhenTheOwnerAgrees)
{
    RecordingOwner owner;
    owner.allowClose = false;

    SafeDialog dialog (true, false, false);
    dialog.listener = &owner;
    auto content = makeContent (300, 200);
    dialog.ShowCentred (&main, content.get(), "Ask first", "ask_first");

    dialog.GetCloseButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return owner.closeRequests.size() == 1; }));
    // Lets any close still waiting in the queue run, since the refusal is recorded before the
    // dialog could act on it.
    settle();
    EXPECT_TRUE (dialog.IsContentAttached()) << "the owner said no";
    EXPECT_EQ (owner.closeRequests[0], "ask_first");

    owner.allowClose = true;
    // Escape is sent to the content, so the key has to reach the frame from its child and count as
    // handled.
    EXPECT_TRUE (pressKey (*content, juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (waitUntil ([&] { return ! dialog.IsContentAttached(); }));
    EXPECT_EQ (owner.closeRequests.size(), 2);
    EXPECT_EQ (manager().GetNumModalDialogs(), 0);
    // The veil object outlives its use: GetBackdrop still returns it, merely without a parent.
    EXPECT_EQ (manager().GetBackdrop()->getParentComponent(), nullptr) << "the veil goes with the last modal dialog";
}

TEST_F (SafeDialogTest, WithoutAnOwnerTheCloseButtonClosesAtOnce)
{
    SafeDialog dialog (true, false, false);
    auto content = makeContent (300, 200);
    dialog.ShowCentred (&main, content.get(), "No owner", "no_owner");

    dialog.GetCloseButton().triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return ! dialog.IsContentAttached(); }));
}

// The second close has no content left to detach but still sends its event, so listeners must not
// pair closings with showings one to one.
TEST_F (SafeDialogTest, ClosingTwiceIsHarmlessAndAnnouncesEachTime)
{
    SafeDialog dialog (true, false, false);
    auto content = makeContent (300, 200);
    dialog.ShowCentred (&main, content.get(), "Twice", "twice");
    dialog.CloseDialog();
    dialog.CloseDialog();

    ASSERT_TRUE (waitUntil ([&] { return events.count (Events::closingModalDialog) == 2; }));
    EXPECT_EQ (events.getMessages(),
               juce::StringArray ({ Events::showingModalDialog, Events::closingModalDialog, Events::closingModalDialog }));
}

// The notice is posted, not called directly, so an owner never hears it from inside its own
// ShowCentred call.
TEST_F (SafeDialogTest, TheOwnerHearsThatTheDialogIsShownOnlyAfterShowingReturns)
{
    RecordingOwner owner;
    SafeDialog dialog (true, false, false);
    dialog.listener = &owner;
    auto content = makeContent (300, 200);

    dialog.ShowCentred (&main, content.get(), "Shown", "shown");
    EXPECT_EQ (owner.shownCount, 0);
    EXPECT_TRUE (waitUntil ([&] { return owner.shownCount == 1; }));

    // Closed before the deferred call ran: no word of it.
    dialog.ShowCentred (&main, content.get(), "Shown", "shown");
    // The close comes before the message loop runs, so the pending notice has to be dropped and
    // the count stays at 1.
    dialog.CloseDialog();
    settle();
    EXPECT_EQ (owner.shownCount, 1);
}

TEST_F (SafeDialogTest, ADialogFollowingItsContentResizesWithIt)
{
    SafeDialog dialog (false, true, false);
    auto content = makeContent (300, 200);
    // The 10 x 10 size is a throwaway. In this mode ShowDialog writes the content's size back into
    // the caller's rectangle, giving 300 x 229.
    juce::Rectangle<int> bounds (50, 60, 10, 10);
    dialog.ShowDialog (&main, content.get(), "Follows", bounds, "follows");

    EXPECT_EQ (bounds.getWidth(), 300);
    EXPECT_EQ (bounds.getHeight(), 200 + title);
    EXPECT_EQ (dialog.getWidth(), 302);

    // Resizing the content alone must resize the frame around it, to 352 x (260 + 29 + 2 = 291),
    // with the top left corner fixed.
    content->setSize (350, 260);
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (50, 60, 352, 260 + title + 2));
}

TEST_F (SafeDialogTest, ScaleToFitShrinksADialogLargerThanTheWindowToItsTop)
{
    host.setSize (400, 300);
    main.setBounds (host.getLocalBounds());

    SafeDialog dialog (true, false, false);
    dialog.scaleToFit = true;
    auto content = makeContent (600, 500);
    dialog.ShowCentred (&main, content.get(), "Big", "big");

    const auto scale = dialog.getTransform().mat00;
    EXPECT_LT (scale, 1.0f);
    // Height is the tighter limit here: 300 / 531 is about 0.565, against 400 / 602, about 0.664,
    // for the width.
    EXPECT_NEAR (scale, 300.0f / (500.0f + title + 2), 0.001f);
    // getY ignores the transform while getBoundsInParent includes it, so the top is checked
    // unscaled and the bottom scaled.
    EXPECT_EQ (dialog.getY(), 0);
    EXPECT_LE (dialog.getBoundsInParent().getBottom(), 300);
}

TEST_F (SafeDialogTest, ADialogDeletedWhileShownLeavesTheRegistry)
{
    auto content = makeContent (300, 200);
    auto dialog = std::make_unique<SafeDialog> (true, false, false);
    dialog->ShowCentred (&main, content.get(), "Gone", "gone");
    juce::WeakReference<SafeDialog> weak (dialog.get());

    // A component leaves its parent when it is destroyed, so the dialog must cope with losing its
    // content while still registered as open.
    content.reset();   // the owner deletes its content first
    dialog.reset();

    EXPECT_EQ (weak.get(), nullptr);

    EXPECT_EQ (manager().GetNumModalDialogs(), 0);
    EXPECT_EQ (manager().GetBackdrop()->getParentComponent(), nullptr);
}

// The dialog lives on the stack and outlasts its window. Deleting a JUCE component detaches its
// children without deleting them, so closing still has to clear the registry and release the
// content.
TEST_F (SafeDialogTest, AWindowThatGoesFirstLeavesTheDialogClosable)
{
    auto window = std::make_unique<juce::Component>();
    window->setBounds (0, 0, 800, 600);
    auto content = makeContent (300, 200);

    SafeDialog dialog (true, false, false);
    dialog.ShowCentred (window.get(), content.get(), "Orphan", "orphan");
    window.reset();

    EXPECT_EQ (dialog.GetHost(), nullptr);
    dialog.CloseDialog();
    EXPECT_EQ (manager().GetNumModalDialogs(), 0);
    EXPECT_EQ (content->getParentComponent(), nullptr);
}

// Showing an open dialog again must move it to the front and swap its content without registering
// it twice, which is why the count ends at 2.
TEST_F (SafeDialogTest, AModalDialogShownAgainWhileOpenStaysOnTheVeilInFront)
{
    SafeDialog older (true, false, false), newer (true, false, false);
    auto c1 = makeContent (300, 150), c2 = makeContent (300, 150), c3 = makeContent (200, 100);
    older.ShowCentred (&main, c1.get(), "Older", "older");
    newer.ShowCentred (&main, c2.get(), "Newer", "newer");

    older.ShowCentred (&main, c3.get(), "Older again", "older_again");
    auto* veil = manager().GetBackdrop();

    EXPECT_EQ (older.getParentComponent(), veil);
    // JUCE draws the last child on top, so being last means being in front. Only the front dialog
    // of the two is enabled.
    EXPECT_EQ (veil->getChildren().getLast(), &older);
    EXPECT_TRUE (older.isEnabled());
    EXPECT_FALSE (newer.isEnabled());
    EXPECT_EQ (c1->getParentComponent(), nullptr) << "the earlier content is let go";
    EXPECT_EQ (older.getPosition(), centredPosition (host.getBounds(), 202, 131));

    newer.ShowCentred (&main, c2.get(), "Newer", "newer");
    EXPECT_EQ (newer.getParentComponent(), veil);
    EXPECT_EQ (veil->getChildren().getLast(), &newer);
    EXPECT_EQ (manager().GetNumModalDialogs(), 2);
}

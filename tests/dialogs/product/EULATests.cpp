/*
 * Checks the licence agreement component: its text can be neither edited nor selected from a menu,
 * and its two buttons end the modal state of the window around it. Only Accept sets the flag that
 * WasAccepted reports. The button tests run the message loop after each click, because
 * triggerClick delivers it asynchronously.
 */
#include "dialogs/product/EULA.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "ui/DMLookAndFeel.h"

#include <gtest/gtest.h>

using namespace olvane::test;

namespace
{
    /** The agreement in the modal window the start-up shows it in (not on the desktop). */
    struct AgreementWindow
    {
        AgreementWindow()
        {
            // The window takes its size from the agreement but doesn't own it, as the agreement is
            // a member here.
            window.setContentNonOwned (&eula, true);
            window.enterModalState (false);
        }

        ~AgreementWindow()
        {
            // Normally a button has already ended the modal state. This covers a test that stopped
            // early.
            if (window.isCurrentlyModal())
                window.exitModalState (0);
        }

        // Declared before the window, so it is destroyed after the window that still refers to it.
        EULA eula;
        juce::DialogWindow window { "Vaskel Audio Olvane EULA", juce::Colours::black, true, false };
    };
} // namespace

TEST (EULA, TheAgreementIsReadOnlyWithoutCaretOrMenu)
{
    EULA eula;
    EXPECT_EQ (eula.getWidth(), 640);
    EXPECT_EQ (eula.getHeight(), 645);

    auto& text = eula.GetAgreementEditor();
    EXPECT_TRUE (text.isReadOnly());
    EXPECT_FALSE (text.isCaretVisible());
    EXPECT_FALSE (text.isPopupMenuEnabled());
    EXPECT_TRUE (text.isMultiLine());
    EXPECT_EQ (text.getText(), EULA::GetAgreementText());
    EXPECT_TRUE (text.getText().startsWith ("VASKEL AUDIO END USER LICENSE AGREEMENT"));

    text.keyPressed (juce::KeyPress ('x', {}, 'x'));   // typed, as a user would
    text.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (text.getText(), EULA::GetAgreementText());

    DMLookAndFeel lf;
    eula.setLookAndFeel (&lf);
    EXPECT_TRUE (savePng (paintToImage (eula), juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/licence-agreement.png")));
    // The look and feel is declared after the component and so destroyed first. It must be
    // detached before that.
    eula.setLookAndFeel (nullptr);
}

TEST (EULA, AcceptAndDeclineEndTheModalStateButOnlyAcceptCounts)
{
    {
        AgreementWindow shown;
        ASSERT_TRUE (shown.window.isCurrentlyModal());
        shown.eula.GetAcceptButton().triggerClick();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! shown.window.isCurrentlyModal(); }));
        EXPECT_TRUE (shown.eula.WasAccepted());
    }

    {
        AgreementWindow shown;
        shown.eula.GetDeclineButton().triggerClick();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! shown.window.isCurrentlyModal(); }));
        EXPECT_FALSE (shown.eula.WasAccepted());
    }

    // Outside a dialog window the buttons only set the flag.
    EULA alone;
    alone.GetAcceptButton().triggerClick();
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return alone.WasAccepted(); }));
}

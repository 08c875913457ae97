// The road of a user through the program's own window, in-process, under the tests' display with
// its window manager, against the store stand-in serving the demo store with its stand-in
// installers. Everything the user does goes through the window as the display delivers it:
// mouse clicks and key presses handed to the window's peer, and the window manager's close
// request. After each step the test reads what the user sees: the tiles' texts and buttons, the
// bulk button, the list. Every stage leaves a screenshot of the display in
// <build>/tests/app/screenshots/.
#include "RoadFixture.h"
#include "WindowHints.h"

namespace olvane::test
{
TEST_F (Road, ANewUserSignsInInstallsUninstallsAndClosesTheWindow)
{
    // First start: the agreement comes before anything else.
    {
        AcceptLicence licence;
        openWindow();
        ASSERT_TRUE (licence.shown);
    }

    ASSERT_TRUE (main->IsInitialized());
    ASSERT_NE (main->GetAnimation(), nullptr) << "a first start has no catalog";
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window->getName() == "Vaskel Audio Olvane 1.0.24"; }, 5000));

    signInThroughTheLoginWindow();
    shoot ("03-the-library-after-signing-in");

    auto* glasswing = tileOf ("5001");
    ASSERT_NE (glasswing, nullptr);
    EXPECT_EQ (seen (*glasswing), notInstalled);
    const auto bulkBefore = bulkText();
    EXPECT_TRUE (bulkBefore.startsWith ("Install All (")) << bulkBefore;

    // The tile's Install asks for the options once; Continue starts the download.
    server.stallDownloadsAfter (1000, 4000, 1);     // long enough to try closing the window
    ASSERT_TRUE (click (glasswing->GetInstallButton()));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&]
    {
        auto* shown = main->GetFirstInstallDialog();
        return shown != nullptr && shown->GetHostingDialog() != nullptr && shown->GetHostingDialog()->isShowing();
    }, 5000));
    auto* options = main->GetFirstInstallDialog();
    shoot ("04-first-install-options");
    ASSERT_TRUE (click (options->GetContinueButton()));

    // While it downloads or installs, the close button asks first; No keeps it running.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().IsInstalling(); }, 30000))
        << log.getLines().joinIntoString ("\n").getLastCharacters (3000);
    shoot ("05-installing");
    pressCloseButton (*window);
    const juce::String cancelled ("The installation will be cancelled. Are you sure you want to quit? ");
    ASSERT_TRUE (answer ("Installation In Progress!", cancelled, 2));
    EXPECT_EQ (quitRequests, 0);

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsInstalling(); }, 120000));
    glasswing = tileOf ("5001");
    ASSERT_NE (glasswing, nullptr);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return glasswing->GetInstalledVersionLabel().getText().startsWith ("Installed Version: 2.1.0"); }, 5000))
        << seen (*glasswing) << "\n" << log.getLines().joinIntoString ("\n").getLastCharacters (3000);
    EXPECT_TRUE (glasswing->GetUninstallButton().isEnabled());
    EXPECT_FALSE (glasswing->GetInstallButton().isVisible() && glasswing->GetInstallButton().isEnabled()
                  && glasswing->GetInstallButton().getButtonText() == "Update") << seen (*glasswing);
    EXPECT_NE (bulkText(), bulkBefore) << "one product fewer to install";
    shoot ("06-installed");

    auto programFiles = platform::getSpecialFolder (platform::SpecialFolder::programFiles);
    auto installedFiles = programFiles.getChildFile ("Vaskel Audio").getChildFile ("Glasswing Reverb").findChildFiles (juce::File::findFiles, true);
    EXPECT_FALSE (installedFiles.isEmpty());
    EXPECT_TRUE (installerLog().contains ("/S:")) << installerLog();

    // The stand-in uninstaller is quick: here it waits until the test lets it go, as a real one
    // takes its time, so that the user can try to close the window while it runs.
    auto uninstaller = programFiles.getChildFile ("Vaskel Audio/Glasswing Reverb/uninstall.exe");
    ASSERT_TRUE (uninstaller.existsAsFile());
    ASSERT_TRUE (uninstaller.moveFileTo (uninstaller.getSiblingFile ("uninstall-stand-in.exe")));
    const auto uninstallGate = uninstaller.getSiblingFile ("uninstall-may-go");
    struct LetItGo { juce::File gate; ~LetItGo() { gate.create(); } } letItGoWhateverHappens { uninstallGate };
    ASSERT_TRUE (uninstaller.replaceWithText ("#!/bin/sh\nwhile [ ! -e \"$(dirname \"$0\")/uninstall-may-go\" ]; do sleep 0.05; done\n"
                                              "exec \"$(dirname \"$0\")/uninstall-stand-in.exe\" \"$@\"\n", false, false, "\n"));
    ASSERT_TRUE (uninstaller.setExecutePermission (true));

    // The tile's Uninstall asks first; while it runs, closing is refused whatever the answer.
    ASSERT_TRUE (click (glasswing->GetUninstallButton()));
    ASSERT_NE (glasswing->GetConfirmDialog(), nullptr);
    ASSERT_TRUE (answer (*glasswing->GetConfirmDialog(), "Uninstall", "Are you sure you want to uninstall Glasswing Reverb ?", 3));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().IsUninstalling(); }, 60000))
        << installerLog().getLastCharacters (3000);
    pressCloseButton (*window);
    const auto refused = answer ("Uninstall In Progress!", "Please wait until the uninstallation is finished.", 3);
    ASSERT_TRUE (uninstallGate.create());
    ASSERT_TRUE (refused);
    EXPECT_EQ (quitRequests, 0);

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsUninstalling() && manager().GetUninstallQueue().isEmpty(); }, 60000));
    for (auto& file : installedFiles)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    EXPECT_TRUE (installerLog().contains ("/U:"));

    // The tile, the bulk button and the counts show the product as not installed.
    glasswing = tileOf ("5001");
    ASSERT_NE (glasswing, nullptr);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return seen (*glasswing) == notInstalled; }, 5000)) << seen (*glasswing);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return bulkText() == bulkBefore; }, 5000)) << bulkText() << " / " << bulkBefore;
    EXPECT_EQ (manager().CountUpdatableProducts (manager().GetView()), 0);
    shoot ("07-uninstalled");

    // Nothing runs: the close button quits at once.
    pressCloseButton (*window);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return quitRequests == 1; }, 5000));
    EXPECT_FALSE (main->GetMessageDialog()->IsShowing());
    window.reset();

    auto settings = juce::parseXML (root.applicationData().getChildFile ("VaskelAudio/Olvane/Settings/OlvanePrefs.xml"));
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("AgreedToEULA"), "1");
    EXPECT_EQ (settings->getStringAttribute ("ShowedFirstInstallOptionsDialog"), "1");
}

TEST_F (Road, AfterSigningInAndQuittingTheNextStartListsTheProductsWithoutTheStore)
{
    {
        AcceptLicence licence;
        openWindow();
        ASSERT_TRUE (licence.shown);
    }

    signInThroughTheLoginWindow();
    const auto names = tileNames();
    ASSERT_TRUE (names.contains ("Glasswing Reverb")) << names.joinIntoString (", ");
    pressCloseButton (*window);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return quitRequests == 1; }, 5000));
    window.reset();

    // Nothing was installed, and nothing answers now: the list comes from what the first run kept.
    AcceptLicence licence;
    openWindowWithoutStore();
    licence.stopTimer();
    EXPECT_FALSE (licence.shown);
    ASSERT_TRUE (main->IsInitialized());
    EXPECT_EQ (main->GetAnimation(), nullptr) << "the cached catalog shows at once";
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return tileNames() == names; }, 5000)) << tileNames().joinIntoString (", ");

    // The list looks as ever: the strip says why the store does not answer.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return stripShows() == "Failed To Log In Due To Internet/Firewall Reasons."; }, 15000))
        << stripShows();
    shoot ("08-offline-start-says-why");

    auto* glasswing = tileOf ("5001");
    ASSERT_NE (glasswing, nullptr);
    EXPECT_EQ (seen (*glasswing), notInstalled);
    shoot ("08-second-start-without-the-store");
    window.reset();
}

TEST_F (Road, RefreshKeepsTheBannersButtonsAndPrices)
{
    {
        AcceptLicence licence;
        openWindow();
        ASSERT_TRUE (licence.shown);
    }

    EventRecorder events;
    ZTInternet::getInstance()->addActionListener (&events);
    signInThroughTheLoginWindow();

    // The first notification is the sale of a catalog product: its link, its cart button, its prices.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return bannerShows().contains ("Normal price: "); }, 30000)) << bannerShows();
    const auto signedIn = bannerShows();
    EXPECT_TRUE (signedIn.startsWith ("LearnMore | Add to Cart | Normal price: ")) << signedIn;
    EXPECT_TRUE (signedIn.contains ("Spring Sale: On sale for ")) << signedIn;
    shoot ("12-banner-after-signing-in");

    // Each Refresh brings the notifications again, and with them a new banner: its pictures are
    // kept by now, so no download comes to show them.
    for (int refresh = 1; refresh <= 2; ++refresh)
    {
        events.clear();
        ASSERT_TRUE (click (listToolbar().GetRefreshButton()));
        ASSERT_TRUE (events.waitFor ("notifications_received", 45000)) << events.getMessages().joinIntoString (", ");
        ASSERT_TRUE (EventRecorder::deliverQueued());
        EXPECT_EQ (bannerShows(), signedIn) << "after Refresh " << refresh;
    }

    shoot ("12-banner-after-two-refreshes");
    ZTInternet::getInstance()->removeActionListener (&events);
    window.reset();
}

/** Runs a command of the display's tools to its end; its output, or empty when it failed. */
juce::String runDisplayTool (const juce::StringArray& command)
{
    juce::ChildProcess tool;

    if (! tool.start (command, juce::ChildProcess::wantStdOut))
        return {};

    auto output = tool.readAllProcessOutput();
    return tool.waitForProcessToFinish (5000) && tool.getExitCode() == 0 ? output : juce::String();
}

TEST_F (Road, TheWindowManagerKeepsTheWindowWithinItsSizeLimits)
{
    AcceptLicence licence;
    openWindowWithoutStore();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }, 5000));
    const auto id = juce::String ((juce::int64) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());

    auto hints = [&] { return runDisplayTool ({ "xprop", "-id", id, "WM_NORMAL_HINTS" }); };
    auto xSize = [&]
    {
        juce::String size;

        for (auto& line : juce::StringArray::fromLines (runDisplayTool ({ "xdotool", "getwindowgeometry", "--shell", id })))
            if (line.startsWith ("WIDTH=") || line.startsWith ("HEIGHT="))
                size << (size.isEmpty() ? "" : "x") << line.fromFirstOccurrenceOf ("=", false, false);

        return size;
    };

    // What the window manager is told, also after the program's own change of the window's bounds
    // (JUCE's request for it writes hints of its own, which the limits follow).
    auto hintsSay = [&] (const juce::String& minimum)
    {
        return EventRecorder::pumpUntil ([&]
        {
            const auto now = hints();
            return now.contains ("program specified minimum size: " + minimum) && now.contains ("program specified maximum size: 2000 by 2000");
        });
    };
    EXPECT_TRUE (hintsSay ("1024 by 830")) << hints();
    window->setBounds (window->getX() + 10, window->getY(), 1100, 900);
    EXPECT_TRUE (hintsSay ("1024 by 830")) << hints();
    window->setResizeLimits (1300, 830, 2000, 2000);   // as the banner's column sets them
    window->setSize (1300, window->getHeight());
    EXPECT_TRUE (hintsSay ("1300 by 830")) << hints();
    window->setResizeLimits (1024, 830, 2000, 2000);
    window->setSize (1024, window->getHeight());
    EXPECT_TRUE (hintsSay ("1024 by 830")) << hints();

    // Sizes asked of the window manager from outside, as another program or a script asks them:
    // one within the limits is taken as asked, one outside them ends within them (the window
    // manager may take its border off the largest size).
    auto within = [] (juce::Rectangle<int> size) { return size.getWidth() >= 1024 && size.getWidth() <= 2000 && size.getHeight() >= 830 && size.getHeight() <= 2000; };
    auto xSizeWithin = [&]
    {
        const auto parts = juce::StringArray::fromTokens (xSize(), "x", {});
        return parts.size() == 2 && within ({ parts[0].getIntValue(), parts[1].getIntValue() });
    };

    for (const auto& [width, height] : { std::pair { 200, 150 }, std::pair { 3000, 2200 }, std::pair { 1500, 1000 } })
    {
        runDisplayTool ({ "xdotool", "windowsize", id, juce::String (width), juce::String (height) });
        const auto asked = within ({ width, height });
        auto settled = [&]
        {
            const auto size = window->getLocalBounds();
            return (asked ? size == juce::Rectangle<int> (width, height) : within (size)) && xSizeWithin();
        };
        EXPECT_TRUE (EventRecorder::pumpUntil (settled, 5000))
            << "asked " << width << "x" << height << ": the window is " << window->getWidth() << "x" << window->getHeight()
            << ", the display shows " << xSize();
        EventRecorder::pump (300);   // a size outside the limits does not come back
        EXPECT_TRUE (settled()) << "asked " << width << "x" << height << ": the window is " << window->getWidth() << "x" << window->getHeight();
    }

    shoot ("10-window-within-its-size-limits");
    window.reset();
}

TEST_F (Road, TheSizeHintsCarryTheWindowsLimitsWhoeverWritesThem)
{
    {
        AcceptLicence licence;
        openWindow();
        ASSERT_TRUE (licence.shown);
    }

    ASSERT_NE (window->getPeer(), nullptr);
    const auto windowId = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    const auto id = juce::String ((juce::int64) windowId);
    const juce::String narrow ("min 1024x830 max 2000x2000"), wide ("min 1300x830 max 2000x2000");
    HintsWrites writes (windowId);
    auto hintsCarry = [&] (const juce::String& limits) { return EventRecorder::pumpUntil ([&] { return sizeHintLimits (windowId) == limits; }); };

    // JUCE writes hints of its own at every configure event of the window manager, which comes at
    // any time, also one that changed nothing (as after an idle while): the test sends one, waits
    // for JUCE's write it causes, and then for the limits.
    auto afterJucesOwnWrite = [&] (const juce::String& limits)
    {
        const auto before = writes.count();

        if (! sendConfigureNotify (windowId))
            return juce::String ("(no display)");

        if (! EventRecorder::pumpUntil ([&] { return writes.count() > before; }))
            return juce::String ("(JUCE wrote no hints)");

        hintsCarry (limits);
        return sizeHintLimits (windowId);
    };

    // The login stage, over the empty list.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { auto* login = findInTree<LoginWindow> (*window); return login != nullptr && login->IsShowing(); }, 15000));
    EXPECT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);
    EXPECT_EQ (afterJucesOwnWrite (narrow), narrow);

    // Another client writes the hints with a place and size alone, as JUCE's own requests do.
    ASSERT_TRUE (writeHintsWithoutLimits (windowId));
    EXPECT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);

    // A size within the limits asked from outside.
    runDisplayTool ({ "xdotool", "windowsize", id, "1500", "1000" });
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->getLocalBounds() == juce::Rectangle<int> (1500, 1000); }))
        << window->getWidth() << "x" << window->getHeight();
    EXPECT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);
    EXPECT_EQ (afterJucesOwnWrite (narrow), narrow);

    // Signed in, the store's notifications open the banner's column, which widens the window.
    signInThroughTheLoginWindow();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return main->GetBanner() != nullptr && window->getWidth() == 1300; }))
        << window->getWidth();
    EXPECT_TRUE (hintsCarry (wide)) << sizeHintLimits (windowId);
    EXPECT_EQ (afterJucesOwnWrite (wide), wide);
    shoot ("11-size-hints-with-the-banner");
    window.reset();
}

TEST_F (Road, AClientThatTakesTheSizeLimitsOutAfterEveryWriteGetsOnlyAFewAnswers)
{
    AcceptLicence licence;
    openWindowWithoutStore();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }, 5000));
    const auto windowId = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    const juce::String narrow ("min 1024x830 max 2000x2000");
    auto hintsCarry = [&] (const juce::String& limits) { return EventRecorder::pumpUntil ([&] { return sizeHintLimits (windowId) == limits; }); };
    ASSERT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);

    // An ordinary rewrite without the limits is answered.
    ASSERT_TRUE (writeHintsWithoutLimits (windowId));
    EXPECT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);

    // A client that takes them out after every write: each round lets the window's watch hear
    // the last removal and answer it, and the client hear that answer. Without a bound every
    // round is one more answer.
    HintsStripper stripper (windowId);
    ASSERT_TRUE (stripper.strip());
    constexpr int rounds = 40;

    for (int round = 0; round < rounds; ++round)
    {
        ASSERT_TRUE (EventRecorder::deliverQueued());
        stripper.answerWrites();
    }

    EXPECT_LE (stripper.restorationsHeard(), XSizeLimitsWatch::maxAnswersInBurst);
    EXPECT_TRUE (window->SizeLimitsGivenUp());
    EXPECT_EQ (sizeHintLimits (windowId), "min none max none") << "left to the other client";

    // The window's own next resize puts the limits back, and an ordinary rewrite is answered again.
    window->setSize (1100, 900);
    EXPECT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);
    EXPECT_FALSE (window->SizeLimitsGivenUp());
    ASSERT_TRUE (writeHintsWithoutLimits (windowId));
    EXPECT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);
    window.reset();
}

TEST_F (Road, AWindowManagerThatMovesTheWindowAtEveryWriteOfItsHintsGetsOnlyAFewAnswers)
{
    AcceptLicence licence;
    openWindowWithoutStore();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }, 5000));
    const auto windowId = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    const juce::String narrow ("min 1024x830 max 2000x2000");
    auto hintsCarry = [&] (const juce::String& limits) { return EventRecorder::pumpUntil ([&] { return sizeHintLimits (windowId) == limits; }); };
    ASSERT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);

    // A window manager that moves the window by a pixel whenever its hints are written: JUCE
    // writes hints of its own (the limits less the frame's extents) at each move, and the watch
    // puts the limits back. A watch that answered again after every move of the window would
    // answer each round for ever.
    HintsPlacer placer (windowId);
    const auto writesBefore = window->SizeLimitsWrites();
    ASSERT_TRUE (writeHintsWithoutLimits (windowId));

    // A round ends once JUCE has seen the window move or a write was heard after it; now and then
    // the window manager drops a move, which only makes that round a short pause.
    const auto round = [&]
    {
        const auto before = window->getScreenPosition();
        placer.move();
        EventRecorder::pumpUntil ([&] { return window->getScreenPosition() != before || placer.heardWrite(); }, 2000);
    };

    for (int moves = 0; moves < 60 && ! window->SizeLimitsGivenUp(); ++moves)
        round();

    ASSERT_TRUE (window->SizeLimitsGivenUp()) << window->SizeLimitsWrites() - writesBefore << " writes in " << placer.moves() << " moves";
    const auto writesAtGivingUp = window->SizeLimitsWrites();

    // Once it gave up, the window manager's further moves (each with JUCE's write after it) get
    // no answer at all.
    for (int moves = 0; moves < 30; ++moves)
        round();

    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_EQ (window->SizeLimitsWrites(), writesAtGivingUp) << placer.moves() << " moves";
    EXPECT_TRUE (window->SizeLimitsGivenUp());
    RecordProperty ("fightWrites", writesAtGivingUp - writesBefore);

    // The user's resize puts the limits back, and an ordinary rewrite is answered again.
    runDisplayTool ({ "xdotool", "windowsize", juce::String ((juce::int64) windowId), "1200", "900" });
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->getLocalBounds() == juce::Rectangle<int> (1200, 900); }))
        << window->getWidth() << "x" << window->getHeight();
    EXPECT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);
    EXPECT_FALSE (window->SizeLimitsGivenUp());
    ASSERT_TRUE (writeHintsWithoutLimits (windowId));
    EXPECT_TRUE (hintsCarry (narrow)) << sizeHintLimits (windowId);
    window.reset();
}

TEST_F (Road, AStoreAddressTheProgramRefusesIsShownInTheWindow)
{
    ::setenv ("OLVANE_STORE_URL", "http://store.example", 1);
    AcceptLicence licence;
    openWindow();
    ASSERT_TRUE (main->IsInitialized());
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return stripShows() == WebStatusNoticeWindow::addressRefusedText; }))
        << stripShows();
    shoot ("09-refused-store-address");
    window.reset();
}

} // namespace olvane::test

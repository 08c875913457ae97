// The road of a user through the program's own window, in-process, under the tests' display with
// its window manager, against the store stand-in serving the demo store with its stand-in
// installers. Everything the user does goes through the window as the display delivers it:
// mouse clicks and key presses handed to the window's peer, and the window manager's close
// request. After each step the test reads what the user sees: the tiles' texts and buttons, the
// bulk button, the list. Every stage leaves a screenshot of the display in
// <build>/tests/app/screenshots/.
#include "DisplayShot.h"
#include "WindowHints.h"

#include "app/MainWindow.h"
#include "dialogs/SafeDialog.h"
#include "dialogs/product/EULA.h"
#include "dialogs/product/FirstTimeInstallDlg.h"
#include "dialogs/product/LoginWindow.h"
#include "views/MyTextDrawableButton.h"
#include "views/ProductListToolbar.h"
#include "views/ProductListView.h"
#include "views/SingleProductItem.h"
#include "views/WebStatusNoticeWindow.h"
#include "platform/SystemRoot.h"
#include "products/ProductsManager.h"
#include "store/ZTInternet.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
template <typename Type>
Type* findInTree (juce::Component& parent)
{
    if (auto* found = dynamic_cast<Type*> (&parent))
        return found;

    for (auto* child : parent.getChildren())
        if (auto* found = findInTree<Type> (*child))
            return found;

    return nullptr;
}

template <typename Type>
Type* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = findInTree<Type> (*desktop.getComponent (i)))
            return found;

    return nullptr;
}

/** A left click at the centre of a component, handed to its window's peer as the display hands
    one over: a move, a press and a release. */
bool click (juce::Component& target)
{
    auto* peer = target.getPeer();

    if (peer == nullptr || ! target.isShowing())
        return false;

    const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time);
    peer->handleMouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, time + 20);
    peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time + 80);
    EventRecorder::pump (50);
    return true;
}

/** Clicks into an editor and types the text into it, one key press per character. */
bool typeInto (juce::TextEditor& editor, const juce::String& text)
{
    // The window takes the keyboard once the window manager hands it over: until then a click
    // does not focus the editor, and the user clicks again.
    if (! EventRecorder::pumpUntil ([&] { return click (editor) && editor.hasKeyboardFocus (false); }, 5000))
        return false;

    auto* peer = editor.getPeer();

    for (auto c : text)
        peer->handleKeyPress (juce::KeyPress (0, {}, c));

    EventRecorder::pump (20);
    return editor.getText() == text;
}

/** The user presses the window's close button. */
void pressCloseButton (juce::Component& window)
{
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_TRUE (sendCloseRequest ((unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle()));
}

juce::File screenshots()
{
    return juce::File (OLVANE_SCREENSHOT_DIR);
}

void shoot (const juce::String& name)
{
    EventRecorder::pump (150);   // let the window manager and the repaint catch up
    saveDisplay (screenshots().getChildFile (name + ".png"));
}

/** Presses the licence window's Accept as soon as it is on screen, after a screenshot. */
struct AcceptLicence : juce::Timer
{
    AcceptLicence() { startTimer (50); }

    void timerCallback() override
    {
        if (auto* eula = findOnDesktop<EULA>(); eula != nullptr && eula->isShowing())
        {
            stopTimer();
            shown = true;
            shoot ("01-licence-agreement");
            click (eula->GetAcceptButton());
        }
    }

    bool shown = false;
};
} // namespace

struct Road : ::testing::Test
{
    Road()
    {
        // The road installs and uninstalls, and the stand-in keeps the cart: it works on a copy.
        auto data = root.root().getChildFile ("store-data");
        StoreServerFixture::demoStoreFolder().copyDirectoryTo (data);
        server.loadData (data);

        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        screenshots().createDirectory();
    }

    ~Road() override
    {
        window.reset();
        ::unsetenv ("OLVANE_STORE_URL");
    }

    void openWindow()
    {
        MainComponent::Options options;
        options.requestQuit = [this] { ++quitRequests; };
        window = std::make_unique<MainWindow> ("Vaskel Audio Olvane", std::move (options));
        main = dynamic_cast<MainComponent*> (window->getContentComponent());
    }

    /** A start where nothing answers at the store's address. */
    void openWindowWithoutStore()
    {
        ::setenv ("OLVANE_STORE_URL", "http://127.0.0.1:9", 1);
        openWindow();
    }

    ProductsManager& manager() { return *main->GetProductsManager(); }
    ProductListView& list()    { return *dynamic_cast<ProductListView*> (main->GetListView()); }
    ProductListToolbar& listToolbar() { return *dynamic_cast<ProductListToolbar*> (main->GetListToolbar()); }

    /** The names on the tiles of the list, in order. */
    juce::StringArray tileNames()
    {
        juce::StringArray names;

        for (auto* child : list().getChildren())
            if (auto* tile = dynamic_cast<SingleProductItem*> (child); tile != nullptr && tile->isVisible())
                names.add (tile->GetProductRecord().name);

        return names;
    }

    /** The tile of a product, scrolled into sight. */
    SingleProductItem* tileOf (const juce::String& productID)
    {
        for (auto* child : list().getChildren())
        {
            if (auto* tile = dynamic_cast<SingleProductItem*> (child);
                tile != nullptr && tile->isVisible() && tile->GetProduct() != nullptr && tile->GetProduct()->GetProductID() == productID)
            {
                main->GetViewport()->setViewPosition (0, tile->getY());
                EventRecorder::pump (50);
                return tile;
            }
        }

        return nullptr;
    }

    /** What a tile shows the user, in one line to compare. */
    static juce::String seen (SingleProductItem& tile)
    {
        auto& version = tile.GetInstalledVersionLabel();
        auto& install = tile.GetInstallButton();
        auto& uninstall = tile.GetUninstallButton();
        return (version.isVisible() ? version.getText() : juce::String ("(no version)"))
             + " | " + (install.isVisible() ? install.getButtonText() + (install.isEnabled() ? "" : " (off)") : "(no install)")
             + " | " + (uninstall.isVisible() ? uninstall.getButtonText() + (uninstall.isEnabled() ? "" : " (off)") : "(no uninstall)");
    }

    /** The status strip's text while it shows on screen; empty while it is hidden. */
    juce::String stripShows()
    {
        auto* strip = dynamic_cast<WebStatusNoticeWindow*> (main->GetStatusStrip());
        return strip != nullptr && strip->isShowing() && strip->getHeight() > 0 ? strip->GetNoticeText() : juce::String();
    }

    juce::String bulkText() { return listToolbar().GetBulkButton().isVisible() ? listToolbar().GetBulkButton().getButtonText() : "(no bulk button)"; }

    juce::String installerLog() const
    {
        return root.systemRoot().getChildFile ("Logs/installers.log").loadFileAsString();
    }

    /** Signs in by typing into the login window and pressing its button. */
    void signInThroughTheLoginWindow()
    {
        LoginWindow* login = nullptr;
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { login = findInTree<LoginWindow> (*window); return login != nullptr && login->IsShowing(); }, 15000));
        shoot ("02-login-over-the-empty-list");

        EventRecorder managerEvents;
        manager().addActionListener (&managerEvents);
        ASSERT_TRUE (typeInto (login->GetEmailEditor(), StoreServerFixture::demoEmail));
        ASSERT_TRUE (typeInto (login->GetPasswordEditor(), password));
        ASSERT_TRUE (login->GetLoginButton().isEnabled());
        ASSERT_TRUE (click (login->GetLoginButton()));
        ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 45000));
        manager().removeActionListener (&managerEvents);

        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! login->IsShowing(); }, 5000));
        EXPECT_EQ (main->GetAnimation(), nullptr) << "the catalog arrived";
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return tileNames().contains ("Glasswing Reverb") && tileNames().contains ("Tidal Delay"); }, 10000))
            << tileNames().joinIntoString (", ");
    }

    /** Waits for the window's question, checks what it asks, and clicks a button (3 Yes, 2 No). */
    bool answer (const juce::String& title, const juce::String& message, int result)
    {
        auto* dialog = main->GetMessageDialog();
        return answer (*dialog, title, message, result);
    }

    bool answer (SafeMsgDialog& dialog, const juce::String& title, const juce::String& message, int result)
    {
        if (! EventRecorder::pumpUntil ([&] { return dialog.IsShowing(); }, 5000))
            return false;

        EXPECT_TRUE (log.contains ("MsgDlg: " + title + ". Body => " + message));
        shoot ("question " + title.replace ("!", "").replace ("?", ""));
        auto* button = dialog.GetButtonForResult (result);
        return button != nullptr && click (*button) && EventRecorder::pumpUntil ([&] { return ! dialog.IsShowing(); }, 5000);
    }

    static inline const juce::String password { StoreServerFixture::demoPassword };
    static inline const juce::String notInstalled { "(Not Installed) | Install | Uninstall (off)" };
    TemporarySystemRoot root;
    StoreServerFixture server;
    CapturingLogger log;
    std::unique_ptr<MainWindow> window;
    MainComponent* main = nullptr;
    int quitRequests = 0;
};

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

    // The stand-in uninstaller is quick: here it takes a few seconds, as a real one does, so that
    // the user can try to close the window while it runs.
    auto uninstaller = programFiles.getChildFile ("Vaskel Audio/Glasswing Reverb/uninstall.exe");
    ASSERT_TRUE (uninstaller.existsAsFile());
    ASSERT_TRUE (uninstaller.moveFileTo (uninstaller.getSiblingFile ("uninstall-stand-in.exe")));
    ASSERT_TRUE (uninstaller.replaceWithText ("#!/bin/sh\nsleep 3\nexec \"$(dirname \"$0\")/uninstall-stand-in.exe\" \"$@\"\n", false, false, "\n"));
    ASSERT_TRUE (uninstaller.setExecutePermission (true));

    // The tile's Uninstall asks first; while it runs, closing is refused whatever the answer.
    ASSERT_TRUE (click (glasswing->GetUninstallButton()));
    ASSERT_NE (glasswing->GetConfirmDialog(), nullptr);
    ASSERT_TRUE (answer (*glasswing->GetConfirmDialog(), "Uninstall", "Are you sure you want to uninstall Glasswing Reverb ?", 3));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().IsUninstalling(); }, 10000))
        << installerLog().getLastCharacters (3000);
    pressCloseButton (*window);
    ASSERT_TRUE (answer ("Uninstall In Progress!", "Please wait until the uninstallation is finished.", 3));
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

TEST_F (Road, AStoreAddressTheProgramRefusesIsShownInTheWindow)
{
    ::setenv ("OLVANE_STORE_URL", "http://store.example", 1);
    AcceptLicence licence;
    openWindow();
    ASSERT_TRUE (main->IsInitialized());
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return stripShows() == WebStatusNoticeWindow::addressRefusedText; }, 5000))
        << stripShows();
    shoot ("09-refused-store-address");
    window.reset();
}

} // namespace olvane::test

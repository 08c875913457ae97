// The framework's dialogs over a plug-in window on a real display: the store stand-in's
// notification arriving over HTTP, the about box and the publishing dialog; screenshots of each
// go to the build tree.
#include "EditorOnScreenFixture.h"

#include "../../dialogs/WindowManagerCheck.h"
#include "catalog/Catalog.h"
#include "dialogs/SafeDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/plugin/AboutBox.h"
#include "framework/plugin/NotificationDialog.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/PublishDialog.h"
#include "framework/plugin/WindowEvents.h"
#include "services/Events.h"
#include "store/ZTInternet.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"

#include <chrono>
#include <filesystem>

namespace olvane::test
{
namespace
{
// Anything the plug-in opens is expected to land in a log file under the test's own root, which
// the variable names, so a test can read which link a click opened.
struct DialogsOnScreen : EditorOnScreenFixture
{
    DialogsOnScreen()
    {
        openLog = root.root().getChildFile ("opened.txt");
        setenv ("OLVANE_OPEN_LOG", openLog.getFullPathName().toRawUTF8(), 1);
    }

    // Closes the editor while the variable still names this test's file. The base destructor
    // closes it again, which does nothing because the editor pointer is null by then.
    ~DialogsOnScreen() override
    {
        closeEditor();
        unsetenv ("OLVANE_OPEN_LOG");
    }

    bool open (ZtpluginAudioProcessor& processor) { return openEditor (processor); }

    GuiManager& gui()  { return *processors.back()->GetCore()->GetGuiManager(); }

    // The point is given in the target's own coordinates and converted to the editor's, because
    // the peer takes its events in the window's coordinates. The editor must be open, since the
    // press goes through its peer.
    void click (juce::Component& target, juce::Point<int> inTarget)
    {
        clickThroughPeer (editor->getLocalPoint (&target, inTarget).toFloat());
    }

    // Creates the screenshot folder first. A picture that cannot be written fails the test but
    // does not end it, so the remaining checks still run.
    static void snapshot (juce::Component& component, const juce::String& name)
    {
        const auto file = juce::File (OLVANE_SCREENSHOT_DIR).getChildFile (name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (savePng (component.createComponentSnapshot (component.getLocalBounds()), file)) << file.getFullPathName();
    }

    juce::File openLog;
};
} // namespace

TEST_F (DialogsOnScreen, TheStoresNotificationOpensOverTheWindowOnceItsPictureArrived)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    StoreServerFixture server;
    auto& processor = makePrepared();
    ASSERT_TRUE (open (processor));

    auto* store = ZTInternet::getInstance();
    ASSERT_TRUE (store->SetServerUrls (server.baseUrl(), server.baseUrl()));
    AccountRecord account;
    account.userName = StoreServerFixture::demoEmail;
    account.accessToken = server.signIn();
    store->SetAccount (account);
    // Removes a picture an earlier run may have stored, so that the request for image 9101 checked
    // below has a reason to be made.
    store->GetCatalog().GetImagesFolder().getChildFile ("9101.png").deleteFile();

    // The window hears the notifications itself, and the dialog waits for the picture.
    store->RequestNotifications();
    NotificationDialog* dialog = nullptr;
    // The dialog is looked up again on each turn, since it does not exist until the notification
    // arrived. The assertion ends the test on a timeout, because the lines below dereference the
    // pointer.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&]
    {
        dialog = processor.GetWindowShell()->GetWindowEvents().GetNotificationDialog();
        return dialog != nullptr && dialog->GetFrame() != nullptr && dialog->GetFrame()->isShowing();
    }, 30000)) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (dialog->GetFrame()->GetTitle(), "Spring Sale: up to 40% off");
    EXPECT_FALSE (server.requestsTo ("GET", "/api/images/9101").empty());
    // The read mark travels as a request of its own, so it gets a separate wait of up to 10
    // seconds.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&server] { return ! server.requestsTo ("POST", "/api/notifications/501/read").empty(); },
                                           10000));

    // A click on the picture through the window opens the notification's web link.
    click (*dialog->GetImageView(), { 20, 20 });
    // The file is polled because the link may be written after the click returns; trim() drops a
    // line end behind it.
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return openLog.loadFileAsString().trim() == "https://vaskel.audio/sale"; }))
        << openLog.loadFileAsString();
    snapshot (*editor, "notification-dialog.png");
}

TEST_F (DialogsOnScreen, TheAboutBoxShowsOverTheWindow)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    auto& processor = makePrepared();
    ASSERT_TRUE (open (processor));
    processor.GetWindowShell()->ShowAboutBox();
    // The box is fetched once, straight after the call, so it must exist when ShowAboutBox
    // returns; the wait is only for it to show.
    auto* box = processor.GetWindowShell()->GetWindowEvents().GetAboutBox();
    ASSERT_TRUE (EventRecorder::pumpUntil ([box] { return box->isShowing(); }));
    EXPECT_EQ (box->GetFrame()->GetTitle(), "About ZTPlugin");
    snapshot (*editor, "about-box.png");
}

TEST_F (DialogsOnScreen, ThePublishingDialogShowsARedTimeMismatch)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    // Keeps the store client alive for the whole inner block. The dialog, its host and the window
    // are destroyed at the block's end, before the reference goes.
    ZTInternet::addReference();
    {
        juce::DocumentWindow window ("Publish Module", juce::Colour (0xFF282828), 0);
        juce::Component host;
        host.setSize (820, 560);
        // The window does not own the host component, which stays a local of the test; the second
        // argument sizes the window to the host's 820 by 560.
        window.setContentNonOwned (&host, true);
        window.setTopLeftPosition (20, 20);
        window.setVisible (true);

        PublishInfo info;
        info.name = "Delay Box";
        PublishDialog dialog (&host, info);
        dialog.Show (&host);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&dialog] { return dialog.isShowing(); }));

        // The Windows pair 31 minutes apart, typed as a user types: the editor tells the dialog later.
        const auto moment = std::chrono::sys_days (std::chrono::year (2026) / 3 / 1) + std::chrono::hours (12);
        for (auto [name, minutes] : { std::pair { "Module.dll", 0 }, std::pair { "Demo.dll", 31 } })
        {
            auto f = root.makeFile (juce::String ("build/") + name, "code");
            // File times have a clock of their own, so the calendar time is converted: Module.dll
            // gets 12:00 and Demo.dll 12:31 on the same day.
            std::filesystem::last_write_time (f.getFullPathName().toStdString(),
                                              std::chrono::file_clock::from_sys (std::chrono::time_point_cast<std::chrono::milliseconds> (moment + std::chrono::minutes (minutes))));
            // The name is a plain character pointer, so it is wrapped in a juce::String to compare
            // the text and not the address.
            auto& editorOfFile = juce::String (name) == "Module.dll" ? dialog.GetWindowsFileEditor() : dialog.GetWindowsDemoFileEditor();
            editorOfFile.setText (f.getFullPathName(), true);
        }

        const juce::Colour red (0xFFFF0000);
        // The demo file is typed last, so its label is the one to wait for. Its content "code" is
        // 4 bytes, which shows as 0.0KB.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return dialog.GetWindowsDemoStatusLabel().getText().startsWith ("0.0KB"); }));
        // The mismatch belongs to the pair, so both labels turn red, including that of the file
        // typed first.
        EXPECT_EQ (dialog.GetWindowsStatusLabel().findColour (juce::Label::textColourId), red);
        EXPECT_EQ (dialog.GetWindowsDemoStatusLabel().findColour (juce::Label::textColourId), red);
        snapshot (window, "publish-dialog-time-mismatch.png");
    }
    ZTInternet::releaseReference();
}
} // namespace olvane::test

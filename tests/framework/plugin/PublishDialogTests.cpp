// The publishing dialog with real files in a temporary folder and the store client talking to the
// store stand-in.
#include "ScriptedMessageBoxes.h"

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/plugin/PublishDialog.h"
#include "framework/plugin/PublishSuccessDialog.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

namespace olvane::test
{
namespace
{
// Every test gets a dialog inside a bare host component, the shared store client pointed at
// `server`, and that client's events recorded in `events`. Nobody is signed in yet: a test that
// publishes calls signIn(), then fillAll(), then clickPublish().
struct PublishDialogTest : ::testing::Test
{
    // Takes the references to the preferences and the store client before the dialog is built; the
    // destructor gives them back after the dialog is gone, so the dialog lives wholly within both.
    PublishDialogTest()
    {
        ZTPrefs::Retain();
        ZTInternet::addReference();
        // Both addresses lead to the same local server, so `server.requests()` sees what the
        // client sends to either.
        store().SetServerUrls (server.baseUrl(), server.baseUrl());

        // Manufacturer 90 is the one the account of signIn() belongs to, so the manufacturer check
        // passes unless a test changes the id.
        PublishInfo initial;
        initial.name = "Delay Box";
        initial.manufacturerID = "90";
        initial.build = 1;
        initial.accountURL = "https://vaskel.audio/account";
        dialog = std::make_unique<PublishDialog> (&host, initial);
        host.setSize (900, 700);
        host.addAndMakeVisible (*dialog);

        // The dialog takes ownership of the runner. `boxes` is a plain pointer for setting answers
        // and reading questions, good as long as the dialog keeps that runner.
        auto runner = std::make_unique<ScriptedMessageBoxes>();
        boxes = runner.get();
        dialog->SetMessageBoxRunner (std::move (runner));
        store().addActionListener (&events);
    }

    ~PublishDialogTest() override
    {
        // `events` is destroyed with the members, after this body, so the client has to forget it
        // while both still exist.
        store().removeActionListener (&events);
        // Without this reset the dialog would go with the members, after both services below had
        // been released.
        dialog.reset();
        ZTInternet::releaseReference();
        ZTPrefs::Release();
    }

    static ZTInternet& store()      { return *ZTInternet::getInstance(); }

    /** Ends only a wait whose event failed to come: the store client waits this long for a reply
        before it gives up itself. A loaded machine takes seconds for each reply. */
    static constexpr int storeGivesUpMs = ZTInternet::replyTimeoutMs;

    /** Signs the store client in and loads the account, whose manufacturer is "Demo Workshop" (90). */
    void signIn()
    {
        // The token comes from the server itself, so the requests that follow are made as an
        // account it knows.
        AccountRecord account;
        account.userName = StoreServerFixture::demoEmail;
        account.accessToken = server.signIn();
        store().SetAccount (account);
        store().RequestUserInfo (&host);
        // The account arrives as an event, not as a return value. A failed ASSERT leaves this
        // helper but not the test that called it.
        ASSERT_TRUE (events.waitFor (Events::gotUserInfo, storeGivesUpMs));
        // Drops the sign-in traffic, so a test that expects no requests, or counts them, starts
        // from an empty list.
        server.clearRequests();
    }

    /** A file of that size whose modification time is `minutes` after a fixed moment. */
    juce::File file (const juce::String& name, int bytes, double minutes = 0.0)
    {
        // "x" is one byte in UTF-8, so the repeat count is the file size; 0 gives a file that
        // exists but is empty.
        auto f = root.makeFile ("build/" + name, juce::String::repeatedString ("x", bytes));
        // To the millisecond: JUCE would set whole seconds only.
        const auto moment = std::chrono::sys_days (std::chrono::year (2026) / 3 / 1) + std::chrono::hours (12)
                          + std::chrono::milliseconds ((juce::int64) std::llround (minutes * 60000.0));
        // The offset is rounded to whole milliseconds: 0.4 / 60 minutes becomes 400 ms, and 31
        // minutes becomes 1,860,000 ms. The half-second limit of the macOS pair could not be
        // tested with whole seconds.
        std::filesystem::last_write_time (f.getFullPathName().toStdString(), std::chrono::file_clock::from_sys (moment));
        return f;
    }

    /** Types a path; the editor tells its listeners later, on the message loop, so the dialog hears
        it at once here. */
    void setPath (juce::TextEditor& editor, const juce::File& f)
    {
        // `false` keeps the editor from posting its own change message, so the dialog hears of the
        // path once, through the direct call below.
        editor.setText (f.getFullPathName(), false);
        dialog->textEditorTextChanged (editor);
    }

    /** Release and demo files of both platforms, the resource, and the comments. */
    void fillAll (double windowsDemoMinutes = 1.0, double macDemoMinutes = 0.001)
    {
        // With the default offsets neither pair raises a question: the Windows demo is one minute
        // younger than its release file (30 are allowed) and the macOS demo 0.001 minutes, or 60
        // ms (500 are allowed). A call replaces all five paths, which also undoes what an earlier
        // case changed.
        setPath (dialog->GetResourceFileEditor(), file ("module.res", 300));
        setPath (dialog->GetWindowsFileEditor(), file ("Module.dll", 400));
        setPath (dialog->GetWindowsDemoFileEditor(), file ("Demo.dll", 410, windowsDemoMinutes));
        setPath (dialog->GetMacFileEditor(), file ("Module", 500));
        setPath (dialog->GetMacDemoFileEditor(), file ("Demo", 510, macDemoMinutes));
        dialog->GetBuildCommentsEditor().setText ("First build");
    }

    // Calls the handler directly, so its effects can be checked on the next line without running
    // the message loop. While a publish runs, the same button cancels it.
    void clickPublish()                         { dialog->buttonClicked (&dialog->GetPublishButton()); }

    /** The message on screen as "title: text", empty when none; closes it. */
    juce::String takeMessage()
    {
        auto& messages = dialog->GetMessageDialog();

        if (! messages.IsShowing())
            return {};

        const auto shown = messages.GetFrame()->GetTitle() + ": " + messages.GetMessageLabel().getText();
        // Closed after its text is read, so a message left over from one case can't be taken for
        // the answer to the next.
        messages.GetFrame()->CloseDialog();
        return shown;
    }

    static juce::Colour colourOf (juce::Label& label)  { return label.findColour (juce::Label::textColourId); }

    TemporarySystemRoot root;
    CapturingLogger log;
    StoreServerFixture server;
    EventRecorder events;
    // Declared before `dialog`, so the parent component outlives the child added to it.
    juce::Component host;
    std::unique_ptr<PublishDialog> dialog;
    ScriptedMessageBoxes* boxes = nullptr;

    const juce::Colour white { 0xFFFFFFFF }, red { 0xFFFF0000 };
};
} // namespace

TEST_F (PublishDialogTest, EachPathShowsSizeAndTimeAndEachPairItsTimeMatch)
{
    auto& status = dialog->GetResourceStatusLabel();
    EXPECT_EQ (status.getText(), "(Enter path)");

    // 2048 bytes / 1024 = 2.0KB. The time after the bracket is left unchecked, since its text
    // depends on the time zone.
    setPath (dialog->GetResourceFileEditor(), file ("module.res", 2048));
    EXPECT_TRUE (status.getText().startsWith ("2.0KB (")) << status.getText();
    EXPECT_EQ (colourOf (status), white);

    // An empty file still shows its size and time; the red colour alone marks it as unfit.
    setPath (dialog->GetResourceFileEditor(), file ("empty.res", 0));
    EXPECT_TRUE (status.getText().startsWith ("0.0KB (")) << status.getText();
    EXPECT_EQ (colourOf (status), red);

    // A sparse gigabyte: only its entry is read.
    auto huge = root.makeFile ("build/huge.res");
    // 1024 * 1024 * 1024 bytes / 1024 = 1048576KB. The size is set without writing the content.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 1024LL * 1024 * 1024);
    setPath (dialog->GetResourceFileEditor(), huge);
    EXPECT_TRUE (status.getText().startsWith ("1048576.0KB (")) << status.getText();

    // A folder exists on disk but is no file, so it counts as missing.
    setPath (dialog->GetResourceFileEditor(), root.root());
    EXPECT_EQ (status.getText(), "missing!");
    EXPECT_EQ (colourOf (status), red);

    // The Windows pair may be 30 minutes apart, the macOS pair half a second.
    struct Case { const char* what; bool windows; double apart; bool match; };
    const Case cases[] = {
        { "windows 29 min", true, 29.0, true },   { "windows 31 min", true, 31.0, false },
        { "mac 0.4 s", false, 0.4 / 60.0, true },  { "mac 0.6 s", false, 0.6 / 60.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& release = c.windows ? dialog->GetWindowsFileEditor() : dialog->GetMacFileEditor();
        auto& demo = c.windows ? dialog->GetWindowsDemoFileEditor() : dialog->GetMacDemoFileEditor();
        // Both cases of a platform reuse the same paths, so the editor's text stays the same from
        // one to the next; setPath's direct call is what tells the dialog to look again. The
        // result is checked after the demo is set, when both files carry the times of this case.
        setPath (release, file (c.windows ? "Module.dll" : "Module", 100));
        setPath (demo, file (c.windows ? "Demo.dll" : "Demo", 100, c.apart));

        EXPECT_EQ (c.windows ? dialog->WindowsTimesMatch() : dialog->MacTimesMatch(), c.match);
        auto& first = c.windows ? dialog->GetWindowsStatusLabel() : dialog->GetMacStatusLabel();
        auto& second = c.windows ? dialog->GetWindowsDemoStatusLabel() : dialog->GetMacDemoStatusLabel();
        // A mismatch belongs to the pair, so both labels turn red although each file by itself is
        // fine.
        EXPECT_EQ (colourOf (first), c.match ? white : red);
        EXPECT_EQ (colourOf (second), c.match ? white : red);
    }
}

TEST_F (PublishDialogTest, RefusedEntriesGiveTheirMessagesAndSendNothing)
{
    signIn();
    const auto folder = root.root().getChildFile ("a-folder");
    folder.createDirectory();

    struct Case { const char* what; std::function<void()> change; const char* message; };
    // Each case starts from a complete form and breaks one thing, so the message can be traced to
    // that change. The lambdas refer to `folder` and the fixture, which outlive the loop.
    const std::vector<Case> cases = {
        { "no resource", [&] { dialog->GetResourceFileEditor().clear(); },
          "All Files Must Be Set!: Please fill in all the data." },
        { "only the windows demo", [&] { dialog->GetMacDemoFileEditor().clear(); },
          "Both Demo Files Must Be Set: Please fill in the Mac Demo File." },
        { "only the mac demo", [&] { dialog->GetWindowsDemoFileEditor().clear(); },
          "Both Demo Files Must Be Set: Please fill in the Windows Demo File." },
        { "a folder as resource", [&] { setPath (dialog->GetResourceFileEditor(), folder); },
          "Resource File Problem!: The resource file either doesn't exist or is of size 0 bytes!" },
        { "an empty windows file", [&] { setPath (dialog->GetWindowsFileEditor(), file ("Zero.dll", 0)); },
          "Windows Code File Problem!: The windows release code file either doesn't exist or is of size 0 bytes!" },
        { "a missing mac file", [&] { dialog->GetMacFileEditor().setText ("/nowhere/Module", true); },
          "Mac Code File Problem!: The macos release code file either doesn't exist or is of size 0 bytes!" },
        { "a missing windows demo", [&] { dialog->GetWindowsDemoFileEditor().setText ("/nowhere/Demo.dll", true); },
          "Windows Demo Code File Problem!: The windows demo code file either doesn't exist or is of size 0 bytes!" },
        { "an empty mac demo", [&] { setPath (dialog->GetMacDemoFileEditor(), file ("ZeroDemo", 0)); },
          "Mac Demo Code File Problem!: The macos demo code file either doesn't exist or is of size 0 bytes!" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fillAll();
        // The changes made straight on an editor have not reached the dialog's text listener when
        // the click comes, as no message loop runs in between. The refusal therefore has to rest
        // on what the editors hold at the click.
        c.change();
        clickPublish();
        EXPECT_EQ (takeMessage(), c.message);
        EXPECT_FALSE (dialog->IsPublishing());
    }

    // A manufacturer the account is not part of.
    fillAll();
    // The message quotes this combo text, while the refusal itself comes from the id that the
    // listener below puts in.
    dialog->GetManufacturerCombo().setText ("Someone Else", juce::sendNotificationSync);
    PublishInfo other;
    struct Foreign : PublishDialog::Listener
    {
        void FillPublishInfo (PublishInfo& info) override { info.manufacturerID = "12345"; }
    } foreign;
    // The listener gets its turn at the info during the click and replaces 90 with an id the
    // account lacks. It is a local object, so it is removed before it goes out of scope; the
    // dialog lives longer.
    dialog->addListener (&foreign);
    clickPublish();
    dialog->removeListener (&foreign);
    EXPECT_EQ (takeMessage(), "Incorrect Manufacturer: You are not part of the manufacturer 'Someone Else' and cannot publish this module!");
    EXPECT_FALSE (dialog->IsPublishing());

    // Refused before any request was asked: once what was posted has run, none was sent.
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (PublishDialogTest, MismatchedTimesAskFirstAndNoSendsNothing)
{
    signIn();
    // One minute past the 30 allowed for Windows; the macOS pair keeps its matching default, so a
    // single question is expected.
    fillAll (31.0);
    // The first button is "Yes", so false answers "No".
    boxes->firstButton = false;
    clickPublish();

    ASSERT_EQ (boxes->asked.size(), 1);
    EXPECT_EQ (boxes->asked[0], "Plugin Times Mismatch: Sorry, Demo, but the plugin file times don't appear to match. "
                                "Proceed anyway? [Yes/No]");
    EXPECT_FALSE (dialog->IsPublishing());
    // Refused before any request was asked: once what was posted has run, none was sent.
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_TRUE (server.requests().empty());

    // The part before "@" is taken, trimmed, and its first letter raised; a dot stays, as in
    // "Jane.doe". A name without "@" is used whole, and an empty one stays empty.
    struct Case { const char* account; const char* name; };
    for (auto c : { Case { "  jane.doe@example.com ", "Jane.doe" }, Case { "bob", "Bob" }, Case { "", "" } })
        EXPECT_EQ (PublishDialog::FirstNameOf (c.account), c.name);
}

TEST_F (PublishDialogTest, APublishUploadsTheFiveFilesAndShowsTheEditAddress)
{
    signIn();
    fillAll();
    dialog->Show (&host);
    clickPublish();
    EXPECT_TRUE (boxes->asked.isEmpty());
    // The click returns while the upload is still under way, which is why the button already reads
    // "Cancel" here.
    ASSERT_TRUE (dialog->IsPublishing());
    EXPECT_EQ (dialog->GetPublishButton().getButtonText(), "Cancel");
    EXPECT_TRUE (dialog->GetProgressBar().isVisible());

    ASSERT_TRUE (events.waitFor (Events::publishSuccess, 20000));
    // The recorder may hear the success before the dialog does, so the loop runs on until the
    // dialog has finished as well.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! dialog->IsPublishing(); }));

    EXPECT_EQ (server.requestsTo ("POST", "/api/products").size(), 1u);
    juce::StringArray names;

    for (auto& request : server.requests())
        if (request.path.endsWith ("/files"))
            names.add (request.bodyText().fromFirstOccurrenceOf ("filename=\"", false, false).upToFirstOccurrenceOf ("\"", false, false));

    // The comparison includes the order: resource, both demos, then both release files. The names
    // are those given for the upload, not those on disk: "Module.dll" goes out as "windows.dll"
    // and "module.res" as "module.resource".
    EXPECT_EQ (names, juce::StringArray ({ "module.resource", "windows-demo.dll", "mac-demo", "windows.dll", "mac" }));
    EXPECT_TRUE (dialog->GetPublishInfo().hasDemo);

    // The dialog's frame went; the success dialog shows the store's edit address.
    EXPECT_EQ (dialog->GetFrame(), nullptr);
    auto& success = dialog->GetSuccessDialog();
    // An ASSERT, because the next line goes through the frame pointer.
    ASSERT_NE (success.GetFrame(), nullptr);
    EXPECT_EQ (success.GetFrame()->GetTitle(), "Success!");
    EXPECT_EQ (success.GetLink().getButtonText(), store().GetPublishEditURL());
    EXPECT_TRUE (success.GetLink().getButtonText().endsWith ("/edit"));
    EXPECT_EQ (dialog->GetPublishButton().getButtonText(), "Publish");
}

TEST_F (PublishDialogTest, AFailedPublishShowsTheServersText)
{
    signIn();
    fillAll();
    // The request that creates the product is answered with status 500, so the publish fails
    // before a file is uploaded.
    server.forceStatus ("POST", "/api/products", 500, 1, R"({"message": "The store is closed for maintenance."})");
    clickPublish();

    ASSERT_TRUE (events.waitFor (Events::publishFailed, storeGivesUpMs));
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! dialog->IsPublishing(); }, storeGivesUpMs));
    EXPECT_EQ (takeMessage(), "Publish Failed!: " + store().GetPublishError());
    // The comparison above would also hold if the client had lost the server's words, since both
    // sides use its error text; this line checks that they are in it.
    EXPECT_TRUE (store().GetPublishError().contains ("The store is closed for maintenance."));
}

TEST_F (PublishDialogTest, CancelWorksEvenWithAnEmptiedPath)
{
    signIn();
    fillAll();
    // Holds back the upload's reply, so the publish is still running when the second click comes.
    server.forceDelay ("POST", "/api/products/*/files", 10000, 1);
    clickPublish();
    ASSERT_TRUE (dialog->IsPublishing());
    ASSERT_TRUE (events.waitFor (Events::publishStart, 10000));

    // An empty path would be refused if the click went through the checks of a new publish. The
    // cancel has to be decided before them, or a running publish could not be stopped.
    dialog->GetResourceFileEditor().clear();
    clickPublish();

    EXPECT_FALSE (dialog->IsPublishing());
    EXPECT_EQ (dialog->GetPublishButton().getButtonText(), "Publish");
    EXPECT_FALSE (dialog->GetProgressBar().isVisible());
    EXPECT_EQ (takeMessage(), "Publish Canceled!: Your publish was canceled.  Would you like to go to your account online "
                              "to clean things up?");
    EXPECT_TRUE (EventRecorder::pumpUntil ([] { return store().GetPublishProgress() < 0.96; }));
    EXPECT_EQ (events.count (Events::publishSuccess), 0);
}
} // namespace olvane::test

// Ends of the program that leave it no time to save: the main window runs in a process of its own
// (app_session_host), against the store stand-in with its stand-in installers, and is killed with
// SIGKILL at a chosen moment, as a crash or the out-of-memory killer ends it. The next start runs
// here, in-process, on what the killed run left on disk.
#include "MainComponentFixture.h"

#include "services/StringCipher.h"

#include <csignal>
#include <cstdlib>

namespace olvane::test
{
namespace
{
juce::String shellQuoted (const juce::String& text)
{
    return "'" + text.replace ("'", "'\\''") + "'";
}

/** Polls without pumping the message loop: nothing runs in this process while the host works. */
bool pollUntil (const std::function<bool()>& condition, int timeoutMs)
{
    for (auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
         juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep (20))
        if (condition())
            return true;

    return condition();
}
} // namespace

struct AbruptEnd : MainComponentTest
{
    AbruptEnd()
    {
        // The system's temporary folder, for this test alone (the host inherits it).
        if (auto* previous = std::getenv ("TMPDIR"))
            previousTemporary = previous;

        temporary.createDirectory();
        ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);

        // What an earlier run left: the licence accepted, the install options chosen, a session.
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                        "<DMPrefs AgreedToEULA=\"1\" ShowedFirstInstallOptionsDialog=\"1\"/>\r\n");
        prefsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"accessToken\" val=\""
                                     + EncryptString (server.signIn(), GetTokenCipherKey()) + "\"/>\n</PROPERTIES>\n");
    }

    ~AbruptEnd() override
    {
        stop();

        if (host != nullptr && host->isRunning())
            host->kill();

        if (previousTemporary.has_value())
            ::setenv ("TMPDIR", previousTemporary->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    /** Starts the host, which queues these products for install once its products are scanned. */
    void startHost (const juce::StringArray& productIDs)
    {
        juce::StringArray command { shellQuoted (OLVANE_SESSION_HOST_PATH), shellQuoted (eventsFile.getFullPathName()) };

        for (auto& id : productIDs)
            command.add (shellQuoted (id));

        host = std::make_unique<juce::ChildProcess>();
        ASSERT_TRUE (host->start (juce::StringArray { "/bin/sh", "-c", "exec " + command.joinIntoString (" ") + " >"
                                                      + shellQuoted (hostOutput.getFullPathName()) + " 2>&1" }, 0));
    }

    juce::StringArray hostEvents() const
    {
        return juce::StringArray::fromLines (eventsFile.loadFileAsString());
    }

    /** Waits until the host has sent every one of these events; false when it ended first. */
    bool waitForHost (const juce::StringArray& events, int timeoutMs)
    {
        return pollUntil ([&]
        {
            auto seen = hostEvents();

            for (auto& event : events)
                if (! seen.contains (event))
                    return false;

            return true;
        }, timeoutMs) && host->isRunning();
    }

    /** Ends the host as the out-of-memory killer does. */
    void killHost()
    {
        ASSERT_TRUE (host->kill());
        ASSERT_TRUE (host->waitForProcessToFinish (10000));
    }

    juce::String whatTheHostDid() const
    {
        return "host events: " + hostEvents().joinIntoString (", ") + "\nhost output (end): "
             + hostOutput.loadFileAsString().getLastCharacters (3000);
    }

    /** The next start, here: its products are loaded from what the killed run left, then the
        store's library is scanned. False when the scan did not end in time. */
    bool startAgainAndWaitForTheScan()
    {
        EventRecorder managerEvents;
        start();
        manager().addActionListener (&managerEvents);
        auto scanned = managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 60000);
        manager().removeActionListener (&managerEvents);
        return scanned;
    }

    const juce::File temporary { root.root().getChildFile ("tmp") };
    const juce::File eventsFile { root.root().getChildFile ("host-events.txt") };
    const juce::File hostOutput { root.root().getChildFile ("host-output.txt") };
    std::optional<std::string> previousTemporary;
    std::unique_ptr<juce::ChildProcess> host;
};

TEST_F (AbruptEnd, ProductsInstalledBeforeAKillAreUpToDateAtTheNextStart)
{
    const juce::StringArray ids { "5001", "5002" };
    startHost (ids);
    ASSERT_TRUE (waitForHost ({ "Installed_5001", "Installed_5002" }, 180000)) << whatTheHostDid();
    killHost();

    // As the saved files give it, before the store answers, and after the store's library.
    start();

    auto upToDate = [&] (const juce::String& when)
    {
        SCOPED_TRACE (when);

        for (auto& id : ids)
        {
            auto* product = manager().FindProduct (id);
            ASSERT_NE (product, nullptr) << id;
            EXPECT_TRUE (product->IsInstalled()) << id;
            EXPECT_EQ (product->GetLocalBuildText(), product->GetServerBuildText()) << id;
            EXPECT_FALSE (product->HasUpdate()) << id << ": plug-in files " << product->GetPluginFiles().joinIntoString (", ");
        }

        EXPECT_EQ (manager().CountUpdatableProducts (manager().GetView()), 0);
    };

    upToDate ("loaded");

    EventRecorder managerEvents;
    manager().addActionListener (&managerEvents);
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 60000));
    manager().removeActionListener (&managerEvents);
    upToDate ("scanned");

    // What the scan logged of each: its block of product information says the same.
    auto lines = log.getLines();

    for (auto& id : ids)
    {
        juce::StringArray said;

        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith ("Product Name: ") && lines[i].endsWith ("(" + id + ")"))
                for (int j = i + 1; j < lines.size() && j < i + 8; ++j)
                    if (lines[j].startsWith ("Has Update: "))
                        said.add (lines[j]);

        EXPECT_FALSE (said.isEmpty()) << id;
        EXPECT_FALSE (said.contains ("Has Update: true")) << id << ": " << said.joinIntoString (", ");
    }
}

TEST_F (AbruptEnd, APartialDownloadGoesOnAfterAKill)
{
    // The installer's download held at 200,000 bytes (the plug-in file is smaller and comes whole).
    const juce::int64 held = 200000;
    server.stallDownloadsAfter (held, 60000);
    startHost ({ "5001" });

    auto downloads = makerFolder().getChildFile ("Cache/Downloads");
    juce::File partial;
    ASSERT_TRUE (pollUntil ([&]
    {
        partial = downloads.getChildFile ("3101").findChildFiles (juce::File::findFiles, false, "*.unfinished").getFirst();
        return partial.getSize() >= held && partial.getSiblingFile (partial.getFileName() + ".resume").existsAsFile();
    }, 120000)) << whatTheHostDid();
    killHost();
    ASSERT_EQ (partial.getSize(), held);

    server.reset();
    start();
    EventRecorder managerEvents;
    manager().addActionListener (&managerEvents);
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 60000));
    ASSERT_TRUE (manager().AddProductToInstall (manager().FindProduct ("5001"), -1));
    manager().ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return managerEvents.count ("Installed_5001") + managerEvents.count ("Install_Failed_5001") > 0; }, 60000));
    manager().removeActionListener (&managerEvents);
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << manager().FindProduct ("5001")->GetErrorMessage();

    // The rest only was asked for, and what was put together installed.
    auto requests = server.requestsTo ("GET", "/api/products/3101/builds/latest/download");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_TRUE (requests[0].header ("Range").startsWith ("bytes=" + juce::String (held) + "-")) << requests[0].header ("Range");
    EXPECT_TRUE (requests[0].header ("If-Range").isNotEmpty());
    EXPECT_TRUE (log.contains ("ZTInternet -> Continuing a previous download of Glasswing Reverb Installer (Windows)"));
    EXPECT_FALSE (manager().FindProduct ("5001")->HasUpdate());
}

} // namespace olvane::test

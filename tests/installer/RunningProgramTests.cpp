// The installed standalone application and the program's own installer, as running processes.
#include "InstallerLog.h"
#include "StandInFixture.h"

#include "platform/FileInUse.h"
#include "platform/FileVersion.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace olvane::installer;
using olvane::platform::FileOpenResult;
using olvane::platform::tryOpenExclusively;

namespace
{
// The paths hold for an install into the default folder, which a plain "/S" gives as long as the
// registry records no other.
struct RunningProgramTest : ::testing::Test, olvane::test::StandInFixture
{
    juce::File appFolder() const { return makerFolder().getChildFile ("Orbweaver Delay"); }
    juce::File installedExe() const { return appFolder().getChildFile ("Orbweaver Delay.exe"); }

    bool waitUntil (std::function<bool()> condition, int timeoutMs = 10000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::sleep (10);
        }
        return true;
    }
};
} // namespace

// One running copy is tested against a second copy, a newer installer and the uninstaller in turn,
// and each has to give up with 75. The uninstaller comes last because it removes everything except
// the locked file.
TEST_F (RunningProgramTest, TheRunningStandaloneHoldsItsFileSoNeitherInstallNorUninstallTouchesIt)
{
    auto installer = packInstaller (makeManifest());
    ASSERT_EQ (run ({ installer.getFullPathName(), "/S" }).exitCode, 0);
    // Shows that the file is free before the start, so the inUse result further down can only come
    // from the running program.
    EXPECT_EQ (tryOpenExclusively (installedExe()), FileOpenResult::available);

    juce::ChildProcess application;
    ASSERT_TRUE (application.start (juce::StringArray { installedExe().getFullPathName(), "--seconds", "60" }, 0));
    // Owns nothing: the deleter just kills the process. It is there for the ASSERT lines, which
    // return from the test early and would otherwise leave the application running for up to 60
    // seconds. Being declared after `application`, it is destroyed before it.
    const std::unique_ptr<juce::ChildProcess, void (*) (juce::ChildProcess*)> stopAtTheEnd (&application, [] (auto* p) { p->kill(); });

    // start() returns before the program has got as far as holding its file, so the lock can be
    // tested only after this entry.
    ASSERT_TRUE (waitForLogEntry ("standalone", "running"));
    EXPECT_EQ (tryOpenExclusively (installedExe()), FileOpenResult::inUse);
    EXPECT_EQ (InstallerLog::find ("standalone", "running")[0]["version"].toString(), "1.2.0.7");

    // A second copy finds itself already running.
    EXPECT_EQ (run ({ installedExe().getFullPathName() }).exitCode, 75);

    auto newer = makeManifest();
    newer.version = "2.0.0.0";
    auto reinstall = run ({ packInstaller (newer, 8).getFullPathName(), "/S" });
    EXPECT_EQ (reinstall.exitCode, 75);
    EXPECT_EQ (olvane::platform::readFileVersion (installedExe()), "1.2.0.7");

    auto uninstall = run ({ appFolder().getChildFile ("uninstall.exe").getFullPathName(),
                            "/U:" + appFolder().getChildFile ("Uninstall/uninstall.xml").getFullPathName(), "/S" });
    // The uninstall is partial: the locked program stays and is reported under "failed", while the
    // other files are removed.
    EXPECT_EQ (uninstall.exitCode, 75);
    EXPECT_TRUE (installedExe().existsAsFile());
    EXPECT_FALSE (appFolder().getChildFile ("uninstall.exe").exists()) << "the rest goes";
    EXPECT_TRUE (InstallerLog::find ("uninstaller", "uninstalled")[0]["failed"][0].toString() == installedExe().getFullPathName());

    // Asked to quit, it lets go of its file.
    ::kill ((int) InstallerLog::find ("standalone", "running")[0]["pid"], SIGTERM);
    ASSERT_TRUE (application.waitForProcessToFinish (5000));
    EXPECT_EQ (InstallerLog::find ("standalone", "stopped")[0]["reason"].toString(), "signal");
    EXPECT_EQ (tryOpenExclusively (installedExe()), FileOpenResult::available);
}

// Covers both ends of the wait: a parent that quits and one that stays.
TEST_F (RunningProgramTest, TheSelfUpdateInstallerWaitsForTheProgramToQuit)
{
    auto manifest = makeManifest();
    manifest.role = InstallerManifest::Role::selfUpdate;
    manifest.productId = "6649";
    manifest.version = "1.0.25";
    auto installer = packInstaller (manifest, 25);

    // Started with its path alone by a program that then quits.
    juce::ChildProcess program;
    // The shell plays the program: it starts the installer in the background without arguments and
    // quits once "started" is in the log. By then the installer is running and has a parent to
    // wait for.
    ASSERT_TRUE (program.start (juce::StringArray { "sh", "-c", "\"$0\" & until grep -qs started \"$1\"; do sleep 0.01; done",
                                                    installer.getFullPathName(), InstallerLog::getFile().getFullPathName() }, 0));
    ASSERT_TRUE (waitForLogEntry ("selfUpdate", "parentQuit"));

    auto started = InstallerLog::find ("selfUpdate", "started");
    ASSERT_EQ (started.size(), 1);
    ASSERT_EQ (started[0]["argv"].size(), 1);
    EXPECT_EQ (started[0]["argv"][0].toString(), installer.getFullPathName());
    EXPECT_EQ (started[0]["version"].toString(), "1.0.25");

    // A program that never quits is given up on.
    manifest.parentWaitSeconds = 0;
    EXPECT_EQ (run ({ packInstaller (manifest, 26).getFullPathName() }).exitCode, 75);
    EXPECT_EQ (InstallerLog::find ("selfUpdate", "parentStillRunning").size(), 1);
}

// The installer and its uninstaller end to end, as real child processes in a temporary machine.
#include "InstallerLog.h"
#include "StandInFixture.h"
#include "UninstallList.h"

#include "platform/FileVersion.h"
#include "platform/Registry.h"
#include "platform/UserIdentity.h"

#include <gtest/gtest.h>

using namespace olvane::installer;
using olvane::platform::readFileVersion;

namespace
{
// GoogleTest builds a new object for each test, so `root` and everything installed below it start
// fresh and no test sees another's files or log. The three paths follow from the names in
// makeManifest and hold only for an install into the default folder.
struct InstallRunTest : ::testing::Test, olvane::test::StandInFixture
{
    juce::File appFolder() const { return makerFolder().getChildFile ("Orbweaver Delay"); }
    juce::File installedExe() const { return appFolder().getChildFile ("Orbweaver Delay.exe"); }
    juce::File uninstallList() const { return appFolder().getChildFile ("Uninstall/uninstall.xml"); }

    // Starts the copy of the uninstaller that the installer left in the application folder, not
    // the one from the build, so an install into the default folder has to come first. If that
    // copy is missing, the result keeps its exit code of -1, and a check against 0 fails.
    Result uninstall (bool silent = true) const
    {
        juce::StringArray commandLine { appFolder().getChildFile ("uninstall.exe").getFullPathName(),
                                        "/U:" + uninstallList().getFullPathName() };
        if (silent)
            commandLine.add ("/S");
        return run (commandLine);
    }
};
} // namespace

// Takes a snapshot of the files, installs, compares the added files with the uninstall list, then
// uninstalls and compares with the snapshot again. The list check and the clean-up check support
// each other: a file missing from the list would also be left behind at the end.
TEST_F (InstallRunTest, InstallsEveryFormatWhereTheDetectionLooksAndUninstallsExactlyThat)
{
    // Another product's files and the folders the machine had before must survive the uninstall.
    auto vst2Folder = root.root().getChildFile ("Custom VST");
    // Putting a file here creates the chosen VST2 folder before the install, so the uninstaller
    // meets a folder that was already in use. The same goes for the maker's folder on the next
    // line.
    auto foreignDll = root.makeFile ("Custom VST/Other.dll", "other");
    auto foreignExe = root.makeFile ("system/Program Files/Vaskel Audio/Other/Other.exe", "other");
    // Taken before packing, so the installer and its options file count as new files later and
    // have to be taken out by name.
    auto before = listFiles();

    // The installer is packed first because writeOptions puts the options file beside it.
    auto installer = packInstaller (makeManifest());
    auto options = writeOptions (installer, { vst2Folder.getFullPathName() });

    auto result = run ({ installer.getFullPathName(), "/S:" + options.getFullPathName() });
    // Checked apart from the exit code: a run that timed out has code -1 and no output, so this
    // line tells a hang from a failure.
    ASSERT_TRUE (result.finished);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // A VST2 folder named in the options is used as it stands, while VST3 and AAX go into a
    // "Vaskel Audio" folder below the common ones. The AAX format is a folder, and its version is
    // read from the binary of the same name inside it.
    const juce::File versioned[] = {
        installedExe(),
        vst2Folder.getChildFile ("Orbweaver Delay.dll"),
        commonFiles().getChildFile ("VST3/Vaskel Audio/Orbweaver Delay.vst3"),
        commonFiles().getChildFile ("Avid/Audio/Plug-Ins/Vaskel Audio/Orbweaver Delay.aaxplugin/Contents/x64/Orbweaver Delay.aaxplugin"),
    };
    for (auto& file : versioned)
        EXPECT_EQ (readFileVersion (file), "1.2.0.7") << file.getFullPathName();

    EXPECT_TRUE (isExecutable (installedExe()));
    EXPECT_TRUE (desktop().getChildFile ("Orbweaver Delay.lnk").loadFileAsString().contains (installedExe().getFullPathName()));
    EXPECT_TRUE (isExecutable (appFolder().getChildFile ("uninstall.exe")));

    EXPECT_EQ (registryValue ("Orbweaver Delay", "ApplicationInstallPath"), appFolder().getFullPathName());
    EXPECT_EQ (registryValue ("Orbweaver Delay", "VST2InstallPath"), vst2Folder.getFullPathName());
    EXPECT_EQ (registryValue ("Orbweaver Delay", "Version"), "1.2.0.7");

    auto started = InstallerLog::find ("installer", "started");
    // ASSERT rather than EXPECT, because the following lines index the first entry.
    ASSERT_EQ (started.size(), 1);
    EXPECT_EQ (started[0]["argv"][0].toString(), installer.getFullPathName());
    EXPECT_EQ (started[0]["argv"][1].toString(), "/S:" + options.getFullPathName());
    // The log carries the options text as the installer read it, so this compares the whole file,
    // including its line endings and spacing.
    EXPECT_EQ (started[0]["ini"].toString(), makeOptionsText ({ vst2Folder.getFullPathName() }));

    // The list names every file the install added, and the uninstaller takes exactly those.
    juce::String error;
    auto list = UninstallList::read (uninstallList(), error);
    ASSERT_TRUE (list.has_value()) << error;

    juce::StringArray added;
    for (auto& file : listFiles())
        if (! before.contains (file))
            added.add (file);

    juce::StringArray listed;
    // The list may name folders too, but listFiles returns files alone, so folders are skipped.
    // isDirectory asks the disk, which is why this loop has to run before the uninstall.
    for (auto& path : list->getPaths())
        if (! path.isDirectory())
            listed.add (path.getRelativePathFrom (root.root()));
    // StringArray compares element by element in order, so this needs the same case-sensitive sort
    // that listFiles uses.
    listed.sort (false);
    // These two were put there by the test, not by the install. The name comes from product 3012
    // and packInstaller's default build 7.
    added.removeString ("Downloads/3012/3012-7.exe");
    added.removeString ("Downloads/3012/setupvars.ini");
    EXPECT_EQ (listed, added);

    auto removed = uninstall();
    ASSERT_EQ (removed.exitCode, 0) << removed.output;

    auto after = listFiles();
    after.removeString ("Downloads/3012/3012-7.exe");
    after.removeString ("Downloads/3012/setupvars.ini");
    // Equality works both ways: nothing of the product is left and nothing older is lost. Empty
    // folders don't show up in listFiles, hence the separate folder checks below.
    EXPECT_EQ (after, before);
    EXPECT_FALSE (appFolder().exists());
    EXPECT_TRUE (foreignExe.existsAsFile());
    EXPECT_TRUE (foreignDll.existsAsFile());
    EXPECT_TRUE (programFiles().isDirectory()) << "the machine's own folders are never the product's";
    EXPECT_TRUE (registryValue ("Orbweaver Delay", "ApplicationInstallPath").isEmpty());
    EXPECT_TRUE (registryValue ("Orbweaver Delay", "VST2InstallPath").isEmpty());
}

// With a plain "/S" the folders have to come from the registry, so both values are written before
// the installer starts. The child process finds them because the registry is kept below the
// temporary system root.
TEST_F (InstallRunTest, SilentWithoutOptionsUsesTheRecordedApplicationFolderAndTheRegisteredVstFolder)
{
    using olvane::platform::Registry;

    auto customApps = root.root().getChildFile ("Apps/Orbweaver Delay");
    auto vstPath = root.root().getChildFile ("Shared VST");
    auto product = Registry::createKey (Registry::Hive::users, olvane::platform::getCurrentUserSid()
                                                                   + "\\SOFTWARE\\Vaskel Audio\\Orbweaver Delay");
    auto vst = Registry::createKey (Registry::Hive::localMachine, "SOFTWARE\\VST");
    ASSERT_TRUE (product && vst);
    // The recorded value is the full application folder and is used unchanged: the program lands
    // in Apps/Orbweaver Delay itself. The registered VST folder below is a shared one, so the
    // installer adds "Vaskel Audio" to it, unlike a VST2 folder given in the options.
    ASSERT_TRUE (product->setString ("ApplicationInstallPath", customApps.getFullPathName()));
    ASSERT_TRUE (vst->setString ("VSTPluginsPath", vstPath.getFullPathName()));

    auto result = run ({ packInstaller (makeManifest()).getFullPathName(), "/S" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    EXPECT_EQ (readFileVersion (customApps.getChildFile ("Orbweaver Delay.exe")), "1.2.0.7");
    EXPECT_TRUE (customApps.getChildFile ("Uninstall/uninstall.xml").existsAsFile());
    EXPECT_EQ (readFileVersion (vstPath.getChildFile ("Vaskel Audio/Orbweaver Delay.dll")), "1.2.0.7");
    EXPECT_TRUE (desktop().getChildFile ("Orbweaver Delay.lnk").existsAsFile());
    // Proves that the recorded folder replaced the default one instead of being filled in addition
    // to it.
    EXPECT_FALSE (makerFolder().exists());

    auto started = InstallerLog::find ("installer", "started");
    ASSERT_EQ (started.size(), 1);
    // A void value means that the entry has no "ini" at all, which differs from an options file
    // that was read and found empty.
    EXPECT_TRUE (started[0]["ini"].isVoid());
}

// A format is installed only when the options ask for it and the payload contains it. Here the
// standalone is packed but switched off, and AAX is switched on but not packed, so neither may
// appear.
TEST_F (InstallRunTest, OptionsAndPayloadChooseTheFormats)
{
    auto manifest = makeManifest();
    // The formats are bit flags joined with |, and AAX is the one left out.
    manifest.formats = InstallerManifest::vst2Format | InstallerManifest::vst3Format | InstallerManifest::standaloneFormat;
    manifest.vst3Bundle = true;
    auto installer = packInstaller (manifest);

    // Only the first member is given, so the other switches keep their default of true, the one
    // for AAX included.
    Options options { root.root().getChildFile ("VST").getFullPathName() };
    options.standalone = false;   // and the payload has no AAX to give
    auto result = run ({ installer.getFullPathName(), "/S:" + writeOptions (installer, options).getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // With vst3Bundle set, the .vst3 path is a folder and the binary sits deeper inside it. In the
    // first test the same path was a single file.
    auto bundle = commonFiles().getChildFile ("VST3/Vaskel Audio/Orbweaver Delay.vst3");
    EXPECT_TRUE (bundle.isDirectory());
    EXPECT_EQ (readFileVersion (bundle.getChildFile ("Contents/x86_64-win/Orbweaver Delay.vst3")), "1.2.0.7");
    EXPECT_FALSE (installedExe().exists());
    EXPECT_FALSE (commonFiles().getChildFile ("Avid").exists());
    EXPECT_FALSE (desktop().getChildFile ("Orbweaver Delay.lnk").exists()) << "a shortcut needs the application";
    EXPECT_TRUE (appFolder().getChildFile ("uninstall.exe").existsAsFile());

    // Without the application the VST2 file is the one the detection takes the version from.
    juce::String error;
    auto list = UninstallList::read (uninstallList(), error);
    ASSERT_TRUE (list.has_value()) << error;
    // The entry that carries the version comes first in the list. The standalone was not
    // installed, so the VST2 file takes that place.
    EXPECT_EQ (list->entries.front().path, root.root().getChildFile ("VST/Orbweaver Delay.dll"));
    EXPECT_TRUE (list->entries.front().versionFile);

    ASSERT_EQ (uninstall().exitCode, 0);
    EXPECT_FALSE (bundle.exists());
    // This folder did not exist before the install, so it goes with the product. "Custom VST" in
    // the first test held another file and had to stay.
    EXPECT_FALSE (root.root().getChildFile ("VST").exists());
}

// uninstall() passes a single list, the one in the application folder. The files of the first run
// can only be cleared if the second run's list still names them, although that run did not install
// them.
TEST_F (InstallRunTest, AReinstallWithFewerFormatsStillLetsTheUninstallerClearTheEarlierOnes)
{
    auto installer = packInstaller (makeManifest());
    Options all { root.root().getChildFile ("VST").getFullPathName() };
    ASSERT_EQ (run ({ installer.getFullPathName(), "/S:" + writeOptions (installer, all).getFullPathName() }).exitCode, 0);

    auto newer = makeManifest();
    newer.version = "1.3.0.0";
    // Build 8 gives the second installer its own file name. Both share the folder Downloads/3012,
    // so the second options file replaces the first, which is harmless because the first run has
    // ended by then.
    auto second = packInstaller (newer, 8);
    Options fewer = all;
    // Both formats are still in the second payload; only the options leave them out.
    fewer.vst2 = fewer.aax = false;
    ASSERT_EQ (run ({ second.getFullPathName(), "/S:" + writeOptions (second, fewer).getFullPathName() }).exitCode, 0);
    EXPECT_EQ (readFileVersion (installedExe()), "1.3.0.0");

    ASSERT_EQ (uninstall().exitCode, 0);
    EXPECT_FALSE (root.root().getChildFile ("VST/Orbweaver Delay.dll").exists());
    EXPECT_FALSE (commonFiles().getChildFile ("Avid").exists());
    EXPECT_FALSE (appFolder().exists());
}

TEST_F (InstallRunTest, TestSwitchesMakeTheInstallerMisbehave)
{
    // An earlier install of 1.0.0.0 that the misbehaving installers run over.
    auto old = makeManifest();
    old.version = "1.0.0.0";
    ASSERT_EQ (run ({ packInstaller (old, 1).getFullPathName(), "/S" }).exitCode, 0);

    // One misbehaviour: `set` changes the switches of a fresh manifest, and the other members hold
    // the exit code and the installed version expected afterwards. The two are checked separately
    // because an installer can report success without updating, or fail after updating.
    struct Case
    {
        const char* name;
        std::function<void (InstallerManifest::TestSwitches&)> set;
        int exitCode;
        juce::String versionAfter;
    };

    const Case cases[] = {
        { "exit 0, old version kept", [] (auto& t) { t.keepOldVersion = true; },                     0, "1.0.0.0" },
        { "exit code 5, new version", [] (auto& t) { t.exitCode = 5; },                              5, "1.2.0.7" },
        { "partial write",            [] (auto& t) { t.partialWrite = true; t.exitCode = 2; },       2, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built anew on each turn so that the switches of one case don't carry over into the next.
        auto manifest = makeManifest();
        c.set (manifest.test);

        auto result = run ({ packInstaller (manifest).getFullPathName(), "/S" });
        EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
        EXPECT_EQ (readFileVersion (installedExe()), c.versionAfter);
    }

    auto partial = InstallerLog::find ("installer", "partialWrite");
    // The log covers the earlier runs as well, so a count of one also shows that no other case
    // wrote a partial file.
    ASSERT_EQ (partial.size(), 1);
    EXPECT_EQ (partial[0]["path"].toString(), installedExe().getFullPathName());
}

TEST_F (InstallRunTest, AHangingInstallerWritesNothingAndEndsWithItsParent)
{
    auto manifest = makeManifest();
    // The hang comes first and the exit code applies once it ends, so the 3 shows that the
    // installer left by its own path.
    manifest.test.hang = true;
    manifest.test.exitCode = 3;
    auto installer = packInstaller (manifest);

    // Started by a shell that quits at once: the installer outlives it only as long as it notices.
    juce::ChildProcess shell;
    // In the script $0 is the installer and $1 the log file. The shell puts the installer in the
    // background and stays until "hanging" is in the log, so it can't quit before the installer
    // has begun to wait. Quitting sooner would leave the installer without the parent it is meant
    // to watch.
    ASSERT_TRUE (shell.start (juce::StringArray { "sh", "-c", "\"$0\" /S & until grep -qs hanging \"$1\"; do sleep 0.01; done",
                                                installer.getFullPathName(), InstallerLog::getFile().getFullPathName() }, 0));
    ASSERT_TRUE (waitForLogEntry ("installer", "hanging"));
    EXPECT_TRUE (shell.waitForProcessToFinish (5000));
    // The installer is a child of the shell, not of this process, so its end and its exit code can
    // only be learned from the log.
    ASSERT_TRUE (waitForLogEntry ("installer", "exit"));

    EXPECT_TRUE ((bool) InstallerLog::find ("installer", "hangEnded")[0]["parentQuit"]);
    EXPECT_EQ ((int) InstallerLog::find ("installer", "exit")[0]["code"], 3);
    EXPECT_FALSE (makerFolder().exists());

    // One that its parent keeps waiting on is still running until it is killed.
    juce::ChildProcess hanging;
    ASSERT_TRUE (hanging.start (juce::StringArray { installer.getFullPathName(), "/S" }, 0));
    // The time-out is the expected result here: the parent is this test process, which stays
    // alive, so the installer must still be running after 300 ms.
    EXPECT_FALSE (hanging.waitForProcessToFinish (300));
    hanging.kill();
    EXPECT_FALSE (makerFolder().exists());
}

// Runs the installer with arguments it has to refuse and checks both the exit code and the logged
// reason. The same packed installer serves for all cases, and the check after the loop shows that
// none of them installed anything.
TEST_F (InstallRunTest, RefusesBadCommandLinesAndOptions)
{
    auto installer = packInstaller (makeManifest());
    auto badOptions = installer.getSiblingFile ("bad.ini");
    badOptions.replaceWithText ("%bInstallVST2%=perhaps\r\n");

    struct Case { juce::StringArray arguments; int exitCode; const char* reason; };
    // The codes separate the kinds of failure: 64 for wrong arguments, 66 for an options file that
    // can't be read, and 65 for one that was read but holds a bad value, such as "perhaps" where
    // true or false belongs.
    const Case cases[] = {
        { { "/Q" },                                                64, "unknown argument" },
        { { "/S", "/S" },                                          64, "more than one" },
        { { "/S:" + installer.getSiblingFile ("none.ini").getFullPathName() }, 66, "cannot read" },
        { { "/S:" + badOptions.getFullPathName() },                65, "%bInstallVST2%" },
    };

    for (auto& c : cases)
    {
        juce::StringArray commandLine { installer.getFullPathName() };
        commandLine.addArray (c.arguments);
        auto result = run (commandLine);
        EXPECT_EQ (result.exitCode, c.exitCode) << c.arguments.joinIntoString (" ");
        // The log grows with every run, so the last "failed" entry is the one to compare with this
        // case.
        EXPECT_TRUE (InstallerLog::find ("installer", "failed").getLast()["reason"].toString().contains (c.reason))
            << c.reason;
    }

    EXPECT_FALSE (makerFolder().exists());

    // The plain program, without a product packed behind it, only explains itself.
    auto plain = run ({ installerProgram().getFullPathName() });
    EXPECT_EQ (plain.exitCode, 64);
    EXPECT_TRUE (plain.output.contains ("usage"));
}

// Uses the installer made during the build instead of one packed by the fixture, then gives the
// packing tool a description it must reject.
TEST_F (InstallRunTest, TheBuildStepPacksAnInstallerThatInstalls)
{
    auto result = run ({ juce::String (OLVANE_SAMPLE_INSTALLER), "/S" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ (readFileVersion (makerFolder().getChildFile ("Sample Synth/Sample Synth.exe")), "3.1.4");

    // The registry key "../x" is the bad value. The tool has to name that field in its message and
    // leave no output file behind.
    auto description = root.makeFile ("bad.json", R"({"role": "installer", "productId": "1", "registryKey": "../x", "version": "1"})");
    auto packed = run ({ juce::String (OLVANE_PACK_INSTALLER_PATH), "--program", installerProgram().getFullPathName(),
                         "--manifest", description.getFullPathName(),
                         "--output", root.root().getChildFile ("bad.exe").getFullPathName() });
    EXPECT_EQ (packed.exitCode, 65);
    EXPECT_TRUE (packed.output.contains ("registryKey")) << packed.output;
    EXPECT_FALSE (root.root().getChildFile ("bad.exe").exists());
}

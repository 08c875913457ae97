// The uninstaller's refusals and switches.
#include "InstallerLog.h"
#include "StandInFixture.h"
#include "UninstallList.h"

#include <gtest/gtest.h>

using namespace olvane::installer;

namespace
{
struct UninstallRunTest : ::testing::Test, olvane::test::StandInFixture
{
    juce::File appFolder() const { return makerFolder().getChildFile ("Orbweaver Delay"); }
    juce::File installedExe() const { return appFolder().getChildFile ("Orbweaver Delay.exe"); }
    juce::File listFile() const { return appFolder().getChildFile ("Uninstall/uninstall.xml"); }
};
} // namespace

// The install is removed by the uninstaller from the build, not by the installed copy. The switch
// was set in the installer's manifest, so it has to reach that program through what the install
// left behind.
TEST_F (UninstallRunTest, KeepsTheVersionFileWhenToldAndFoldersThatHoldOtherFiles)
{
    auto manifest = makeManifest();
    manifest.test.uninstallKeepsVersionFile = true;
    ASSERT_EQ (run ({ packInstaller (manifest).getFullPathName(), "/S" }).exitCode, 0);

    // Added after the install, so the uninstall list doesn't name it. It lies in a folder the
    // install created, which therefore can't be removed whole.
    auto userFile = commonFiles().getChildFile ("VST3/Vaskel Audio/notes.txt");
    ASSERT_TRUE (userFile.replaceWithText ("mine"));

    // The program's second try comes without "/S"; the standalone olvane-uninstaller does the same.
    auto result = run ({ uninstallerProgram().getFullPathName(), "/U:" + listFile().getFullPathName() });
    // A version file kept on purpose is not a failure, so the code is 0, unlike the 75 for a file
    // that is in use.
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_FALSE ((bool) InstallerLog::find ("uninstaller", "started")[0]["silent"]);

    EXPECT_TRUE (installedExe().existsAsFile());
    EXPECT_FALSE (appFolder().getChildFile ("uninstall.exe").exists());
    EXPECT_FALSE (listFile().exists());
    EXPECT_FALSE (commonFiles().getChildFile ("VST3/Vaskel Audio/Orbweaver Delay.vst3").exists());
    EXPECT_TRUE (userFile.existsAsFile());
}

// All cases run against one intact installation, so the two checks at the end show that no refused
// call removed the program or its list.
TEST_F (UninstallRunTest, RefusesMissingDamagedAndUnsafeLists)
{
    ASSERT_EQ (run ({ packInstaller (makeManifest()).getFullPathName(), "/S" }).exitCode, 0);
    auto uninstaller = appFolder().getChildFile ("uninstall.exe").getFullPathName();

    // This list is well-formed and fails only because its path is relative. The one below is cut
    // off inside an attribute and can't be parsed.
    auto relative = root.makeFile ("relative.xml", R"(<Uninstall><File path="Orbweaver Delay.exe"/></Uninstall>)");
    auto damaged = root.makeFile ("damaged.xml", "<Uninstall><File path=");

    struct Case { juce::StringArray arguments; int exitCode; };
    // Wrong or missing arguments give 64, a list that isn't there 66, and one with unusable
    // content 65. The "/X" case names the real list, so the argument has to be refused before any
    // file is removed.
    const Case cases[] = {
        { { "/S" },                                                                  64 },
        { { "/U:" + listFile().getFullPathName(), "/X" },                            64 },
        { { "/U:" + root.root().getChildFile ("none.xml").getFullPathName(), "/S" }, 66 },
        { { "/U:" + damaged.getFullPathName(), "/S" },                               65 },
        { { "/U:" + relative.getFullPathName(), "/S" },                              65 },
    };

    for (auto& c : cases)
    {
        juce::StringArray commandLine { uninstaller };
        commandLine.addArray (c.arguments);
        EXPECT_EQ (run (commandLine).exitCode, c.exitCode) << c.arguments.joinIntoString (" ");
    }

    EXPECT_TRUE (installedExe().existsAsFile());
    EXPECT_TRUE (listFile().existsAsFile());
}

// Needs no install: the list is written by hand and names the same folder once as a file and once
// as a folder. Neither entry may delete what is inside.
TEST_F (UninstallRunTest, NeverTakesAFolderForAListedFile)
{
    auto folder = root.root().getChildFile ("Bundle.vst3");
    // This file keeps the folder from being empty, so the folder entry must leave it in place as
    // well.
    auto inside = root.makeFile ("Bundle.vst3/Contents/binary", "keep");

    UninstallList list;
    list.addFile (folder);
    list.addFolder (folder);
    auto file = root.root().getChildFile ("list.xml");
    ASSERT_TRUE (list.write (file));

    // Leaving the folder alone counts as success, so the code is 0 although nothing was removed.
    EXPECT_EQ (run ({ uninstallerProgram().getFullPathName(), "/U:" + file.getFullPathName(), "/S" }).exitCode, 0);
    EXPECT_TRUE (inside.existsAsFile());
}

/*
 * Checks the helpers that inspect the installed system: elevation arguments, locked files, plug-in
 * and program locators, the maker's registry keys and event numbers. Fixture tests build their own
 * Program Files tree and registry keys under a temporary system root and then ask the helpers what
 * they find. The list of program folders is state kept across calls, so the fixture resets it
 * around each test and the locator tests depend on whether a folder was made before or after the
 * first lookup.
 */
#include "platform/FileInUse.h"
#include "platform/Registry.h"
#include "services/SystemHelpers.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

using olvane::platform::Registry;

namespace
{
struct SystemHelpersTest : ::testing::Test
{
    // The folder list outlives a single test. Resetting it before keeps out folders of an earlier
    // test, and resetting it afterwards leaves no paths into a root that is about to go. The
    // member root is built before this body and destroyed after the destructor's, so it exists
    // during both resets.
    SystemHelpersTest() { ResetInstalledExeFolders(); }
    ~SystemHelpersTest() override { ResetInstalledExeFolders(); }

    juce::File programFiles() const { return root.systemRoot().getChildFile ("Program Files"); }

    // Returns the file it was given, so that a test can create it and keep the expected result in
    // one statement. The content does not matter to the locators' tests.
    juce::File makeFile (const juce::File& file) const
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("binary");
        return file;
    }

    // Names the user's branch through the users hive and the SID, which on Windows is the same
    // branch that HKEY_CURRENT_USER shows.
    Registry::Key makerKey() const
    {
        return *Registry::createKey (Registry::Hive::users, GetCurrentUserSidString() + "\\SOFTWARE\\Vaskel Audio");
    }

    olvane::test::TemporarySystemRoot root;
};
} // namespace

TEST (SystemHelpers, ElevationArgumentsPassUnchangedAndGainTheDataFolderOnce)
{
    struct Case { juce::StringArray arguments; juce::StringArray handedOver; const char* logged; };
    // The data folder is appended only if -appdatapath is not among the arguments yet; a given one
    // wins. In the one-line form, quotes go round arguments that are empty or hold a blank or a
    // tab, and round the appended path, while an argument that already has quotes gets no second
    // pair.
    const Case cases[] = {
        { {},                                  { "-appdatapath", "/home/u/.config" },
          "-appdatapath \"/home/u/.config\"" },
        { { "-x", "a b", "tab\there", "" },      { "-x", "a b", "tab\there", "", "-appdatapath", "/home/u/.config" },
          "-x \"a b\" \"tab\there\" \"\" -appdatapath \"/home/u/.config\"" },
        { { "-appdatapath", "/given" },        { "-appdatapath", "/given" },
          "-appdatapath /given" },
        { { "\"already quoted\"" },            { "\"already quoted\"", "-appdatapath", "/home/u/.config" },
          "\"already quoted\" -appdatapath \"/home/u/.config\"" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (BuildElevationArguments (c.arguments, "/home/u/.config"), c.handedOver);
        EXPECT_EQ (BuildElevationParameters (c.arguments, "/home/u/.config"), c.logged);
    }
}

TEST_F (SystemHelpersTest, FileInUse)
{
    auto file = makeFile (root.root().getChildFile ("plugin.dll"));

    // An empty path, a missing file and an unlocked file all count as not in use.
    EXPECT_FALSE (IsFileInUse (""));
    EXPECT_FALSE (IsFileInUse (root.root().getChildFile ("missing.dll").getFullPathName()));
    EXPECT_FALSE (IsFileInUse (file.getFullPathName()));

    // This same process holds the lock, and the check must see it all the same.
    olvane::platform::ScopedFileLock holder (file);
    EXPECT_TRUE (IsFileInUse (file.getFullPathName()));
}

TEST_F (SystemHelpersTest, PluginLocatorsFindTheFirstExistingCandidate)
{
    juce::File found ("/untouched");

    // VST3: the folder must exist before the bundle is looked for.
    EXPECT_FALSE (FindInstalledVST3 ("Synth.vst3", found, "Vaskel Audio"));
    auto vst3 = makeFile (programFiles().getChildFile ("Common Files/VST3/Vaskel Audio/Synth.vst3"));
    EXPECT_TRUE (FindInstalledVST3 ("Synth.vst3", found, "Vaskel Audio"));
    EXPECT_EQ (found, vst3);

    // AAX: the binary inside the bundle, not the bundle folder.
    found = juce::File ("/untouched");
    // A folder with the plug-in's name is not enough: the search goes on to Contents/x64 inside
    // it. The failed search must also leave found as it was.
    programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins/Vaskel Audio/Synth.aaxplugin").createDirectory();
    EXPECT_FALSE (FindInstalledAAX ("Synth.aaxplugin", found, "Vaskel Audio"));
    EXPECT_EQ (found, juce::File ("/untouched"));
    auto aax = makeFile (programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins/Vaskel Audio/Synth.aaxplugin/Contents/x64/Synth.aaxplugin"));
    EXPECT_TRUE (FindInstalledAAX ("Synth.aaxplugin", found, "Vaskel Audio"));
    EXPECT_EQ (found, aax);

    // VST2: below the registered VST folder, or directly in it with an empty folder name.
    EXPECT_FALSE (FindInstalledVST2 ("Synth.dll", found, "Vaskel Audio"));
    auto vstFolder = root.systemRoot().getChildFile ("VstPlugins");
    // VST2 has no fixed place below Program Files here; its folder is taken from this registry
    // value.
    Registry::createKey (Registry::Hive::localMachine, "SOFTWARE\\VST")->setString ("VSTPluginsPath", vstFolder.getFullPathName());
    auto vst2 = makeFile (vstFolder.getChildFile ("Vaskel Audio/Synth.dll"));
    EXPECT_TRUE (FindInstalledVST2 ("Synth.dll", found, "Vaskel Audio"));
    EXPECT_EQ (found, vst2);
    auto direct = makeFile (vstFolder.getChildFile ("Other.dll"));
    EXPECT_TRUE (FindInstalledVST2 ("Other.dll", found, ""));
    EXPECT_EQ (found, direct);
}

TEST_F (SystemHelpersTest, ExeLocatorListsSubFoldersOnceAndReusesThem)
{
    juce::File found;
    auto inOwnFolder = makeFile (programFiles().getChildFile ("Vaskel Audio/Synth/Synth.exe"));
    // Has to exist before the first lookup, because folders added after the list is taken are not
    // searched.
    auto elsewhere = makeFile (programFiles().getChildFile ("Other Maker/Tool.exe"));

    // The folder is given with a backslash and still has to match the nested folder made above.
    EXPECT_TRUE (FindInstalledExe ("Synth.exe", found, "Vaskel Audio\\Synth"));
    EXPECT_EQ (found, inOwnFolder);

    // Found through the sub-folder pass of the program-files folder.
    EXPECT_TRUE (FindInstalledExe ("Tool.exe", found, ""));
    EXPECT_EQ (found, elsewhere);

    // A program installed into a new sub-folder after the list was taken is not found this run.
    makeFile (programFiles().getChildFile ("Newcomer/New.exe"));
    EXPECT_FALSE (FindInstalledExe ("New.exe", found, ""));
    EXPECT_EQ (found, elsewhere);

    // Dropping the list makes the next lookup take it again, this time with the Newcomer folder.
    ResetInstalledExeFolders();
    EXPECT_TRUE (FindInstalledExe ("New.exe", found, ""));
}

TEST_F (SystemHelpersTest, ExeFolderListIsFilledOnceUnderConcurrentCalls)
{
    for (int i = 0; i < 20; ++i)
        makeFile (programFiles().getChildFile ("Folder" + juce::String (i) + "/App" + juce::String (i) + ".exe"));

    std::vector<std::thread> threads;
    std::atomic<int> hits { 0 };

    // The fixture has just reset the list, so eight threads race to fill it. Each looks for a
    // different program, App0 to App7, and one that saw a half-filled list could miss its own.
    // Every thread has its own found; only the atomic counter is shared.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&, t]
        {
            juce::File found;
            if (FindInstalledExe ("App" + juce::String (t) + ".exe", found, ""))
                ++hits;
        });

    // The threads refer to hits on this stack frame, so they must all end before it is read or
    // goes out of scope.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (hits.load(), 8);
}

TEST_F (SystemHelpersTest, MakerRegistryKeysGiveInstallRecords)
{
    EXPECT_EQ (ReadMakerRegistryInstallPaths().size(), 0);

    auto maker = makerKey();
    // A key without values still gives a record, named after the key.
    maker.createSubKey ("Bare Key");
    auto synth = *maker.createSubKey ("Synth");
    // The record's folder name is the last part of this path, "Synth Folder", not the key name
    // "Synth"; the trailing slash is ignored. The drum key below shows the same for backslashes.
    synth.setString ("ApplicationInstallPath", "/opt/Vaskel Audio/Synth Folder/");
    synth.setString ("VST2InstallPath", "/vst/legacy");
    auto drum = *maker.createSubKey ("drum");
    drum.setString ("ApplicationInstallPath", "C:\\Program Files\\Vaskel Audio\\DrumKit");
    // If both values exist, VST2InstallerPath wins; Synth above has only VST2InstallPath, which
    // then serves instead.
    drum.setString ("VST2InstallerPath", "/vst/new");
    drum.setString ("VST2InstallPath", "/vst/old");
    auto longValue = *maker.createSubKey ("Long");
    longValue.setString ("ApplicationInstallPath", juce::String::repeatedString ("x", 256));

    auto list = ReadMakerRegistryInstallPaths();
    ASSERT_EQ (list.size(), 4);

    // Enumerated in case-insensitive name order: "Bare Key", "drum", "Long", "Synth".
    EXPECT_EQ (list[0].folderName, "Bare Key");
    EXPECT_EQ (list[0].applicationInstallPath, "");
    EXPECT_EQ (list[1].folderName, "DrumKit");
    EXPECT_EQ (list[1].vst2Path, "/vst/new");
    EXPECT_EQ (list[2].folderName, "Long");                 // a value past 255 bytes reads as absent
    EXPECT_EQ (list[2].applicationInstallPath, "");
    EXPECT_EQ (list[3].folderName, "Synth Folder");
    EXPECT_EQ (list[3].applicationInstallPath, "/opt/Vaskel Audio/Synth Folder/");
    EXPECT_EQ (list[3].vst2Path, "/vst/legacy");
}

TEST (SystemHelpers, TrailingIntegersOfEvents)
{
    struct Case { const char* text; const char* expected; };
    // Only digits at the very end count, along with a minus sign right before them: "offset-17"
    // gives -17, while "12a" ends in a letter and gives 0.
    const Case cases[] = {
        { "Installed_1234", "1234" }, { "Install_Failed_42", "42" }, { "no digits", "0" },
        { "offset-17", "-17" }, { "12a", "0" }, { "", "0" },
    };

    for (auto& c : cases)
        EXPECT_EQ (IntValueAsString (c.text), c.expected) << c.text;
}

// The files the stand-ins read and write: the packed description, "setupvars.ini" and
// "uninstall.xml".
#include "DemoStore.h"
#include "InstallerManifest.h"
#include "PackedProgram.h"
#include "SetupVars.h"
#include "StandInFixture.h"
#include "UninstallList.h"

#include "platform/FileVersion.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

using namespace olvane::installer;
using olvane::test::StandInFixture;

// Only four fields are given here. The folder, the plugin name and the shortcut then take the
// registry key as their value, all formats are switched on and the exit code is 0.
TEST (InstallerManifest, FillsDefaultsAndRefusesUnsafeOrMistypedValues)
{
    juce::String error;
    auto minimal = InstallerManifest::parse (R"({"role": "installer", "productId": "3012",
                                                 "registryKey": "Orbweaver Delay", "version": "1.2.0.7"})", error);
    ASSERT_TRUE (minimal.has_value()) << error;
    EXPECT_EQ (minimal->installFolder, "Orbweaver Delay");
    EXPECT_EQ (minimal->pluginName, "Orbweaver Delay");
    EXPECT_EQ (minimal->shortcut, "Orbweaver Delay");
    EXPECT_EQ (minimal->formats, InstallerManifest::allFormats);
    EXPECT_EQ (minimal->test.exitCode, 0);

    // Comparing the JSON text of both objects covers every field that toJson writes, including the
    // defaults just filled in.
    auto again = InstallerManifest::fromJson (minimal->toJson(), error);
    ASSERT_TRUE (again.has_value()) << error;
    EXPECT_EQ (juce::JSON::toString (again->toJson()), juce::JSON::toString (minimal->toJson()));

    // Complete apart from its braces. Each row appends its extra field, starting with a comma, so
    // that field is the one thing that can be refused.
    const auto base = juce::String (R"("role": "installer", "productId": "1", "registryKey": "K", "version": "1.0")");
    struct Case { const char* extra; const char* fault; };
    // fault is the text the error has to contain, quotes included. A nested field is named by its
    // path, such as "test.hang", while a bad list entry is named by itself, such as "clap". These
    // are raw strings, so the two backslashes reach the JSON parser, which reads them as one.
    const Case refused[] = {
        { R"(, "pluginName": "../../evil")",        "\"pluginName\"" },
        { R"(, "installFolder": "a/b")",            "\"installFolder\"" },
        { R"(, "shortcut": "..")",                  "\"shortcut\"" },
        { R"(, "vst3Folder": "C:\\Windows")",       "\"vst3Folder\"" },
        { R"(, "formats": ["vst2", "clap"])",       "\"clap\"" },
        { R"(, "test": {"exitCode": 300})",         "\"test.exitCode\"" },
        { R"(, "test": {"hang": "yes"})",           "\"test.hang\"" },
        { R"(, "vst3Bundle": 1)",                   "\"vst3Bundle\"" },
    };

    for (auto& c : refused)
    {
        // Emptied for each row, so that a message left by the row before cannot satisfy the check.
        error = {};
        EXPECT_FALSE (InstallerManifest::parse ("{" + base + c.extra + "}", error).has_value()) << c.extra;
        EXPECT_TRUE (error.contains (c.fault)) << error;
    }

    // An uninstaller with just a product id is refused, yet the selfUpdate at the end of this test
    // is accepted with the same two fields. The fields required depend on the role.
    EXPECT_FALSE (InstallerManifest::parse (R"({"role": "uninstaller", "productId": "1"})", error).has_value());
    EXPECT_FALSE (InstallerManifest::parse (R"({"role": "installer", "productId": "1", "registryKey": "K",
                                                "version": "1.0\u0001"})", error).has_value());
    EXPECT_FALSE (InstallerManifest::parse ("not json", error).has_value());
    EXPECT_TRUE (InstallerManifest::parse (R"({"role": "selfUpdate", "productId": "6649"})", error).has_value()) << error;
}

// Follows one program through packing, a version record, packing again and damage. The size of the
// bare program, taken at the start, is the measure for each later file: whatever is added behind
// it must not count as program.
TEST (PackedProgram, CarriesItsDescriptionBehindTheProgramBytes)
{
    olvane::test::TemporarySystemRoot root;
    auto program = StandInFixture::installerProgram();
    auto programSize = program.getSize();

    juce::String error;
    // An empty result has two meanings that only the error text tells apart: no text means there
    // is no description, some text means it could not be read.
    EXPECT_FALSE (PackedProgram::readManifest (program, error).has_value());
    EXPECT_TRUE (error.isEmpty()) << "a plain build carries no description and is no fault";
    EXPECT_EQ (PackedProgram::getProgramSize (program), programSize);

    auto manifest = StandInFixture::makeManifest();
    // Differs from the default of 0, so reading 5 back shows that the value came out of the packed
    // file.
    manifest.test.exitCode = 5;
    auto packed = root.root().getChildFile ("packed.exe");
    ASSERT_TRUE (PackedProgram::pack (program, manifest, packed, error)) << error;
    EXPECT_TRUE (StandInFixture::isExecutable (packed));

    auto read = PackedProgram::readManifest (packed, error);
    ASSERT_TRUE (read.has_value()) << error;
    EXPECT_EQ (read->productId, "3012");
    EXPECT_EQ (read->test.exitCode, 5);
    EXPECT_EQ (PackedProgram::getProgramSize (packed), programSize);

    // An installed program also ends in a version record; the description is still found, and a
    // copy of a copy holds the program once.
    ASSERT_TRUE (olvane::platform::writeFileVersion (packed, "2.0.0.1"));
    EXPECT_TRUE (PackedProgram::readManifest (packed, error).has_value()) << error;
    // The file has grown by the version record, but the size reported is still that of the bare
    // program.
    EXPECT_EQ (PackedProgram::getProgramSize (packed), programSize);

    auto repacked = root.root().getChildFile ("repacked.exe");
    // Packs a file that already has a description and a version record. Had these been taken for
    // program bytes, the size checked next would be larger than programSize.
    ASSERT_TRUE (PackedProgram::pack (packed, manifest, repacked, error)) << error;
    EXPECT_EQ (PackedProgram::getProgramSize (repacked), programSize);

    // A description damaged in transit is reported, not taken for a plain program.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (repacked.loadFileAsData (bytes));
    // The index programSize is the first byte behind the program, where the description begins.
    // JSON cannot start with '#', so the text no longer parses while the length of the file stays
    // the same.
    static_cast<char*> (bytes.getData())[programSize] = '#';
    ASSERT_TRUE (repacked.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_FALSE (PackedProgram::readManifest (repacked, error).has_value());
    EXPECT_TRUE (error.contains ("not JSON")) << error;
}

// Switches two options off and changes the VST2 folder, then expects the options it did not touch
// to be on. The second half feeds hand-written text to the parser to show what it tolerates and
// what it refuses.
TEST (SetupVars, ReadsTheProgramsOptionsFile)
{
    olvane::test::TemporarySystemRoot root;
    juce::String error;

    StandInFixture::Options options;
    options.vst2Folder = "/opt/My VST";
    options.aax = false;
    options.shortcut = false;

    auto vars = SetupVars::parse (StandInFixture::makeOptionsText (options), error);
    ASSERT_TRUE (vars.has_value()) << error;
    EXPECT_EQ (vars->vst2Folder, juce::File ("/opt/My VST"));
    EXPECT_TRUE (vars->installStandalone);
    EXPECT_FALSE (vars->installAAX);
    EXPECT_TRUE (vars->installVST2);
    EXPECT_TRUE (vars->installVST3);
    EXPECT_FALSE (vars->createShortcut);

    // LF endings, a byte-order mark, other spellings and unknown names are all taken in stride.
    auto loose = SetupVars::parse (juce::String::charToString ((juce::juce_wchar) 0xfeff)
                                       + "[SetupValues]\n%bINSTALLVST3%=False\n%bNewerOption%=maybe\n", error);
    ASSERT_TRUE (loose.has_value()) << error;
    // The key is in capitals and the value is spelled False, and both are understood. VST2 is not
    // mentioned in this text, so it stays on.
    EXPECT_FALSE (loose->installVST3);
    EXPECT_TRUE (loose->installVST2);

    // An unknown name may carry any value, as "maybe" did above, but a known switch has to be a
    // proper true or false. The error names the option at fault.
    EXPECT_FALSE (SetupVars::parse ("%bInstallVST2%=yes\r\n", error).has_value());
    EXPECT_TRUE (error.contains ("%bInstallVST2%")) << error;
    // This folder has neither a drive nor a leading separator, so it is relative and is refused.
    EXPECT_FALSE (SetupVars::parse ("%VST2Folder%= VST\\Plugins\r\n", error).has_value());
    EXPECT_TRUE (error.contains ("absolute")) << error;
}

TEST (SetupVars, DefaultsFollowTheRegisteredVstFolder)
{
    olvane::test::TemporarySystemRoot root;
    // Has to run before the key below is written, as it covers the fallback under Program Files
    // for when no folder is registered.
    EXPECT_EQ (SetupVars::defaults().vst2Folder,
               root.systemRoot().getChildFile ("Program Files/VST/Vaskel Audio"));

    auto vst = olvane::platform::Registry::createKey (olvane::platform::Registry::Hive::localMachine, "SOFTWARE\\VST");
    ASSERT_TRUE (vst.has_value());
    ASSERT_TRUE (vst->setString ("VSTPluginsPath", root.root().getChildFile ("Steinway").getFullPathName()));
    // The registered folder is not used as it is: the vendor folder is added below it, just as in
    // the fallback.
    EXPECT_EQ (SetupVars::defaults().vst2Folder, root.root().getChildFile ("Steinway/Vaskel Audio"));
}

// Writes a list with one file, one folder and one registry value and reads it back. Entries keep
// the order in which they were added, which the indices below rely on.
TEST (UninstallList, RoundTripsAndRefusesRelativePaths)
{
    olvane::test::TemporarySystemRoot root;
    UninstallList list;
    list.productId = "3012";
    list.version = "1.2.0.7";
    list.keepVersionFile = true;
    list.addFile (root.root().getChildFile ("a/P.exe"), true);
    list.addFolder (root.root().getChildFile ("a"));
    list.addRegistryValue ("HKEY_USERS", "S-1\\SOFTWARE\\Vaskel Audio\\P", "Version");

    auto file = root.root().getChildFile ("Uninstall/uninstall.xml");
    ASSERT_TRUE (list.write (file));

    juce::String error;
    auto read = UninstallList::read (file, error);
    ASSERT_TRUE (read.has_value()) << error;
    EXPECT_EQ (read->productId, "3012");
    EXPECT_TRUE (read->keepVersionFile);
    // An ASSERT, because the lines after it index into entries.
    ASSERT_EQ (read->entries.size(), 3u);
    EXPECT_TRUE (read->entries[0].versionFile);
    EXPECT_EQ (read->entries[1].kind, UninstallList::Entry::Kind::folder);
    EXPECT_EQ (read->entries[2].key, "S-1\\SOFTWARE\\Vaskel Audio\\P");
    // Paths of files and folders only, in the order they were added. The registry value is left
    // out.
    EXPECT_EQ (read->getPaths(), (juce::Array<juce::File> { root.root().getChildFile ("a/P.exe"), root.root().getChildFile ("a") }));

    // Replaces the good list with one whose path has no folder in front, so it does not say which
    // file is meant.
    file.replaceWithText (R"(<Uninstall><File path="P.exe"/></Uninstall>)");
    EXPECT_FALSE (UninstallList::read (file, error).has_value());
    EXPECT_TRUE (error.contains ("relative")) << error;

    EXPECT_FALSE (UninstallList::read (root.root().getChildFile ("missing.xml"), error).has_value());
}

// Builds a small store from a source folder and a set of descriptions, three times into the same
// output. An item with a description gets a packed installer and an item without one passes
// through unchanged.
TEST (DemoStore, ServesRealInstallersForTheDescribedItems)
{
    olvane::test::TemporarySystemRoot root;
    auto source = root.root().getChildFile ("source");
    root.makeFile ("source/products.json", R"([{"id": 3101, "name": "Reverb", "release_build": "2.1.0"},
                                                {"id": 6649, "name": "Program", "release_build": "1.0.24"}])");
    root.makeFile ("source/images/1.png", "png");
    root.makeFile ("source/files/manifest.json", R"({"3101": {"file_name": "ReverbSetup.exe", "content_type": "application/x-dosexec", "size": 100},
                                                     "6649": {"file_name": "Setup.exe", "content_type": "application/x-dosexec", "size": 200}})");
    auto descriptions = root.makeFile ("installers.json", R"({"3101": {"role": "installer", "productId": "3101",
                                                                        "registryKey": "Reverb", "version": "2.1.0"}})");
    auto output = root.root().getChildFile ("served");
    root.makeFile ("served/stale.txt", "from an earlier build");

    juce::String error;
    ASSERT_TRUE (DemoStore::build (StandInFixture::installerProgram(), source, { descriptions }, output, error)) << error;
    // The description of 3101 has the version the product list already shows, 2.1.0, so the list
    // comes out with its text unchanged.
    EXPECT_EQ (output.getChildFile ("products.json").loadFileAsString(), source.getChildFile ("products.json").loadFileAsString());

    auto manifest = juce::JSON::parse (output.getChildFile ("files/manifest.json"));
    EXPECT_EQ (manifest["3101"]["file"].toString(), "ReverbSetup.exe");
    // A void value means the property is absent. The described item gains "file" and loses its
    // fixed size, while 6649, which has no description yet, keeps its 200.
    EXPECT_TRUE (manifest["3101"]["size"].isVoid());
    EXPECT_EQ (manifest["3101"]["content_type"].toString(), "application/x-dosexec");
    EXPECT_EQ ((int) manifest["6649"]["size"], 200);

    // The packed program is stored under the item's file_name and carries the description, so its
    // version can be read back from it.
    auto installer = PackedProgram::readManifest (output.getChildFile ("files/ReverbSetup.exe"), error);
    ASSERT_TRUE (installer.has_value()) << error;
    EXPECT_EQ (installer->version, "2.1.0");
    EXPECT_TRUE (output.getChildFile ("images/1.png").existsAsFile());
    // Put there before the build, so build has to clear what the output folder held before.
    EXPECT_FALSE (output.getChildFile ("stale.txt").exists());

    // A later file's description of an id wins, and the item announces the version it installs.
    auto newer = root.makeFile ("newer.json", R"({"6649": {"role": "selfUpdate", "productId": "6649",
                                                           "registryKey": "Program", "version": "1.0.25"}})");
    // Now both items are described, 3101 by the first file and 6649 by the second, and both files
    // take part in the build.
    ASSERT_TRUE (DemoStore::build (StandInFixture::installerProgram(), source, { descriptions, newer }, output, error)) << error;
    manifest = juce::JSON::parse (output.getChildFile ("files/manifest.json"));
    EXPECT_EQ (manifest["6649"]["file"].toString(), "Setup.exe");
    auto selfUpdate = PackedProgram::readManifest (output.getChildFile ("files/Setup.exe"), error);
    ASSERT_TRUE (selfUpdate.has_value()) << error;
    EXPECT_EQ (selfUpdate->role, InstallerManifest::Role::selfUpdate);
    auto products = juce::JSON::parse (output.getChildFile ("products.json"));
    EXPECT_EQ (products[0]["release_build"].toString(), "2.1.0");
    // Was 1.0.24 in the source and now follows the version in the description. The name of the
    // product is kept, and so is the entry of 3101.
    EXPECT_EQ (products[1]["release_build"].toString(), "1.0.25");
    EXPECT_EQ (products[1]["name"].toString(), "Program");

    // An item the store serves no file for is a mistake in the descriptions, not something to skip.
    descriptions.replaceWithText (R"({"9999": {"role": "installer", "productId": "9999", "registryKey": "X", "version": "1"}})");
    // The source manifest lists 3101 and 6649 only, so there is no file name to store 9999 under.
    // The build fails as a whole and the error names the id.
    EXPECT_FALSE (DemoStore::build (StandInFixture::installerProgram(), source, { descriptions }, output, error));
    EXPECT_TRUE (error.contains ("9999")) << error;
}

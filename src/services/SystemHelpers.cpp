/*
 * Answers the program's questions about the system it runs on: its rights, files in use, installed
 * products and what the maker's installers recorded in the registry. It also restarts the program
 * with administrator rights, passing on the arguments and the user's data folder. The product
 * locators build one or more candidate paths and leave the existence test to acceptIfExists. The
 * state kept here between calls is the folder list of FindInstalledExe, guarded by exeFoldersLock.
 */
#include "services/SystemHelpers.h"

#include "platform/Elevation.h"
#include "platform/FileInUse.h"
#include "platform/Registry.h"
#include "platform/SystemRoot.h"
#include "platform/UserIdentity.h"
#include "services/UserDataFolder.h"
#include "services/ZTPrefs.h"

#include <juce_events/juce_events.h>

using olvane::platform::joinWindowsPath;
using olvane::platform::Registry;
using olvane::platform::SpecialFolder;

namespace
{
// The registry functions the maker's data was written for take names and values of at most 255
// bytes; anything longer reads as absent.
constexpr int maxRegistryText = 255;

juce::File programFiles()
{
    return olvane::platform::getSpecialFolder (SpecialFolder::programFiles);
}

/** Sets `found` to the candidate when it exists. */
bool acceptIfExists (const juce::File& candidate, juce::File& found)
{
    if (! candidate.exists())
        return false;

    found = candidate;
    return true;
}

// Gives nothing both for a missing value and for one that is too long, so callers fall back the
// same way in either case. The limit counts UTF-8 bytes, not characters: 128 two-byte characters
// make 256 bytes and read as absent.
std::optional<juce::String> readShortValue (const Registry::Key& key, const juce::String& name)
{
    if (auto value = key.getValue (name))
    {
        auto text = value->asText();

        if ((int) text.getNumBytesAsUTF8() <= maxRegistryText)
            return text;
    }

    return std::nullopt;
}

/** The last component of a stored install path, whichever separator it was written with. */
juce::String lastPathComponent (const juce::String& path)
{
    auto normalised = path.replaceCharacter ('\\', '/');

    // Trailing separators go first, or the part after the last one would be empty: "C:\Apps\Foo\"
    // becomes "C:/Apps/Foo" and gives "Foo". The length test keeps a lone "/" from being cut to
    // nothing.
    while (normalised.length() > 1 && normalised.endsWithChar ('/'))
        normalised = normalised.dropLastCharacters (1);

    return normalised.fromLastOccurrenceOf ("/", false, false);
}

// The sub-folders of the program-files folder, listed once and shared by every thread that looks
// for an installed program.
std::mutex exeFoldersLock;
juce::Array<juce::File> exeFolders;
} // namespace

//==============================================================================
bool IsRunningAsAdmin()
{
    return olvane::platform::isRunningAsAdministrator();
}

// Works on separate arguments and adds no quotes, so a folder with spaces stays one argument. The
// option and its folder are added as a pair, in that order; an "-appdatapath" already there keeps
// the folder that follows it.
juce::StringArray BuildElevationArguments (const juce::StringArray& arguments, const juce::String& userDataFolder)
{
    auto result = arguments;

    if (! arguments.contains ("-appdatapath"))
    {
        result.add ("-appdatapath");
        result.add (userDataFolder);
    }

    return result;
}

juce::String BuildElevationParameters (const juce::StringArray& arguments, const juce::String& userDataFolder)
{
    juce::StringArray parameters;

    // An argument that already stands in quotes is left alone, so it is not quoted twice: my file
    // becomes "my file", while -x stays as it is.
    for (auto& argument : arguments)
        parameters.add ((argument.isEmpty() || argument.containsAnyOf (" \t\r\n")) && ! argument.isQuotedString()
                            ? argument.quoted ('"')
                            : argument);

    if (! arguments.contains ("-appdatapath"))
    {
        parameters.add ("-appdatapath");
        parameters.add (userDataFolder.quoted ('"'));
    }

    return parameters.joinIntoString (" ");
}

bool ElevateToAdmin (const std::function<bool()>& copyHasStarted, int waitMs)
{
    // Without an elevation command nothing elevates: the program just carries on.
    if (! olvane::platform::isElevationAvailable())
        return false;

    auto arguments = juce::JUCEApplicationBase::getCommandLineParameterArray();
    // Asks for the per-user base without the maker's folder: GetUserDataFolder appends that folder
    // to a forced base itself, so including it here would double it in the copy.
    auto folder = GetUserDataFolder (false, false);
    auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    if (! program.existsAsFile())
        return false;

    juce::Logger::writeToLog ("Elevating to admin with command line " + BuildElevationParameters (arguments, folder));

    auto launch = olvane::platform::ElevatedLaunch::start (program, BuildElevationArguments (arguments, folder));

    if (launch == nullptr)
        return false;

    auto started = [&]
    {
        // Polls every 20 ms and tests the deadline last, so even a wait of 0 looks once for the
        // copy and for the command's end. A negative wait counts as 0.
        for (auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);;
             juce::Thread::sleep (20))
        {
            if (copyHasStarted != nullptr && copyHasStarted())
                return true;

            // The copy may have reported itself between the test above and the command's end, so a
            // status other than 0 is believed only after asking once more.
            if (auto status = launch->exitStatus())
                return *status == 0 || (copyHasStarted != nullptr && copyHasStarted());

            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;
        }
    }();

    if (! started)
    {
        juce::Logger::writeToLog ("Elevation declined or failed: carrying on without administrator rights");
        return false;
    }

    // Only asks for the quit: the call returns true while this copy is still running, and the
    // caller must not carry on with start-up.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();

    return true;
}

bool IsFileInUse (const juce::String& path)
{
    // An empty path would otherwise resolve to the working directory itself. Relative paths are
    // taken from that directory; a full path passes through getChildFile unchanged.
    if (path.isEmpty())
        return false;

    return olvane::platform::tryOpenExclusively (juce::File::getCurrentWorkingDirectory().getChildFile (path))
        == olvane::platform::FileOpenResult::inUse;
}

//==============================================================================
bool FindInstalledAAX (juce::String bundleName, juce::File& found, juce::String folderName)
{
    // The bundle is a folder that holds a binary of the same name: for X.aaxplugin the candidate
    // is X.aaxplugin/Contents/x64/X.aaxplugin, so a bundle without its x64 binary does not count
    // as installed.
    auto bundle = joinWindowsPath (programFiles(), "Common Files\\Avid\\Audio\\Plug-Ins\\" + folderName)
                      .getChildFile (bundleName);

    return acceptIfExists (joinWindowsPath (bundle, "Contents\\x64").getChildFile (bundleName), found);
}

bool FindInstalledVST3 (juce::String bundleName, juce::File& found, juce::String folderName)
{
    auto folder = joinWindowsPath (programFiles(), "Common Files\\VST3\\" + folderName);

    if (! folder.exists())
        return false;

    return acceptIfExists (folder.getChildFile (bundleName), found);
}

bool FindInstalledVST2 (juce::String fileName, juce::File& found, juce::String folderName)
{
    // A missing value leaves the folder at the root of the file system, where nothing is found.
    auto registered = Registry::getValueText ("HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath");
    auto folder = joinWindowsPath (juce::File ("/").getChildFile (registered), folderName);

    if (! folder.exists())
        return false;

    return acceptIfExists (folder.getChildFile (fileName), found);
}

bool FindInstalledExe (juce::String fileName, juce::File& found, juce::String folderName)
{
    auto base = folderName.isEmpty() ? programFiles() : joinWindowsPath (programFiles(), folderName);

    // The direct place comes before the sub-folders and needs no lock.
    if (acceptIfExists (base.getChildFile (fileName), found))
        return true;

    juce::Array<juce::File> folders;

    {
        std::lock_guard<std::mutex> guard (exeFoldersLock);

        // Listing under the lock makes threads that arrive together wait for one listing. An empty
        // result is not remembered, so the next call lists again.
        if (exeFolders.isEmpty())
            exeFolders = base.findChildFiles (juce::File::findDirectories,
                                              false, "*", juce::File::FollowSymlinks::no);

        // The search below runs on this copy, so no file is looked up while the lock is held and a
        // reset meanwhile cannot disturb the loop.
        folders = exeFolders;
    }

    for (auto& folder : folders)
        if (acceptIfExists (folder.getChildFile (fileName), found))
            return true;

    return false;
}

void ResetInstalledExeFolders()
{
    std::lock_guard<std::mutex> guard (exeFoldersLock);
    exeFolders.clear();
}

//==============================================================================
juce::File GetAppDataBaseFolder()
{
    return juce::File (GetUserDataFolder (ZTPrefs::IsSharedDataAtMachineLevel(), true));
}

RegistryInstallInfoList ReadMakerRegistryInstallPaths()
{
    RegistryInstallInfoList list;

    auto sid = GetCurrentUserSidString();
    if (sid.isEmpty())
        return list;

    auto userKey = Registry::openKey (Registry::Hive::users, sid);
    if (! userKey)
        return list;

    auto makerKey = userKey->openSubKey ("SOFTWARE\\Vaskel Audio");
    if (! makerKey)
        return list;

    // Runs until the registry has no name for the index. A name over 255 bytes ends the list as
    // well, so the keys after it are not listed.
    for (int index = 0;; ++index)
    {
        auto name = makerKey->getSubKeyName (index);

        if (! name || (int) name->getNumBytesAsUTF8() > maxRegistryText)
            break;

        RegistryInstallInfo info;
        // Set first so that a product whose key cannot be opened, or that has no readable install
        // path, is still listed under its key's name.
        info.folderName = *name;

        if (auto productKey = makerKey->openSubKey (*name))
        {
            if (auto installPath = readShortValue (*productKey, "ApplicationInstallPath"))
            {
                info.applicationInstallPath = *installPath;
                info.folderName = lastPathComponent (*installPath);
            }

            // The older name is consulted only when the newer value is absent or too long; a newer
            // value that is present but empty still wins.
            if (auto vst2 = readShortValue (*productKey, "VST2InstallerPath"))
                info.vst2Path = *vst2;
            else if (auto legacy = readShortValue (*productKey, "VST2InstallPath"))
                info.vst2Path = *legacy;
        }

        list.add (info);
    }

    return list;
}

juce::String GetCurrentUserSidString()
{
    return olvane::platform::getCurrentUserSid();
}

// Going through an integer drops leading zeros, so "item007" gives "7"; a text that does not end
// in a digit gives "0", not an empty text.
juce::String IntValueAsString (juce::String text)
{
    return juce::String (text.getTrailingIntValue());
}

#include "InstallRun.h"

#include "ExitCodes.h"
#include "InstallerLog.h"
#include "PackedProgram.h"
#include "ParentWatch.h"

#include "platform/AtomicFile.h"
#include "platform/FileInUse.h"
#include "platform/FileVersion.h"
#include "platform/Registry.h"
#include "platform/SystemRoot.h"
#include "platform/UserIdentity.h"

#include <csignal>

namespace olvane::installer
{
namespace
{
    using platform::Registry;

    const juce::String usersHive ("HKEY_USERS");

    juce::File programFiles()
    {
        return platform::getSpecialFolder (platform::SpecialFolder::programFiles);
    }

    juce::String extensionOf (InstallerManifest::Format format)
    {
        switch (format)
        {
            case InstallerManifest::standaloneFormat: return ".exe";
            case InstallerManifest::vst2Format:       return ".dll";
            case InstallerManifest::vst3Format:       return ".vst3";
            case InstallerManifest::aaxFormat:        return ".aaxplugin";
            case InstallerManifest::allFormats:       break;
        }

        return {};
    }

    /** The machine's own folders, and those above them, which an uninstaller must never remove
        even when an installer was the first to need them. */
    bool isSystemFolder (const juce::File& folder)
    {
        using platform::SpecialFolder;

        // isAChildOf covers the folders above: with program files at /w/Program Files, both that
        // folder and /w match, while /w/Program Files/Vaskel Audio does not and may be recorded as
        // made by the installer.
        for (auto& system : { platform::getSystemRoot(),
                              platform::getSpecialFolder (SpecialFolder::programFiles),
                              platform::getSpecialFolder (SpecialFolder::commonFiles),
                              platform::getSpecialFolder (SpecialFolder::desktop),
                              platform::getSpecialFolder (SpecialFolder::commonDocuments) })
            if (folder == system || system.isAChildOf (folder))
                return true;

        return false;
    }

    juce::StringArray pathsOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray paths;
        for (auto& file : files)
            paths.add (file.getFullPathName());
        return paths;
    }
} // namespace

InstallRun::InstallRun (InstallerManifest manifestToInstall, juce::StringArray arguments)
    : manifest (std::move (manifestToInstall)), commandLine (std::move (arguments))
{
}

void InstallRun::log (const juce::String& event, juce::NamedValueSet details) const
{
    details.set ("productId", manifest.productId);
    InstallerLog::append ("installer", event, details);
}

int InstallRun::fail (int code, const juce::String& reason)
{
    log ("failed", { { "reason", reason } });
    return finish (code);
}

int InstallRun::finish (int code)
{
    log ("exit", { { "code", code } });
    return code;
}

int InstallRun::run()
{
    int optionsError = exitSuccess;
    juce::String optionsProblem;
    // Options are read before the first log entry so that "started" can hold the text of the
    // options file. A problem with them is acted on only after that entry is written.
    auto optionsOk = readOptions (optionsError, optionsProblem);

    log ("started", { { "argv", InstallerLog::toList (commandLine) },
                      { "ini", optionsRead ? juce::var (optionsText) : juce::var() },
                      { "version", manifest.version },
                      { "silent", commandLine.size() > 1 } });

    if (! optionsOk)
        return fail (optionsError, optionsProblem);

    if (manifest.test.hang)
    {
        // Set before "hanging" is logged, so a reader of that entry can count on SIGTERM being
        // ignored already.
        if (manifest.test.ignoreTerminate)
            std::signal (SIGTERM, SIG_IGN);

        log ("hanging");
        // hangSeconds of 5 is passed as 5000. This branch ends the run before planTargets(), so
        // nothing gets installed.
        auto parentQuit = parent.waitForParentToQuit (manifest.test.hangSeconds * 1000);
        log ("hangEnded", { { "parentQuit", parentQuit } });
        return finish (manifest.test.exitCode);
    }

    // Unlike a hang, this wait is followed by the normal install. Targets are planned after it, so
    // an install path the parent records before quitting is still seen.
    if (manifest.test.outlastParent)
    {
        log ("outlasting");
        auto parentQuit = parent.waitForParentToQuit (manifest.test.hangSeconds * 1000);
        log ("outlasted", { { "parentQuit", parentQuit } });
    }

    planTargets();

    if (manifest.test.keepOldVersion)
    {
        log ("keptOldVersion");
        return finish (manifest.test.exitCode);
    }

    // All targets are tested before the first is written, so a busy last file stops the run while
    // the others are still untouched. Only inUse counts here; other results are left to the write
    // itself.
    for (auto& target : targets)
        if (platform::tryOpenExclusively (target.file) == platform::FileOpenResult::inUse)
            return fail (exitInUse, target.file.getFullPathName() + " is in use");

    if (manifest.test.partialWrite && ! targets.empty())
    {
        if (! writePartially (targets.front()))
            return fail (exitCannotWrite, "cannot write " + targets.front().file.getFullPathName());

        log ("partialWrite", { { "path", targets.front().file.getFullPathName() } });
        return finish (manifest.test.exitCode);
    }

    for (auto& target : targets)
        if (! writeTarget (target))
            return fail (exitCannotWrite, "cannot write " + target.file.getFullPathName());

    // shortcutFile is set only when the first target is the application, so targets.front() exists
    // here and is what the link points to.
    if (shortcutFile != juce::File()
        && ! (createFolderFor (shortcutFile)
              && platform::writeFileAtomically (shortcutFile, "[Shortcut]\r\nTarget="
                                                                  + targets.front().file.getFullPathName() + "\r\n")))
        return fail (exitCannotWrite, "cannot write " + shortcutFile.getFullPathName());

    if (! recordInRegistry())
        return fail (exitCannotWrite, "cannot write the registry values of " + registryKeyPath);

    // Has to come last: it lists the folders and registry values the steps above collected, and
    // replaces written with the complete list, which the "installed" entry then reports.
    if (! writeUninstallList())
        return fail (exitCannotWrite, "cannot write the uninstaller into " + appFolder.getFullPathName());

    log ("installed", { { "files", InstallerLog::toList (pathsOf (written.getPaths())) },
                        { "appFolder", appFolder.getFullPathName() },
                        { "vst2Folder", options.vst2Folder.getFullPathName() } });

    return finish (manifest.test.exitCode);
}

// Accepts no argument, "/S" or "/S:" with a file, in either case of the letter. Only a file that
// parses replaces the defaults. On false, errorCode and problem are both set.
bool InstallRun::readOptions (int& errorCode, juce::String& problem)
{
    options = SetupVars::defaults();

    if (commandLine.size() <= 1)
        return true;

    if (commandLine.size() > 2)
    {
        errorCode = exitUsage;
        problem = "more than one argument";
        return false;
    }

    auto argument = commandLine[1];

    if (argument.equalsIgnoreCase ("/S"))
        return true;

    if (! argument.startsWithIgnoreCase ("/S:"))
    {
        errorCode = exitUsage;
        problem = "unknown argument \"" + argument + "\"";
        return false;
    }

    // substring (3) cuts off "/S:", so "/S:vars.ini" gives "vars.ini" in the working directory,
    // and an absolute path is taken as it stands. A bare "/S:" resolves to the working directory
    // itself, which is not a file, and ends with exitNoInput.
    auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument.substring (3));
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        errorCode = exitNoInput;
        problem = "cannot read the options file " + file.getFullPathName();
        return false;
    }

    // Set before parsing, so a malformed file still appears in the "started" entry.
    optionsRead = true;
    optionsText = juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());

    juce::String error;
    auto parsed = SetupVars::parse (optionsText, error);

    if (! parsed)
    {
        errorCode = exitBadData;
        problem = error;
        return false;
    }

    options = *parsed;
    return true;
}

void InstallRun::planTargets()
{
    registryKeyPath = platform::getCurrentUserSid() + "\\SOFTWARE\\Vaskel Audio\\" + manifest.registryKey;

    // The program records where the application goes before it starts the installer; only an
    // absolute path there is taken, anything else falls back to the usual folder.
    auto recorded = Registry::getValueText (usersHive + "\\" + registryKeyPath + "\\ApplicationInstallPath");
    appFolder = recorded.startsWithChar ('/')
                  ? juce::File (recorded)
                  : programFiles().getChildFile ("Vaskel Audio").getChildFile (manifest.installFolder);

    // A format needs both the user's choice and its bit in the manifest: choosing VST2 does
    // nothing for a product whose formats lack it.
    const auto wanted = [this] (InstallerManifest::Format format, bool chosen)
    {
        return chosen && (manifest.formats & format) != 0;
    };

    const auto& name = manifest.pluginName;
    auto commonFiles = platform::getSpecialFolder (platform::SpecialFolder::commonFiles);

    // The order of these four blocks matters: the first target is checked for being the
    // application when the shortcut is planned, and becomes the version file in the uninstall
    // list.
    if (wanted (InstallerManifest::standaloneFormat, options.installStandalone))
        targets.push_back ({ appFolder.getChildFile (name + ".exe"), InstallerManifest::standaloneFormat });

    if (wanted (InstallerManifest::vst2Format, options.installVST2))
        targets.push_back ({ options.vst2Folder.getChildFile (name + ".dll"), InstallerManifest::vst2Format });

    if (wanted (InstallerManifest::vst3Format, options.installVST3))
    {
        auto bundle = commonFiles.getChildFile ("VST3").getChildFile (manifest.vst3Folder).getChildFile (name + ".vst3");
        // As a bundle, Name.vst3 is a folder and the target is Contents/x86_64-win/Name.vst3
        // inside it; otherwise Name.vst3 is the file itself.
        auto binary = manifest.vst3Bundle ? platform::joinWindowsPath (bundle, "Contents\\x86_64-win").getChildFile (name + ".vst3")
                                          : bundle;
        targets.push_back ({ binary, InstallerManifest::vst3Format });
    }

    if (wanted (InstallerManifest::aaxFormat, options.installAAX))
    {
        auto bundle = platform::joinWindowsPath (commonFiles, "Avid\\Audio\\Plug-Ins\\Vaskel Audio").getChildFile (name + ".aaxplugin");
        auto binary = platform::joinWindowsPath (bundle, "Contents\\x64").getChildFile (name + ".aaxplugin");
        targets.push_back ({ binary, InstallerManifest::aaxFormat });
    }

    if (options.createShortcut && ! targets.empty() && targets.front().format == InstallerManifest::standaloneFormat)
        shortcutFile = platform::getSpecialFolder (platform::SpecialFolder::desktop).getChildFile (manifest.shortcut + ".lnk");
}

// Collects the missing parents before creating them, since afterwards they could not be told from
// older ones. For /w/a/b/x.dll with only /w present, /w/a/b and /w/a are recorded. Folders already
// in place are not, so a second file in the same folder adds no duplicate.
bool InstallRun::createFolderFor (const juce::File& file)
{
    juce::Array<juce::File> missing;

    for (auto folder = file.getParentDirectory(); ! folder.isDirectory(); folder = folder.getParentDirectory())
    {
        // The root is its own parent, so without this the climb would not end if even the root
        // were no directory.
        if (folder == folder.getParentDirectory())
            break;

        if (! isSystemFolder (folder))
            missing.add (folder);
    }

    if (! file.getParentDirectory().createDirectory())
        return false;

    createdFolders.addArray (missing);
    return true;
}

bool InstallRun::writeBinaryContent (juce::OutputStream& out, InstallerManifest::Format format) const
{
    if (format == InstallerManifest::standaloneFormat)
    {
        // The installed application is this same program with a copy of the manifest in the
        // standalone role. Clearing test keeps the installer's switches, such as hang, out of it.
        auto application = manifest;
        application.role = InstallerManifest::Role::standalone;
        application.test = {};
        return PackedProgram::writeProgram (out, PackedProgram::getRunningProgram(), &application);
    }

    return out.writeText ("Vaskel Audio stand-in " + InstallerManifest::getFormatName (format) + " plug-in: "
                              + manifest.productName + " (" + manifest.productId + ") " + extensionOf (format) + "\n",
                          false, false, nullptr);
}

// Writes beside the target and swaps the result in at the end. An early return leaves the old
// target as it was, and TemporaryFile's destructor deletes the partial file. The folder has to
// exist first because the temporary file is placed in it.
bool InstallRun::writeInstalledFile (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer,
                                     const juce::String& version, bool executable)
{
    if (! createFolderFor (target))
        return false;

    // The version goes into the file before it takes the target's place, so the detection never
    // sees an installed file without one.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen() || ! writer (out))
            return false;

        // The stream buffers, so a full disk may show only on this flush. Leaving the block then
        // closes the file before its version is written and it is moved.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (version.isNotEmpty() && ! platform::writeFileVersion (temporary.getFile(), version))
        return false;

    if (executable && ! temporary.getFile().setExecutePermission (true))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool InstallRun::writeTarget (const Target& target)
{
    return writeInstalledFile (target.file,
                               [&] (juce::OutputStream& out) { return writeBinaryContent (out, target.format); },
                               manifest.version,
                               target.format == InstallerManifest::standaloneFormat);
}

bool InstallRun::writePartially (const Target& target)
{
    // Built in memory first because the cut depends on the full size: 101 bytes leave 50 in the
    // target.
    juce::MemoryOutputStream whole;

    if (! writeBinaryContent (whole, target.format) || ! createFolderFor (target.file))
        return false;

    // What an installer that dies mid-copy leaves behind: half the bytes and no version record.
    juce::FileOutputStream out (target.file);

    // FileOutputStream opens an existing file at its end, so without the rewind and truncate the
    // half copy would be appended to the old version.
    if (out.failedToOpen() || ! out.setPosition (0) || out.truncate().failed())
        return false;

    out.write (whole.getData(), whole.getDataSize() / 2);
    out.flush();
    return out.getStatus().wasOk();
}

// Each value goes into written only after it has been set, so the uninstall list names no value
// this run failed to write. The VST2 folder is recorded only when a VST2 file was planned.
bool InstallRun::recordInRegistry()
{
    auto key = Registry::createKey (Registry::Hive::users, registryKeyPath);

    if (! key || ! key->setString ("ApplicationInstallPath", appFolder.getFullPathName())
        || ! key->setString ("Version", manifest.version))
        return false;

    written.addRegistryValue (usersHive, registryKeyPath, "ApplicationInstallPath");
    written.addRegistryValue (usersHive, registryKeyPath, "Version");

    for (auto& target : targets)
    {
        if (target.format != InstallerManifest::vst2Format)
            continue;

        if (! key->setString ("VST2InstallPath", options.vst2Folder.getFullPathName()))
            return false;

        written.addRegistryValue (usersHive, registryKeyPath, "VST2InstallPath");
    }

    return true;
}

bool InstallRun::writeUninstallList()
{
    auto uninstaller = appFolder.getChildFile ("uninstall.exe");
    auto listFile = appFolder.getChildFile ("Uninstall").getChildFile ("uninstall.xml");

    // The uninstaller is the running program with no packed manifest (nullptr), and the empty
    // version skips the version record. Creating the list's folder before createdFolders is sorted
    // gets "Uninstall" into the list too.
    if (! writeInstalledFile (uninstaller,
                              [] (juce::OutputStream& out)
                              { return PackedProgram::writeProgram (out, PackedProgram::getRunningProgram(), nullptr); },
                              {}, true)
        || ! createFolderFor (listFile))
        return false;

    UninstallList list;
    list.productId = manifest.productId;
    list.version = manifest.version;
    list.keepVersionFile = manifest.test.uninstallKeepsVersionFile;

    // The detection reads the version from the application, else the VST2, VST3 or AAX file: the
    // targets are planned in that order, so the first one is the version file.
    for (auto& target : targets)
        list.addFile (target.file, &target == &targets.front());

    if (shortcutFile != juce::File())
        list.addFile (shortcutFile);

    list.addFile (uninstaller);
    list.addFile (listFile);

    // A reinstall over an earlier install keeps what that one made and this one did not touch, so
    // the uninstaller still clears it all.
    juce::String ignored;
    // Has to be read before list.write() replaces the same file. createFolderFor() records nothing
    // for folders an earlier install made, so without this merge they would drop out of the new
    // list. Files are carried over only while they still exist.
    if (auto earlier = UninstallList::read (listFile, ignored))
    {
        for (auto& entry : earlier->entries)
        {
            if (entry.kind == UninstallList::Entry::Kind::file && entry.path.existsAsFile()
                && ! list.getPaths().contains (entry.path))
                list.addFile (entry.path);

            if (entry.kind == UninstallList::Entry::Kind::folder)
                createdFolders.addIfNotAlreadyThere (entry.path);
        }
    }

    // Deepest first, so each folder is empty by the time the uninstaller reaches it.
    std::sort (createdFolders.begin(), createdFolders.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });

    // A subfolder's path contains its parent's and is therefore longer: /w/a/b (6 characters) is
    // listed before /w/a (4). The order between unrelated folders does not matter.
    for (auto& folder : createdFolders)
        if (! list.getPaths().contains (folder))
            list.addFolder (folder);

    // Up to here written holds only the registry values from recordInRegistry(); they follow the
    // files and folders in the list.
    for (auto& entry : written.entries)
        list.entries.push_back (entry);

    if (! list.write (listFile))
        return false;

    written = list;
    return true;
}

} // namespace olvane::installer

/*
 * Removes the items named in an uninstall list and logs the outcome. The command line is checked
 * and the whole list read before anything is touched, so a usage or data error removes nothing.
 * After that the entries are handled once, front to back, and a failure with one does not stop the
 * rest. Each way out of run goes through finish, which logs the code it returns.
 */
#include "UninstallRun.h"

#include "ExitCodes.h"
#include "InstallerLog.h"
#include "PackedProgram.h"
#include "UninstallList.h"

#include "platform/FileInUse.h"
#include "platform/Registry.h"

namespace olvane::installer
{
namespace
{
    using platform::Registry;

    void log (const juce::String& event, const juce::NamedValueSet& details = {})
    {
        InstallerLog::append ("uninstaller", event, details);
    }

    int finish (int code)
    {
        log ("exit", { { "code", code } });
        return code;
    }

    // A run turned down before the removal logs "started", "failed" and "exit", in that order.
    int fail (int code, const juce::String& reason)
    {
        log ("failed", { { "reason", reason } });
        return finish (code);
    }
} // namespace

UninstallRun::UninstallRun (juce::StringArray arguments)
    : commandLine (std::move (arguments))
{
}

int UninstallRun::run()
{
    juce::String listPath;
    // This goes into the log only; the removal is the same with or without "/S".
    bool silent = false;
    juce::String unknown;

    // Index 0 is the program itself. Once a list path is set, a second "/U:" argument falls
    // through to unknown and ends the run as a usage error.
    for (int i = 1; i < commandLine.size(); ++i)
    {
        auto& argument = commandLine.getReference (i);

        if (argument.startsWithIgnoreCase ("/U:") && listPath.isEmpty())
            listPath = argument.substring (3);
        else if (argument.equalsIgnoreCase ("/S"))
            silent = true;
        else if (unknown.isEmpty())
            unknown = argument;
    }

    // Logged ahead of the checks, so that a refused command line is on record too.
    log ("started", { { "argv", InstallerLog::toList (commandLine) }, { "silent", silent } });

    if (listPath.isEmpty())
        return fail (exitUsage, "no \"/U:\" + uninstall.xml argument");

    if (unknown.isNotEmpty())
        return fail (exitUsage, "unknown argument \"" + unknown + "\"");

    auto listFile = juce::File::getCurrentWorkingDirectory().getChildFile (listPath);
    juce::String error;
    auto list = UninstallList::read (listFile, error);

    // An empty result covers both a missing and an unusable list, so the file's existence decides
    // which exit code applies.
    if (! list)
        return fail (listFile.existsAsFile() ? exitBadData : exitNoInput, error);

    // The uninstaller usually runs as the "uninstall.exe" it is to remove; a running program's file
    // counts as in use, but unlinking it does no harm to the run.
    const auto self = PackedProgram::getRunningProgram();

    juce::StringArray deleted, kept, failed;
    // exitInUse outranks exitCannotWrite: it replaces whatever code stands, while exitCannotWrite
    // replaces only exitSuccess. A busy file and an undeletable one therefore end in exitInUse,
    // whichever comes first.
    auto code = exitSuccess;

    for (auto& entry : list->entries)
    {
        auto path = entry.path.getFullPathName();

        switch (entry.kind)
        {
            case UninstallList::Entry::Kind::file:
                // deleteFile also removes an empty directory, so a folder found at a file's path
                // has to be caught first. A file that is already gone enters none of the three
                // lists and leaves the exit code alone.
                if ((entry.versionFile && list->keepVersionFile) || entry.path.isDirectory())
                    kept.add (path);
                else if (! entry.path.existsAsFile())
                    break;
                else if (entry.path != self
                         && platform::tryOpenExclusively (entry.path) == platform::FileOpenResult::inUse)
                {
                    failed.add (path);
                    code = exitInUse;
                }
                else if (entry.path.deleteFile())
                    deleted.add (path);
                else
                {
                    failed.add (path);
                    code = code == exitSuccess ? exitCannotWrite : code;
                }
                break;

            case UninstallList::Entry::Kind::folder:
                // A folder that stays counts as kept, not failed, so it does not change the exit
                // code.
                if (! entry.path.isDirectory())
                    break;

                // Removing a folder of an empty one only: whatever else is in it is not ours.
                if (entry.path.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0
                    || ! entry.path.deleteFile())
                    kept.add (path);
                else
                    deleted.add (path);
                break;

            case UninstallList::Entry::Kind::registryValue:
                // An unknown hive, a key that does not open or a value that is not deleted is
                // passed over without an entry in the log or a change to the exit code.
                if (auto hive = Registry::hiveFromName (entry.hive))
                    if (auto key = Registry::openKey (*hive, entry.key))
                        if (key->deleteValue (entry.name))
                            deleted.add (entry.hive + "\\" + entry.key + "\\" + entry.name);
                break;
        }
    }

    log ("uninstalled", { { "deleted", InstallerLog::toList (deleted) },
                          { "kept", InstallerLog::toList (kept) },
                          { "failed", InstallerLog::toList (failed) } });
    return finish (code);
}

} // namespace olvane::installer

#include "StandInFixture.h"

#include "InstallerLog.h"
#include "PackedProgram.h"

#include "platform/Registry.h"
#include "platform/UserIdentity.h"

#include <unistd.h>

namespace olvane::test
{
juce::File StandInFixture::installerProgram()   { return juce::File (OLVANE_INSTALLER_PATH); }
juce::File StandInFixture::uninstallerProgram() { return juce::File (OLVANE_UNINSTALLER_PATH); }

installer::InstallerManifest StandInFixture::makeManifest()
{
    installer::InstallerManifest manifest;
    manifest.productId = "3012";
    manifest.productName = "Orbweaver Delay";
    // One name serves for four fields, so the folder, the plug-in files, the shortcut and the
    // registry key are all called "Orbweaver Delay" in the tests.
    manifest.registryKey = manifest.installFolder = manifest.pluginName = manifest.shortcut = "Orbweaver Delay";
    manifest.version = "1.2.0.7";
    return manifest;
}

juce::File StandInFixture::packInstaller (const installer::InstallerManifest& manifest, int build) const
{
    auto file = root.root().getChildFile ("Downloads").getChildFile (manifest.productId)
                    .getChildFile (manifest.productId + "-" + juce::String (build) + ".exe");
    juce::String error;

    // Thrown instead of returned, so callers can use the file without a check; GoogleTest reports
    // the exception as a failure of the running test.
    if (! installer::PackedProgram::pack (installerProgram(), manifest, file, error))
        throw std::runtime_error (error.toStdString());

    return file;
}

juce::String StandInFixture::makeOptionsText (const Options& options)
{
    auto flag = [] (bool on) { return on ? "true" : "false"; };

    return juce::String ("[SetupValues]\r\n")
         + "%VST2Folder%= " + options.vst2Folder + "\r\n"
         + "%bInstallStandalone%=" + flag (options.standalone) + "\r\n"
         + "%bInstallAAX%=" + flag (options.aax) + "\r\n"
         + "%bInstallVST2%=" + flag (options.vst2) + "\r\n"
         + "%bInstallVST3%=" + flag (options.vst3) + "\r\n"
         + "%bCreateShortcut%=" + flag (options.shortcut) + "\r\n";
}

juce::File StandInFixture::writeOptions (const juce::File& installer, const Options& options) const
{
    auto file = installer.getSiblingFile ("setupvars.ini");
    // The null line ending keeps the text's own \r\n as it is, and the two false arguments write
    // UTF-8 without a byte-order mark.
    file.replaceWithText (makeOptionsText (options), false, false, nullptr);
    return file;
}

// The result shows how far the run got. Without a start both flags are false; after a time-out
// only `started` is true, the exit code stays -1 and the output stays empty. Exit code and output
// are filled in only for a program that ended by itself.
StandInFixture::Result StandInFixture::run (const juce::StringArray& commandLine, int timeoutMs)
{
    Result result;
    juce::ChildProcess child;

    result.started = child.start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (! result.started)
        return result;

    result.finished = child.waitForProcessToFinish (timeoutMs);

    if (! result.finished)
    {
        // Keeps a hanging program from running on into later tests and changing their results.
        child.kill();
        return result;
    }

    result.exitCode = (int) child.getExitCode();
    result.output = child.readAllProcessOutput();
    return result;
}

bool StandInFixture::isExecutable (const juce::File& file)
{
    return ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

bool StandInFixture::waitForLogEntry (const juce::String& program, const juce::String& event, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The log is looked at before the clock, so an entry that is already there returns at once,
    // even with a time-out of zero.
    while (installer::InstallerLog::find (program, event).isEmpty())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

juce::StringArray StandInFixture::listFiles() const
{
    juce::StringArray files;

    for (auto& file : root.root().findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        auto relative = file.getRelativePathFrom (root.root());

        // The programs write to the log and the registry as they run, so these files would spoil a
        // comparison of the lists before and after.
        if (! relative.startsWith ("system/Logs/") && ! relative.startsWith ("system/Registry/"))
            files.add (relative);
    }

    files.sort (false);
    return files;
}

// Joins hive, user, product and value name into one path, with the value name last. The tests rely
// on an empty string for a value that doesn't exist.
juce::String StandInFixture::registryValue (const juce::String& productKey, const juce::String& name)
{
    return platform::Registry::getValueText ("HKEY_USERS\\" + platform::getCurrentUserSid()
                                             + "\\SOFTWARE\\Vaskel Audio\\" + productKey + "\\" + name);
}

juce::File StandInFixture::programFiles() const
{
    return root.systemRoot().getChildFile ("Program Files");
}

} // namespace olvane::test

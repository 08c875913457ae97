#pragma once

#include "InstallerManifest.h"
#include "ParentWatch.h"
#include "SetupVars.h"
#include "UninstallList.h"

#include <juce_core/juce_core.h>

namespace olvane::installer
{
/** One run of a product's installer: the program started it as [installer, "/S:" + options file],
    [installer, "/S"] or, by hand, with no argument at all.

    It installs the formats that both the options and its payload allow where the program's
    detection looks for them: P.exe in the application folder (the registry's
    "ApplicationInstallPath" for the product key, which the program writes before each run, else
    the install folder in "Program Files/Vaskel Audio"), P.dll in the options' VST2 folder, P.vst3
    in "Common Files/VST3/<vst3Folder>" and the AAX binary inside "P.aaxplugin" in the AAX folder.
    Each of them carries the version record the detection reads. Beside the application it puts
    "uninstall.exe" (a copy of this program, which uninstalls with "/U:") and
    "Uninstall/uninstall.xml", and it records "ApplicationInstallPath", "VST2InstallPath" and
    "Version" under the product key of the current user.

    Nothing is replaced while one of the files is in use, and every file appears whole or not at
    all (written beside its target, then renamed over it).
*/
class InstallRun
{
public:
    InstallRun (InstallerManifest manifest, juce::StringArray commandLine);

    /** Does the work and gives the process's exit code. */
    int run();

private:
    struct Target
    {
        juce::File file;
        InstallerManifest::Format format;
    };

    int fail (int code, const juce::String& reason);
    int finish (int code);
    void log (const juce::String& event, juce::NamedValueSet details = {}) const;

    bool readOptions (int& errorCode, juce::String& problem);
    void planTargets();
    bool createFolderFor (const juce::File& file);
    bool writeTarget (const Target& target);
    bool writePartially (const Target& target);
    bool writeInstalledFile (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer,
                             const juce::String& version, bool executable);
    bool writeBinaryContent (juce::OutputStream& out, InstallerManifest::Format format) const;
    bool recordInRegistry();
    bool writeUninstallList();

    InstallerManifest manifest;
    juce::StringArray commandLine;
    ParentWatch parent;   // taken at the start, before the parent has had a chance to quit
    SetupVars options;
    juce::String optionsText;
    bool optionsRead = false;

    juce::String registryKeyPath;
    juce::File appFolder;
    std::vector<Target> targets;
    juce::File shortcutFile;
    juce::Array<juce::File> createdFolders;
    UninstallList written;
};

} // namespace olvane::installer

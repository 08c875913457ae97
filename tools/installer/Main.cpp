// olvane-installer: the stand-in for the maker's installers, uninstallers and installed programs.
// What a copy of it does depends on the description packed behind it (see PackedProgram.h); any
// copy started with "/U:" is an uninstaller, which is how "uninstall.exe" can be a plain copy.
#include "ExitCodes.h"
#include "InstallRun.h"
#include "InstallerLog.h"
#include "PackedProgram.h"
#include "SelfUpdateRun.h"
#include "StandaloneRun.h"
#include "UninstallRun.h"

#include <iostream>

using namespace olvane::installer;

int main (int argc, char** argv)
{
    juce::StringArray commandLine (argv, argc);

    for (int i = 1; i < commandLine.size(); ++i)
        if (commandLine[i].startsWithIgnoreCase ("/U:"))
            return UninstallRun (commandLine).run();

    juce::String error;
    auto manifest = PackedProgram::readManifest (PackedProgram::getRunningProgram(), error);

    if (! manifest)
    {
        if (error.isNotEmpty())
        {
            InstallerLog::append ("installer", "failed", { { "argv", InstallerLog::toList (commandLine) },
                                                           { "reason", error } });
            std::cerr << "olvane-installer: " << error << "\n";
            return exitBadData;
        }

        std::cerr << "usage: olvane-installer /U:<uninstall.xml> [/S]\n"
                     "A copy packed with a product by olvane-pack-installer installs it:\n"
                     "  <installer> [/S | /S:<setupvars.ini>]\n";
        return exitUsage;
    }

    switch (manifest->role)
    {
        case InstallerManifest::Role::installer:  return InstallRun (*manifest, commandLine).run();
        case InstallerManifest::Role::selfUpdate: return SelfUpdateRun (*manifest, commandLine).run();
        case InstallerManifest::Role::standalone: return StandaloneRun (*manifest, commandLine).run();
    }

    return exitBadData;
}

#pragma once

#include <juce_core/juce_core.h>

namespace olvane::installer
{
/** One run of a product's uninstaller: [uninstall.exe, "/U:" + uninstall.xml, "/S"], or without
    "/S" when the program's silent start failed (the stand-in shows nothing either way).

    It removes what the list names and nothing else: listed files (never a folder in their place),
    listed folders only once they are empty, and listed registry values. A file another program
    holds is left, and the run ends with exitInUse after doing everything else. The list's
    "keepVersionFile" test switch leaves the file the program reads the installed version from.
*/
class UninstallRun
{
public:
    explicit UninstallRun (juce::StringArray commandLine);

    int run();

private:
    juce::StringArray commandLine;
};

} // namespace olvane::installer

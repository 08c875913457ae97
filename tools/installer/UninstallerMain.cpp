// olvane-uninstaller: the stand-in for a product's "uninstall.exe", on its own.
#include "ExitCodes.h"
#include "UninstallRun.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: olvane-uninstaller /U:<uninstall.xml> [/S]\n";
        return olvane::installer::exitUsage;
    }

    return olvane::installer::UninstallRun (juce::StringArray (argv, argc)).run();
}

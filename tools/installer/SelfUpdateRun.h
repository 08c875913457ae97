#pragma once

#include "InstallerManifest.h"
#include "ParentWatch.h"

#include <juce_core/juce_core.h>

namespace olvane::installer
{
/** The program's own installer (store item 6649). The program starts it with its path alone and
    then quits; it notes how it was started, waits for the program to be gone, as a real one must
    before it can replace the program's files, and notes that too. Exits with exitInUse when the
    program is still running after the manifest's "parentWaitSeconds". */
class SelfUpdateRun
{
public:
    SelfUpdateRun (InstallerManifest manifest, juce::StringArray commandLine);

    int run();

private:
    InstallerManifest manifest;
    juce::StringArray commandLine;
    ParentWatch parent;   // taken at the start, before the parent has had a chance to quit
};

} // namespace olvane::installer

#pragma once

#include "InstallerManifest.h"
#include "ParentWatch.h"

#include <juce_core/juce_core.h>

namespace olvane::installer
{
/** An installed standalone application: it holds an exclusive lock on its own file while it runs,
    as a running program's file is in use on Windows, so installs and uninstalls see it busy.

    It runs until it gets SIGTERM, SIGINT or SIGHUP, until the process that started it quits, or
    until "--seconds N" (default 300) have passed, so one a test leaves behind does not linger. */
class StandaloneRun
{
public:
    StandaloneRun (InstallerManifest manifest, juce::StringArray commandLine);

    int run();

private:
    InstallerManifest manifest;
    juce::StringArray commandLine;
    ParentWatch parent;   // taken at the start, before the parent has had a chance to quit
};

} // namespace olvane::installer

#pragma once

#include "InstallerManifest.h"

#include <juce_core/juce_core.h>

namespace olvane::installer
{
/** An installed standalone application: it holds an exclusive lock on its own file while it runs,
    as a running program's file is in use on Windows, so installs and uninstalls see it busy.

    Like any application it outlives whoever started it. It runs until it gets SIGTERM, SIGINT or
    SIGHUP, or until "--seconds N" (default 300) have passed, so that one a test leaves behind does
    not linger for long. */
class StandaloneRun
{
public:
    StandaloneRun (InstallerManifest manifest, juce::StringArray commandLine);

    int run();

private:
    InstallerManifest manifest;
    juce::StringArray commandLine;
};

} // namespace olvane::installer

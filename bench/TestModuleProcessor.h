#pragma once

// A plug-in instance with the tests' module loaded, as the plug-in benchmarks measure it: the store
// stays offline and the module comes from the build tree.
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "services/ZTPrefs.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace olvane::bench
{
inline std::unique_ptr<ZtpluginAudioProcessor> MakeTestModuleProcessor (const char* benchmarkName)
{
    ::setenv ("OLVANE_STORE_URL", "http://127.0.0.1:1", 1);
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->pluginFileLocation = OLVANE_TEST_MODULE;
    options->pluginResourceFileLocation = OLVANE_TEST_MODULE_RESOURCE;
    std::unique_ptr<ZtpluginAudioProcessor> processor (createPluginFilter ({}));

    if (processor->GetModule() == nullptr)
        std::fprintf (stderr, "%s: the test module did not load\n", benchmarkName);

    return processor;
}
} // namespace olvane::bench

// The settings file ("OlvanePrefs.xml") as the products manager reads it when it is made.
#include "FuzzSupport.h"

#include "services/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = olvane::fuzz::Environment::get();
    const auto folder = environment.root().getChildFile ("maker");
    const auto file = GetSettingsFile (folder);
    environment.writeFile (file, data, size);

    DMSettings settings;
    LoadSettingsFile (settings, file);
    return 0;
}

// A preset file loaded into the instance with the test module, as the preset browser loads one:
// its sound ("pd"), MPE settings ("mpe"), cables and MIDI mappings.
#include "PluginInstance.h"

#include "framework/presets/PresetManager.h"

OLVANE_FUZZ_MAKE_INSTANCE_FIRST

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& instance = olvane::fuzz::PluginInstance::get();
    auto& environment = olvane::fuzz::Environment::get();
    const auto file = environment.writeFile ("presets/Fuzzed.preset", data, size);

    if (auto* presets = dynamic_cast<PresetManager*> (instance.core().GetPresetManager()))
        presets->LoadPresetFile (file.getFullPathName(), false);

    instance.forgetModuleCalls();
    return 0;
}

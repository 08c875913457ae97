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

    // The file is read off the message thread and applied on it: the loop turns until it answered.
    if (auto* presets = dynamic_cast<PresetManager*> (instance.core().GetPresetManager()))
    {
        bool answered = false;

        if (presets->LoadPresetFile (file.getFullPathName(), false, [&answered] (bool, bool) { answered = true; }))
            while (! answered)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    instance.forgetModuleCalls();
    return 0;
}

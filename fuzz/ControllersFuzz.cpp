// The MIDI controller mappings kept for every instance ("controllers" in the settings folder), as
// the instance loads them; or, with the first byte odd, a preset's "mpe" child, checked as the
// preset manager checks a preset's bytes and handed to the instance's MPE settings.
#include "PluginInstance.h"

#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/presets/PresetFiles.h"

OLVANE_FUZZ_MAKE_INSTANCE_FIRST

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    auto& instance = olvane::fuzz::PluginInstance::get();
    auto& environment = olvane::fuzz::Environment::get();

    if ((data[0] & 1) == 0)
    {
        if (auto* mapping = dynamic_cast<ControlMappingManager*> (instance.core().GetControlMapping()))
        {
            const auto file = ControlMappingManager::GetControllersFile (true);
            environment.writeFile (file, data + 1, size - 1);
            mapping->LoadControllersFile (true);
            mapping->RebindControls();
            mapping->ClearMappings (false);
        }
    }
    else if (auto* mpe = dynamic_cast<MPEMappingManager*> (instance.core().GetMPEMapping()))
    {
        // The depth the preset manager allows a whole preset, one level of which is the preset's own.
        const auto tree = olvane::presets::ReadValueTreeData (data + 1, size - 1, 63);

        if (tree.isValid())
            mpe->LoadFromValueTree (tree);
    }

    instance.forgetModuleCalls();
    return 0;
}

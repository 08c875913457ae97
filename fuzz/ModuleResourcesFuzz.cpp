// A module's resource file, read by a module container of the instance as the module loader has
// it read: the API level, the resources (skins and fonts among them), the look-up tables and the
// themes; then each skin it brought is loaded as a widget loads its skin.
#include "PluginInstance.h"

#include "framework/component/ZTComponent.h"
#include "framework/component/ZTSkin.h"
#include "framework/host/ModuleResources.h"
#include "ui/ResourceManager.h"

namespace
{
struct FuzzedModuleContainer final : juce::Component, ZTComponent
{
    explicit FuzzedModuleContainer (ZTCore* moduleCore) : ZTComponent (moduleCore, this) {}
};
} // namespace

OLVANE_FUZZ_MAKE_INSTANCE_FIRST

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& instance = olvane::fuzz::PluginInstance::get();
    auto& environment = olvane::fuzz::Environment::get();
    const auto file = environment.writeFile ("module/fuzzed.resource", data, size);

    FuzzedModuleContainer container (&instance.core());

    {
        ModuleResources resources (container, [] (int apiLevel) { return apiLevel == ModuleResources::hostApiLevel; });

        if (resources.LoadModuleFromFile (file.getFullPathName()))
        {
            for (const auto& id : resources.GetModuleResourceIds())
            {
                ZTSkin skin;
                skin.LoadFromResourceId (id);
            }

            resources.LookupResource ("knob", {});
            resources.GetDefaultTheme();
        }
    }

    instance.forgetModuleCalls();
    return 0;
}

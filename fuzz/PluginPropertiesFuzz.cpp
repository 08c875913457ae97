// The values modules keep beyond an instance ("plugin_properties" in the settings folder), read
// as the instance reads them, then looked up and written back as a module's calls do.
#include "FuzzSupport.h"

#include "framework/host/PluginProperties.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = olvane::fuzz::Environment::get();
    const auto folder = environment.root().getChildFile ("properties");
    environment.writeFile (folder.getChildFile (PluginProperties::fileName), data, size);

    PluginProperties properties ([folder] { return folder; }, [] { return nullptr; });
    properties.ReadPluginProperties();

    // Every value it took, as a module asks for it.
    const auto tree = properties.GetTree();

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i).toString();
        juce::ignoreUnused (properties.GetPluginProperty (name));

        if (const auto bytes = properties.GetPluginPropertyDataSize (name); bytes > 0)
        {
            juce::HeapBlock<char> copy ((size_t) bytes);
            properties.GetPluginPropertyData (name, copy.get());
        }
    }

    properties.SetPluginProperty ("fuzz", 1);
    folder.deleteRecursively();
    return 0;
}

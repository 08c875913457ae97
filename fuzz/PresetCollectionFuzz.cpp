// A collection file ("<name>.presetdb" in the user preset folder) as the preset database loads
// it, and what the browser reads of the collection then.
#include "PresetSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = olvane::fuzz::Environment::get();
    const auto folder = olvane::fuzz::userPresetFolder();
    environment.writeFile (folder.getChildFile ("Fuzzed.presetdb"), data, size);

    {
        PresetDB database;
        database.Load();

        juce::Array<PresetInfo> presets;

        for (int c = 0; c < database.GetNumCollections(); ++c)
        {
            database.GetCollectionName (c);

            for (int k = 0; k < database.GetNumCategories (c); ++k)
            {
                database.GetCategoryName (c, k);
                presets.clearQuick();
                database.GetCategoryPresets (c, k, presets);
            }
        }
    }

    folder.deleteRecursively();
    return 0;
}

// A preset archive: one dropped on the plug-in (checked, named, then imported as user presets) or
// a downloaded preset pack (imported as a factory collection). The first byte picks which; the
// rest is the archive.
#include "PresetSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    auto& database = olvane::fuzz::presetDatabase();
    auto& environment = olvane::fuzz::Environment::get();

    if ((data[0] & 1) != 0)
    {
        juce::MemoryInputStream archive (data + 1, size - 1, false);
        database.ImportCollection (archive, "Pack", true);
    }
    else
    {
        const auto zip = environment.writeFile ("dropped/presets.zip", data + 1, size - 1);
        juce::String error;
        int count = 0;

        if (database.ValidatePresetZip (zip.getFullPathName(), error, count))
        {
            auto name = database.GetZipCollectionName (zip.getFullPathName());
            database.ImportCollection (zip, name.isNotEmpty() ? name : juce::String ("Dropped"), false);
        }
    }

    // What an import made must not pile up over the run.
    for (int i = database.GetNumCollections(); --i >= 0;)
        database.RemoveCollection (database.GetCollectionName (i));

    olvane::fuzz::userPresetFolder().deleteRecursively();
    juce::File (PresetDB::GetFactoryPresetFolder()).deleteRecursively();
    return 0;
}

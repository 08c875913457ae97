// The favourites and recent presets file ("Favorites-And-Recents.xml") as the preset database
// reads it, each entry looked up among the collections by id or by its names.
#include "PresetSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& database = olvane::fuzz::presetDatabase();

    // Once: the collection the stored names can find.
    static const bool loaded = [&database] { database.Load(); return true; }();
    juce::ignoreUnused (loaded);

    auto& environment = olvane::fuzz::Environment::get();
    const auto file = olvane::fuzz::userPresetFolder().getChildFile ("Favorites-And-Recents.xml");
    environment.writeFile (file, data, size);
    database.LoadFavoritesAndRecents();

    // What the browser and the toolbar ask of the lists.
    PresetInfo info;

    for (int i = 0; i < database.GetNumFavorites(); ++i)
        database.GetFavorite (i, info);

    for (int i = 0; i < database.GetNumRecents(); ++i)
        database.GetRecent (i, info);

    return 0;
}

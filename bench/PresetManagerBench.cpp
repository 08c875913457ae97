// The preset manager's lists over synthetic databases of 2,000, 20,000 and 100,000 presets
// (10 collections x 20 categories, files on disk, collection files read by PresetDB::Load).
//
// BM_Lists/N/mode: one rebuild of every list, as the browser gets it:
//   mode 0 RebuildLists with no search, mode 1 SetSearchText of one word ("warm"), mode 2 of
//   three words ("warm dark bass"), mode 3 SetPresetTypeFilter. Each iteration changes the text
//   (or filter), so every one rebuilds: this is the cost of one keystroke in the search field.
// Baseline BM_SinglePass/N/mode: one pass over the same records, already in memory, matching the
//   same words (or type) the same way and counting the hits: the least a search must do.
// Baseline BM_Grep/N/1: `grep -ril warm` over the folder of preset files, in a child process.
// Wall-clock times throughout (grep runs in another process).
//
// BM_SavePreset/500: PresetManager::SavePreset of a sound with 500 controls to its file (the file
//   written whole, through a temporary file; the database left alone). Baseline BM_WriteTree/500:
//   juce::ValueTree::writeToStream of the same tree to a file in the same folder.
// BM_LoadPresetFile/500: PresetManager::LoadPresetFile of that file, the module's controls set
//   from it. Baseline BM_ReadTree/500: the file read and juce::ValueTree::readFromData of it.
//   The 500 controls are a stand-in module behind the real container, keeping each control's value
//   as a property of the preset's "pd" child, as the plug-in state benchmark's stand-in does.
// BM_ImportZip/1000: PresetManager::ImportPresetZip of an archive of 1,000 presets in 20
//   categories into a new user collection, the lists rebuilt for it. Baseline BM_Unzip/1000:
//   juce::ZipFile::uncompressTo of the same archive into a new folder.
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "framework/component/ContainerModule.h"
#include "framework/component/GuiManager.h"
#include "framework/component/InstanceHost.h"
#include "framework/component/ZTCore.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetManager.h"
#include "services/ZTPrefs.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace
{
const char* const presetManagerBenchKeywords[] = {
    "warm dark bass", "bright lead", "soft pad warm", "dark pluck",
    "bass sub", "airy pad", "warm keys", "metallic lead",
};

constexpr int benchCollections = 10, benchCategories = 20;

/** A preset node as the scanner writes it. */
juce::ValueTree benchPresetNode (const juce::String& name, int type, const juce::String& keywords,
                                 const juce::File& file, bool isFactory)
{
    juce::ValueTree node (name);
    node.setProperty ("presetType", type, nullptr);
    node.setProperty ("optionalKeywords", keywords, nullptr);
    node.setProperty ("id", juce::Uuid().toString(), nullptr);
    node.setProperty ("preset_File_Version", 1, nullptr);
    node.setProperty ("displayName", name, nullptr);
    node.setProperty ("isfactorypreset", isFactory, nullptr);
    node.setProperty ("location", file.getFullPathName(), nullptr);
    node.setProperty ("file_date", "20260101T000000.000Z", nullptr);
    return node;
}

/** The collection file of a tree, written as PresetDB does. */
void benchWriteCollection (const juce::File& file, const juce::String& name, const juce::ValueTree& tree)
{
    juce::ValueTree root ("Collection");
    root.setProperty ("Collection_ID", juce::Uuid().toString(), nullptr);
    root.setProperty ("Collection_Name", name, nullptr);
    root.appendChild (tree, nullptr);
    juce::FileOutputStream out (file);
    root.writeToStream (out);
}

/** One synthetic library: preset files and the collection files that list them. */
juce::File makeLibrary (const juce::File& base, int count)
{
    const auto folder = base.getChildFile ("library-" + juce::String (count));

    if (folder.isDirectory())
        return folder;

    const int perCategory = count / (benchCollections * benchCategories);
    int index = 0;

    for (int c = 0; c < benchCollections; ++c)
    {
        const auto name = "Collection " + juce::String (c);
        juce::ValueTree tree ("Collection_PresetTree");

        for (int k = 0; k < benchCategories; ++k)
        {
            const auto categoryName = "Category " + juce::String (k);
            const auto categoryFolder = folder.getChildFile (name).getChildFile (categoryName);
            categoryFolder.createDirectory();
            juce::ValueTree category (categoryName);

            for (int p = 0; p < perCategory; ++p, ++index)
            {
                const auto presetName = "Preset " + juce::String (index);
                const juce::String keywords (presetManagerBenchKeywords[index % 8]);
                const int type = 1 + index % 2;
                const auto file = categoryFolder.getChildFile (presetName + ".preset");

                juce::ValueTree preset ("main");
                preset.setProperty ("preset_File_Version", 1, nullptr);
                preset.setProperty ("presetName", presetName, nullptr);
                preset.setProperty ("presetType", type, nullptr);
                preset.setProperty ("optionalKeywords", keywords, nullptr);
                preset.setProperty ("standaloneTempo", 120.0, nullptr);
                preset.appendChild (juce::ValueTree ("pd"), nullptr);
                juce::MemoryOutputStream bytes;
                preset.writeToStream (bytes);
                file.replaceWithData (bytes.getData(), bytes.getDataSize());

                category.appendChild (benchPresetNode (presetName, type, keywords, file, false), nullptr);
            }

            tree.appendChild (category, nullptr);
        }

        benchWriteCollection (folder.getChildFile (name + ".presetdb"), name, tree);
    }

    return folder;
}

/** A preset manager over one library, and the same records in a plain array. */
struct Lists
{
    explicit Lists (const juce::File& libraryFolder)
    {
        manager = std::make_unique<PresetManager> (nullptr, nullptr);
        auto& database = *PresetDB::GetShared();
        database.SetUserPresetFolder (libraryFolder.getFullPathName());
        database.Load();
        manager->RebuildLists (PresetManager::allCollectionsName);

        for (int c = 0; c < database.GetNumCollections(); ++c)
            for (int k = 0; k < database.GetNumCategories (c); ++k)
                for (int p = 0; p < database.GetNumPresets (c, k); ++p)
                {
                    PresetInfo info;

                    if (database.GetPresetInfo (c, k, p, info))
                        records.add (info);
                }
    }

    std::unique_ptr<PresetManager> manager;
    juce::Array<PresetInfo> records;
};

struct Environment
{
    Environment()
    {
        ZTPrefs::getInstance()->SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "", "", "", "", "", "");
        ZTPrefs::getInstance()->SetStorageOptions();
    }

    /** The lists of one size; the previous size's manager (and database) goes first. */
    Lists& use (int count)
    {
        if (current == nullptr || currentCount != count)
        {
            current.reset();
            current = std::make_unique<Lists> (makeLibrary (machine.folder, count));
            currentCount = count;
        }

        return *current;
    }

    BenchMachine machine;
    std::unique_ptr<Lists> current;
    int currentCount = 0;
};

Environment* benchEnvironment = nullptr;

const juce::String presetManagerBenchSearches[][2] = {
    { "", "" }, { "warm", "Warm" }, { "warm dark bass", "Warm dark bass" }, { "", "" },
};

void BM_Lists (benchmark::State& state)
{
    auto& lists = benchEnvironment->use ((int) state.range (0));
    auto& manager = *lists.manager;
    const int mode = (int) state.range (1);
    int flip = 0;

    for (auto _ : state)
    {
        flip ^= 1;

        if (mode == 0)
            manager.RebuildLists (PresetManager::allCollectionsName);
        else if (mode == 3)
            manager.SetPresetTypeFilter (1 + flip);
        else
            manager.SetSearchText (presetManagerBenchSearches[mode][flip]);

        benchmark::DoNotOptimize (manager.GetCategoryPresetCount (PresetManager::allPresetsName));
    }

    state.counters["listed"] = manager.GetCategoryPresetCount (PresetManager::allPresetsName);
    manager.SetSearchText ({});
    manager.SetPresetTypeFilter (0);
}

void BM_SinglePass (benchmark::State& state)
{
    auto& lists = benchEnvironment->use ((int) state.range (0));
    const int mode = (int) state.range (1);
    auto words = juce::StringArray::fromTokens (presetManagerBenchSearches[mode][0], " ", {});
    words.removeEmptyStrings();
    int flip = 0, hits = 0;

    for (auto _ : state)
    {
        flip ^= 1;
        hits = 0;

        for (const auto& record : lists.records)
        {
            if (mode == 3)
            {
                hits += record.presetType == 1 + flip ? 1 : 0;
                continue;
            }

            bool match = words.isEmpty();

            for (const auto* text : { &record.category, &record.keywords, &record.displayName })
            {
                bool all = ! text->isEmpty();

                for (int w = 0; w < words.size() && all; ++w)
                    all = text->indexOfIgnoreCase (words[w]) >= 0;

                match = match || all;
            }

            hits += match ? 1 : 0;
        }

        benchmark::DoNotOptimize (hits);
    }

    state.counters["listed"] = hits;
}

void BM_Grep (benchmark::State& state)
{
    const auto folder = makeLibrary (benchEnvironment->machine.folder, (int) state.range (0));

    for (auto _ : state)
    {
        juce::ChildProcess grep;
        grep.start (juce::StringArray { "grep", "-ril", "warm", folder.getFullPathName() });
        const auto output = grep.readAllProcessOutput();
        benchmark::DoNotOptimize (output.length());
    }
}

void benchSoundReset();

//==============================================================================
/** A factory library of `count` presets (20 collections x 10 categories) as the product installs
    it: the files in the factory preset folder, the collection files in the user preset folder.
    Every listed preset is a factory one, the case in which the lists look for edited copies. */
juce::File makeFactoryLibrary (const juce::File& base, int count)
{
    const auto userFolder = base.getChildFile ("factory-user-" + juce::String (count));

    if (userFolder.isDirectory())
        return userFolder;

    const juce::File factory (PresetDB::GetFactoryPresetFolder());
    constexpr int collectionsInFactory = 20, categoriesInFactory = 10;
    const int perCategory = count / (collectionsInFactory * categoriesInFactory);
    int index = 0;
    userFolder.createDirectory();

    for (int c = 0; c < collectionsInFactory; ++c)
    {
        const auto name = "Factory " + juce::String (count) + " " + juce::String (c);
        juce::ValueTree tree ("Collection_PresetTree");

        for (int k = 0; k < categoriesInFactory; ++k)
        {
            const auto categoryName = "Category " + juce::String (k);
            const auto categoryFolder = factory.getChildFile (name).getChildFile (categoryName);
            categoryFolder.createDirectory();
            juce::ValueTree category (categoryName);

            for (int p = 0; p < perCategory; ++p, ++index)
            {
                const auto presetName = "Preset " + juce::String (index);
                const auto file = categoryFolder.getChildFile (presetName + ".preset");
                file.replaceWithText ("factory");

                category.appendChild (benchPresetNode (presetName, 1 + index % 2, presetManagerBenchKeywords[index % 8], file, true),
                                      nullptr);
            }

            tree.appendChild (category, nullptr);
        }

        benchWriteCollection (userFolder.getChildFile (name + ".presetdb"), name, tree);
    }

    return userFolder;
}

// BM_FactorySearch/N/1: one keystroke in the search field (SetSearchText of "warm", then "Warm")
// over N factory presets listed for every collection. Baseline BM_SinglePass/N/1 as above.
void BM_FactorySearch (benchmark::State& state)
{
    benchSoundReset();
    benchEnvironment->current.reset();
    const int count = (int) state.range (0);
    Lists lists (makeFactoryLibrary (benchEnvironment->machine.folder, count));
    int flip = 0;

    for (auto _ : state)
    {
        flip ^= 1;
        lists.manager->SetSearchText (presetManagerBenchSearches[1][flip]);
        benchmark::DoNotOptimize (lists.manager->GetCategoryPresetCount (PresetManager::allPresetsName));
    }

    state.counters["listed"] = lists.manager->GetCategoryPresetCount (PresetManager::allPresetsName);
}

// BM_FirstLoad/40: PresetManager::LoadPresetAtIndex of a preset not among the recent ones, with
// 40 collections of 100 presets known: the time the message thread spends, the recent preset's
// save included as far as it waits for it. BM_FirstLoadAndSave/40: the same, then waiting for
// the save to be written (only the favourites file changes). Baseline BM_LoadOnly/40:
// PresetManager::LoadPresetFile of the same files, which records no recent preset.
struct FirstLoads
{
    FirstLoads()
    {
        const auto folder = benchEnvironment->machine.folder.getChildFile ("first-loads");

        if (! folder.isDirectory())
        {
            for (int c = 0; c < 40; ++c)
            {
                for (int p = 0; p < 100; ++p)
                {
                    const auto file = folder.getChildFile ("Collection " + juce::String (c))
                                          .getChildFile ("Pads").getChildFile ("Pad " + juce::String (p) + ".preset");
                    file.getParentDirectory().createDirectory();
                    juce::ValueTree preset ("main");
                    preset.setProperty ("presetName", file.getFileNameWithoutExtension(), nullptr);
                    preset.appendChild (juce::ValueTree ("pd"), nullptr);
                    juce::MemoryOutputStream bytes;
                    preset.writeToStream (bytes);
                    file.replaceWithData (bytes.getData(), bytes.getDataSize());
                }
            }
        }

        manager = std::make_unique<PresetManager> (nullptr, nullptr);
        auto& database = *PresetDB::GetShared();
        database.SetUserPresetFolder (folder.getFullPathName());
        database.LoadAndStartScanner();

        while (database.IsScanning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        manager->SetCurrentCollection ("Collection 0");
        manager->RebuildLists ("Collection 0");
        manager->SelectCategory ("Pads");
    }

    std::unique_ptr<PresetManager> manager;
};

/** A load as the window starts it (read off the message thread, applied on it), turned until its
    outcome came: whether it was applied. */
bool loadAndWait (PresetManager& manager, const juce::String& path)
{
    int outcome = -1;

    if (! manager.LoadPresetFile (path, false, [&outcome] (bool loaded, bool) { outcome = loaded ? 1 : 0; }))
        return false;

    while (outcome < 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    return outcome == 1;
}

/** Turns the message loop until the manager has applied what it was reading. */
void waitForLoad (PresetManager& manager)
{
    while (manager.IsWaitingForDisk() || manager.IsLoading())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

void runFirstLoads (benchmark::State& state, bool waitForSave, bool recordRecent)
{
    benchSoundReset();
    benchEnvironment->current.reset();
    FirstLoads loads;
    auto& manager = *loads.manager;
    int next = 0;

    for (auto _ : state)
    {
        // Past the 20 recent presets, so every load is a new recent one.
        const auto index = next++ % manager.GetNumPresetsInCategory();

        if (recordRecent)
        {
            benchmark::DoNotOptimize (manager.LoadPresetAtIndex (index));
            waitForLoad (manager);
        }
        else
        {
            PresetInfo info;
            manager.GetPresetInfoAt (index, info);
            benchmark::DoNotOptimize (loadAndWait (manager, info.location));
        }

        if (waitForSave)
            PresetDB::GetShared()->WaitForPendingSaves();
    }

    PresetDB::GetShared()->WaitForPendingSaves();
}

void BM_FirstLoad (benchmark::State& state)        { runFirstLoads (state, false, true); }
void BM_FirstLoadAndSave (benchmark::State& state) { runFirstLoads (state, true, true); }
void BM_LoadOnly (benchmark::State& state)         { runFirstLoads (state, false, false); }

//==============================================================================
constexpr int benchControls = 500;

/** A loaded module as its container sees it, with 500 controls whose values a preset carries. */
struct BenchControlsModule : ContainerModule
{
    BenchControlsModule()
    {
        for (int i = 0; i < benchControls; ++i)
        {
            names.push_back (juce::Identifier ("control_" + juce::String (i)));
            values.push_back (i / (double) benchControls);
        }
    }

    bool LoadModuleFromFile (const juce::String&) override          { return true; }
    bool ReadModuleInfo (const juce::ValueTree&) override           { return true; }
    void ApplyComponentProperties() override                        {}
    void ReloadState() override                                     {}
    void RefreshModuleTexts() override                              {}

    void SaveState (juce::ValueTree& tree) override
    {
        for (int i = 0; i < benchControls; ++i)
            tree.setProperty (names[(size_t) i], values[(size_t) i], nullptr);
    }

    void LoadState (juce::ValueTree& tree) override
    {
        for (int i = 0; i < benchControls; ++i)
            values[(size_t) i] = tree.getProperty (names[(size_t) i], values[(size_t) i]);
    }

    void SetTheme (const juce::String&) override                    {}
    juce::String GetCurrentTheme() const override                   { return {}; }
    juce::StringArray GetThemeNames() const override                { return {}; }
    void NotifyModuleRefresh (bool) override                        {}
    juce::Uuid LookupResource (const juce::String&, const juce::String&) const override { return juce::Uuid::null(); }
    void ReleaseModuleResources() override                          {}
    int GetModuleApiLevel() const override                          { return 9; }
    void CheckPluginPropertiesChanged() override                    {}

    std::vector<juce::Identifier> names;
    std::vector<double> values;
};

struct BenchControlsFactory : InstanceHost::Factory
{
    std::unique_ptr<InstanceHost> CreateHost (ZTCore&) override                  { return nullptr; }
    std::unique_ptr<InstanceHost::Resources> CreateResources (InstanceHost*) override { return nullptr; }
    std::unique_ptr<ContainerModule> CreateContainerModule (ZTContainer&) override
    {
        return std::make_unique<BenchControlsModule>();
    }
};

/** One instance (core, window root, container with the 500 controls) and its preset manager. */
struct Sound
{
    explicit Sound (const juce::File& base)
        : folder (base.getChildFile ("sound"))
    {
        folder.createDirectory();
        ZTCore::Seams seams;
        seams.hostFactory = &factory;
        core = std::make_unique<ZTCore> (seams);
        core->GetGuiManager()->Initialize();
        manager = std::make_unique<PresetManager> (core.get(), core->GetGuiManager());

        info.collection = "User Presets";
        info.category = "Bench";
        info.name = info.displayName = "Bench 500";
        info.presetType = 2;
        info.location = folder.getChildFile ("Bench 500.preset").getFullPathName();
        manager->SavePreset (info, false, false);
        manager->SavePresetToValueTree (tree, info, false, false);
    }

    ~Sound()
    {
        manager.reset();
        core.reset();
    }

    BenchControlsFactory factory;
    juce::File folder;
    std::unique_ptr<ZTCore> core;
    std::unique_ptr<PresetManager> manager;
    PresetInfo info;
    juce::ValueTree tree { "main" };
};

std::unique_ptr<Sound> benchSound;

void benchSoundReset()
{
    benchSound.reset();
}

Sound& sound()
{
    if (benchSound == nullptr)
    {
        // Its own database: the lists' libraries stay out of it.
        benchEnvironment->current.reset();
        benchSound = std::make_unique<Sound> (benchEnvironment->machine.folder);
    }

    return *benchSound;
}

void BM_SavePreset (benchmark::State& state)
{
    auto& s = sound();

    for (auto _ : state)
        benchmark::DoNotOptimize (s.manager->SavePreset (s.info, false, false));
}

void BM_WriteTree (benchmark::State& state)
{
    auto& s = sound();
    const auto file = s.folder.getChildFile ("Plain.preset");

    for (auto _ : state)
    {
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        s.tree.writeToStream (out);
        out.flush();
        benchmark::DoNotOptimize (out.getStatus().wasOk());
    }
}

void BM_LoadPresetFile (benchmark::State& state)
{
    auto& s = sound();

    for (auto _ : state)
        benchmark::DoNotOptimize (loadAndWait (*s.manager, s.info.location));
}

void BM_ReadTree (benchmark::State& state)
{
    auto& s = sound();
    const juce::File file (s.info.location);

    for (auto _ : state)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
        benchmark::DoNotOptimize (tree.getNumChildren());
    }
}

/** An archive of `count` presets in 20 category folders. */
juce::File benchZip (const juce::File& base, int count)
{
    const auto file = base.getChildFile ("Import " + juce::String (count) + ".zip");

    if (file.existsAsFile())
        return file;

    juce::ZipFile::Builder builder;

    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree preset ("main");
        preset.setProperty ("preset_File_Version", 1, nullptr);
        preset.setProperty ("presetName", "Zipped " + juce::String (i), nullptr);
        preset.setProperty ("presetType", 2, nullptr);
        preset.appendChild (juce::ValueTree ("pd"), nullptr);
        juce::MemoryOutputStream bytes;
        preset.writeToStream (bytes);
        builder.addEntry (new juce::MemoryInputStream (bytes.getMemoryBlock(), true), 6,
                          "Category " + juce::String (i % 20) + "/Zipped " + juce::String (i) + ".preset",
                          juce::Time::getCurrentTime());
    }

    juce::FileOutputStream out (file);
    builder.writeToStream (out, nullptr);
    return file;
}

void BM_ImportZip (benchmark::State& state)
{
    // A database of its own over an empty user preset folder; the import's own work, without the
    // window's hand-over to the editor thread.
    benchSound.reset();
    benchEnvironment->current.reset();
    PresetManager manager (nullptr, nullptr);
    const auto userFolder = benchEnvironment->machine.folder.getChildFile ("import-user");
    userFolder.createDirectory();
    PresetDB::GetShared()->SetUserPresetFolder (userFolder.getFullPathName());
    PresetDB::GetShared()->Load();

    const auto zip = benchZip (benchEnvironment->machine.folder, (int) state.range (0));
    int run = 0;
    bool imported = true;

    for (auto _ : state)
        imported = PresetDB::GetShared()->ImportCollection (zip, "Imported " + juce::String (++run), false) && imported;

    state.counters["imported"] = imported ? 1 : 0;
}

void BM_Unzip (benchmark::State& state)
{
    const auto zip = benchZip (benchEnvironment->machine.folder, (int) state.range (0));
    const auto target = benchEnvironment->machine.folder.getChildFile ("unzipped");
    int run = 0;

    for (auto _ : state)
    {
        juce::ZipFile archive (zip);
        benchmark::DoNotOptimize (archive.uncompressTo (target.getChildFile (juce::String (++run))).wasOk());
    }
}

void presetManagerBenchArgs (benchmark::internal::Benchmark* b)
{
    for (const int count : { 2000, 20000, 100000 })
        for (int mode = 0; mode < 4; ++mode)
            b->Args ({ count, mode });
}
} // namespace

BENCHMARK (BM_Lists)->Apply (presetManagerBenchArgs)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_SinglePass)->Apply (presetManagerBenchArgs)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FactorySearch)->Args ({ 4000, 1 })->Args ({ 8000, 1 })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_SinglePass)->Args ({ 4000, 1 })->Args ({ 8000, 1 })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FirstLoad)->Arg (40)->Iterations (200)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FirstLoadAndSave)->Arg (40)->Iterations (200)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_LoadOnly)->Arg (40)->Iterations (200)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_SavePreset)->Arg (benchControls)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_WriteTree)->Arg (benchControls)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_LoadPresetFile)->Arg (benchControls)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReadTree)->Arg (benchControls)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ImportZip)->Arg (1000)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_Unzip)->Arg (1000)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_Grep)->Args ({ 2000, 1 })->Args ({ 20000, 1 })->Args ({ 100000, 1 })->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Environment env;
    benchEnvironment = &env;

    const int result = olvane::bench::RatioReporter::run (argc, argv, {
        { "BM_Lists", "BM_SinglePass" },
        { "BM_FactorySearch", "BM_SinglePass" },
        { "BM_FirstLoad", "BM_LoadOnly" },
        { "BM_FirstLoadAndSave", "BM_LoadOnly" },
        { "BM_Lists", "BM_Grep" },
        { "BM_SavePreset", "BM_WriteTree" },
        { "BM_LoadPresetFile", "BM_ReadTree" },
        { "BM_ImportZip", "BM_Unzip" },
    }, true);

    benchSound.reset();
    env.current.reset();
    return result;
}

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
#include "BenchMachine.h"
#include "RatioReporter.h"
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

                juce::ValueTree node (presetName);
                node.setProperty ("presetType", type, nullptr);
                node.setProperty ("optionalKeywords", keywords, nullptr);
                node.setProperty ("id", juce::Uuid().toString(), nullptr);
                node.setProperty ("preset_File_Version", 1, nullptr);
                node.setProperty ("displayName", presetName, nullptr);
                node.setProperty ("isfactorypreset", false, nullptr);
                node.setProperty ("location", file.getFullPathName(), nullptr);
                node.setProperty ("file_date", "20260101T000000.000Z", nullptr);
                category.appendChild (node, nullptr);
            }

            tree.appendChild (category, nullptr);
        }

        juce::ValueTree root ("Collection");
        root.setProperty ("Collection_ID", juce::Uuid().toString(), nullptr);
        root.setProperty ("Collection_Name", name, nullptr);
        root.appendChild (tree, nullptr);
        juce::FileOutputStream out (folder.getChildFile (name + ".presetdb"));
        root.writeToStream (out);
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

void presetManagerBenchArgs (benchmark::internal::Benchmark* b)
{
    for (const int count : { 2000, 20000, 100000 })
        for (int mode = 0; mode < 4; ++mode)
            b->Args ({ count, mode });
}
} // namespace

BENCHMARK (BM_Lists)->Apply (presetManagerBenchArgs)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_SinglePass)->Apply (presetManagerBenchArgs)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_Grep)->Args ({ 2000, 1 })->Args ({ 20000, 1 })->Args ({ 100000, 1 })->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Environment env;
    benchEnvironment = &env;

    const int result = olvane::bench::RatioReporter::run (argc, argv, {
        { "BM_Lists", "BM_SinglePass" },
        { "BM_Lists", "BM_Grep" },
    }, true);

    env.current.reset();
    return result;
}

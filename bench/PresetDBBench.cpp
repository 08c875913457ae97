// The preset scanner over two factory layouts:
//   layout 0: 20 collections x 10 categories x 50 presets (10,000 files);
//   layout 1: one collection with one category of 5,000 presets (each file looks its node up
//             among the category's children, a linear search).
//
// BM_FirstScan: one full pass of a fresh database, which reads every file.
// BM_Rescan: one full pass over trees already up to date, which reads none.
// Baseline BM_WalkAndStat: a juce::RangedDirectoryIterator walk of the factory folder with the
// last-modification time of each file, the least any pass must do.
//
// Each scan benchmark also reports "opened": the preset files the pass opened, counted by the
// kernel (inotify) in one untimed pass before the timed ones.
//
// The stored state, over layout 0 once scanned:
// BM_Load: a fresh database reads the 20 collection files (10,000 presets), against BM_WalkAndStat.
// BM_Save: Save (true, true) with 200 favourites and 20 recent presets; BM_AddRecent: one new
// recent preset, which saves both kinds of file. Baseline BM_WriteTreesToMemory: the same trees
// written with juce::ValueTree::writeToStream into memory.
// BM_ResolveFavourites: reading a favourites file of 200 entries, each looked up by its id, once
// the recent presets are saved (until then a reload keeps the lists in memory and returns at once).
// Baseline BM_ParseFavourites: the same file's text parsed into a value tree.
// BM_UserImport: a user import of an archive of 1,000 presets. Baseline BM_UncompressTo: the
// same archive unpacked with juce::ZipFile::uncompressTo.
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "framework/presets/PresetDB.h"
#include "services/ZTPrefs.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{
void writePreset (const juce::File& file, int index)
{
    juce::ValueTree tree ("main");
    tree.setProperty ("preset_File_Version", 1, nullptr);
    tree.setProperty ("presetType", 1 + index % 2, nullptr);
    tree.setProperty ("optionalKeywords", "warm soft", nullptr);
    tree.setProperty ("presetName", file.getFileNameWithoutExtension(), nullptr);

    // Some module state, as real presets carry.
    juce::ValueTree state ("state");

    for (int p = 0; p < 40; ++p)
        state.setProperty ("param" + juce::String (p), p * 0.25, nullptr);

    tree.appendChild (state, nullptr);
    juce::FileOutputStream out (file);
    tree.writeToStream (out);
}

/** A temporary machine with both layouts on disk; the one in use is named "Factory Presets". */
struct Environment
{
    Environment()
    {
        ZTPrefs::getInstance()->SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "", "", "", "", "", "");
        ZTPrefs::getInstance()->SetStorageOptions();

        factory = juce::File (PresetDB::GetFactoryPresetFolder());
        layouts[0] = factory.getSiblingFile ("layout-wide");
        layouts[1] = factory.getSiblingFile ("layout-deep");

        for (int c = 0; c < 20; ++c)
            for (int k = 0; k < 10; ++k)
            {
                auto category = layouts[0].getChildFile ("Collection " + juce::String (c)).getChildFile ("Category " + juce::String (k));
                category.createDirectory();

                for (int p = 0; p < 50; ++p)
                    writePreset (category.getChildFile ("Preset " + juce::String (p) + ".preset"), p);
            }

        auto big = layouts[1].getChildFile ("Big").getChildFile ("All");
        big.createDirectory();

        for (int p = 0; p < 5000; ++p)
            writePreset (big.getChildFile ("Preset " + juce::String (p) + ".preset"), p);
    }

    /** Puts a layout in the factory folder's place, with an empty user folder. */
    void use (int layout)
    {
        if (current == layout)
            return;

        if (current >= 0)
            factory.moveFileTo (layouts[current]);

        layouts[layout].moveFileTo (factory);
        current = layout;
        clearUserFolder();
    }

    void clearUserFolder()
    {
        juce::File (PresetDB::GetDefaultUserPresetFolder()).deleteRecursively();
    }

    BenchMachine machine;
    juce::File factory;
    juce::File layouts[2];
    int current = -1;
};

Environment* environment = nullptr;

/** Counts the files (not folders) opened below a folder while a function runs. */
int countFilesOpened (const juce::File& root, const std::function<void()>& function)
{
    const auto fd = ::inotify_init1 (IN_NONBLOCK);

    if (fd < 0)
        return -1;

    ::inotify_add_watch (fd, root.getFullPathName().toRawUTF8(), IN_OPEN);

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findDirectories))
        ::inotify_add_watch (fd, entry.getFile().getFullPathName().toRawUTF8(), IN_OPEN);

    function();

    int opened = 0;
    alignas (inotify_event) char buffer[65536];

    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n <= 0)
            break;

        for (ssize_t i = 0; i < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + i);

            if ((event->mask & IN_OPEN) != 0 && (event->mask & IN_ISDIR) == 0)
                ++opened;

            i += (ssize_t) (sizeof (inotify_event) + event->len);
        }
    }

    ::close (fd);
    return opened;
}

void BM_FirstScan (benchmark::State& state)
{
    environment->use ((int) state.range (0));

    state.counters["opened"] = countFilesOpened (environment->factory, []
    {
        PresetDB db;
        db.ScanPresets();
    });

    for (auto _ : state)
    {
        state.PauseTiming();
        environment->clearUserFolder();
        auto db = std::make_unique<PresetDB>();
        state.ResumeTiming();

        db->ScanPresets();
        benchmark::DoNotOptimize (db->GetNumCollections());

        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}

void BM_Rescan (benchmark::State& state)
{
    environment->use ((int) state.range (0));
    environment->clearUserFolder();

    PresetDB db;
    db.ScanPresets();
    state.counters["opened"] = countFilesOpened (environment->factory, [&db] { db.ScanPresets(); });

    for (auto _ : state)
    {
        db.ScanPresets();
        benchmark::DoNotOptimize (db.GetNumCollections());
    }
}

void BM_WalkAndStat (benchmark::State& state)
{
    environment->use ((int) state.range (0));

    for (auto _ : state)
    {
        juce::int64 newest = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (environment->factory, true, "*.preset", juce::File::findFiles))
            newest = juce::jmax (newest, entry.getFile().getLastModificationTime().toMilliseconds());

        benchmark::DoNotOptimize (newest);
    }
}

//==============================================================================
/** A database over layout 0, scanned, with its collection files written and 200 favourites and
    20 recent presets stored. */
struct StoredState
{
    StoredState()
    {
        environment->use (0);
        environment->clearUserFolder();
        db.ScanPresets();

        for (int c = 0; c < db.GetNumCollections(); ++c)
            for (int k = 0; k < db.GetNumCategories (c); ++k)
                for (int p = 0; p < db.GetNumPresets (c, k); ++p)
                    if (PresetInfo info; db.GetPresetInfo (c, k, p, info))
                        ids.add (info.presetID);

        // Written directly: 200 favourites set one by one would each save the whole list.
        juce::ValueTree root ("Stuff"), favourites ("Favorites");

        for (int i = 0; i < 200; ++i)
        {
            juce::ValueTree entry ("f" + juce::String (i));
            entry.setProperty ("id", ids[(i * 47) % ids.size()], nullptr);
            favourites.appendChild (entry, nullptr);
        }

        root.appendChild (favourites, nullptr);
        favouritesText = root.createXml()->toString();
        favouritesFile().replaceWithText (favouritesText);
        db.LoadFavoritesAndRecents();

        for (int i = 0; i < 20; ++i)
            db.AddRecent (ids[(i * 31) % ids.size()], false);

        // The recent presets are saved on the saving thread; until they are on disk a reload
        // keeps the lists in memory and returns at once, which is no load to time.
        db.WaitForPendingSaves();

        for (int c = 0; c < db.GetNumCollections(); ++c)
            trees.add (db.GetCollectionSnapshot (c).tree);
    }

    static juce::File favouritesFile()
    {
        return juce::File (PresetDB::GetDefaultUserPresetFolder()).getChildFile ("Favorites-And-Recents.xml");
    }

    PresetDB db;
    juce::StringArray ids;
    juce::String favouritesText;
    juce::Array<juce::ValueTree> trees;
};

void BM_Load (benchmark::State& state)
{
    {
        StoredState stored;
        stored.db.Save (true, true);
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        auto db = std::make_unique<PresetDB>();
        state.ResumeTiming();

        db->Load();
        benchmark::DoNotOptimize (db->GetNumCollections());

        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}

void BM_Save (benchmark::State& state)
{
    StoredState stored;

    for (auto _ : state)
        stored.db.Save (true, true);
}

void BM_AddRecent (benchmark::State& state)
{
    StoredState stored;
    int next = 0;

    // Every id is new: the list keeps only the last 20.
    for (auto _ : state)
        stored.db.AddRecent (stored.ids[next++ % stored.ids.size()], false);
}

void BM_WriteTreesToMemory (benchmark::State& state)
{
    StoredState stored;

    for (auto _ : state)
    {
        juce::MemoryOutputStream out;

        for (const auto& tree : stored.trees)
            tree.writeToStream (out);

        benchmark::DoNotOptimize (out.getDataSize());
    }
}

void BM_ResolveFavourites (benchmark::State& state)
{
    StoredState stored;
    stored.favouritesFile().replaceWithText (stored.favouritesText);

    // The file holds favourites only: a load that read it leaves no recent preset.
    stored.db.LoadFavoritesAndRecents();

    if (stored.db.GetNumRecents() != 0)
    {
        state.SkipWithError ("the favourites file was not read");
        return;
    }

    for (auto _ : state)
    {
        stored.db.LoadFavoritesAndRecents();
        benchmark::DoNotOptimize (stored.db.GetNumFavorites());
    }

    state.counters["favourites"] = stored.db.GetNumFavorites();
}

void BM_ParseFavourites (benchmark::State& state)
{
    StoredState stored;
    stored.favouritesFile().replaceWithText (stored.favouritesText);

    for (auto _ : state)
    {
        const auto tree = juce::ValueTree::fromXml (stored.favouritesFile().loadFileAsString());
        benchmark::DoNotOptimize (tree.getNumChildren());
    }
}

//==============================================================================
/** An archive of 1,000 presets in a collection folder: "Pack/Category N/Preset M.preset". */
juce::File presetPack()
{
    static const juce::File file = []
    {
        auto zipFile = environment->machine.folder.getChildFile ("pack.zip");
        auto source = environment->machine.folder.getChildFile ("pack-source");
        juce::ZipFile::Builder builder;

        for (int p = 0; p < 1000; ++p)
        {
            const auto relative = "Pack/Category " + juce::String (p % 10) + "/Preset " + juce::String (p) + ".preset";
            const auto preset = source.getChildFile (relative);
            preset.getParentDirectory().createDirectory();
            writePreset (preset, p);
            builder.addFile (preset, 6, relative);
        }

        juce::FileOutputStream out (zipFile);
        builder.writeToStream (out, nullptr);
        return zipFile;
    }();

    return file;
}

void BM_UserImport (benchmark::State& state)
{
    environment->clearUserFolder();
    const auto zip = presetPack();
    PresetDB db;

    for (auto _ : state)
        if (! db.ImportCollection (zip, "Pack", false))
            state.SkipWithError ("the import failed");
}

void BM_UncompressTo (benchmark::State& state)
{
    const auto zip = presetPack();
    const auto target = environment->machine.folder.getChildFile ("unpacked");

    for (auto _ : state)
    {
        juce::ZipFile archive (zip);

        if (archive.uncompressTo (target, true).failed())
            state.SkipWithError ("the unpack failed");
    }
}
} // namespace

BENCHMARK (BM_FirstScan)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Rescan)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WalkAndStat)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Load)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Save)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AddRecent)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteTreesToMemory)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResolveFavourites)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParseFavourites)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_UserImport)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_UncompressTo)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Environment env;
    environment = &env;

    return olvane::bench::RatioReporter::run (argc, argv, {
        { "BM_FirstScan", "BM_WalkAndStat" },
        { "BM_Rescan", "BM_WalkAndStat" },
        { "BM_Load", "BM_WalkAndStat" },
        { "BM_Save", "BM_WriteTreesToMemory" },
        { "BM_AddRecent", "BM_WriteTreesToMemory" },
        { "BM_ResolveFavourites", "BM_ParseFavourites" },
        { "BM_UserImport", "BM_UncompressTo" },
    });
}

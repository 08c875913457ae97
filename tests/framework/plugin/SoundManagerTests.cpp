// The sound mixer and its thumbnail cache: the play list, the cache file written when an instance
// closes and read by the next, damaged files read only as far as they hold, and two processes
// saving at once.
#include "framework/plugin/MemoryPositionableSource.h"
#include "framework/plugin/SoundFixture.h"
#include "framework/plugin/ThumbnailCacheFormat.h"

#include <thread>

namespace olvane::test
{
namespace
{
using SoundManagerTest = SoundFixture;

/** One cache entry as the file holds it. */
struct CacheEntry
{
    // The key under which a thumbnail is found again; the tests use it to tell which entries
    // survived a read.
    juce::int64 hash;
    juce::int64 size;   // as written, whatever the data
    juce::MemoryBlock data;
};

/** A thumbnail's stored bytes for `samples` samples of a full-scale square wave. */
juce::MemoryBlock thumbnailBytes (int samples, int samplesPerThumbSample = 48)
{
    juce::AudioFormatManager formats;
    // The thumbnail class requires a cache; this one is local, so no manager's cache is touched.
    juce::AudioThumbnailCache cache (1);
    juce::AudioThumbnail thumbnail (samplesPerThumbSample, formats, cache);
    juce::AudioBuffer<float> buffer (1, samples);

    // Neighbouring samples are +1 and -1, so each thumbnail sample spans the full range. 480
    // samples at 48 each give 10 of them.
    for (int i = 0; i < samples; ++i)
        buffer.setSample (0, i, i % 2 == 0 ? 1.0f : -1.0f);

    thumbnail.reset (1, 48000.0, samples);
    thumbnail.addBlock (0, buffer, 0, samples);

    juce::MemoryOutputStream out;
    thumbnail.saveTo (out);
    return out.getMemoryBlock();
}

/** A thumbnail's stored bytes with the header's counts as given, and zeros for its min/max pairs. */
juce::MemoryBlock thumbnailClaiming (int samplesPerThumbSample, juce::int64 totalSamples, int thumbSamples, int channels)
{
    // Follows the layout JUCE's saveTo() writes, so the counts in a header can be made false one
    // at a time while the rest stays well formed.
    juce::MemoryOutputStream out;
    out.write ("jatm", 4);
    out.writeInt (samplesPerThumbSample);
    out.writeInt64 (totalSamples);
    // The second total is the number of samples already read; equal to the first, it claims a
    // finished thumbnail.
    out.writeInt64 (totalSamples);
    out.writeInt (thumbSamples);
    out.writeInt (channels);
    out.writeInt (48000);
    out.writeInt64 (0);
    out.writeInt64 (0);
    // Two bytes, a minimum and a maximum, per thumbnail sample and channel. The data thus agrees
    // with the header's counts, and with 0 channels nothing follows the header, however large the
    // claimed count.
    out.writeRepeatedByte (0, (size_t) thumbSamples * (size_t) channels * 2);
    return out.getMemoryBlock();
}

// `count` and each entry's `size` are written as given, even if they disagree with the entries,
// which is how the damaged files are made. `cutLast` takes bytes off the end and must not exceed
// the file's length, as the subtraction is unsigned.
juce::MemoryBlock cacheFile (juce::int32 magic, int count, const std::vector<CacheEntry>& entries, int cutLast = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt (magic);
    out.writeInt (count);

    for (const auto& e : entries)
    {
        out.writeInt64 (e.hash);
        out.writeInt64 (e.size);
        // Writes the bare bytes with no length of their own, so an entry is a 16-byte header
        // followed by its data.
        out << e.data;
    }

    auto bytes = out.getMemoryBlock();
    bytes.setSize (bytes.getSize() - (size_t) cutLast);
    return bytes;
}

std::vector<CacheEntry> goodEntries (int count)
{
    const auto data = thumbnailBytes (480);
    std::vector<CacheEntry> entries;

    // The hashes count up from 1000, so a test can name the survivors: three entries are 1000,
    // 1001 and 1002. All share the same valid thumbnail.
    for (int i = 0; i < count; ++i)
        entries.push_back ({ 1000 + i, (juce::int64) data.getSize(), data });

    return entries;
}

/** The hashes the cache holds, in its order, as JUCE writes them. */
std::vector<juce::int64> hashesOf (juce::AudioThumbnailCache& cache)
{
    // Goes by way of the written form: past the magic, then the count, then for each entry its
    // hash and a jump over as many bytes as its size says.
    juce::MemoryOutputStream out;
    cache.writeToStream (out);
    // `false` reads from the memory of `out` without copying it; `out` is declared first and so
    // outlives the reader.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    in.readInt();
    std::vector<juce::int64> hashes ((size_t) in.readInt());

    for (auto& hash : hashes)
    {
        hash = in.readInt64();
        in.skipNextBytes (in.readInt64());
    }

    return hashes;
}

/** A headless instance core with a sound manager of its own. */
struct ManagerInstance
{
    // makeSeams() is static because it runs before `core` exists.
    ManagerInstance() : core (makeSeams()) {}

    static ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        // The core makes its sound manager through this function, so each ManagerInstance has a
        // manager and a cache apart from the others.
        seams.createSoundManager = [] (ZTCore& c) -> std::unique_ptr<juce::AudioSource> { return std::make_unique<ZTSoundManager> (c); };
        return seams;
    }

    ZTSoundManager& manager() { return *ZTSoundManager::Of (&core); }

    ZTCore core;
};
} // namespace

TEST (MemoryPositionableSource, ALoopingClipFillsABlockTwiceAndAPieceAndAnEndedOneFillsSilence)
{
    juce::AudioBuffer<float> clip (1, 100);

    // Sample i holds i + 1, so a value read back tells which position of the clip it came from,
    // and no clip sample is mistaken for silence.
    for (int i = 0; i < 100; ++i)
        clip.setSample (0, i, (float) (i + 1));

    MemoryPositionableSource source (clip, 100);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();

    source.setLooping (true);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 256));

    // 256 = 100 + 100 + 56: two whole passes and a piece, which leaves the read position at 56.
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (block.getSample (0, i), (float) (i % 100 + 1)) << i;
        ASSERT_EQ (block.getSample (1, i), (float) (i % 100 + 1)) << "a mono clip fills both sides";
    }

    EXPECT_EQ (source.getNextReadPosition(), 56);

    // Without looping, the part of a block past the end is silence, not what the buffer held.
    source.setLooping (false);
    // Turns the old content negative but not silent, so samples the source failed to overwrite
    // would show up below.
    block.applyGain (-1.0f);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 256));
    // From position 56 there are 44 samples left. They fill indices 0 to 43, ending with the
    // clip's last value, 100; the other 212 must be silent, and the position stops at the end.
    EXPECT_EQ (block.getSample (0, 43), 100.0f);
    EXPECT_EQ (block.getSample (0, 44), 0.0f);
    EXPECT_EQ (block.getMagnitude (0, 44, 212), 0.0f);
    EXPECT_EQ (source.getNextReadPosition(), 100);
}

TEST_F (SoundManagerTest, AFirstRunWritesTheCacheFileWhenTheInstanceClosesAndTheNextReadsIt)
{
    makeSoundInstance();
    const juce::File cacheFile (manager().GetThumbnailCacheFile());
    EXPECT_TRUE (cacheFile.isAChildOf (root.root())) << cacheFile.getFullPathName();
    EXPECT_TRUE (cacheFile.getFullPathName().endsWith ("/ZTPlugin/Cache/ZTSoundsThumb.db"));
    EXPECT_FALSE (cacheFile.exists());

    // The module's view read its bytes: once the worker has seen them, the thumbnail is cached.
    auto* view = find<ZTSoundView> (viewId);
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return view->GetThumbnail()->isFullyLoaded(); }));
    // Copied now, because clearing `processors` below destroys the instance and leaves `view`
    // pointing at nothing.
    const auto hash = view->GetThumbnailHash();
    EXPECT_EQ (hash, ZTSoundView::HashOfResourceId (juce::Uuid::null()));

    // Destroying the instance is what writes the file; up to here it did not exist.
    processors.clear();
    ASSERT_TRUE (cacheFile.existsAsFile());
    juce::MemoryBlock bytes;
    cacheFile.loadFileAsData (bytes);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), 4), "ThmC");

    // The next instance starts with that entry: a new thumbnail finds it by the hash alone.
    module.reset();
    makeSoundInstance();
    // The probe is given no audio, so a length above 0 can have come from the cache alone.
    juce::AudioThumbnail probe (480, manager().GetFormatManager(), manager().GetThumbnailCache());
    EXPECT_TRUE (manager().GetThumbnailCache().loadThumb (probe, hash));
    EXPECT_GT (probe.getTotalLength(), 0.0);
}

TEST_F (SoundManagerTest, SavesReplaceTheFileWholeAndClearingDeletesIt)
{
    makeSoundInstance();
    auto& cache = manager().GetThumbnailCache();
    const juce::File file (manager().GetThumbnailCacheFile());
    const auto data = thumbnailBytes (960);
    // `true` makes the stream keep its own copy; the block passed in is a temporary that ends with
    // this statement.
    juce::MemoryInputStream entries (cacheFile (ThumbnailCacheFormat::magic, 2, goodEntries (2)), true);
    ASSERT_TRUE (cache.readFromStream (entries));

    // Saved twice on purpose: a save that appended would leave a file longer than the single write
    // it is compared with below.
    manager().SaveThumbnailCache();
    manager().SaveThumbnailCache();

    juce::MemoryOutputStream expected;
    cache.writeToStream (expected);
    juce::MemoryBlock written;
    file.loadFileAsData (written);
    EXPECT_EQ (written, expected.getMemoryBlock()) << "one header and one set of entries";
    // A leftover temporary file would mean that a save did not finish replacing the real one.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp-*").size(), 0);

    manager().ClearThumbnailCache();
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (hashesOf (cache).empty());
}

TEST (SoundManagerCache, DamagedFilesAreReadOnlyAsFarAsTheyHold)
{
    ManagerInstance instance;
    auto& manager = instance.manager();
    // createTempFile() picks an unused name and creates nothing, so the folder is made in the next
    // step.
    const auto folder = juce::File::createTempFile ("thumbs");
    folder.createDirectory();
    const auto file = folder.getChildFile ("ZTSoundsThumb.db");

    // Case 0 sets the samples per thumbnail sample to 0; case 1 keeps 48 and drops the last two
    // bytes, one min/max pair, which the header still counts.
    auto damagedData = [] (int which)
    {
        auto data = thumbnailBytes (480);
        juce::MemoryOutputStream out;
        out.write ("jatm", 4);

        if (which == 0)
            out.writeInt (0);   // no samples per thumbnail sample: JUCE would divide by it
        else
            out.writeInt (48);

        // Skips the 8 bytes written anew above: the 4-byte tag and the first int.
        out.write (static_cast<const char*> (data.getData()) + 8, data.getSize() - 8 - (which == 1 ? 2 : 0));
        return out.getMemoryBlock();
    };

    auto entriesWith = [] (int at, CacheEntry replacement, int count = 3)
    {
        auto entries = goodEntries (count);
        entries[(size_t) at] = replacement;
        return entries;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        std::vector<juce::int64> hashes;
    };

    const auto good = thumbnailBytes (480);
    // The bad thumbnail goes in the middle with its true size, so the entry after it can still be
    // found: 1000 and 1002 stay. For example, 480 samples at 48 each make 10 thumbnail samples, so
    // a claim of 12 is refused. The longest length accepted is the largest int: 2048 thumbnail
    // samples of 1 << 20 cover it, while 1 << 31 is one too many.
    auto withThumbnail = [&entriesWith] (const juce::MemoryBlock& data)
    {
        return cacheFile (ThumbnailCacheFormat::magic, 3, entriesWith (1, { 1001, (juce::int64) data.getSize(), data }));
    };

    // Two kinds of damage end differently. A wrong size or a cut hides where the next entry
    // starts, so reading stops there: a size of -1 in the second entry leaves just 1000. A
    // thumbnail that is bad inside an entry of correct size is skipped and reading goes on.
    // Cutting the data's length plus 10 bytes leaves 6 of the last entry's 16 header bytes.
    const std::vector<Case> cases {
        { "whole", cacheFile (ThumbnailCacheFormat::magic, 3, goodEntries (3)), { 1000, 1001, 1002 } },
        { "a count above 1000", cacheFile (ThumbnailCacheFormat::magic, 1001, goodEntries (1001)), {} },
        { "a negative size", cacheFile (ThumbnailCacheFormat::magic, 3, entriesWith (1, { 1001, -1, good })), { 1000 } },
        { "a size past the end", cacheFile (ThumbnailCacheFormat::magic, 3, entriesWith (2, { 1002, 1 << 30, good })), { 1000, 1001 } },
        { "fewer entries than counted", cacheFile (ThumbnailCacheFormat::magic, 5, goodEntries (3)), { 1000, 1001, 1002 } },
        { "a cut last entry", cacheFile (ThumbnailCacheFormat::magic, 3, goodEntries (3), 10), { 1000, 1001 } },
        { "a cut entry header", cacheFile (ThumbnailCacheFormat::magic, 3, goodEntries (3), (int) good.getSize() + 10), { 1000, 1001 } },
        { "a thumbnail without samples per thumbnail sample", cacheFile (ThumbnailCacheFormat::magic, 3,
              entriesWith (1, { 1001, (juce::int64) damagedData (0).getSize(), damagedData (0) })), { 1000, 1002 } },
        { "a thumbnail shorter than its header says", cacheFile (ThumbnailCacheFormat::magic, 3,
              entriesWith (0, { 1000, (juce::int64) damagedData (1).getSize(), damagedData (1) })), { 1001, 1002 } },
        // JUCE walked all 939 M thumbnail samples of no channel.
        { "a thumbnail of no channels", withThumbnail (thumbnailClaiming (48, 45'072'000'000, 939'000'000, 0)), { 1000, 1002 } },
        { "a thumbnail of more samples than its length makes", withThumbnail (thumbnailClaiming (48, 480, 12, 1)), { 1000, 1002 } },
        { "a thumbnail of a sound longer than any", withThumbnail (thumbnailClaiming (48, (juce::int64) 1 << 31, 2, 1)), { 1000, 1002 } },
        { "a thumbnail as long as a sound may be", withThumbnail (thumbnailClaiming (1 << 20, std::numeric_limits<int>::max(), 2048, 1)), { 1000, 1001, 1002 } },
        { "a negative count", cacheFile (ThumbnailCacheFormat::magic, -4, goodEntries (2)), {} },
    };

    for (const auto& c : cases)
    {
        file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        // Emptied before each load, so entries from the case before can't pass for survivors of
        // this one.
        manager.GetThumbnailCache().clear();
        // A load counts as successful once the file is of the right kind, even if damage leaves no
        // entry to keep.
        EXPECT_TRUE (manager.LoadThumbnailCacheFrom (file)) << c.what;

        // The table's empty list is not the expectation here. Of 1001 entries the first 1000 are
        // kept, hashes 1000 to 1999, and the one with hash 2000 is left out.
        if (juce::String (c.what) == "a count above 1000")
        {
            const auto hashes = hashesOf (manager.GetThumbnailCache());
            ASSERT_EQ (hashes.size(), 1000u);
            EXPECT_EQ (hashes.back(), 1999);
            continue;
        }

        EXPECT_EQ (hashesOf (manager.GetThumbnailCache()), c.hashes) << c.what;
    }

    // A file of another kind, or none, leaves the cache as it was.
    file.replaceWithData (cacheFile (ThumbnailCacheFormat::magic, 2, goodEntries (2)).getData(),
                          cacheFile (ThumbnailCacheFormat::magic, 2, goodEntries (2)).getSize());
    // Puts two known entries in the cache; the three refused loads below must leave exactly these.
    ASSERT_TRUE (manager.LoadThumbnailCacheFrom (file));
    file.replaceWithData (cacheFile (0x43686d54, 1, goodEntries (1)).getData(), cacheFile (0x43686d54, 1, goodEntries (1)).getSize());
    EXPECT_FALSE (manager.LoadThumbnailCacheFrom (file));
    // Two bytes are too few even for the magic.
    file.replaceWithData ("Th", 2);
    EXPECT_FALSE (manager.LoadThumbnailCacheFrom (file));
    EXPECT_FALSE (manager.LoadThumbnailCacheFrom (folder.getChildFile ("missing.db")));
    EXPECT_EQ (hashesOf (manager.GetThumbnailCache()), (std::vector<juce::int64> { 1000, 1001 }));

    // What the walker passes on is what JUCE reads: the checked copy of a whole file is the file.
    const auto whole = cacheFile (ThumbnailCacheFormat::magic, 3, goodEntries (3));
    const auto checked = ThumbnailCacheFormat::CheckedCopy (whole.getData(), whole.getSize(), 1000);
    ASSERT_TRUE (checked.has_value());
    EXPECT_EQ (*checked, whole);

    folder.deleteRecursively();
}

TEST (SoundManagerCache, TwoInstancesSavingAtOnceLeaveOneOfTheirFilesWhole)
{
    // The caches hold 3 and 40 entries, so the two files differ in length and a mixture of them
    // would match neither.
    ManagerInstance first, second;
    juce::MemoryInputStream a (cacheFile (ThumbnailCacheFormat::magic, 3, goodEntries (3)), true);
    juce::MemoryInputStream b (cacheFile (ThumbnailCacheFormat::magic, 40, goodEntries (40)), true);
    ASSERT_TRUE (first.manager().GetThumbnailCache().readFromStream (a));
    ASSERT_TRUE (second.manager().GetThumbnailCache().readFromStream (b));

    // The folder is not created here, unlike in the test above; it comes into being with the first
    // save.
    const auto folder = juce::File::createTempFile ("thumbs");
    const auto file = folder.getChildFile ("ZTSoundsThumb.db");
    std::atomic<int> started { 0 };

    auto save = [&] (ZTSoundManager& manager)
    {
        ++started;

        // Each thread waits until both have started. Otherwise the first could finish its 50 saves
        // before the second began, and nothing would overlap.
        while (started.load() < 2) {}

        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE (manager.SaveThumbnailCacheTo (file));
    };

    std::thread one ([&] { save (first.manager()); });
    std::thread two ([&] { save (second.manager()); });
    one.join();
    two.join();

    juce::MemoryBlock written;
    file.loadFileAsData (written);
    juce::MemoryOutputStream fromFirst, fromSecond;
    first.manager().GetThumbnailCache().writeToStream (fromFirst);
    second.manager().GetThumbnailCache().writeToStream (fromSecond);
    // Which thread saves last is left open, so either file is accepted as long as it is complete.
    EXPECT_TRUE (written == fromFirst.getMemoryBlock() || written == fromSecond.getMemoryBlock());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp-*").size(), 0);
    folder.deleteRecursively();
}

TEST_F (SoundManagerTest, ASoundAddedTwiceIsMixedOnce)
{
    auto& processor = makeSoundInstance();
    ZTControlDescriptor d;
    // 256 samples are four blocks of 64, so the sound is still far from its end when it is
    // removed.
    const std::vector<float> ones (256, 0.25f);
    const int id = host().CreateSound (&d);
    ASSERT_TRUE (host().SetSoundSamples (id, ones.data(), nullptr, 256, 48000.0));
    auto* sound = find (id);

    manager().AddSound (sound);
    manager().AddSound (sound);
    host().PlaySound (id, false);
    EXPECT_EQ (manager().GetNumPlaying(), 1);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);
    // Mixed twice, the sample would be 0.5. The sound has the instance's own rate of 48 kHz, so
    // its value is expected unchanged.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.25f);

    // Removing it once takes it out; removing it again changes nothing.
    manager().RemoveSound (sound);
    manager().RemoveSound (sound);
    EXPECT_FALSE (host().IsSoundPlaying (id));
    // The last block left 0.25 in the buffer. With 192 samples of the sound unplayed, the silence
    // checked below comes from the removal and not from its end.
    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

} // namespace olvane::test

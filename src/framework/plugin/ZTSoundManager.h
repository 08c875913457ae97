#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class ZTCore;
class ZTSound;

/** The sound mixer of one plug-in instance: every module sound that plays is one input of it,
    and the processor adds its output to the instance's output. It also registers the audio
    formats sounds are read with, and owns the thumbnail cache the sound views share, kept between
    runs in "ZTSoundsThumb.db".

    Threads and locks:
    - The audio thread runs getNextAudioBlock under the block lock and, inside it, the mixer's own
      lock; adding and removing an input take the mixer's lock too, so no input leaves in the middle
      of a block. A sound that another thread reads or changes while it plays (its position, its
      resampler) does so through WhileNoBlockRuns, under the block lock, so the two threads are
      never inside one sound at once.
    - The play list (weak references, in the order the sounds started) is guarded by the play-list
      lock. AddSound, RemoveSound and IsInPlayList run on the message thread; AddSound and
      RemoveSound take the play-list lock and then, briefly, the mixer's, never the other way.
    - prepareToPlay and releaseResources take the block lock as well.
    - The cache's own lock guards its entries against its "thumb cache" worker thread; saving
      and loading hold it only while copying to or from memory, never during file input or output.
    - The rest is message thread only. */
class ZTSoundManager : public juce::MixerAudioSource
{
public:
    /** Registers the basic formats and reads the cache file. */
    explicit ZTSoundManager (ZTCore& owner);

    /** Writes the cache file. */
    ~ZTSoundManager() override;

    /** The manager of an instance core, or null. */
    static ZTSoundManager* Of (ZTCore* core);

    //==============================================================================
    /** Appends the sound to the play list and the mixer; nothing when it is gone or already in. */
    void AddSound (juce::WeakReference<ZTSound> sound);

    /** Takes the sound out of the mixer and the play list; nothing when it is not in. */
    void RemoveSound (juce::WeakReference<ZTSound> sound);

    bool IsInPlayList (juce::WeakReference<ZTSound> sound) const;
    int GetNumPlaying() const;

    /** Runs work while no block is mixed, and answers what it answers. The audio thread waits
        meanwhile, so work stays short: at most about one block's worth of sound. */
    template <typename Work>
    decltype (auto) WhileNoBlockRuns (Work&& work) const
    {
        const juce::ScopedLock sl (blockLock);
        return work();
    }

    //==============================================================================
    /** Records the rate, then prepares the mixer and every sound in it. */
    void prepareToPlay (int blockSize, double rate) override;
    void releaseResources() override;

    /** The sum of every sound that plays, under the block lock. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    double GetSampleRate() const noexcept                        { return sampleRate; }

    juce::AudioFormatManager& GetFormatManager() noexcept        { return formatManager; }
    juce::AudioThumbnailCache& GetThumbnailCache() noexcept      { return thumbnailCache; }

    //==============================================================================
    /** The user's product folder, then "Cache" and "ZTSoundsThumb.db"; empty while no plug-in
        instance holds the preferences. */
    juce::String GetThumbnailCacheFile() const;

    void SaveThumbnailCache();
    void LoadThumbnailCache();

    /** Empties the cache and deletes its file. */
    void ClearThumbnailCache();

    /** The cache's bytes written whole through a temporary file, so a reader (or a second
        instance saving at the same moment) never meets half a file. False when it cannot. */
    bool SaveThumbnailCacheTo (const juce::File& file);

    /** Reads a cache file checked entry by entry (see ThumbnailCacheFormat); a missing file or
        one of another kind leaves the cache as it is. True when entries were taken. */
    bool LoadThumbnailCacheFrom (const juce::File& file);

    static constexpr int maxThumbnails = 1000;

private:
    ZTCore& owner;
    mutable juce::CriticalSection blockLock;
    mutable juce::CriticalSection playListLock;
    juce::Array<juce::WeakReference<ZTSound>> playList;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { maxThumbnails };
    double sampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSoundManager)
};

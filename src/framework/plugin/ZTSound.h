#pragma once

#include "framework/component/ZTComponent.h"
#include "services/SoundFileCheck.h"
#include "ui/DrovResource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

class ZTSoundManager;

/** A sound a module owns: loaded from a file, from encoded bytes, from one of the module's
    "audio" resources or from sample arrays, then played through the instance's mixer
    (ZTSoundManager), stopped, looped, moved and read. Modules reach it by id through the host's
    sound slots; the mixer pulls it as a juce::AudioSource.

    Positions and lengths are in output samples: while resampling is on, the source's own samples
    divided by the resampling ratio.

    Threads: loading, playing, stopping, the settings and the timer run on the message thread; the
    mixer calls prepareToPlay, releaseResources and getNextAudioBlock on the audio thread while the
    sound is in its play list. The fields have no lock of their own: every load and unload first
    stops the sound, which takes it out of the mixer under the mixer's lock, so no block is inside
    the sound when its source or resampler changes. What may change while the sound plays (the
    position, looping, resampling and its ratio, and Render's reading) is done under the sound
    manager's block lock (ZTSoundManager::WhileNoBlockRuns), so the audio thread and the caller are
    never inside the source or the resampler at once; Render on a playing sound reads in pieces of
    the mixer's block size, letting the mixer in between.

    Bytes from outside pass services::SoundFileCheck before JUCE's readers see them; a file is
    opened once, and the check and every reader of it read that open file. Rates, from a
    file or a module, are taken only within [minSampleRate, maxSampleRate], so the
    resampling ratio stays within a factor of 96 either way; a sound whose length in output samples
    would not fit an int is refused. Both refusals are logged. */
class ZTSound : public ZTComponent,
                public juce::AudioSource,
                public juce::Timer,
                public juce::ActionBroadcaster
{
public:
    /** A sound of that instance; the owner is the view's component, none for a plain sound. */
    explicit ZTSound (ZTCore* core, juce::Component* owner = nullptr);

    /** Unloads (which takes the sound out of the mixer) without telling anyone, then makes weak
        references read null. */
    ~ZTSound() override;

    //==============================================================================
    // The sound's own operations, overridden by the sound view.

    /** Replaces the sound with `numSamples` of every channel of `samples`, at `sampleRate`,
        resampled to `outputRate`. False for a count of 0 or less or an unusable rate. */
    virtual bool SetSoundData (const juce::AudioBuffer<float>& samples, int numSamples, double sampleRate, double outputRate);

    /** Hands the sound to the mixer (once) and tells the module; nothing without a source. The
        position stays where it is. With deleteWhenStopped the sound deletes itself once a later
        stop has returned. */
    virtual void Play (bool deleteWhenStopped);

    /** Takes the sound out of the mixer and tells the module. */
    virtual void Stop();

    /** A reader over a copy of the bytes; false when no registered format reads them. */
    virtual bool CreateReaderFromStream (const juce::MemoryBlock& bytes);
    virtual bool CreateReaderFromFile (const juce::File& file);

    //==============================================================================
    /** Each loader unloads first; false leaves the sound empty. */
    bool LoadFromData (const void* data, size_t size);
    bool LoadFromFile (const juce::File& file);
    bool LoadFromFile (const juce::String& path);

    /** The module's resource of that name and of type "audio". */
    bool LoadFromResource (const juce::String& resourceName);

    /** Stops the sound, frees what was loaded and gives the resource back. */
    void Unload();

    /** The source and resampler over the reader, at the instance's output rate. False without a
        host (the two are built all the same). */
    bool SetupFromReader();

    //==============================================================================
    /** The reader's metadata value for the key, empty when missing or without a reader. */
    juce::String GetMetadataValue (const juce::String& key);
    const juce::String& GetLastMetadataValue() const noexcept    { return lastMetadataValue; }

    int GetLength() const;
    int GetPosition() const;

    /** False, moving nothing, for a negative position or one at or past the end. */
    bool SetPosition (int position);

    /** The position as a share of the length; 0 for an empty sound. */
    double GetProgress() const;

    /** The instance's output rate while resampling, else the sound's own rate. */
    double GetSampleRate() const;

    /** A new output rate for a sound read through a reader; one set from samples keeps its ratio.
        An unusable rate, or one that would make the length too long, changes nothing. */
    void SetOutputSampleRate (double rate);

    bool IsStereo() const noexcept                               { return isStereo; }
    void SetResampling (bool on);
    bool IsResampling() const noexcept                           { return useResampling; }
    bool IsLooping() const;
    void SetLooping (bool looping);
    bool IsPlaying() const;
    bool HasSource() const noexcept                              { return source != nullptr; }

    /** Up to `maximum` samples from the position on into the caller's channels (right may be
        null), moving the position; answers how many. Nothing for a count of 0 or less. */
    int Render (int maximum, float* left, float* right);

    //==============================================================================
    void prepareToPlay (int blockSize, double sampleRate) override;
    void releaseResources() override;

    /** From the resampler while resampling is on, else from the source. A mono sound read through
        the resampler fills the other channels with its one channel. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void timerCallback() override;

    juce::String GetTypeName() override                          { return "sound"; }

    /** The event codes the module's control hears. */
    static constexpr int playedEvent = 11;
    static constexpr int stoppedEvent = 12;

    /** The rates a sound, or the output it plays to, may have. */
    static constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;

    /** A rate within [minSampleRate, maxSampleRate]; otherwise false, with a log line naming what
        was refused. */
    static bool IsUsableRate (double rate, const char* what);

protected:
    ZTSoundManager* GetSoundManager() const;

    /** The host's output rate (48000 until the instance is prepared); 0 without a host. */
    double GetHostSampleRate() const;

    /** Sends an event code to the module's control, when it has one and the sound is not being
        destroyed: its descriptor then belongs to a module that may have gone already. */
    void NotifyModule (int code);

    /** The first step of destruction, for the most derived class: out of the mixer and unloaded,
        silently. */
    void UnloadForDestruction();

    juce::AudioFormatReader* GetReader() const noexcept          { return reader.get(); }

    /** The module resource the sound was read from; null for any other load. */
    const juce::Uuid& GetResourceId() const noexcept             { return resourceId; }

    /** Another reader of the file the sound was loaded from, reading the open file the check read
        (never the path again); null when the sound was not loaded from a file or no format reads
        it. */
    std::unique_ptr<juce::AudioFormatReader> CreateReaderOfLoadedFile() const;

private:
    double resamplingRatio() const;

    /** Runs work under the mixer's block lock (straight away without a mixer). */
    template <typename Work>
    decltype (auto) whileMixerIsOut (Work&& work) const;

    /** Whether the shared check lets JUCE's readers read the bytes; logged when not. */
    static bool IsSafeToRead (const olvane::services::SoundFileCheck::Result& check);

    /** The source's length fits an int, also in output samples at that ratio; logged when not. */
    static bool lengthFits (juce::int64 sourceLength, double ratio);

    /** Render's reading; keepPreparation leaves a resampler prepared for at least `count` as it is. */
    int renderPiece (int count, float* left, float* right, bool keepPreparation);

    /** Render's pieces of a playing sound before the mixer has prepared it. */
    static constexpr int unpreparedPiece = 4096;

    /** Deletes a sound played with deleteWhenStopped once it is out of the play list, after the
        operation that stopped it has returned. */
    void scheduleDeletion();

    bool deleteWhenStopped = false;
    DrovResource* resource = nullptr;   // one use of it is ours
    juce::Uuid resourceId = juce::Uuid::null();
    std::shared_ptr<const olvane::services::OpenedFile> loadedFile;   // the file the check and the readers read
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::PositionableAudioSource> source;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    int preparedBlockSize = 0;
    int resamplerChannels = 0;
    bool isStereo = true;
    bool useResampling = true;
    double soundSampleRate = 48000.0;
    juce::String lastMetadataValue;
    bool releasing = false;   // unloading or being destroyed: a stop then never deletes
    bool destroying = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTSound)
    JUCE_DECLARE_NON_COPYABLE (ZTSound)
};

/*
 * Turns a file, a block of bytes, a resource or a module's samples into a chain of reader, source
 * and resampler, which the mixer or a direct Render call then pulls audio from. Each load checks
 * its input and the rates before the chain counts as loaded. Lengths and positions are given in
 * output samples while resampling is on and in source samples while it is off. Playing means being
 * in the sound manager's list: Play enters it, Stop leaves it, and a timer notices when the sound
 * has left it otherwise. What a running block uses is read or changed through whileMixerIsOut.
 */
#include "framework/plugin/ZTSound.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/plugin/MemoryPositionableSource.h"
#include "framework/plugin/ZTSoundManager.h"
#include "services/CheckedNumber.h"
#include "services/Events.h"
#include "services/SoundFileCheck.h"
#include "ui/ResourceManager.h"

#include <cmath>
#include <limits>

ZTSound::ZTSound (ZTCore* instanceCore, juce::Component* ownerComponent)
    : ZTComponent (instanceCore, ownerComponent)
{
    // Made here, on the message thread, like the component's own.
    masterReference.getSharedPointer (this);
}

ZTSound::~ZTSound()
{
    UnloadForDestruction();
    // From here on, a deletion still queued by scheduleDeletion finds a null reference and does
    // nothing.
    masterReference.clear();
}

void ZTSound::UnloadForDestruction()
{
    destroying = true;
    // Unload puts back the value it finds, so setting this first keeps it true for the rest of the
    // object's life and no deletion is queued from the destructor.
    releasing = true;
    Unload();
}

//==============================================================================
ZTSoundManager* ZTSound::GetSoundManager() const
{
    return ZTSoundManager::Of (GetCore());
}

double ZTSound::GetHostSampleRate() const
{
    auto* instance = GetCore();
    // Zero stands for "no host yet"; SetupFromReader refuses to load on it.
    return instance != nullptr && instance->GetHost() != nullptr ? instance->GetAudio().sampleRate : 0.0;
}

double ZTSound::resamplingRatio() const
{
    // Source samples used per output sample: at 0.5, each source sample yields two output samples.
    return resampler != nullptr ? resampler->getResamplingRatio() : 1.0;
}

template <typename Work>
decltype (auto) ZTSound::whileMixerIsOut (Work&& work) const
{
    // The manager runs the work between two audio blocks and hands back its result. Without a
    // manager no mixer holds this sound, so the work runs directly.
    if (auto* manager = GetSoundManager())
        return manager->WhileNoBlockRuns (std::forward<Work> (work));

    return work();
}

bool ZTSound::IsUsableRate (double rate, const char* what)
{
    // Both rates of a resampling ratio pass this check before they are divided, which keeps the
    // ratio above zero and finite.
    if (olvane::services::IsFiniteInRange (rate, minSampleRate, maxSampleRate))
        return true;

    juce::Logger::writeToLog ("Sound refused: " + juce::String (what) + " of " + juce::String (rate) + " Hz");
    return false;
}

bool ZTSound::IsSafeToRead (const olvane::services::SoundFileCheck::Result& check)
{
    if (check.isOk())
        return true;

    juce::Logger::writeToLog ("Sound refused: " + check.problem);
    return false;
}

bool ZTSound::lengthFits (juce::int64 sourceLength, double ratio)
{
    constexpr auto most = (double) std::numeric_limits<int>::max();

    // Both the plain and the resampled length must fit an int, since GetLength can return either.
    // 2,000,000,000 samples fit by themselves but become 4,000,000,000 at a ratio of 0.5 and are
    // refused. The 0.5 added is the rounding of toOutputSamples.
    if (sourceLength >= 0 && (double) sourceLength <= most && (double) sourceLength / ratio + 0.5 <= most)
        return true;

    juce::Logger::writeToLog ("Sound refused: " + juce::String (sourceLength) + " samples at a ratio of "
                              + juce::String (ratio) + " is too long");
    return false;
}

void ZTSound::NotifyModule (int code)
{
    // The module hears nothing more from a sound that is being destroyed, not even that it
    // stopped.
    if (destroying)
        return;

    if (auto* control = GetDescriptor(); control != nullptr && control->callbacks != nullptr)
        control->callbacks->Notify (*control, code, 0.0, 0, 0, 0, nullptr);
}

//==============================================================================
void ZTSound::Unload()
{
    // A reload stops the sound too, and Stop would then queue the deletion of a sound made to
    // delete itself. The flag holds that back, and the earlier value returns afterwards.
    const bool wasReleasing = releasing;
    releasing = true;

    // The sound leaves the mixer's list before anything the mixer reads is freed.
    if (IsPlaying())
        Stop();

    releasing = wasReleasing;

    // Taken down from the top: the resampler points to the source, and the source to the reader,
    // without owning it. The opposite order would leave dangling pointers in between.
    resampler.reset();
    source.reset();
    reader.reset();
    loadedFile.reset();
    preparedBlockSize = 0;
    resamplerChannels = 0;

    // Gives back the hold LoadFromResource took; the fields are cleared below so that a second
    // Unload does not release it again.
    if (resource != nullptr && ! resourceId.isNull())
        ResourceManager::ReleaseResource (resourceId);

    resourceId = juce::Uuid::null();
    resource = nullptr;
}

bool ZTSound::CreateReaderFromStream (const juce::MemoryBlock& bytes)
{
    auto* manager = GetSoundManager();

    if (manager == nullptr || bytes.isEmpty() || ! IsSafeToRead (olvane::services::SoundFileCheck::check (bytes.getData(), bytes.getSize())))
        return false;

    // The stream is told to keep its own copy of the bytes, so the caller's block may go as soon
    // as this returns.
    reader.reset (manager->GetFormatManager().createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, true)));

    if (reader != nullptr && ! IsUsableRate (reader->sampleRate, "a file's rate"))
        reader.reset();

    return reader != nullptr;
}

bool ZTSound::CreateReaderFromFile (const juce::File& file)
{
    if (GetSoundManager() == nullptr || ! file.existsAsFile())
        return false;

    auto opened = olvane::services::SoundFileCheck::open (file);

    if (! IsSafeToRead (opened.check) || ! opened.isOk())
        return false;

    // Stored first, because the call below reads the member. It stays open as long as the reader
    // does.
    loadedFile = std::move (opened.file);
    reader = CreateReaderOfLoadedFile();

    if (reader != nullptr && ! IsUsableRate (reader->sampleRate, "a file's rate"))
        reader.reset();

    return reader != nullptr;
}

std::unique_ptr<juce::AudioFormatReader> ZTSound::CreateReaderOfLoadedFile() const
{
    auto* manager = GetSoundManager();

    if (manager == nullptr || loadedFile == nullptr)
        return {};

    // As JUCE reads a file, by the formats its extension names, but from the open file the check
    // read: a second open of the path could meet another file.
    auto& formats = manager->GetFormatManager();

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        // Each attempt gets a stream of its own: a format that cannot read the data deletes the
        // stream it was given, and the next one needs a fresh start.
        if (format->canHandleFile (loadedFile->getFile()))
            if (std::unique_ptr<juce::AudioFormatReader> made { format->createReaderFor (loadedFile->createStream().release(), true) })
                return made;
    }

    return {};
}

bool ZTSound::SetupFromReader()
{
    if (reader == nullptr)
        return false;

    // The old resampler points to the old source, so it goes first.
    resampler.reset();
    source.reset();

    const int channels = (int) reader->numChannels;
    // The false leaves the reader with this class; the source only borrows it, as the resampler
    // below borrows the source.
    source = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);
    isStereo = channels == 2;
    soundSampleRate = reader->sampleRate;
    resampler = std::make_unique<juce::ResamplingAudioSource> (source.get(), false, juce::jmax (1, channels));
    resamplerChannels = juce::jmax (1, channels);
    // The new resampler has not been prepared. Until prepareToPlay runs, getNextAudioBlock gives
    // silence while resampling is on.
    preparedBlockSize = 0;

    const double hostRate = GetHostSampleRate();

    // A missing host gives 0 and fails without a log line, while a rate outside the range is
    // logged.
    if (hostRate <= 0.0 || ! IsUsableRate (hostRate, "the output rate") || ! IsUsableRate (soundSampleRate, "a file's rate"))
        return false;

    // A 44100 Hz file on a 48000 Hz host gives 0.91875, so 44100 source samples become 48000
    // output samples.
    const double ratio = soundSampleRate / hostRate;

    if (! lengthFits (reader->lengthInSamples, ratio))
        return false;

    resampler->setResamplingRatio (ratio);
    return true;
}

bool ZTSound::LoadFromData (const void* data, size_t size)
{
    // The old sound goes before the new data is looked at, so a refused load leaves the sound
    // empty.
    Unload();

    if (data == nullptr || size == 0)
        return false;

    if (CreateReaderFromStream (juce::MemoryBlock (data, size)) && SetupFromReader())
        return true;

    // The reader may exist although the setup was refused; nothing half loaded is kept.
    Unload();
    return false;
}

bool ZTSound::LoadFromFile (const juce::File& file)
{
    Unload();

    if (CreateReaderFromFile (file) && SetupFromReader())
        return true;

    Unload();
    return false;
}

bool ZTSound::LoadFromFile (const juce::String& path)
{
    // A relative path becomes an empty juce::File, which fails as a missing file, instead of being
    // resolved against the working directory.
    return LoadFromFile (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
}

bool ZTSound::LoadFromResource (const juce::String& resourceName)
{
    Unload();

    auto* instance = GetCore();
    auto* container = instance != nullptr ? instance->GetContainer() : nullptr;

    if (container == nullptr || instance->GetResources() == nullptr)
        return false;

    const auto found = container->LookupResource (resourceName, "audio");

    if (found.isNull())
        return false;

    resource = ResourceManager::FindResource (found, true);

    if (resource == nullptr)
        return false;

    // Set only once the resource was found, since Unload releases it by this id.
    resourceId = found;

    if (! resource->GetData().isEmpty() && CreateReaderFromStream (resource->GetData()) && SetupFromReader())
        return true;

    Unload();
    return false;
}

bool ZTSound::SetSoundData (const juce::AudioBuffer<float>& samples, int numSamples, double sampleRate, double outputRate)
{
    // All checks come before Unload, so refused samples leave the current sound in place, unlike a
    // refused file.
    if (numSamples <= 0 || samples.getNumChannels() <= 0 || ! IsUsableRate (sampleRate, "a module's rate")
        || ! IsUsableRate (outputRate, "a module's output rate") || ! lengthFits (numSamples, sampleRate / outputRate))
        return false;

    Unload();

    const int channels = samples.getNumChannels();
    // No reader is made for a module's samples. GetMetadataValue therefore returns nothing for
    // them, and SetOutputSampleRate leaves them as they are.
    source = std::make_unique<MemoryPositionableSource> (samples, numSamples);
    resampler = std::make_unique<juce::ResamplingAudioSource> (source.get(), false, channels);
    resampler->setResamplingRatio (sampleRate / outputRate);
    resamplerChannels = channels;
    isStereo = channels == 2;
    soundSampleRate = sampleRate;
    return true;
}

//==============================================================================
juce::String ZTSound::GetMetadataValue (const juce::String& key)
{
    if (reader == nullptr || reader->metadataValues.size() == 0)
        return {};

    lastMetadataValue = reader->metadataValues.getValue (key, {});
    return lastMetadataValue;
}

namespace ztsound
{
/** Source samples as output samples, rounded to nearest; the loads make sure the result fits. */
int toOutputSamples (juce::int64 samples, double ratio, bool resampling)
{
    // At a ratio of 0.91875, 1000 source samples give 1088.4; with the 0.5 added, the cast cuts
    // 1088.9 to 1088.
    const double value = resampling ? (double) samples / ratio + 0.5 : (double) samples;
    return (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), value);
}
} // namespace ztsound

int ZTSound::GetLength() const
{
    if (source == nullptr)
        return 0;

    // The length never changes while the sound plays; the resampling settings change only on
    // the caller's thread.
    return ztsound::toOutputSamples (source->getTotalLength(), resamplingRatio(), useResampling);
}

int ZTSound::GetPosition() const
{
    if (source == nullptr)
        return 0;

    // The mixer moves the read position with each block, so it is read between blocks.
    return whileMixerIsOut ([this] { return ztsound::toOutputSamples (source->getNextReadPosition(), resamplingRatio(), useResampling); });
}

bool ZTSound::SetPosition (int position)
{
    // A negative position would be truncated towards 0 and silently seek to the start.
    if (source == nullptr || position < 0)
        return false;

    return whileMixerIsOut ([this, position]
    {
        // The way back from output to source samples, cut down to a whole sample: position 101 at
        // a ratio of 0.5 is source sample 50.
        const auto target = useResampling ? (juce::int64) ((double) position * resamplingRatio()) : (juce::int64) position;

        // The end itself is already out of range; the position then stays where it was.
        if (target >= source->getTotalLength())
            return false;

        source->setNextReadPosition (target);
        return true;
    });
}

double ZTSound::GetProgress() const
{
    const int length = GetLength();
    // An empty sound reports 0 instead of dividing by zero.
    return length > 0 ? (double) GetPosition() / (double) length : 0.0;
}

double ZTSound::GetSampleRate() const
{
    return useResampling ? GetHostSampleRate() : soundSampleRate;
}

void ZTSound::SetOutputSampleRate (double rate)
{
    if (reader == nullptr || resampler == nullptr || ! IsUsableRate (rate, "a module's output rate"))
        return;

    const double ratio = reader->sampleRate / rate;

    if (! lengthFits (reader->lengthInSamples, ratio))
        return;

    whileMixerIsOut ([this, ratio]
    {
        resampler->setResamplingRatio (ratio);
        // At equal rates the resampler is bypassed and blocks come straight from the source.
        useResampling = ratio != 1.0;

        // A larger ratio needs a larger buffer: made here, not by the audio thread's next block.
        if (preparedBlockSize > 0)
            resampler->prepareToPlay (preparedBlockSize, GetHostSampleRate());
    });
}

void ZTSound::SetResampling (bool on)
{
    whileMixerIsOut ([this, on] { useResampling = on; });
}

bool ZTSound::IsLooping() const
{
    return source != nullptr && whileMixerIsOut ([this] { return source->isLooping(); });
}

void ZTSound::SetLooping (bool looping)
{
    if (source != nullptr)
        whileMixerIsOut ([this, looping] { source->setLooping (looping); });
}

bool ZTSound::IsPlaying() const
{
    auto* manager = GetSoundManager();
    // There is no playing flag here: the manager's list is the one record, and Unload, Render and
    // the timer all go by it.
    return manager != nullptr && manager->IsInPlayList (const_cast<ZTSound*> (this));
}

//==============================================================================
void ZTSound::Play (bool shouldDeleteWhenStopped)
{
    auto* manager = GetSoundManager();

    if (source == nullptr || manager == nullptr)
        return;

    // The latest Play decides. A deletion already queued reads this again before it acts.
    deleteWhenStopped = shouldDeleteWhenStopped;
    manager->AddSound (this);
    // Looks 25 times a second whether the sound has left the list, so its end is announced within
    // about 40 ms.
    startTimer (40);
    sendActionMessage (Events::soundPlayed);
    NotifyModule (playedEvent);
}

void ZTSound::Stop()
{
    // Out of the list first, so that whoever hears of the stop already finds the sound not
    // playing.
    if (auto* manager = GetSoundManager())
        manager->RemoveSound (this);

    // Otherwise the next tick would announce the same stop again.
    stopTimer();

    if (! destroying)
        sendActionMessage (Events::soundStopped);

    NotifyModule (stoppedEvent);

    if (deleteWhenStopped && ! releasing)
        scheduleDeletion();
}

void ZTSound::scheduleDeletion()
{
    // Deleting at once would pull the object from under Stop and its callers. The message loop
    // does it later, and the weak reference covers a sound deleted by someone else meanwhile.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<ZTSound> (this)]
    {
        auto* sound = weak.get();

        // Played again meanwhile: it stays.
        if (sound == nullptr || ! sound->deleteWhenStopped || sound->IsPlaying())
            return;

        auto* instance = sound->GetCore();

        // A container deletes the sound itself; only without one is it deleted directly.
        if (auto* container = instance != nullptr ? instance->GetContainer() : nullptr)
            container->DeleteComponent (sound);
        else
            delete sound;
    });
}

void ZTSound::timerCallback()
{
    // Still in the list: the timer keeps looking. Past this point the sound ended without Stop, so
    // the timer announces the end in its place.
    if (IsPlaying())
        return;

    stopTimer();
    sendActionMessage (Events::soundStopped);
    NotifyModule (stoppedEvent);
}

//==============================================================================
int ZTSound::renderPiece (int maximum, float* left, float* right, bool keepPreparation)
{
    // Source samples left to read, and not below zero when the position lies past the end.
    auto available = (double) juce::jmax ((juce::int64) 0, source->getTotalLength() - source->getNextReadPosition());

    if (useResampling)
        available /= resamplingRatio();

    // Rounded down so that no more is asked for than the source has: 100 source samples left at
    // 0.91875 make 108.8, so 108 are rendered. The smaller value is picked before the cast, which
    // could otherwise overflow.
    const int n = (int) juce::jmin ((double) maximum, std::floor (available));

    if (n <= 0)
        return 0;

    // Away from the mixer, the resampler is prepared for exactly this size. With keepPreparation,
    // a smaller piece fits what is there: after 512, a last piece of 100 changes nothing.
    if (n != preparedBlockSize && ! (keepPreparation && n <= preparedBlockSize))
        prepareToPlay (n, GetHostSampleRate());

    float* channels[] = { left, right };
    // The buffer wraps the caller's memory, so the block is written there without a copy; a null
    // right makes it mono.
    juce::AudioBuffer<float> target (channels, right != nullptr ? 2 : 1, n);
    getNextAudioBlock (juce::AudioSourceChannelInfo (&target, 0, n));
    return n;
}

int ZTSound::Render (int maximum, float* left, float* right)
{
    if (source == nullptr || left == nullptr || maximum <= 0)
        return 0;

    // A sound that is not playing is read in one piece, which may be shorter than asked for; the
    // return value tells how much was written.
    if (! IsPlaying())
        return renderPiece (maximum, left, right, false);

    // The mixer reads this sound too: the resampler keeps the mixer's preparation (preparing it
    // again would free what a block uses), and each piece is read while no block runs.
    int done = 0;

    while (done < maximum)
    {
        // The mixer can run its own blocks between two pieces. With a prepared size of 512, a
        // request for 1200 is read as 512, 512 and 176.
        const int piece = whileMixerIsOut ([&]
        {
            const int blockSize = preparedBlockSize > 0 ? preparedBlockSize : unpreparedPiece;
            return renderPiece (juce::jmin (blockSize, maximum - done), left + done, right != nullptr ? right + done : nullptr, true);
        });

        // Zero means the source has nothing left, and the loop would not end without this.
        if (piece <= 0)
            break;

        done += piece;
    }

    return done;
}

void ZTSound::prepareToPlay (int blockSize, double rate)
{
    // A call with the same size is skipped, which is why SetOutputSampleRate prepares the
    // resampler directly after changing the ratio.
    if (resampler == nullptr || blockSize == preparedBlockSize)
        return;

    resampler->prepareToPlay (blockSize, rate);
    preparedBlockSize = blockSize;
}

void ZTSound::releaseResources()
{
    if (resampler != nullptr)
        resampler->releaseResources();

    // Makes the next prepareToPlay take effect whatever its size, and keeps the released resampler
    // from being read until then.
    preparedBlockSize = 0;
}

void ZTSound::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (! useResampling)
    {
        if (source != nullptr)
            source->getNextAudioBlock (info);
        else
            info.clearActiveBufferRegion();

        return;
    }

    // An unprepared resampler has no filter state yet.
    if (resampler == nullptr || preparedBlockSize <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    resampler->getNextAudioBlock (info);

    // The resampler fills only as many channels as the sound has. The rest repeat its last one, so
    // a mono sound in a stereo buffer has channel 0 copied to channel 1.
    for (int channel = resamplerChannels; channel < info.buffer->getNumChannels(); ++channel)
        info.buffer->copyFrom (channel, info.startSample, *info.buffer, resamplerChannels - 1, info.startSample, info.numSamples);
}

#include "framework/plugin/ZTSound.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/plugin/MemoryPositionableSource.h"
#include "framework/plugin/ZTSoundManager.h"
#include "services/Events.h"
#include "ui/ResourceManager.h"

#include <cmath>

ZTSound::ZTSound (ZTCore* instanceCore, juce::Component* ownerComponent)
    : ZTComponent (instanceCore, ownerComponent)
{
    // Made here, on the message thread, like the component's own.
    masterReference.getSharedPointer (this);
}

ZTSound::~ZTSound()
{
    UnloadForDestruction();
    masterReference.clear();
}

void ZTSound::UnloadForDestruction()
{
    destroying = true;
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
    return instance != nullptr && instance->GetHost() != nullptr ? instance->GetAudio().sampleRate : 0.0;
}

double ZTSound::resamplingRatio() const
{
    return resampler != nullptr ? resampler->getResamplingRatio() : 1.0;
}

void ZTSound::NotifyModule (int code)
{
    if (destroying)
        return;

    if (auto* control = GetDescriptor(); control != nullptr && control->callbacks != nullptr)
        control->callbacks->Notify (*control, code, 0.0, 0, 0, 0, nullptr);
}

//==============================================================================
void ZTSound::Unload()
{
    const bool wasReleasing = releasing;
    releasing = true;

    if (IsPlaying())
        Stop();

    releasing = wasReleasing;

    resampler.reset();
    source.reset();
    reader.reset();
    preparedBlockSize = 0;
    resamplerChannels = 0;

    if (resource != nullptr && ! resourceId.isNull())
        ResourceManager::ReleaseResource (resourceId);

    resourceId = juce::Uuid::null();
    resource = nullptr;
}

bool ZTSound::CreateReaderFromStream (const juce::MemoryBlock& bytes)
{
    auto* manager = GetSoundManager();

    if (manager == nullptr || bytes.isEmpty())
        return false;

    reader.reset (manager->GetFormatManager().createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, true)));
    return reader != nullptr;
}

bool ZTSound::CreateReaderFromFile (const juce::File& file)
{
    auto* manager = GetSoundManager();

    if (manager == nullptr || ! file.existsAsFile())
        return false;

    reader.reset (manager->GetFormatManager().createReaderFor (file));
    return reader != nullptr;
}

bool ZTSound::SetupFromReader()
{
    if (reader == nullptr)
        return false;

    resampler.reset();
    source.reset();

    const int channels = (int) reader->numChannels;
    source = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);
    isStereo = channels == 2;
    soundSampleRate = reader->sampleRate;
    resampler = std::make_unique<juce::ResamplingAudioSource> (source.get(), false, juce::jmax (1, channels));
    resamplerChannels = juce::jmax (1, channels);
    preparedBlockSize = 0;

    const double hostRate = GetHostSampleRate();

    if (hostRate <= 0.0 || soundSampleRate <= 0.0)
        return false;

    resampler->setResamplingRatio (soundSampleRate / hostRate);
    return true;
}

bool ZTSound::LoadFromData (const void* data, size_t size)
{
    Unload();

    if (data == nullptr || size == 0)
        return false;

    if (CreateReaderFromStream (juce::MemoryBlock (data, size)) && SetupFromReader())
        return true;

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

    resourceId = found;

    if (! resource->GetData().isEmpty() && CreateReaderFromStream (resource->GetData()) && SetupFromReader())
        return true;

    Unload();
    return false;
}

bool ZTSound::SetSoundData (const juce::AudioBuffer<float>& samples, int numSamples, double sampleRate, double outputRate)
{
    if (numSamples <= 0 || sampleRate <= 0.0 || outputRate <= 0.0 || samples.getNumChannels() <= 0)
        return false;

    Unload();

    const int channels = samples.getNumChannels();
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

int ZTSound::GetLength() const
{
    if (source == nullptr)
        return 0;

    const auto length = source->getTotalLength();
    return useResampling ? (int) ((double) length / resamplingRatio() + 0.5) : (int) length;
}

int ZTSound::GetPosition() const
{
    if (source == nullptr)
        return 0;

    const auto position = source->getNextReadPosition();
    return useResampling ? (int) ((double) position / resamplingRatio() + 0.5) : (int) position;
}

bool ZTSound::SetPosition (int position)
{
    // A negative position would be truncated towards 0 and silently seek to the start.
    if (source == nullptr || position < 0)
        return false;

    const auto target = useResampling ? (juce::int64) ((double) position * resamplingRatio()) : (juce::int64) position;

    if (target >= source->getTotalLength())
        return false;

    source->setNextReadPosition (target);
    return true;
}

double ZTSound::GetProgress() const
{
    const int length = GetLength();
    return length > 0 ? (double) GetPosition() / (double) length : 0.0;
}

double ZTSound::GetSampleRate() const
{
    return useResampling ? GetHostSampleRate() : soundSampleRate;
}

void ZTSound::SetOutputSampleRate (double rate)
{
    if (reader == nullptr || resampler == nullptr || rate <= 0.0)
        return;

    const double ratio = reader->sampleRate / rate;
    resampler->setResamplingRatio (ratio);
    useResampling = ratio != 1.0;
}

bool ZTSound::IsLooping() const
{
    return source != nullptr && source->isLooping();
}

void ZTSound::SetLooping (bool looping)
{
    if (source != nullptr)
        source->setLooping (looping);
}

bool ZTSound::IsPlaying() const
{
    auto* manager = GetSoundManager();
    return manager != nullptr && manager->IsInPlayList (const_cast<ZTSound*> (this));
}

//==============================================================================
void ZTSound::Play (bool shouldDeleteWhenStopped)
{
    auto* manager = GetSoundManager();

    if (source == nullptr || manager == nullptr)
        return;

    deleteWhenStopped = shouldDeleteWhenStopped;
    manager->AddSound (this);
    startTimer (40);
    sendActionMessage (Events::soundPlayed);
    NotifyModule (playedEvent);
}

void ZTSound::Stop()
{
    if (auto* manager = GetSoundManager())
        manager->RemoveSound (this);

    stopTimer();

    if (! destroying)
        sendActionMessage (Events::soundStopped);

    NotifyModule (stoppedEvent);

    if (deleteWhenStopped && ! releasing)
        scheduleDeletion();
}

void ZTSound::scheduleDeletion()
{
    juce::MessageManager::callAsync ([weak = juce::WeakReference<ZTSound> (this)]
    {
        auto* sound = weak.get();

        // Played again meanwhile: it stays.
        if (sound == nullptr || ! sound->deleteWhenStopped || sound->IsPlaying())
            return;

        auto* instance = sound->GetCore();

        if (auto* container = instance != nullptr ? instance->GetContainer() : nullptr)
            container->DeleteComponent (sound);
        else
            delete sound;
    });
}

void ZTSound::timerCallback()
{
    if (IsPlaying())
        return;

    stopTimer();
    sendActionMessage (Events::soundStopped);
    NotifyModule (stoppedEvent);
}

//==============================================================================
int ZTSound::Render (int maximum, float* left, float* right)
{
    if (source == nullptr || left == nullptr || maximum <= 0)
        return 0;

    auto available = (double) juce::jmax ((juce::int64) 0, source->getTotalLength() - source->getNextReadPosition());

    if (useResampling)
        available /= resamplingRatio();

    const int n = (int) juce::jmin ((double) maximum, std::floor (available));

    if (n <= 0)
        return 0;

    if (n != preparedBlockSize)
        prepareToPlay (n, GetHostSampleRate());

    float* channels[] = { left, right };
    juce::AudioBuffer<float> target (channels, right != nullptr ? 2 : 1, n);
    getNextAudioBlock (juce::AudioSourceChannelInfo (&target, 0, n));
    return n;
}

void ZTSound::prepareToPlay (int blockSize, double rate)
{
    if (resampler == nullptr || blockSize == preparedBlockSize)
        return;

    resampler->prepareToPlay (blockSize, rate);
    preparedBlockSize = blockSize;
}

void ZTSound::releaseResources()
{
    if (resampler != nullptr)
        resampler->releaseResources();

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

    for (int channel = resamplerChannels; channel < info.buffer->getNumChannels(); ++channel)
        info.buffer->copyFrom (channel, info.startSample, *info.buffer, resamplerChannels - 1, info.startSample, info.numSamples);
}

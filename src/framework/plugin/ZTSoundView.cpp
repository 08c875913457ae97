/*
 * Loads a sound through its base class, then builds a second, visual copy of it as a thumbnail and
 * paints that with the play progress on top. Samples in memory fill the thumbnail at once; streams
 * and files give it a reader of its own, and a timer repaints while it fills. The base load must
 * succeed first, since the thumbnail's resolution comes from the sample rate. Play and the timer
 * share a flag through which a sound that runs out is announced once.
 */
#include "framework/plugin/ZTSoundView.h"

#include "framework/plugin/ZTSoundManager.h"
#include "services/CheckedNumber.h"
#include "services/Events.h"

ZTSoundView::ZTSoundView (ZTCore* instanceCore, bool isInteractive, int msPerThumbSample)
    : ZTSound (instanceCore, this),
      interactive (isInteractive),
      msPerThumbnailSample (msPerThumbSample)
{
    setInterceptsMouseClicks (interactive, interactive);
}

ZTSoundView::~ZTSoundView()
{
    // The mixer may be inside this sound on the audio thread until it is stopped.
    UnloadForDestruction();
    thumbnail.reset();
}

//==============================================================================
juce::int64 ZTSoundView::HashOfResourceId (const juce::Uuid& id)
{
    // The unsigned cast keeps the result from 0 to 2147483646: a hash code of -1 becomes
    // 4294967295, which gives 1.
    return (juce::int64) ((juce::uint32) id.toString().hashCode() % 2147483647u);
}

juce::int64 ZTSoundView::HashOfFile (const juce::File& file)
{
    return (juce::int64) ((juce::uint32) (file.hashCode64() & 0xffffffff) % 2147483647u);
}

int ZTSoundView::samplesPerThumbnailSample (double sampleRate) const
{
    // The interval is the module's: 0 or less would make a thumbnail that divides by zero, a huge
    // one a count past an int. Computed in 64 bits, then bounded.
    const auto samples = olvane::services::TruncatedIfItFits<juce::int64> ((double) msPerThumbnailSample * sampleRate / 1000.0)
                             .value_or (maxSamplesPerThumbnailSample);
    // At 44100 Hz, 10 ms gives 441 samples; 0 ms gives 0, which is raised to 1.
    return (int) juce::jlimit ((juce::int64) 1, (juce::int64) maxSamplesPerThumbnailSample, samples);
}

bool ZTSoundView::makeThumbnail (int samplesPerThumbSample)
{
    auto* manager = GetSoundManager();

    if (manager == nullptr)
        return false;

    // Pointers handed out by GetThumbnail dangle from here on.
    thumbnail.reset();
    thumbnail = std::make_unique<juce::AudioThumbnail> (samplesPerThumbSample, manager->GetFormatManager(),
                                                        manager->GetThumbnailCache());
    return true;
}

//==============================================================================
bool ZTSoundView::SetSoundData (const juce::AudioBuffer<float>& samples, int numSamples, double sampleRate, double outputRate)
{
    if (! ZTSound::SetSoundData (samples, numSamples, sampleRate, outputRate) || ! makeThumbnail (samplesPerThumbnailSample (sampleRate)))
        return false;

    // The caller's count may exceed the buffer: 1000 asked of 800 held reads 800.
    const int count = juce::jmin (numSamples, samples.getNumSamples());
    thumbnail->reset (samples.getNumChannels(), sampleRate, count);
    thumbnail->addBlock (0, samples, 0, count);
    repaint();
    return true;
}

bool ZTSoundView::CreateReaderFromStream (const juce::MemoryBlock& bytes)
{
    if (! ZTSound::CreateReaderFromStream (bytes))
        return false;

    auto* manager = GetSoundManager();

    // Without a thumbnail the sound itself is still loaded, so this counts as success.
    if (! makeThumbnail (samplesPerThumbnailSample (GetReader()->sampleRate)))
        return true;

    thumbnailHash = HashOfResourceId (GetResourceId());
    // The stream keeps its own copy of the bytes, because the thumbnail reads them after this call
    // returns. The manager is not null here, or makeThumbnail would have failed.
    thumbnail->setReader (manager->GetFormatManager().createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, true)),
                          thumbnailHash);
    startTimer (80);
    return true;
}

bool ZTSoundView::CreateReaderFromFile (const juce::File& file)
{
    if (! ZTSound::CreateReaderFromFile (file))
        return false;

    if (! makeThumbnail (samplesPerThumbnailSample (GetReader()->sampleRate)))
        return true;

    thumbnailHash = HashOfFile (file);
    thumbnail->setReader (CreateReaderOfLoadedFile().release(), thumbnailHash);
    startTimer (80);
    return true;
}

//==============================================================================
void ZTSoundView::Play (bool shouldDeleteWhenStopped)
{
    if (HasSource())
        showingPlayback = true;

    ZTSound::Play (shouldDeleteWhenStopped);
}

void ZTSoundView::Stop()
{
    // Cleared so that a later timer tick does not take this stop for a sound that ran out.
    showingPlayback = false;
    ZTSound::Stop();
    repaint();
}

void ZTSoundView::timerCallback()
{
    if (thumbnail == nullptr)
    {
        ZTSound::timerCallback();
        return;
    }

    // Repaints before the checks below, so the last tick also removes the play line.
    repaint();

    if (IsPlaying() || ! thumbnail->isFullyLoaded())
        return;

    stopTimer();

    if (showingPlayback)
    {
        // Cleared before the notices: if a handler plays the sound again, clearing it afterwards
        // would lose the new playback's flag.
        showingPlayback = false;
        sendActionMessage (Events::soundStopped);
        NotifyModule (stoppedEvent);
    }
}

void ZTSoundView::mouseDown (const juce::MouseEvent& e)
{
    if (! interactive || getWidth() <= 0)
        return;

    double fraction = e.position.x / (double) getWidth();

    // In a view 400 pixels wide, a click at 8 gives 0.02 and seeks to 0, while one at 100 seeks to
    // a quarter of the length.
    if (fraction < startZone)
        fraction = 0.0;

    SetPosition ((int) (GetLength() * fraction));
    repaint();
}

void ZTSoundView::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    if (thumbnail == nullptr || getWidth() <= 0)
        return;

    const double total = thumbnail->getTotalLength();

    if (total <= 0.0)
        return;

    const auto area = getLocalBounds();
    const double secondsPerPixel = total / getWidth();

    g.setColour (waveformColour);
    thumbnail->drawChannels (g, area, 0.0, total, 1.0f);

    const int length = GetLength();
    const double playedSeconds = length > 0 ? (double) GetPosition() / length * total : 0.0;
    // With 4 seconds over 200 pixels, a sound a quarter played stands at 1 second, so 50 pixels.
    const int playedWidth = juce::roundToInt (playedSeconds / secondsPerPixel);

    if (playedWidth > 0)
    {
        // The clip must end with this block: the play line sits at playedWidth, just outside it.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, playedWidth, getHeight());
        g.setColour (playedColour);
        thumbnail->drawChannels (g, area, 0.0, total, 1.0f);
    }

    if (IsPlaying())
    {
        g.setColour (playedColour);
        g.drawRect (playedWidth, 0, 1, getHeight(), 1);
    }
}

//==============================================================================
void ZTSoundView::SetColours (juce::Colour played, juce::Colour waveform, juce::Colour background, juce::Colour fourth)
{
    playedColour = played;
    waveformColour = waveform;
    backgroundColour = background;
    fourthColour = fourth;
    // Painting happens later, so several colour changes in a row can share one redraw.
    repaint();
}

void ZTSoundView::SetPlayedColour (juce::Colour colour)
{
    playedColour = colour;
    repaint();
}

void ZTSoundView::SetWaveformColour (juce::Colour colour)
{
    waveformColour = colour;
    repaint();
}

void ZTSoundView::SetBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    repaint();
}

void ZTSoundView::SetFourthColour (juce::Colour colour)
{
    fourthColour = colour;
    repaint();
}

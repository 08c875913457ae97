#pragma once

#include "framework/plugin/ZTSound.h"

#include <juce_audio_utils/juce_audio_utils.h>

/** A module sound shown in the module's window: its waveform from a juce::AudioThumbnail kept in
    the instance's shared thumbnail cache, the part already played in its own colour, a one-pixel
    play line while it plays and, when interactive, a seek where the user clicks.

    Thumbnails are found in the cache by a hash: a resource's id for sounds read from a resource,
    the file for sounds read from a file. Sounds read from bytes have no id, so all of them share
    one hash, and a second one is first drawn with the first one's cached waveform.

    Threads: message thread; the thumbnail is filled by the cache's "thumb cache" thread, and the
    view repaints on its timer until the thumbnail is complete. */
class ZTSoundView : public juce::Component,
                    public ZTSound
{
public:
    ZTSoundView (ZTCore* core, bool interactive, int msPerThumbnailSample);

    /** Takes the sound out of the mixer before anything of the view goes. */
    ~ZTSoundView() override;

    //==============================================================================
    bool SetSoundData (const juce::AudioBuffer<float>& samples, int numSamples, double sampleRate, double outputRate) override;
    void Play (bool deleteWhenStopped) override;
    void Stop() override;
    bool CreateReaderFromStream (const juce::MemoryBlock& bytes) override;
    bool CreateReaderFromFile (const juce::File& file) override;

    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    void SetColours (juce::Colour played, juce::Colour waveform, juce::Colour background, juce::Colour fourth);
    void SetPlayedColour (juce::Colour colour);
    void SetWaveformColour (juce::Colour colour);
    void SetBackgroundColour (juce::Colour colour);

    /** Kept and settable; nothing is drawn in it. */
    void SetFourthColour (juce::Colour colour);

    juce::Colour GetPlayedColour() const noexcept                { return playedColour; }
    juce::Colour GetWaveformColour() const noexcept              { return waveformColour; }
    juce::Colour GetBackgroundColour() const noexcept            { return backgroundColour; }
    juce::Colour GetFourthColour() const noexcept                { return fourthColour; }

    bool IsInteractive() const noexcept                          { return interactive; }
    bool IsShowingPlayback() const noexcept                      { return showingPlayback; }
    juce::AudioThumbnail* GetThumbnail() const noexcept          { return thumbnail.get(); }

    /** The cache hash of the last thumbnail given a reader; 0 before any. */
    juce::int64 GetThumbnailHash() const noexcept                { return thumbnailHash; }

    /** The hash of a resource id: its text's 32-bit hash, unsigned, modulo 2147483647. */
    static juce::int64 HashOfResourceId (const juce::Uuid& id);

    /** The hash of a file: the low 32 bits of its 64-bit hash, modulo 2147483647. */
    static juce::int64 HashOfFile (const juce::File& file);

    /** Clicks this near the left edge, as a share of the width, seek to the start. */
    static constexpr double startZone = 0.025;

    /** The most sound samples one thumbnail sample stands for: a minute at the highest rate. */
    static constexpr int maxSamplesPerThumbnailSample = 60 * 768000;

private:
    /** A new thumbnail of `samplesPerThumbSample` over the instance's cache. */
    bool makeThumbnail (int samplesPerThumbSample);
    int samplesPerThumbnailSample (double sampleRate) const;

    bool interactive;
    juce::Colour playedColour { 0xFFFDE613 }, waveformColour { 0xFFA6A6A6 }, backgroundColour { 0xFF000000 },
                 fourthColour { 0xFFFDE613 };
    bool showingPlayback = false;
    int msPerThumbnailSample;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    juce::int64 thumbnailHash = 0;

    JUCE_DECLARE_NON_COPYABLE (ZTSoundView)
};

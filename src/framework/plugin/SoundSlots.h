#pragma once

#include "framework/host/InstanceModuleHost.h"
#include "framework/host/SoundSlotHandler.h"

class ZTCore;
class ZTSound;
class ZTSoundView;

/** The module host's sound and sound-view slots of one plugin instance. Sounds and views are
    made as every create slot makes its widget (the module's descriptor and names, adopted by the
    module container) and found again by id; an id that names no live sound (or view) of the
    container does nothing and answers false, 0 or null.

    Threads: the module calls these on the message thread (a sound's fields have no lock of their
    own, see ZTSound). */
class SoundSlots : public SoundSlotHandler,
                   public InstanceModuleHost::Part
{
public:
    explicit SoundSlots (ZTCore& core);

    /** Registers a new handler with the host, which keeps it: the host factory's hook. */
    static void Install (ZTCore& core, InstanceModuleHost& host);

    int CreateSound (ZTControlDescriptor* descriptor) override;
    bool LoadSoundFromMemory (int id, const void* data, int size) override;
    bool LoadSoundFromFile (int id, const char* path) override;
    bool LoadSoundFromResource (int id, const char* name) override;
    bool SetSoundSamples (int id, const float* left, const float* right, int count, double sampleRate) override;
    const char* GetSoundMetadata (int id, const char* key) override;
    int RenderSoundSamples (int id, int maximumCount, float* left, float* right) override;
    int GetSoundLength (int id) override;
    double GetSoundSampleRate (int id) override;
    void SetSoundResampling (int id, bool on) override;
    bool IsSoundStereo (int id) override;
    int GetSoundPosition (int id) override;
    bool SetSoundPosition (int id, int position) override;
    bool IsSoundLooping (int id) override;
    void SetSoundLooping (int id, bool looping) override;
    bool IsSoundPlaying (int id) override;
    void PlaySound (int id, bool deleteWhenStopped) override;
    void StopSound (int id) override;
    void SetSoundOutputSampleRate (int id, double rate) override;

    int CreateSoundView (ZTControlDescriptor* descriptor, bool interactive, int msPerThumbnailSample) override;
    void SetSoundViewColours (int id, juce::uint8 playedRed, juce::uint8 playedGreen, juce::uint8 playedBlue,
                              juce::uint8 waveformRed, juce::uint8 waveformGreen, juce::uint8 waveformBlue,
                              juce::uint8 backgroundRed, juce::uint8 backgroundGreen, juce::uint8 backgroundBlue,
                              juce::uint8 fourthRed, juce::uint8 fourthGreen, juce::uint8 fourthBlue) override;
    void SetSoundViewPlayedColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void SetSoundViewWaveformColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void SetSoundViewBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void SetSoundViewFourthColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;

    /** The host passes this as the output rate of sample arrays. */
    static constexpr double sampleArrayOutputRate = 48000.0;

private:
    /** The live sound (or view) with that id, else null. */
    ZTSound* findSound (int id);
    ZTSoundView* findView (int id);

    ZTCore& core;
};

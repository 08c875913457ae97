#pragma once

#include "framework/host/ZTHost.h"

/** The host slots of sounds and sound views, answered by the subsystem that owns them once it
    registers an implementation with the module host (ModuleHost::SetSoundSlotHandler). Every
    operation answers nothing (0, false, null) here, which is also what the host answers while no
    handler is registered. Threads: each slot comes on the thread the module calls it from; the
    handler is set on the message thread before a module loads and must outlive the host's use of
    it. */
class SoundSlotHandler
{
public:
    virtual ~SoundSlotHandler() = default;

    /** 194 */
    virtual int CreateSound (ZTControlDescriptor* /*descriptor*/) { return zthost::nothing<int>(); }
    /** 195 */
    virtual bool LoadSoundFromMemory (int /*id*/, const void* /*data*/, int /*size*/) { return zthost::nothing<bool>(); }
    /** 196 */
    virtual bool LoadSoundFromFile (int /*id*/, const char* /*path*/) { return zthost::nothing<bool>(); }
    /** 197 */
    virtual bool LoadSoundFromResource (int /*id*/, const char* /*name*/) { return zthost::nothing<bool>(); }
    /** 198 */
    virtual bool SetSoundSamples (int /*id*/, const float* /*left*/, const float* /*right*/, int /*count*/, double /*sampleRate*/) { return zthost::nothing<bool>(); }
    /** 199 */
    virtual const char* GetSoundMetadata (int /*id*/, const char* /*key*/) { return zthost::nothing<const char*>(); }
    /** 200 */
    virtual int RenderSoundSamples (int /*id*/, int /*maximumCount*/, float* /*left*/, float* /*right*/) { return zthost::nothing<int>(); }
    /** 201 */
    virtual int GetSoundLength (int /*id*/) { return zthost::nothing<int>(); }
    /** 202 */
    virtual double GetSoundSampleRate (int /*id*/) { return zthost::nothing<double>(); }
    /** 203 */
    virtual void SetSoundResampling (int /*id*/, bool /*on*/) {}
    /** 204 */
    virtual bool IsSoundStereo (int /*id*/) { return zthost::nothing<bool>(); }
    /** 205 */
    virtual int GetSoundPosition (int /*id*/) { return zthost::nothing<int>(); }
    /** 206 */
    virtual bool SetSoundPosition (int /*id*/, int /*position*/) { return zthost::nothing<bool>(); }
    /** 207 */
    virtual bool IsSoundLooping (int /*id*/) { return zthost::nothing<bool>(); }
    /** 208 */
    virtual void SetSoundLooping (int /*id*/, bool /*looping*/) {}
    /** 209 */
    virtual bool IsSoundPlaying (int /*id*/) { return zthost::nothing<bool>(); }
    /** 210 */
    virtual void PlaySound (int /*id*/, bool /*deleteWhenStopped*/) {}
    /** 211 */
    virtual void StopSound (int /*id*/) {}
    /** 212 */
    virtual void SetSoundOutputSampleRate (int /*id*/, double /*rate*/) {}
    /** 213 */
    virtual int CreateSoundView (ZTControlDescriptor* /*descriptor*/, bool /*interactive*/, int /*msPerThumbnailSample*/) { return zthost::nothing<int>(); }
    /** 214 */
    virtual void SetSoundViewColours (int /*id*/, juce::uint8 /*byte1*/, juce::uint8 /*byte2*/, juce::uint8 /*byte3*/, juce::uint8 /*byte4*/, juce::uint8 /*byte5*/, juce::uint8 /*byte6*/, juce::uint8 /*byte7*/, juce::uint8 /*byte8*/, juce::uint8 /*byte9*/, juce::uint8 /*byte10*/, juce::uint8 /*byte11*/, juce::uint8 /*byte12*/) {}
    /** 215 */
    virtual void SetSoundViewPlayedColour (int /*id*/, juce::uint8 /*red*/, juce::uint8 /*green*/, juce::uint8 /*blue*/, juce::uint8 /*alpha*/) {}
    /** 216 */
    virtual void SetSoundViewWaveformColour (int /*id*/, juce::uint8 /*red*/, juce::uint8 /*green*/, juce::uint8 /*blue*/, juce::uint8 /*alpha*/) {}
    /** 217 */
    virtual void SetSoundViewBackgroundColour (int /*id*/, juce::uint8 /*red*/, juce::uint8 /*green*/, juce::uint8 /*blue*/, juce::uint8 /*alpha*/) {}
    /** 218 */
    virtual void SetSoundViewFourthColour (int /*id*/, juce::uint8 /*red*/, juce::uint8 /*green*/, juce::uint8 /*blue*/, juce::uint8 /*alpha*/) {}
};

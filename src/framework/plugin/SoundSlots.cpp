/*
 * Carries out a module's sound calls, which name a sound by a number, on the ZTSound and
 * ZTSoundView objects in the core's container. The create calls put an object into the container
 * and return its id; each later call looks that id up again, so no pointer to a sound is kept
 * here. An id that finds nothing gets false, 0 or null, or the call does nothing. Install has to
 * run before a module's calls can arrive here.
 */
#include "framework/plugin/SoundSlots.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/plugin/ZTSound.h"
#include "framework/plugin/ZTSoundView.h"

namespace SoundSlotsText
{
/** A module's text, copied; null reads as empty. */
juce::String from (const char* text)
{
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}
} // namespace SoundSlotsText

SoundSlots::SoundSlots (ZTCore& instanceCore) : core (instanceCore) {}

void SoundSlots::Install (ZTCore& core, InstanceModuleHost& host)
{
    auto slots = std::make_unique<SoundSlots> (core);
    // The host gets the plain pointer before the move, since slots is null afterwards. The move
    // hands over ownership and leaves the object at the same address, so the pointer stays good
    // for as long as the host keeps the part.
    host.GetModuleHost().SetSoundSlotHandler (slots.get());
    host.AdoptPart (std::move (slots));
}

ZTSound* SoundSlots::findSound (int id)
{
    auto* container = core.GetContainer();
    // Ids of 0 or less are refused without a search, as 0 is what the create calls return on
    // failure. The cast gives null when the id belongs to a component of another type.
    return container != nullptr && id > 0 ? dynamic_cast<ZTSound*> (container->FindComponent (id).get()) : nullptr;
}

ZTSoundView* SoundSlots::findView (int id)
{
    // Goes through findSound, so a view found here is a ZTSound as well and its id also works in
    // the sound calls. The id of a plain ZTSound gives null, and the colour calls then do nothing.
    return dynamic_cast<ZTSoundView*> (findSound (id));
}

//==============================================================================
int SoundSlots::CreateSound (ZTControlDescriptor* descriptor)
{
    auto* container = core.GetContainer();

    // Without a container nothing could own the sound, so none is made and the caller gets 0.
    if (container == nullptr)
        return 0;

    auto* sound = new ZTSound (&core);
    sound->SetDescriptor (descriptor);
    // The container takes the plain pointer over, so it must not be deleted here. The id returned
    // is the module's only handle to the sound.
    container->AdoptComponent (sound);
    return sound->GetId();
}

bool SoundSlots::LoadSoundFromMemory (int id, const void* data, int size)
{
    auto* sound = findSound (id);
    // The size is tested before the cast: -1 turned into a size_t would be an enormous length.
    return sound != nullptr && size > 0 && sound->LoadFromData (data, (size_t) size);
}

bool SoundSlots::LoadSoundFromFile (int id, const char* path)
{
    auto* sound = findSound (id);
    return sound != nullptr && sound->LoadFromFile (SoundSlotsText::from (path));
}

bool SoundSlots::LoadSoundFromResource (int id, const char* name)
{
    auto* sound = findSound (id);
    return sound != nullptr && sound->LoadFromResource (SoundSlotsText::from (name));
}

bool SoundSlots::SetSoundSamples (int id, const float* left, const float* right, int count, double sampleRate)
{
    auto* sound = findSound (id);

    // A count of 0 or less would make an empty buffer; a rate out of bounds a ratio that never
    // ends a block. Refused before the copy is made.
    if (sound == nullptr || left == nullptr || count <= 0 || ! ZTSound::IsUsableRate (sampleRate, "a module's rate"))
        return false;

    // The buffer has two channels whatever the module passes. A null right channel is filled from
    // the left one, so mono samples play alike on both sides. Each array passed must hold at least
    // count floats, as the copies read that many.
    juce::AudioBuffer<float> samples (2, count);
    samples.copyFrom (0, 0, left, count);
    samples.copyFrom (1, 0, right != nullptr ? right : left, count);
    return sound->SetSoundData (samples, count, sampleRate, sampleArrayOutputRate);
}

const char* SoundSlots::GetSoundMetadata (int id, const char* key)
{
    auto* sound = findSound (id);

    // An unknown id, a missing key and an empty value all give null. This query also makes the
    // sound store the text, which the return below reads back, so the pointer does not refer to a
    // temporary.
    if (sound == nullptr || sound->GetMetadataValue (SoundSlotsText::from (key)).isEmpty())
        return nullptr;

    // The sound keeps the text until its next query.
    return sound->GetLastMetadataValue().toRawUTF8();
}

int SoundSlots::RenderSoundSamples (int id, int maximumCount, float* left, float* right)
{
    auto* sound = findSound (id);
    // For an unknown id the result is 0 and neither output array is written, so the caller must
    // not take their contents for silence.
    return sound != nullptr ? sound->Render (maximumCount, left, right) : 0;
}

int SoundSlots::GetSoundLength (int id)
{
    auto* sound = findSound (id);
    return sound != nullptr ? sound->GetLength() : 0;
}

double SoundSlots::GetSoundSampleRate (int id)
{
    auto* sound = findSound (id);
    // 0.0 means that no sound was found; a caller that divides by the rate has to test for it.
    return sound != nullptr ? sound->GetSampleRate() : 0.0;
}

void SoundSlots::SetSoundResampling (int id, bool on)
{
    if (auto* sound = findSound (id))
        sound->SetResampling (on);
}

bool SoundSlots::IsSoundStereo (int id)
{
    auto* sound = findSound (id);
    return sound != nullptr && sound->IsStereo();
}

int SoundSlots::GetSoundPosition (int id)
{
    auto* sound = findSound (id);
    return sound != nullptr ? sound->GetPosition() : 0;
}

bool SoundSlots::SetSoundPosition (int id, int position)
{
    auto* sound = findSound (id);
    // False covers both an unknown id and a position the sound refused.
    return sound != nullptr && sound->SetPosition (position);
}

bool SoundSlots::IsSoundLooping (int id)
{
    auto* sound = findSound (id);
    return sound != nullptr && sound->IsLooping();
}

void SoundSlots::SetSoundLooping (int id, bool looping)
{
    if (auto* sound = findSound (id))
        sound->SetLooping (looping);
}

bool SoundSlots::IsSoundPlaying (int id)
{
    auto* sound = findSound (id);
    return sound != nullptr && sound->IsPlaying();
}

void SoundSlots::PlaySound (int id, bool deleteWhenStopped)
{
    if (auto* sound = findSound (id))
        sound->Play (deleteWhenStopped);
}

void SoundSlots::StopSound (int id)
{
    if (auto* sound = findSound (id))
        sound->Stop();
}

void SoundSlots::SetSoundOutputSampleRate (int id, double rate)
{
    if (auto* sound = findSound (id))
        sound->SetOutputSampleRate (rate);
}

//==============================================================================
int SoundSlots::CreateSoundView (ZTControlDescriptor* descriptor, bool interactive, int msPerThumbnailSample)
{
    auto* container = core.GetContainer();

    if (container == nullptr)
        return 0;

    auto* view = new ZTSoundView (&core, interactive, msPerThumbnailSample);
    view->SetDescriptor (descriptor);

    // The descriptor may be null; the view then keeps the names it was constructed with.
    if (descriptor != nullptr)
    {
        view->SetName (descriptor->GetName());
        view->SetDisplayName (descriptor->GetDisplayName());
    }

    container->AdoptComponent (view);
    // addChildComponent does not make a component visible by itself, so that is done first. The -1
    // places the view in front of the container's other children.
    view->setVisible (true);
    container->addChildComponent (view, -1);
    return view->GetId();
}

void SoundSlots::SetSoundViewColours (int id, juce::uint8 playedRed, juce::uint8 playedGreen, juce::uint8 playedBlue,
                                      juce::uint8 waveformRed, juce::uint8 waveformGreen, juce::uint8 waveformBlue,
                                      juce::uint8 backgroundRed, juce::uint8 backgroundGreen, juce::uint8 backgroundBlue,
                                      juce::uint8 fourthRed, juce::uint8 fourthGreen, juce::uint8 fourthBlue)
{
    if (auto* view = findView (id))
        view->SetColours (juce::Colour (playedRed, playedGreen, playedBlue),
                          juce::Colour (waveformRed, waveformGreen, waveformBlue),
                          juce::Colour (backgroundRed, backgroundGreen, backgroundBlue),
                          juce::Colour (fourthRed, fourthGreen, fourthBlue));
}

void SoundSlots::SetSoundViewPlayedColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* view = findView (id))
        view->SetPlayedColour (juce::Colour (red, green, blue, alpha));
}

void SoundSlots::SetSoundViewWaveformColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* view = findView (id))
        view->SetWaveformColour (juce::Colour (red, green, blue, alpha));
}

void SoundSlots::SetSoundViewBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* view = findView (id))
        view->SetBackgroundColour (juce::Colour (red, green, blue, alpha));
}

void SoundSlots::SetSoundViewFourthColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* view = findView (id))
        view->SetFourthColour (juce::Colour (red, green, blue, alpha));
}

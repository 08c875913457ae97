/*
 * Forwards the keyboard, sound, canvas, jack and preference page calls of ModuleHost to one
 * handler object per group. A call loads its group's handler pointer, tests it, and returns either
 * the handler's answer or the zthost::nothing value for the slot's return type. No widget, sound
 * or page is kept here, so an id means whatever the handler makes of it. The groups have separate
 * pointers, so one can answer while another has no handler. Arguments are not checked on the way,
 * which leaves ranges, unknown ids and null pointers to the handler.
 */
#include "framework/host/ModuleHost.h"

#include "framework/host/CanvasSlotHandler.h"
#include "framework/host/JackSlotHandler.h"
#include "framework/host/KeyboardSlotHandler.h"
#include "framework/host/PreferencePageSlotHandler.h"
#include "framework/host/SoundSlotHandler.h"

// The slot groups whose widgets and services belong to other subsystems: each slot hands its
// arguments unchanged to the group's registered handler.

int ModuleHost::CreateKeyboard (ZTControlDescriptor* descriptor, int orientation)
{
    // Loading once into a local makes the test and the call use the same pointer, even if the
    // member changes in between; two reads could test a handler and then call through null. The
    // local carries no ownership, so a handler must stay alive until the calls that loaded it have
    // returned.
    auto* handler = keyboardHandler.load();
    // Without a handler the caller still gets an ordinary int, so the result alone does not say
    // why nothing was created.
    return handler != nullptr ? handler->CreateKeyboard (descriptor, orientation) : zthost::nothing<int>();
}

// The ten colours share one type and go by position, so the compiler cannot notice two that are
// swapped. Keep their order the same here and in KeyboardSlotHandler.
void ModuleHost::SetKeyboardColours (int id, juce::uint32 colour1, juce::uint32 colour2, juce::uint32 colour3, juce::uint32 colour4, juce::uint32 colour5, juce::uint32 colour6, juce::uint32 colour7, juce::uint32 colour8, juce::uint32 colour9, juce::uint32 colour10)
{
    auto* handler = keyboardHandler.load();
    // A void function may return a void expression, which lets slots with and without a result
    // share one shape. Both branches of the conditional must then be void: a branch with a value
    // would not compile.
    return handler != nullptr ? handler->SetKeyboardColours (id, colour1, colour2, colour3, colour4, colour5, colour6, colour7, colour8, colour9, colour10) : zthost::nothing<void>();
}

void ModuleHost::SetKeyboardKeyWidth (int id, float keyWidth, float blackWidthRatio, float blackLengthRatio)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardKeyWidth (id, keyWidth, blackWidthRatio, blackLengthRatio) : zthost::nothing<void>();
}

// The limits are neither sorted nor clamped here: (3, 72, 48) reaches the handler as lowest 72 and
// highest 48.
void ModuleHost::SetKeyboardRange (int id, int lowest, int highest)
{
    // Each slot loads the pointer anew, so a handler registered between two calls takes effect
    // with the next one, and then receives ids that an earlier handler may have given out.
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardRange (id, lowest, highest) : zthost::nothing<void>();
}

void ModuleHost::SetKeyboardScrollButtonsVisible (int id, bool visible)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardScrollButtonsVisible (id, visible) : zthost::nothing<void>();
}

void ModuleHost::SetKeyboardScrollButtonWidth (int id, int width)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardScrollButtonWidth (id, width) : zthost::nothing<void>();
}

void ModuleHost::SetKeyboardVelocity (int id, float velocity, bool usePointerPosition)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardVelocity (id, velocity, usePointerPosition) : zthost::nothing<void>();
}

void ModuleHost::SetKeyboardMidiChannel (int id, int channel)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardMidiChannel (id, channel) : zthost::nothing<void>();
}

// The answer for a missing handler is a plain bool too, so a caller cannot tell it from the same
// answer given by a handler.
bool ModuleHost::IsKeyboardNoteOn (int id, int channel, int note)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->IsKeyboardNoteOn (id, channel, note) : zthost::nothing<bool>();
}

// Id, channel and note are three ints in a row, so their order matters: (7, 1, 60, 0.5f) means
// keyboard 7, channel 1, note 60.
void ModuleHost::KeyboardNoteOn (int id, int channel, int note, float velocity)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->KeyboardNoteOn (id, channel, note, velocity) : zthost::nothing<void>();
}

// Takes its arguments in the same order as KeyboardNoteOn, so a module can end a note with the
// same id, channel and note it started it with.
void ModuleHost::KeyboardNoteOff (int id, int channel, int note, float velocity)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->KeyboardNoteOff (id, channel, note, velocity) : zthost::nothing<void>();
}

void ModuleHost::KeyboardAllNotesOff (int id, int channel)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->KeyboardAllNotesOff (id, channel) : zthost::nothing<void>();
}

// The text goes on as the module's raw pointer, neither copied nor decoded here, so it must stay
// valid at least until the call returns. A null text arrives as null.
void ModuleHost::SetKeyboardKeyLabel (int id, int note, const char* text)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardKeyLabel (id, note, text) : zthost::nothing<void>();
}

void ModuleHost::RemoveKeyboardKeyLabel (int id, int note)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->RemoveKeyboardKeyLabel (id, note) : zthost::nothing<void>();
}

void ModuleHost::ClearKeyboardKeyLabels (int id)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->ClearKeyboardKeyLabels (id) : zthost::nothing<void>();
}

void ModuleHost::SetKeyboardKeyMapping (int id, int keyCode, int noteOffset)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardKeyMapping (id, keyCode, noteOffset) : zthost::nothing<void>();
}

// The mapping is named by its note offset, not by its key code: after SetKeyboardKeyMapping (7,
// 65, 4) the matching call is (7, 4).
void ModuleHost::RemoveKeyboardKeyMapping (int id, int noteOffset)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->RemoveKeyboardKeyMapping (id, noteOffset) : zthost::nothing<void>();
}

void ModuleHost::SetKeyboardKeyMappingOctave (int id, int octave)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardKeyMappingOctave (id, octave) : zthost::nothing<void>();
}

void ModuleHost::SetKeyboardShowKeyLabels (int id, bool show)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardShowKeyLabels (id, show) : zthost::nothing<void>();
}

void ModuleHost::SetKeyboardOctaveForMiddleC (int id, int octave)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardOctaveForMiddleC (id, octave) : zthost::nothing<void>();
}

// Reads through the handler each time, since no octave is remembered here; a value set while no
// handler was registered is therefore not found later.
int ModuleHost::GetKeyboardOctaveForMiddleC (int id)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->GetKeyboardOctaveForMiddleC (id) : zthost::nothing<int>();
}

void ModuleHost::SetKeyboardOrientation (int id, int orientation)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->SetKeyboardOrientation (id, orientation) : zthost::nothing<void>();
}

// The handler works on the caller's own buffer, not on a copy, so events it adds or removes show
// up in the module's buffer. The buffer must stay valid for the whole call.
void ModuleHost::KeyboardProcessMidiBuffer (int id, juce::MidiBuffer* buffer)
{
    auto* handler = keyboardHandler.load();
    return handler != nullptr ? handler->KeyboardProcessMidiBuffer (id, buffer) : zthost::nothing<void>();
}

// From here on the slots use the sound group's pointer, so they can be without a handler while the
// keyboard slots have one, and the other way round.
int ModuleHost::CreateSound (ZTControlDescriptor* descriptor)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->CreateSound (descriptor) : zthost::nothing<int>();
}

// The size travels apart from the pointer and cannot be checked against it here, so the caller
// must make sure that many bytes are readable.
bool ModuleHost::LoadSoundFromMemory (int id, const void* data, int size)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->LoadSoundFromMemory (id, data, size) : zthost::nothing<bool>();
}

bool ModuleHost::LoadSoundFromFile (int id, const char* path)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->LoadSoundFromFile (id, path) : zthost::nothing<bool>();
}

bool ModuleHost::LoadSoundFromResource (int id, const char* name)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->LoadSoundFromResource (id, name) : zthost::nothing<bool>();
}

// One count serves both channel pointers, so each buffer that is passed must hold at least that
// many samples. The pointers go on as they are, and no samples are copied in this slot.
bool ModuleHost::SetSoundSamples (int id, const float* left, const float* right, int count, double sampleRate)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundSamples (id, left, right, count, sampleRate) : zthost::nothing<bool>();
}

// The returned pointer is the handler's own, not a copy, so how long the text stays valid is
// decided there. Callers must not free it on the strength of this slot.
const char* ModuleHost::GetSoundMetadata (int id, const char* key)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->GetSoundMetadata (id, key) : zthost::nothing<const char*>();
}

// The count comes before the two buffers here, but after them in SetSoundSamples. The buffers
// belong to the caller and need room for maximumCount samples each; the returned int is the
// handler's, passed back without a check against that maximum.
int ModuleHost::RenderSoundSamples (int id, int maximumCount, float* left, float* right)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->RenderSoundSamples (id, maximumCount, left, right) : zthost::nothing<int>();
}

int ModuleHost::GetSoundLength (int id)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->GetSoundLength (id) : zthost::nothing<int>();
}

double ModuleHost::GetSoundSampleRate (int id)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->GetSoundSampleRate (id) : zthost::nothing<double>();
}

void ModuleHost::SetSoundResampling (int id, bool on)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundResampling (id, on) : zthost::nothing<void>();
}

bool ModuleHost::IsSoundStereo (int id)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->IsSoundStereo (id) : zthost::nothing<bool>();
}

int ModuleHost::GetSoundPosition (int id)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->GetSoundPosition (id) : zthost::nothing<int>();
}

// Unlike the other sound setters around it this one has a result, so the handler's bool must be
// passed on and not dropped.
bool ModuleHost::SetSoundPosition (int id, int position)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundPosition (id, position) : zthost::nothing<bool>();
}

bool ModuleHost::IsSoundLooping (int id)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->IsSoundLooping (id) : zthost::nothing<bool>();
}

void ModuleHost::SetSoundLooping (int id, bool looping)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundLooping (id, looping) : zthost::nothing<void>();
}

bool ModuleHost::IsSoundPlaying (int id)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->IsSoundPlaying (id) : zthost::nothing<bool>();
}

// The deleteWhenStopped flag is only passed along: no id is forgotten here, so a later call with
// the same id still reaches the handler.
void ModuleHost::PlaySound (int id, bool deleteWhenStopped)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->PlaySound (id, deleteWhenStopped) : zthost::nothing<void>();
}

void ModuleHost::StopSound (int id)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->StopSound (id) : zthost::nothing<void>();
}

void ModuleHost::SetSoundOutputSampleRate (int id, double rate)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundOutputSampleRate (id, rate) : zthost::nothing<void>();
}

// Sound views go through the same handler as the sounds themselves, so registering one object
// serves both, and without it neither can be created.
int ModuleHost::CreateSoundView (ZTControlDescriptor* descriptor, bool interactive, int msPerThumbnailSample)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->CreateSoundView (descriptor, interactive, msPerThumbnailSample) : zthost::nothing<int>();
}

// Twelve bytes of one type follow the id, so a swapped pair compiles without a warning. Change the
// order only together with SoundSlotHandler and the modules that call the slot.
void ModuleHost::SetSoundViewColours (int id, juce::uint8 byte1, juce::uint8 byte2, juce::uint8 byte3, juce::uint8 byte4, juce::uint8 byte5, juce::uint8 byte6, juce::uint8 byte7, juce::uint8 byte8, juce::uint8 byte9, juce::uint8 byte10, juce::uint8 byte11, juce::uint8 byte12)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundViewColours (id, byte1, byte2, byte3, byte4, byte5, byte6, byte7, byte8, byte9, byte10, byte11, byte12) : zthost::nothing<void>();
}

// The four view colour slots below take separate bytes with alpha last, while the keyboard colours
// above are single 32-bit values; the two forms are not interchangeable.
void ModuleHost::SetSoundViewPlayedColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundViewPlayedColour (id, red, green, blue, alpha) : zthost::nothing<void>();
}

void ModuleHost::SetSoundViewWaveformColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundViewWaveformColour (id, red, green, blue, alpha) : zthost::nothing<void>();
}

void ModuleHost::SetSoundViewBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundViewBackgroundColour (id, red, green, blue, alpha) : zthost::nothing<void>();
}

void ModuleHost::SetSoundViewFourthColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    auto* handler = soundHandler.load();
    return handler != nullptr ? handler->SetSoundViewFourthColour (id, red, green, blue, alpha) : zthost::nothing<void>();
}

int ModuleHost::CreateCanvas (ZTControlDescriptor* descriptor, int width, int height)
{
    auto* handler = canvasHandler.load();
    return handler != nullptr ? handler->CreateCanvas (descriptor, width, height) : zthost::nothing<int>();
}

void ModuleHost::SetCanvasHighResolution (int id, bool on)
{
    auto* handler = canvasHandler.load();
    return handler != nullptr ? handler->SetCanvasHighResolution (id, on) : zthost::nothing<void>();
}

void ModuleHost::RepaintCanvas (int id)
{
    auto* handler = canvasHandler.load();
    return handler != nullptr ? handler->RepaintCanvas (id) : zthost::nothing<void>();
}

// The area is a corner and a size, not two corners: the part from (10, 20) to (110, 70) is passed
// as 10, 20, 100, 50. It is not clipped to the canvas here.
void ModuleHost::RepaintCanvasArea (int id, int x, int y, int width, int height)
{
    auto* handler = canvasHandler.load();
    return handler != nullptr ? handler->RepaintCanvasArea (id, x, y, width, height) : zthost::nothing<void>();
}

int ModuleHost::CreateJack (ZTControlDescriptor* descriptor, int kind)
{
    auto* handler = jackHandler.load();
    return handler != nullptr ? handler->CreateJack (descriptor, kind) : zthost::nothing<int>();
}

// Both ids are plain ints, so the order is the only thing that tells them apart: the single jack
// comes first, the multi-jack that takes it second.
void ModuleHost::AddJackToMultiJack (int jackId, int multiJackId)
{
    auto* handler = jackHandler.load();
    return handler != nullptr ? handler->AddJackToMultiJack (jackId, multiJackId) : zthost::nothing<void>();
}

// Shares the handler with CreateJack, so the two ids that AddJackToMultiJack needs come from the
// same object as long as the handler is not replaced.
int ModuleHost::CreateMultiJack (ZTControlDescriptor* descriptor, int kind)
{
    auto* handler = jackHandler.load();
    return handler != nullptr ? handler->CreateMultiJack (descriptor, kind) : zthost::nothing<int>();
}

// The page is an untyped pointer, so nothing here can check what it points to. The module and the
// handler must agree on the type, and ownership is not changed by this slot.
void ModuleHost::AddPreferencePage (void* page)
{
    auto* handler = preferencePageHandler.load();
    return handler != nullptr ? handler->AddPreferencePage (page) : zthost::nothing<void>();
}

void ModuleHost::SetModulePagesFirst (bool first)
{
    auto* handler = preferencePageHandler.load();
    return handler != nullptr ? handler->SetModulePagesFirst (first) : zthost::nothing<void>();
}

// Only the pointer value identifies the page here, so the module passes the same pointer it gave
// to AddPreferencePage.
void ModuleHost::RemovePreferencePage (void* page)
{
    auto* handler = preferencePageHandler.load();
    return handler != nullptr ? handler->RemovePreferencePage (page) : zthost::nothing<void>();
}

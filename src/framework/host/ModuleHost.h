#pragma once

#include "framework/component/HostAudioState.h"
#include "framework/host/BiquadSection.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/host/ZTHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CanvasSlotHandler;
class JackSlotHandler;
class KeyboardSlotHandler;
class GuiManager;
class ModuleHostLink;
class PreferencePageSlotHandler;
class SoundSlotHandler;
class ZTComponent;
class ZTCore;
class ZTComponentContainer;

/** The host table of one plugin instance: what a loaded module calls to reach the framework.
    Every slot that names a component looks it up by id through the instance and does nothing
    (answering 0, false or null) for id 0, an unknown id or a component that has gone; texts from
    the module are copied on entry and a null text reads as empty.

    Threads, per slot: the audio slots (1, 2, 3, 259) run on the audio thread and touch only the
    audio state and the MIDI output, whose room is reserved beforehand; slots 26, 33, 34, 35 and 272
    may come from any thread and queue their widget work through the component's thread-safe
    setters. A widget found off the message thread stays alive only while the slot holds the
    registry lock (ModuleHostLink::UseComponent), so those slots do all their work inside it;
    a widget found by any other slot is safe only on the message thread; slot 22 runs its function on
    the message thread and waits; slots 19, 20 and 258 refuse to run off the message thread, and
    11, 21 and 261 drop their request there; every other slot belongs on the message thread. The
    module file and the loading (busy) flag are set by the loader on the message thread; the flag
    is changed only under `lock`, which the audio processor holds for each whole block, and is
    atomic since processing may also glance at it outside the lock. The group handlers are atomic pointers, since a group's
    slots may come from any thread the module calls them on. */
class ModuleHost : public ZTHost
{
public:
    /** Runs a file chooser: title, initial location, patterns, whether it saves. Answers the
        confirmed path, or nothing when cancelled. */
    using FileChooserRunner = std::function<std::optional<juce::File> (const juce::String&, const juce::File&,
                                                                        const juce::String&, bool)>;

    /** The longest path a chooser hands back, with its terminating zero: the size of the
        module's buffers. */
    static constexpr int maxPathBytes = 2048;

    ModuleHost (ModuleHostLink& link, HostAudioState& audio);
    ~ModuleHost() override;

    /** The subsystems that own the keyboard, sound, canvas, jack and preference-page slots
        register here; a slot of a group without a handler answers nothing. Not owned. */
    void SetKeyboardSlotHandler (KeyboardSlotHandler* handler) noexcept             { keyboardHandler = handler; }
    void SetSoundSlotHandler (SoundSlotHandler* handler) noexcept                   { soundHandler = handler; }
    void SetCanvasSlotHandler (CanvasSlotHandler* handler) noexcept                 { canvasHandler = handler; }
    void SetJackSlotHandler (JackSlotHandler* handler) noexcept                     { jackHandler = handler; }
    void SetPreferencePageSlotHandler (PreferencePageSlotHandler* handler) noexcept { preferencePageHandler = handler; }

    /** Replaces the native file chooser (tests, or a shell with its own dialogs). */
    void SetFileChooserRunner (FileChooserRunner runner)     { chooserRunner = std::move (runner); }

    juce::MidiBuffer& GetMidiOutput() noexcept                { return midiOutput; }

    /** Reserves room for `maximumBytes` of MIDI the module may send in one block (about 8 bytes
        per short message), so slot 259 does not allocate on the audio thread. Call while no
        processing runs; the host reserves defaultMidiOutputBytes when made. */
    void PrepareMidiOutput (int maximumBytes);
    static constexpr int defaultMidiOutputBytes = 4096;

    /** Forgets the layout the module selected last: a module loaded next starts without one. */
    void ClearLayoutName() noexcept                           { currentLayoutName[0] = 0; }
    void SetModuleFile (const juce::String& path)             { moduleFile = path; }
    const juce::String& GetModuleFile() const noexcept        { return moduleFile; }
    /** The busy flag: raised while a module is loaded, started, shut down or freed. It is
        changed under the host lock, which the audio thread holds for a whole block, so once
        raising it returns no block is inside the module and none enters it until it drops. */
    void SetModuleLoading (bool loading) noexcept
    {
        const juce::ScopedLock sl (lock);
        moduleLoading = loading;
    }

    bool IsModuleLoading() const noexcept                     { return moduleLoading; }

    /** Held by the audio processor for each block; see SetModuleLoading. */
    juce::CriticalSection& GetLock() noexcept                 { return lock; }

    ModuleHostLink& GetLink() noexcept                        { return link; }

    /** The last layout name slot 300 accepted. */
    juce::String GetCurrentLayoutName() const                 { return juce::String::fromUTF8 (currentLayoutName); }

    /** The view position that centres a component of `bounds` in a container of `size` zoomed
        by `factor`. */
    static juce::Point<int> ZoomViewPosition (juce::Rectangle<int> bounds, juce::Point<int> size, double factor);

    //==============================================================================
    void GetAudioInput (int bus, double* left, double* right) override;
    void SetAudioOutput (int bus, double left, double right) override;
    juce::MidiBuffer* GetMidiInput() override;
    void SetInitialSize (int width, int height) override;
    void SetModuleSkin (const char* name) override;
    void ShowAboutBox() override;
    bool AddUndoData (const char* name, const char* transaction, const void* undoData, int undoSize,
                      const void* redoData, int redoSize) override;
    bool AddUndoValue (const char* name, const char* transaction, double undoValue, double redoValue) override;
    void SetMPEValue (int dimension, int channel, double value, double secondValue, bool force) override;
    void ShowMessage (int kind, const char* title, const char* message) override;
    void ZoomToComponent (int id, double factor) override;
    void AddToToolbar (int id) override;
    const char* GetPluginName() override;
    void StartGuiTimer (int timerId, int intervalMs) override;
    void StopGuiTimer (int timerId) override;
    bool IsGuiTimerRunning (int timerId) override;
    bool QueryHost (int code, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                    std::intptr_t, void* argument8, std::intptr_t, std::intptr_t, void* argument11) override;
    bool ChooseFileToOpen (const char* title, const char* initialPath, const char* patterns, char* result) override;
    bool ChooseFileToSave (const char* title, const char* initialPath, const char* patterns, char* result) override;
    void AskForText (const char* tag, int kind, const char* text1, const char* text2, const char* text3) override;
    void* CallOnMessageThread (ZTMessageThreadFunction function, void* data) override;
    void AddModuleNote (const char* text) override;
    bool IsSpecialPresetCategory (const char* name) override;
    bool SaveUserPreset (const char* name, const char* category) override;

    void ComponentSetValue (int id, double value, bool notifyHost) override;
    bool ComponentAddChild (int parentId, int childId) override;
    bool ComponentRemoveChild (int parentId, int childId) override;
    void ComponentSetZOrder (int id, int index) override;
    void ComponentSetTransparency (int id, double transparency) override;
    void ComponentSetSkin (int id, const char* skinName) override;
    void ComponentSetEnabled (int id, bool enabled) override;
    void ComponentSetVisible (int id, bool visible) override;
    void ComponentSetPosition (int id, int x, int y) override;
    void ComponentSetSize (int id, int width, int height) override;
    void ComponentSetMouseForwarded (int id, bool forwarded) override;
    void ComponentDelete (int id) override;
    void ComponentMakeAutomatable (int id, int parameterIndex) override;
    void ComponentSetNotUndoable (int id) override;
    void ComponentSetForwardClicksWhenDisabled (int id, bool forward) override;
    void ComponentToFront (int id, bool grabFocus) override;
    void ComponentToBack (int id) override;

    void SendMidiMessage (const juce::MidiMessage* message) override;
    void SetOversampling (int factor) override;
    void AskQuestion (const char* tag, const char* title, const char* question) override;

    // Images, lights and meters: ModuleHostDisplaySlots.cpp.
    int LEDCreate (ZTControlDescriptor* descriptor) override;
    void LEDFlash (int id, int milliseconds) override;
    void LEDBlink (int id, int periodMs, int onTimeMs) override;
    void LEDStopBlink (int id) override;
    int AnalogVUMeterCreate (ZTControlDescriptor* descriptor) override;
    int DigitalCounterCreate (ZTControlDescriptor* descriptor, int digitCount) override;
    void DigitalCounterClearSegments (int id, int digit) override;
    void DigitalCounterSetSegments (int id, int digit, int mask) override;
    void DigitalCounterSetJustification (int id, int index) override;
    int ImageCreate (ZTControlDescriptor* descriptor, bool animation) override;
    void ImageSetImage (int id, const char* name) override;
    void ImageAddFrame (int id, const char* name) override;
    void ImageAddFrameFromMemory (int id, const void* data, int size) override;
    void ImageClearFrames (int id) override;
    int ImageGetFrameCount (int id) override;
    void ImageSetFrame (int id, int frame) override;
    int ImageGetFrame (int id) override;
    void ImageSetSpeed (int id, int intervalMs, float framesPerTick, bool restartNow) override;
    void ImageSetInterval (int id, int intervalMs, bool restartNow) override;
    void ImageSetLoop (int id, bool loop) override;
    void ImageSetPlayMode (int id, int mode) override;
    void ImagePlay (int id, int mode, bool loop, int intervalMs, int startFrame) override;
    const void* ImageGetData (int id, const char* name, int* size) override;
    void ImageReleaseData (int id, const char* name) override;
    void ImageSetImagePair (int id, const char* name, const char* secondName) override;
    void ImageAddFramePair (int id, const char* name, const char* secondName) override;
    void ImageSetFilmstrip (int id, bool on, int frameWidth, int frameHeight) override;
    void ImageSetFrameGrid (int id, int rows, int columns, int frameCount) override;
    void ImageStop (int id) override;
    void ImageSetFrameCallback (int id, ZTImageFrameCallback callback, void* context) override;
    void ImageSetRotation (int id, float radians) override;
    void ImageSetRotationCentre (int id, juce::Point<float> centre) override;
    int VUMeterCreate (ZTControlDescriptor* descriptor) override;

    // Knobs: ModuleHostKnobSlots.cpp.
    int KnobCreate (ZTControlDescriptor* descriptor, double minimum, double maximum, double defaultValue) override;
    void KnobSetRotaryRange (int id, float startDegrees, float endDegrees) override;
    void KnobSetDragSensitivity (int id, double factor) override;
    void KnobSetRange (int id, double minimum, double maximum, double defaultValue, bool bipolar, int steps) override;
    void KnobSetDialRing (int id, const char* name) override;
    void KnobSetRingFollowsValue (int id, bool follows) override;
    void KnobSetRingValue (int id, double value) override;
    void KnobSetSkew (int id, double skew, bool symmetric) override;
    void KnobSetSkewFromMidPoint (int id, double mid) override;
    double KnobValueToNormalised (int id, double value) override;
    double KnobGetNormalisedValue (int id) override;
    double KnobNormalisedToValue (int id, double normalised) override;
    void KnobSetLayerRotation (int id, bool back, bool top, bool topmost) override;
    void KnobSetWrapAround (int id, bool wrap) override;

    // Sliders: ModuleHostSliderSlots.cpp.
    int SliderCreate (ZTControlDescriptor* descriptor, juce::uint8 style, double minimum, double maximum, double defaultValue, int steps) override;
    void SliderSetSkew (int id, double skew, bool symmetric) override;
    void SliderSetSkewFromMidPoint (int id, double mid) override;
    void SliderSetRange (int id, double minimum, double maximum, double defaultValue, int steps) override;
    void SliderSetDragSensitivity (int id, double factor) override;
    void SliderSetHandleSize (int id, int width, int height) override;
    void SliderSetTrackThickness (int id, int thickness) override;
    void SliderSetRelativeDrag (int id, bool relative) override;
    void SliderSetTrackStartInset (int id, int pixels) override;
    void SliderSetTrackEndInset (int id, int pixels) override;
    double SliderValueToNormalised (int id, double value) override;
    double SliderGetNormalisedValue (int id) override;
    double SliderNormalisedToValue (int id, double normalised) override;
    void SliderSetSlant (int id, int bottomOffset, int topOffset) override;
    void SliderSetHandleTravelInsets (int id, int top, int bottom) override;
    void SliderSetUseHitShape (int id, bool use) override;
    void SliderSetHitShapeInsets (int id, int left, int right, int top, int bottom) override;

    // Switches: ModuleHostSwitchSlots.cpp.
    int SwitchCreate (ZTControlDescriptor* descriptor, int defaultPosition) override;
    int SwitchGetNumPositions (int id) override;
    void SwitchSetDragSensitivity (int id, double factor) override;
    void SwitchSetDefault (int id, int position) override;

    // Buttons, toggles and labels: ModuleHostControlSlots.cpp.
    int ButtonCreate (ZTControlDescriptor* descriptor) override;
    void ButtonSetOverlay (int id, const char* name) override;
    void ButtonSetStateOverlay (int id, const char* name, int state) override;
    void ButtonSetAutoRepeat (int id, bool repeat) override;
    void ButtonShowContent (int id, bool show) override;
    void ButtonSetContentArea (int id, const int* xywh) override;
    void ButtonSetFont (int id, const char* fontName, int height, bool bold, bool italic) override;
    void ButtonSetText (int id, const char* text) override;
    void ButtonSetJustification (int id, int index) override;
    void ButtonSetGroupDrag (int id, bool on) override;
    void ButtonSetTextColour (int id, juce::uint32 argb) override;
    void ButtonSetStateTextColour (int id, juce::uint32 argb, int state) override;
    bool ButtonDragFileOut (int id, const char* path) override;
    int ToggleCreate (ZTControlDescriptor* descriptor, juce::uint8 initialState, int radioGroupId) override;
    void ToggleSetOnOverlayImage (int id, const char* name, int state) override;
    void ToggleSetOnTextColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha, int state) override;
    int LabelCreate (ZTControlDescriptor* descriptor, const char* text) override;
    void LabelSetText (int id, const char* text) override;
    void LabelSetTextColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void LabelSetBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void LabelSetOutlineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void LabelSetEditingBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void LabelSetFont (int id, const char* fontName, int height, bool bold, bool italic) override;
    void LabelSetJustification (int id, int justificationFlags) override;
    void LabelSetHoverTextColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void LabelSetHoverColouring (int id, bool on) override;
    void LabelSetNumberEditing (int id, bool on) override;
    void LabelSetNumberRange (int id, int minimum, int maximum) override;
    void LabelSetNumberStep (int id, int step) override;
    void LabelSetNumberWheel (int id, bool on) override;
    void LabelSetEditingTextColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void LabelSetEditingOutlineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void LabelSetBorder (int id, int pixels) override;
    void LabelSetEditable (int id, bool onSingleClick, bool onDoubleClick) override;
    void LabelSetMultiLine (int id, bool on) override;
    void LabelSetHorizontalScale (int id, double scale) override;
    void LabelSetKerning (int id, float factor) override;
    void LabelSetLineSpacing (int id, float spacing) override;
    void LabelSetMaxLines (int id, int lines) override;

    // Shapes and scroll bars: ModuleHostShapeSlots.cpp.
    int EllipseCreate (ZTControlDescriptor* descriptor) override;
    void EllipseSetFillColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void EllipseSetOutlineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void EllipseSetOutlineThickness (int id, int thickness) override;
    int LineCreate (ZTControlDescriptor* descriptor) override;
    void LineSetColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void LineSetThickness (int id, float thickness) override;
    void LineSetStart (int id, int x, int y) override;
    void LineSetEnd (int id, int x, int y) override;
    void LineSetPoints (int id, int x1, int y1, int x2, int y2) override;
    void LineSetArrow (int id, bool on) override;
    void LineSetArrowWidth (int id, float width) override;
    void LineSetArrowLength (int id, float length) override;
    int RectangleCreate (ZTControlDescriptor* descriptor) override;
    void RectangleSetFillColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void RectangleSetOutlineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void RectangleSetOutlineThickness (int id, int thickness) override;
    void RectangleSetCornerRadius (int id, int radius) override;
    int ScrollbarCreate (ZTControlDescriptor* descriptor, bool vertical, bool autoHide) override;
    void ScrollbarSetRangeLimits (int id, int minimum, int maximum) override;
    void ScrollbarSetRangeSize (int id, int size) override;
    void ScrollbarSetStepSize (int id, int step) override;
    void ScrollbarSetPosition (int id, int start) override;
    void ScrollbarSetThumbColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void ScrollbarSetBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void ScrollbarSetThumbCornerSize (int id, double size) override;

    // The ADSR envelope: ModuleHostEnvelopeSlots.cpp. Slot 295 may come from any thread: off the
    // message thread it only hands the latest progress to the envelope, which places its marker
    // on the message thread.
    int ADSRCreate (ZTControlDescriptor* descriptor) override;
    void ADSRSetAttackTimeRange (int id, double minimum, double maximum) override;
    void ADSRSetDecayTimeRange (int id, double minimum, double maximum) override;
    void ADSRSetSustainLevelRange (int id, double minimum, double maximum) override;
    void ADSRSetReleaseTimeRange (int id, double minimum, double maximum) override;
    void ADSRSetAttackTime (int id, double time) override;
    void ADSRSetDecayTime (int id, double time) override;
    void ADSRSetSustainLevel (int id, double level) override;
    void ADSRSetReleaseTime (int id, double time) override;
    void ADSRShowNodes (int id, bool show) override;
    void ADSRSetLineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void ADSRSetNodeSkin (int id, const char* skinId) override;
    void ADSRSetLineThickness (int id, float thickness) override;
    void ADSRSetAttackSkew (int id, double skew) override;
    void ADSRSetDecaySkew (int id, double skew) override;
    void ADSRSetSustainSkew (int id, double skew) override;
    void ADSRSetReleaseSkew (int id, double skew) override;
    void ADSRSetProgress (int id, bool show, int segment, double progress) override;
    void ADSRSetMarkerSkin (int id, const char* skinId) override;

    // Curve editors: ModuleHostCurveSlots.cpp.
    int CurveCreate (ZTControlDescriptor* descriptor) override;
    void CurveSetRange (int id, float a, float b) override;
    void CurveSetStartLevel (int id, float level) override;
    void CurveSetEndLevel (int id, float level) override;
    void CurveSetControlPoint1 (int id, float x, float y) override;
    void CurveSetControlPoint2 (int id, float x, float y) override;
    void CurveSetCurveThickness (int id, float thickness) override;
    void CurveSetBorderThickness (int id, float thickness) override;
    void CurveSetRoundedCorners (int id, bool on) override;
    void CurveSetEditable (int id, bool on) override;
    void CurveSetHorizontal (int id, bool on) override;
    void CurveSetBackgroundColour (int id, juce::uint32 argb, int index) override;
    void CurveSetCurveColour (int id, juce::uint32 argb, int index) override;
    void CurveSetBorderColour (int id, juce::uint32 argb, int index) override;
    void CurveSetGuideColour (int id, juce::uint32 argb, int index) override;
    void CurveSetOrder (int id, int order) override;
    void CurveSetControlMode (int id, int mode) override;
    bool CurveIsEditable (int id) override;
    bool CurveGetEditable (int id) override;
    int CurveGetControlMode (int id) override;
    int CurveGetOrder (int id) override;
    void CurveGetControlPointPositions (int id, juce::Point<float>* p1, juce::Point<float>* p2) override;
    void CurveGetEndPointPositions (int id, juce::Point<float>* start, juce::Point<float>* end) override;
    void CurveGetNormalisedControlPoints (int id, float* x1, float* y1, float* x2, float* y2) override;
    juce::Point<float> CurveEvaluate (int id, float t) override;
    juce::Point<float> CurveGetPoint (int id, float t) override;

    // Module services: menus from text lists and the plugin properties.
    int ShowPopupMenu (const char* const* texts, int count, int tickedIndex, int componentId) override;
    bool HasPluginProperty (const char* name) override;
    bool RemovePluginProperty (const char* name) override;
    juce::var GetPluginProperty (const char* name) override;
    int GetPluginPropertyDataSize (const char* name) override;
    bool GetPluginPropertyData (const char* name, void* destination) override;
    void SetPluginPropertyData (const char* name, const void* data, int size) override;
    void SetPluginProperty (const char* name, const juce::var& value) override;

    // Component containers.
    void ComponentContainerAddGroup (int id, const char* name) override;
    int ComponentContainerCreate (ZTControlDescriptor* descriptor) override;
    void ComponentContainerRemoveGroup (int id, const char* name) override;
    void ComponentContainerShowGroup (int id, const char* name) override;
    void ComponentContainerAddToGroup (int id, int childId, const char* groupName) override;
    void ComponentContainerRemoveFromGroup (int id, int childId, const char* groupName) override;
    bool ComponentContainerAddChild (int id, int childId) override;
    bool ComponentContainerAddChild2 (int id, int childId) override;
    void ComponentContainerShowAll (int id) override;

    // Layouts.
    void LayoutCreate (const char* name, int width, int height) override;
    void LayoutRemove (const char* name) override;
    bool LayoutAddComponent (const char* layoutName, int componentId, int x, int y) override;
    void LayoutSelect (const char* name) override;

    // Groups owned by other subsystems: ModuleHostGroupSlots.cpp.
    // The on-screen keyboard: forwarded to the registered KeyboardSlotHandler.
    int CreateKeyboard (ZTControlDescriptor* descriptor, int orientation) override;
    void SetKeyboardColours (int id, juce::uint32 colour1, juce::uint32 colour2, juce::uint32 colour3, juce::uint32 colour4, juce::uint32 colour5, juce::uint32 colour6, juce::uint32 colour7, juce::uint32 colour8, juce::uint32 colour9, juce::uint32 colour10) override;
    void SetKeyboardKeyWidth (int id, float keyWidth, float blackWidthRatio, float blackLengthRatio) override;
    void SetKeyboardRange (int id, int lowest, int highest) override;
    void SetKeyboardScrollButtonsVisible (int id, bool visible) override;
    void SetKeyboardScrollButtonWidth (int id, int width) override;
    void SetKeyboardVelocity (int id, float velocity, bool usePointerPosition) override;
    void SetKeyboardMidiChannel (int id, int channel) override;
    bool IsKeyboardNoteOn (int id, int channel, int note) override;
    void KeyboardNoteOn (int id, int channel, int note, float velocity) override;
    void KeyboardNoteOff (int id, int channel, int note, float velocity) override;
    void KeyboardAllNotesOff (int id, int channel) override;
    void SetKeyboardKeyLabel (int id, int note, const char* text) override;
    void RemoveKeyboardKeyLabel (int id, int note) override;
    void ClearKeyboardKeyLabels (int id) override;
    void SetKeyboardKeyMapping (int id, int keyCode, int noteOffset) override;
    void RemoveKeyboardKeyMapping (int id, int noteOffset) override;
    void SetKeyboardKeyMappingOctave (int id, int octave) override;
    void SetKeyboardShowKeyLabels (int id, bool show) override;
    void SetKeyboardOctaveForMiddleC (int id, int octave) override;
    int GetKeyboardOctaveForMiddleC (int id) override;
    void SetKeyboardOrientation (int id, int orientation) override;
    void KeyboardProcessMidiBuffer (int id, juce::MidiBuffer* buffer) override;

    // Sounds and sound views: forwarded to the registered SoundSlotHandler.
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
    void SetSoundViewColours (int id, juce::uint8 byte1, juce::uint8 byte2, juce::uint8 byte3, juce::uint8 byte4, juce::uint8 byte5, juce::uint8 byte6, juce::uint8 byte7, juce::uint8 byte8, juce::uint8 byte9, juce::uint8 byte10, juce::uint8 byte11, juce::uint8 byte12) override;
    void SetSoundViewPlayedColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void SetSoundViewWaveformColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void SetSoundViewBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;
    void SetSoundViewFourthColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha) override;

    // Canvases: forwarded to the registered CanvasSlotHandler.
    int CreateCanvas (ZTControlDescriptor* descriptor, int width, int height) override;
    void SetCanvasHighResolution (int id, bool on) override;
    void RepaintCanvas (int id) override;
    void RepaintCanvasArea (int id, int x, int y, int width, int height) override;

    // Jacks and multi-jacks: forwarded to the registered JackSlotHandler.
    int CreateJack (ZTControlDescriptor* descriptor, int kind) override;
    void AddJackToMultiJack (int jackId, int multiJackId) override;
    int CreateMultiJack (ZTControlDescriptor* descriptor, int kind) override;

    // The module's pages in the preference panel: forwarded to the registered PreferencePageSlotHandler.
    void AddPreferencePage (void* page) override;
    void SetModulePagesFirst (bool first) override;
    void RemovePreferencePage (void* page) override;

private:
    /** The steps every create slot shares: descriptor, names, registration with the container,
        shown on top of it. Answers the new id; without a container the widget is deleted and the
        answer is 0. */
    int adoptWidget (std::unique_ptr<ZTComponent> widget, ZTControlDescriptor* descriptor);

    /** Slot 12 without the preset list's hiding and showing. */
    void zoom (int id, double factor);

    /** The GUI manager when a module dialog may open now: on the message thread, while no file
        chooser is open. */
    GuiManager* dialogGuiManager();

    /** The instance core new widgets are made with. */
    ZTCore* widgetCore();

    /** The widget with that id when it is of that kind, else null. */
    template <typename Widget>
    Widget* findWidget (int id)                               { return dynamic_cast<Widget*> (find (id).get()); }

    /** The id of the module's image resource of that name; null for none. */
    juce::Uuid imageResource (const char* name);

    /** The id of the module's resource of that name and type; null for none. */
    juce::Uuid moduleResource (const char* name, const char* typeName);

public:
    /** Runs use (ZTComponent&) with the component of that id while it cannot be deleted (see
        ModuleHostLink::UseComponent); nothing for an unknown id. Any thread; no allocation. The
        one rule of every slot that may come from another thread, the group handlers' too. */
    template <typename Use>
    void useComponent (int id, Use&& use)
    {
        if (id <= 0)
            return;

        ZTComponent::EnsureIdAbove (id);
        using Fn = std::remove_reference_t<Use>;
        link.UseComponent (id, [] (ZTComponent* c, void* context)
        {
            if (c != nullptr)
                (*static_cast<Fn*> (context)) (*c);
        }, &use);
    }

private:

    /** The component with that id, held weakly for the slot; id 0 and below find nothing. Use
        only on the message thread, or through useComponent. */
    juce::WeakReference<ZTComponent> find (int id);
    juce::Component* findOwner (int id);
    ZTComponentContainer* findComponentContainer (int id);

    bool chooseFile (const char* title, const char* initialPath, const char* patterns, char* result, bool save);
    bool addUndo (const char* name, const char* transaction, double undoValue, juce::MemoryBlock undoData,
                  double redoValue, juce::MemoryBlock redoData);

    template <typename Sample>
    void readInput (juce::AudioBuffer<Sample>& buffer, const HostAudioState::Bus& bus, double* left, double* right);
    template <typename Sample>
    void writeOutput (juce::AudioBuffer<Sample>& buffer, int bus, double left, double right);

    ModuleHostLink& link;
    HostAudioState& audio;
    juce::MidiBuffer midiOutput;
    juce::CriticalSection lock;
    juce::String moduleFile;
    std::atomic<bool> moduleLoading { false };
    char currentLayoutName[1024] {};
    FileChooserRunner chooserRunner;
    std::atomic<KeyboardSlotHandler*> keyboardHandler { nullptr };
    std::atomic<SoundSlotHandler*> soundHandler { nullptr };
    std::atomic<CanvasSlotHandler*> canvasHandler { nullptr };
    std::atomic<JackSlotHandler*> jackHandler { nullptr };
    std::atomic<PreferencePageSlotHandler*> preferencePageHandler { nullptr };

    JUCE_DECLARE_NON_COPYABLE (ModuleHost)
};

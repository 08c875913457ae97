#pragma once

#include "framework/host/HostAudioState.h"
#include "framework/host/ZTHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ModuleHostLink;
class ZTComponent;
class ZTCore;
class ZTComponentContainer;

/** The host table of one plugin instance: what a loaded module calls to reach the framework.
    Every slot that names a component looks it up by id through the instance and does nothing
    (answering 0, false or null) for id 0, an unknown id or a component that has gone; texts from
    the module are copied on entry and a null text reads as empty.

    Threads, per slot: the audio slots (1, 2, 3, 259) run on the audio thread and touch only the
    audio state and the MIDI output; slots 26, 33, 34, 35 and 272 may come from any thread and queue
    their widget work through the component's thread-safe setters; slot 22 runs its function on
    the message thread and waits; slots 19, 20 and 258 refuse to run off the message thread; every
    other slot belongs on the message thread. The module file and the loading flag are set by the
    loader on the message thread; the loading flag is atomic since processing reads it. */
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

    /** Replaces the native file chooser (tests, or a shell with its own dialogs). */
    void SetFileChooserRunner (FileChooserRunner runner)     { chooserRunner = std::move (runner); }

    juce::MidiBuffer& GetMidiOutput() noexcept                { return midiOutput; }
    void SetModuleFile (const juce::String& path)             { moduleFile = path; }
    const juce::String& GetModuleFile() const noexcept        { return moduleFile; }
    void SetModuleLoading (bool loading) noexcept             { moduleLoading = loading; }
    bool IsModuleLoading() const noexcept                     { return moduleLoading; }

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
    void SetModuleSkin (const char* name) override;
    bool AddUndoData (const char* name, const char* transaction, const void* undoData, int undoSize,
                      const void* redoData, int redoSize) override;
    bool AddUndoValue (const char* name, const char* transaction, double undoValue, double redoValue) override;
    void ZoomToComponent (int id, double factor) override;
    const char* GetPluginName() override;
    void StartGuiTimer (int timerId, int intervalMs) override;
    void StopGuiTimer (int timerId) override;
    bool IsGuiTimerRunning (int timerId) override;
    bool QueryHost (int code, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                    std::intptr_t, void* argument8, std::intptr_t, std::intptr_t, void* argument11) override;
    bool ChooseFileToOpen (const char* title, const char* initialPath, const char* patterns, char* result) override;
    bool ChooseFileToSave (const char* title, const char* initialPath, const char* patterns, char* result) override;
    void* CallOnMessageThread (ZTMessageThreadFunction function, void* data) override;
    void AddModuleNote (const char* text) override;
    bool IsSpecialPresetCategory (const char* name) override;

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

private:
    /** The steps every create slot shares: descriptor, names, registration with the container,
        shown on top of it. Answers the new id; without a container the widget is deleted and the
        answer is 0. */
    int adoptWidget (std::unique_ptr<ZTComponent> widget, ZTControlDescriptor* descriptor);

    /** The instance core new widgets are made with. */
    ZTCore* widgetCore();

    /** The widget with that id when it is of that kind, else null. */
    template <typename Widget>
    Widget* findWidget (int id)                               { return dynamic_cast<Widget*> (find (id).get()); }

    /** The id of the module's image resource of that name; null for none. */
    juce::Uuid imageResource (const char* name);

    /** The component with that id, held weakly for the slot; id 0 and below find nothing. */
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

    JUCE_DECLARE_NON_COPYABLE (ModuleHost)
};

#pragma once

#include "framework/component/MPEControlMapping.h"
#include "framework/component/ZTControlDescriptor.h"
#include "framework/component/ZTSkin.h"
#include "ui/ZTComponentInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class AutoParameter;
class DrovResource;
class GuiManager;
class ModuleContainerLink;
class ThreadSafeDrovixComponentManager;
class ZTCore;

/** The framework part of every widget a module can create: its process-wide id, the module's
    control descriptor, names, skin and theme skins, mouse forwarding to the module, and setters
    that may be called from any thread.

    A widget derives from its JUCE component class first and from ZTComponent second; that JUCE
    component is the owner, which a ZTComponent never owns.

    Threads: everything runs on the message thread except the thread-safe setters (SetPosition,
    SetEnabled, SetVisible, SetSkinId, RepaintThreadSafe, SetValueThreadSafe,
    SetNormalisedValueThreadSafe, SetDoublePropertyThreadSafe, NotifyHostThreadSafe, and
    SetValueFromModule, whose skip-next-bubble flag is atomic). Off the message thread these touch
    no field but the atomic pending-value slot: they may notify the module at once through the
    widget's own setter with updateWidget false, then queue an updater with the instance's update
    manager (the value setters only when none of theirs waits yet). Off the message thread they
    are safe only while the widget cannot be deleted: the host slots that may run there hold the
    container's registry lock for the call, and the deleting code unregisters under that lock
    first. The host-parameter pointer is atomic, since slot 26 reads it there (see hostParameter).
    The id counter is atomic, since look-ups that raise it may run on any thread. The weak-reference object is
    made in the constructor, so updaters made on other threads only share it. */
class ZTComponent : public juce::AsyncUpdater,
                    public ZTComponentInterface
{
public:
    /** Takes the next id; with an owner, the owner stops wanting keyboard focus and gets the id
        as its component ID. */
    ZTComponent (ZTCore* core, juce::Component* owner);

    /** Unregisters from the module container, tells the deletion watchers (while the descriptor
        and the MPE row still stand), then makes every weak reference read null. The descriptor and a host parameter handed over are neither deleted
        nor called; an own parameter never handed over goes with the widget. */
    ~ZTComponent() override;

    //==============================================================================
    // The operations widgets override, in the order of the module's table.

    void handleAsyncUpdate() override;

    /** Releases the skin; widget classes then delete themselves. */
    virtual void Destroy();

    virtual bool HasState()                                           { return false; }
    virtual void LoadState (const juce::ValueTree&)                   {}
    virtual void SaveState (juce::ValueTree&)                         {}

    /** Whether a saved state holds this widget's values; one missing from a preset gets its
        default instead. Widgets that save under other keys than their name answer for those. */
    virtual bool IsInState (const juce::ValueTree& tree) const        { return tree.hasProperty (GetName()); }

    /** The resources the widget uses: those of its skin, its extra ones, then those of every
        theme skin it knows, each once. */
    virtual void CollectResources (juce::Array<DrovResource*>& list);
    virtual void CollectExtraResources (juce::Array<DrovResource*>&)  {}

    virtual void ApplySkin (ZTSkin&)                                  {}
    virtual void SkinReleasing()                                      {}
    virtual void ReleaseSkin();

    /** The widget class's type name, under which its skin items are looked up. */
    virtual juce::String GetTypeName()                                { return {}; }

    /** Stores the name and makes it the owner's component name. */
    virtual void SetName (const juce::String& newName);
    virtual void SetDisplayName (const juce::String& newDisplayName)  { displayName = newDisplayName; }

    /** The descriptor's tooltip text; empty without a descriptor. */
    virtual juce::String GetTooltipText();
    virtual bool HasValueBubble()                                     { return false; }

    virtual void SetValue (double, bool /*updateWidget*/, bool /*notifyModule*/, bool /*flag*/) {}

    /** Clamps to 0...1 and hands the value to SetValue. */
    virtual void SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify);
    virtual void SetDoubleProperty (double, const juce::String&, bool, bool) {}
    virtual double NormalisedToValue (double normalised)              { return normalised; }
    virtual double ValueToNormalised (double)                         { return 0.0; }
    virtual double GetNormalisedValue()                               { return 0.0; }
    virtual double GetValue()                                         { return 0.0; }
    virtual bool IsValueControl()                                     { return false; }
    virtual bool IsValueEditable()                                    { return false; }
    virtual bool IsInRadioGroup()                                     { return false; }
    virtual bool HasControlMenu()                                     { return true; }

    /** A value the user typed in the value bubble: a finite value goes to the module's value-text
        entry with the text as typed, when there is a module and a descriptor. */
    virtual void SetValueFromText (double value, juce::String text);

    /** Resizes the owner, keeping its position. */
    virtual void SetSize (int width, int height);

    /** Moves the owner, keeping its size. Any thread. */
    virtual void SetPosition (int x, int y);

    /** Adds or removes the child's owner as a child of this owner; false when an owner is missing. */
    virtual bool AddChild (ZTComponent* child);
    virtual bool RemoveChild (ZTComponent* child);

    virtual bool IsDiscrete()                                         { return false; }
    virtual int GetNumSteps()                                         { return 0; }
    virtual bool IsMouseForwarded()                                   { return mouseForwarded; }
    virtual bool InterceptsMouseClicks()                              { return IsMouseForwarded(); }

    /** Tells the host of the widget's current value when it differs from the parameter's.
        Off the message thread it is queued. */
    virtual void NotifyHostThreadSafe();

    /** Repaints an area of the owner (zero width and height: all of it). Off the message thread,
        or with queue, the repaint is queued. */
    virtual void RepaintThreadSafe (juce::Rectangle<int> area, bool queue);

    /** Off the message thread the module hears the value at once, on the calling thread, and the
        widget shows it after the next drain of the update queue. */
    virtual void SetNormalisedValueThreadSafe (double normalised, bool updateWidget, bool notifyModule, bool notify);
    virtual void SetValueThreadSafe (double value, bool updateWidget, bool notifyModule, bool ignored, bool flag);
    virtual void SetDoublePropertyThreadSafe (double value, const juce::String& propertyName, bool a, bool b);

    /** Shows the latest value a thread-safe value setter left off the message thread, once.
        Message thread. */
    void ApplyPendingValue();

    /** Forgets a value left off the message thread and not shown yet: a value the widget gets
        now is newer, and the older one must not overwrite it later (a restored state's value
        replaced by the one the module set when it made the widget). Called before the new value
        is set, so a value left after it still wins. Message thread. */
    void DropPendingValue() noexcept                                 { pendingValueQueued.store (false); }

    /** The id of the module's resource `name` for this widget type; null without a container. */
    virtual juce::Uuid FindResourceId (const juce::String& name);

    /** With a bounds pointer and an owner: the owner's local bounds, and 0. Otherwise 2. */
    virtual int GetShape (juce::Rectangle<int>* bounds, juce::Path* shape);

    //==============================================================================
    int GetId() const noexcept                                        { return id; }

    /** Gives the component an id and keeps the process-wide counter above it. */
    void SetId (int newId, bool setOwnerId);

    /** Hands out the next id of the process. */
    static int NextId();

    /** Raises the counter, when needed, so that no later id is `usedId` or below. Ids from
        maxCountedId up are left alone: no widget is ever given one, and the counter never
        comes near the end of int32. Any thread. */
    static void EnsureIdAbove (int usedId);
    static constexpr int maxCountedId = 1 << 30;

    //==============================================================================
    juce::Component* GetOwner() const noexcept                        { return owner; }
    ZTCore* GetCore() const noexcept                                  { return core; }
    GuiManager* GetGuiManager() const noexcept;
    ModuleContainerLink* GetContainer() const noexcept;
    juce::UndoManager* GetUndoManager() const noexcept;
    bool IsFileDialogOpen() const noexcept;

    ZTCoreInterface* GetInstanceCore() const override;
    juce::Component* GetOwnerComponent() const override               { return owner; }

    ZTControlDescriptor* GetDescriptor() const noexcept               { return descriptor; }
    void SetDescriptor (ZTControlDescriptor* d) noexcept              { descriptor = d; }

    const juce::String& GetName() const noexcept                      { return name; }
    const juce::String& GetDisplayName() const noexcept               { return displayName; }

    //==============================================================================
    /** Loads the registered skin with that id and applies it; true when a skin is loaded. Off the
        message thread the load is queued and the answer is true. */
    bool SetSkinId (const juce::Uuid& skinId);

    /** Switches to the module's skin of that name; the first name ever given becomes the default
        that themes fall back to. */
    void SetSkinName (const juce::String& skinName);

    bool IsSkinLoaded() const noexcept                                { return skinLoaded; }
    ZTSkin& GetSkin() noexcept                                        { return skin; }
    const juce::String& GetSkinName() const noexcept                  { return skinName; }
    const juce::String& GetDefaultSkinName() const noexcept           { return defaultSkinName; }

    void ClearThemeSkins();
    void SetThemeSkin (const juce::String& theme, const juce::String& themeSkinName);

    /** Switches to the theme's skin, or to the default skin when the theme names none. */
    void ApplyTheme (const juce::String& theme);

    /** What a widget does when its owner is shown or hidden: shown without a loaded skin, it
        takes its remembered skin back by name; hidden with one loaded, it gives it back while
        hidden widgets release their images. Widgets call it from visibilityChanged. */
    void FollowVisibility (bool visible);

    /** Whether hidden widgets give their images back: the framework's switch, on by default. */
    static bool ReleasesHiddenImages();

    //==============================================================================
    /** Any thread. */
    void SetEnabled (bool enabled);

    /** Any thread; nothing while the widget sits in the toolbar. */
    void SetVisible (bool visible);

    void SetInToolbar (bool inToolbar) noexcept                       { isInToolbar = inToolbar; }
    bool IsInToolbar() const noexcept                                 { return isInToolbar; }

    /** Scales the owner uniformly about its origin. */
    void SetScale (double scale);
    int GetWidth() const;
    int GetHeight() const;

    /** Moves the owner to a z-order index among its siblings, keeping its bounds. */
    void SetZOrder (int index);

    /** Whether some of the owner is on screen: it is showing and its bounds, clipped by every
        ancestor in turn, are not empty. */
    bool IsOnScreen() const;

    //==============================================================================
    void SetMouseForwarded (bool forwarded);
    void UpdateMouseInterception();
    void SetForwardClicksWhenDisabled (bool forward) noexcept         { forwardClicksWhenDisabled = forward; }

    /** Hand mouse events to the module's control callbacks while forwarding is on. Only a
        mouse-down may pass while the owner is disabled, and only with forwarding when disabled. */
    void ForwardMouseDown (const juce::MouseEvent& e);
    void ForwardMouseUp (const juce::MouseEvent& e);
    void ForwardMouseDrag (const juce::MouseEvent& e);
    void ForwardMouseMove (const juce::MouseEvent& e);
    void ForwardMouseDoubleClick (const juce::MouseEvent& e);
    void ForwardMouseModifiers (const juce::MouseEvent& e);

    //==============================================================================
    /** Gives the widget its place among the automatable controls and, in a plugin, its own host
        parameter (once). */
    void MakeAutomatable (int index);

    /** Any thread: slot 26 reads it off the message thread while it holds the registry lock. */
    AutoParameter* GetHostParameter() const noexcept                  { return hostParameter.load(); }

    /** Points the widget at a parameter someone else owns. One the widget still owned is kept
        until the widget goes, since a module's thread may be storing a value into it. */
    void SetHostParameter (AutoParameter* parameter);

    /** Returns the host parameter and forgets it; one the widget owned now belongs to the caller. */
    AutoParameter* TakeHostParameter();

    void BeginHostGesture();
    void EndHostGesture();

    /** Sends the widget's value to the host when it differs from the parameter's, optionally
        inside a change gesture. */
    void PushValueToHost (bool withGesture);

    /** A value the module set: shown without a value bubble and not sent back to the module. */
    void SetValueFromModule (double value);

    /** Whether this process is the standalone application, where host parameters never exist. */
    static bool IsStandalone();

    //==============================================================================
    /** The right-click menu of a mappable control: the module's own entries, value editing, MPE
        assignment and MIDI learning, shown through the GUI manager's menu runner at the screen
        position; returns once the chosen entry is done. With learnEntriesOnly only the module's
        entries and the learning entries show. Nothing happens unless the component has an owner,
        is mappable and has a parameter index. */
    void ShowControlMenu (juce::Point<int> screenPosition, bool learnEntriesOnly);

    /** Module events of the control menu: the module adds entries (event 50, pointer to a
        ZTMenuItemList) and hears which one was chosen (event 51, index in the second integer). */
    static constexpr int menuEntriesEvent = 50;
    static constexpr int menuEntryChosenEvent = 51;

    /** The value as the module formats it (its control text); the tooltip text without a module
        or a descriptor. */
    juce::String GetValueText();

    /** The control's MPE row, copied; null removes it. The descriptor hears whether MPE drives
        the control and, when the module has MPE on, which of its settings changed. */
    void SetMPEAssignment (const MPEControlMapping* row);
    const MPEControlMapping* GetMPEAssignment() const noexcept        { return mpeAssignment.get(); }

    /** One MPE channel's value for the module (clamped to -1...1), or 0 with reset. Only with an
        assignment and a descriptor, and only for channels 0 to 15. Message thread, like
        SetMPEAssignment: a caller on another thread holds the MPE mapping manager's lock around
        both, since the assignment and the descriptor's MPE fields have no lock of their own. */
    void SetMPEChannelValue (int channel, double value, bool flag, bool reset);

    //==============================================================================
    /** Told when a component is being deleted, before its weak references turn null. */
    class DeletionWatcher
    {
    public:
        virtual ~DeletionWatcher() = default;
        virtual void ComponentDeleted (ZTComponent& component) = 0;
    };

    void AddDeletionWatcher (DeletionWatcher* watcher);
    void RemoveDeletionWatcher (DeletionWatcher* watcher);

    //==============================================================================
    // Fields other parts of the framework read and write directly.
    bool skipNextUndo = false;
    bool undoable = true;
    bool mappable = false;
    bool hasDefault = false;
    double defaultValue = 0.0;
    juce::String defaultText;
    std::atomic<bool> skipNextBubble { false };   // set by SetValueFromModule on any thread
    bool ordinaryTooltip = false;
    int parameterIndex = -1;

private:
    bool isOnMessageThread() const;
    bool canForward() const;
    bool ownerIsEnabled() const;
    juce::Point<int> positionIn (const juce::MouseEvent& e) const;
    void queue (std::unique_ptr<class TSUpdaterBase> updater);
    void storePendingValue (double value, int mode);

    // The value slot of the thread-safe value setters: written on any thread, applied on the
    // message thread; the queued flag keeps one updater at most in the queue for it.
    enum { pendingNormalised = 1, pendingUpdatesWidget = 2, pendingNotifies = 4 };
    std::atomic<double> pendingValue { 0.0 };
    std::atomic<int> pendingValueMode { 0 };
    std::atomic<bool> pendingValueQueued { false };

    ZTControlDescriptor* descriptor = nullptr;
    // Written on the message thread; read there and by slot 26 on a module's thread, hence atomic.
    // A parameter the widget made and then let go of stays in retiredHostParameter: the pointer
    // that thread read before the change must still name a parameter until the widget is gone,
    // and a widget goes only after it has left the registry, under the registry lock the slot holds.
    std::atomic<AutoParameter*> hostParameter { nullptr };
    std::unique_ptr<AutoParameter> ownHostParameter;   // made by MakeAutomatable, not handed over yet
    std::unique_ptr<AutoParameter> retiredHostParameter;
    std::unique_ptr<MPEControlMapping> mpeAssignment;
    bool hostParameterCreated = false, gestureOpen = false;
    bool isInToolbar = false;
    juce::String name, displayName;
    bool mouseForwarded = false;
    bool forwardClicksWhenDisabled = false;
    ZTCore* core = nullptr;
    int id = 0;
    juce::Component* owner = nullptr;
    ZTSkin skin;
    bool skinLoaded = false;
    juce::ListenerList<DeletionWatcher> deletionWatchers;
    juce::HashMap<juce::String, juce::String> themeSkins;
    juce::String defaultSkinName, skinName;

    static std::atomic<int> idCounter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTComponent)
    JUCE_DECLARE_NON_COPYABLE (ZTComponent)
};

#pragma once

#include "framework/component/CableLayer.h"
#include "framework/modular/patch/CableDragging.h"
#include "framework/modular/patch/CableDrawers.h"
#include "services/ZTPrefsOptions.h"
#include "ui/StateImageSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class Cable;
class ZTCore;
class ZTJack;
class ZTMultiJack;

/** The patch cables of one module container: a see-through layer over the module's panel that
    keeps the cables and the jacks that may take them, connects and removes cables (with undo
    records), colours new cables, shows or hides them, holds their look and animation settings,
    runs the timers that swing the cables and move their signal dots, and saves the cables in
    presets and its own settings in the plugin state.

    Settings: while anyone holds the preferences the block inside them is the one in use (shared
    by every manager of the process), else the manager's own.

    Timers: 0 moves the signal dots (every 150 ms), 1 spawns them (the intensity's interval), 2
    swings the bends (20 ms, or 50 ms with preferences users and no OpenGL).

    Threads: message thread only, no lock. */
class CableMgr : public CableLayer,
                 private juce::MultiTimer
{
public:
    /** A float in 0..1; JUCE's system random generator by default. */
    using RandomSource = std::function<float()>;

    /** The pointer's position on screen; JUCE's mouse position by default. */
    using PointerSource = std::function<juce::Point<float>()>;

    /** Wall-clock milliseconds; JUCE's clock by default. */
    using ClockSource = std::function<juce::int64()>;

    /** The refusal a full group answers with; the look and feel's alert sound by default. */
    using AlertSound = std::function<void()>;

    explicit CableMgr (ZTCore& core, RandomSource random = {}, PointerSource pointer = {});

    /** Removes every cable without undo records. */
    ~CableMgr() override;

    //==============================================================================
    /** A new cable of that type (0 mono, 1 MIDI, 2 poly) at the end of the list, without ends. */
    Cable* CreateCable (int type);

    /** Joins two jacks with a new cable; null when jack `a` is unknown. The caller makes sure
        the kinds complement each other and the jacks are free. A new colour is always drawn,
        also when one is given. */
    Cable* ConnectJacks (int a, int b, bool recordUndo, std::optional<juce::Colour> colour = {});

    /** 1 when the cable was removed, 0 when there is none of that id. */
    int DisconnectCable (int cableId, bool recordUndo);

    /** Detaches and deletes every cable, without undo records. */
    void RemoveAllCables() override;

    /** Every cable re-reads its ends. */
    void RefreshAllCables();

    ZTJack* FindJackById (int id) const;
    Cable* FindCableById (int id) const;
    const juce::OwnedArray<Cable>& GetCables() const noexcept { return cables; }

    ZTJack* GetHoverJack() const;
    int GetHoverJackId() const noexcept                      { return hoverJackId; }
    void SetHoverJack (int jackId);

    //==============================================================================
    juce::Colour GetNewCableColour() const override;
    void SetGlobalCableColour (bool random, juce::Colour colour) override;
    bool IsRandomColour() const noexcept                     { return randomCableColour; }

    void SetShowCables (bool show) override;
    bool IsShowingCables() const override                    { return showCables; }

    /** The alpha of see-through cables, 0..1. */
    float GetTransparency() const override                   { return transparency; }
    void SetTransparency (float alpha) override;

    void SetCableThickness (double scale);
    void SetSignalAnimationIntensity (double intensity, bool store);

    /** Takes over the preferences' values. */
    void ApplyCablePrefs();

    CableSettings& GetCableSettings();
    const CableSettings& GetCableSettings() const;

    //==============================================================================
    /** The preset's "cables": one "cable_<index>" child per cable whose ends lie in multi-jacks. */
    void SaveCables (juce::ValueTree& tree) const;

    /** Connects the cables of a preset's "cables"; each failure is logged and skipped. */
    void LoadCables (const juce::ValueTree& tree);

    /** The plugin state's "cableMgr" child. */
    void SaveState (juce::ValueTree& state) const;
    void LoadState (const juce::ValueTree& state);

    juce::UndoManager* GetUndoManager() const;
    ZTCore& GetCore() const noexcept                         { return core; }

    void SetPointerSource (PointerSource source);
    void SetClock (ClockSource source);
    void SetAlertSound (AlertSound sound);
    juce::int64 GetNowMs() const                             { return clock(); }
    void PlayAlertSound()                                    { alertSound(); }

    //==============================================================================
    // Patching with the mouse: the jacks and groups call these (see CableDragging).

    /** Pulls the jack's cable off it, or a new one out of it; with allCables the other cables of
        the jack's group come along. The position is in this manager's coordinates. */
    void BeginCableDrag (ZTJack& jack, juce::Point<float> position, bool allCables) { dragging.Begin (jack, position, allCables); }
    void ContinueCableDrag (juce::Point<float> position, const juce::MouseEvent& e) { dragging.Continue (position, e); }
    void EndCableDrag (juce::Point<float> position)          { dragging.End (position); }

    /** Click-to-connect: armed by a Ctrl-click, off again once Ctrl is let go. */
    void SetDragArmed (bool on)                              { dragging.SetArmed (on); }
    bool IsDragArmed() const noexcept                        { return dragging.IsArmed(); }
    void ArmedClickOnJack (ZTJack& jack)                     { dragging.ArmedClickOnJack (jack); }
    void ArmedClickOnMultiJack (ZTMultiJack& group)          { dragging.ArmedClickOnMultiJack (group); }
    void UpdateMultiJackEnablement (bool on, ZTJack* source) { dragging.UpdateMultiJackEnablement (on, source); }

    Cable* GetDraggedCable() const                           { return dragging.GetDraggedCable(); }
    const CableDragging& GetDragging() const noexcept        { return dragging; }
    const juce::Array<ZTJack*>& GetJacks() const noexcept    { return jacks; }

    //==============================================================================
    // What the cables and jacks use.

    void AddJack (ZTJack* jack);
    void RemoveJack (ZTJack* jack);
    int GetNumJacks() const noexcept                         { return jacks.size(); }

    /** No cable is being dragged. */
    bool IsNotDragging() const noexcept                      { return notDragging; }
    void SetNotDragging (bool flag) noexcept                 { notDragging = flag; }

    /** Makes a cable the dragged one (its areas are then invalidated on the drag drawer). */
    void SetDraggedCable (Cable* cable);
    DragCableDrawer& GetDragDrawer() noexcept                { return dragDrawer; }
    CableMgrCableDrawer& GetCableDrawer() noexcept           { return cableDrawer; }

    int GetBaseTimerInterval() const noexcept                { return baseTimerInterval; }
    juce::Drawable* GetPlugImage (int cableType) const;

    /** The plug picture's size in whole pixels; empty without a picture. */
    juce::Rectangle<int> GetPlugImageSize (int cableType) const noexcept
    {
        return cableType == 1 ? midiPlugSize : plugSize;
    }
    StateImageSet& GetDotImage() noexcept                    { return dotImage; }

    /** The pointer in this manager's coordinates. */
    juce::Point<float> GetPointerPosition() const;

    void RepaintCableArea (const Cable& cable, juce::Rectangle<int> area);
    void RepaintSignalArea (juce::Rectangle<int> area);

    //==============================================================================
    /** Cables near the pointer swerve away from it; a move without Ctrl ends click-to-connect. */
    void HandleMouseMove (const juce::MouseEvent& e) override;

    /** Heard from the container and everything in it: a click that lands on no jack or group
        without Ctrl ends click-to-connect. */
    void mouseUp (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;

    /** Heard as a listener too: passing them on to the parent, as components do, would deliver
        every wheel and pinch in the module twice. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void mouseMagnify (const juce::MouseEvent&, float) override {}

    void resized() override;

    bool IsTimerRunningFor (int timerId) const               { return isTimerRunning (timerId); }
    int GetTimerIntervalFor (int timerId) const              { return getTimerInterval (timerId); }

    /** One tick of a timer, as JUCE gives it. */
    void timerCallback (int timerId) override;

    static constexpr int dotMoveTimer = 0, dotSpawnTimer = 1, bendTimer = 2;

private:
    ZTJack* loadEnd (const juce::String& name, int index) const;
    void refreshDrawing();

    ZTCore& core;
    mutable RandomSource random;
    PointerSource pointer;
    ClockSource clock;
    AlertSound alertSound;
    CableSettings ownSettings;
    juce::OwnedArray<Cable> cables;
    juce::Array<ZTJack*> jacks;
    bool showCables = true;
    bool notDragging = true;
    bool restartPending = false;
    int hoverJackId = 0;
    int baseTimerInterval = 150;
    juce::WeakReference<Cable> draggedCable;

    DragCableDrawer dragDrawer;
    CableMgrCableDrawer cableDrawer { *this };
    CableMgrSignalDrawer signalDrawer { *this };
    std::unique_ptr<juce::Drawable> plugImage, midiPlugImage;
    juce::Rectangle<int> plugSize, midiPlugSize;   // asked for on every cable invalidation
    StateImageSet dotImage;
    CableDragging dragging { *this };
    juce::Component::SafePointer<juce::Component> listenedParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableMgr)
};

/** Makes a cable manager for each container of an instance; a core takes it as its cable-layer
    seam. */
class CableMgrFactory : public CableLayerFactory
{
public:
    std::unique_ptr<CableLayer> CreateCableLayer (ZTCore& core) override;
};

#pragma once

#include "framework/component/MPEMappingService.h"
#include "framework/component/ZTComponent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class ZTContainer;
class ZTCore;

/** The MPE assignments of one plugin instance: one row per assigned control, the pitch-bend
    range, the per-channel values the module reports turned into control values, undoable edits,
    the preset child "mpe", the module's MPE notifications (events 44 to 46) and the highlight of
    assignable controls. The instance core owns it.

    Rows keep a weak reference to their control and its name and id; undo records and loading find
    controls by name (then id), so they survive a module reload, and RebindControls binds rows
    again after one.

    Threads: HandleMPEValue runs on whatever thread the module reports on; everything else on the
    message thread. `lock` (re-entrant) guards `rows` and the control values written from them.
    The manager watches every control it binds: a control being deleted unbinds its rows under
    the lock before its descriptor and MPE row go, so a report on another thread never reaches a
    dying control. The pitch-bend fields and the highlight flag are message-thread only. */
class MPEMappingManager : public MPEMappingService,
                          private ZTComponent::DeletionWatcher
{
public:
    /** What the module hears: 44 MPE mode (1 or 0), 45 pitch-bend range (0: none), 46 the
        assignments changed. */
    enum ModuleEvent
    {
        mpeModeEvent = 44,
        pitchBendRangeEvent = 45,
        assignmentsChangedEvent = 46
    };

    static constexpr int defaultPitchBendRange = 48;
    static constexpr int minimumPitchBendRange = 2;
    static constexpr int maximumPitchBendRange = 96;

    explicit MPEMappingManager (ZTCore& core);
    ~MPEMappingManager() override;

    /** The manager of an instance, null when the instance has another kind or none. */
    static MPEMappingManager* Of (ZTCore& core);

    //==============================================================================
    /** Dimension 0 to 2 drives the rows of that dimension, 3 clears the channel of every
        assigned control; channels outside 0 to 15 change nothing. Any thread. */
    void HandleMPEValue (int dimension, int channel, double value, double bipolarValue, bool force) override;

    /** The control's menu: a fresh row (range 0 to 1, amount 1, linear), one undo step. */
    void AssignControl (ZTComponent* control, int paramType, int polarity, int relativeMode) override;

    /** Adds or replaces the control's row with `row`, bound to `control`. */
    void SetMapping (ZTComponent* control, const MPEControlMapping& row, bool withUndo);

    /** Tells the module (event 46) even when the control has no row. */
    void RemoveMapping (ZTComponent* control, bool withUndo) override;

    /** An index outside the rows does nothing. Records no transaction of its own. */
    void RemoveRow (int index, bool withUndo);

    /** Removes every row and restores range 48 with pitch bend in use, as one "Clear MPE" step. */
    void ClearAll (bool withUndo);

    /** The range is kept within 2 to 96 and switches pitch bend on. */
    void SetPitchBendRange (int range, bool withUndo, bool beginTransaction);
    void SetUsesPitchBend (bool uses, bool withUndo, bool beginTransaction);
    int GetPitchBendRange() const noexcept                   { return pitchBendRange; }
    bool GetUsesPitchBend() const noexcept                   { return usesPitchBend; }

    /** What the pitch undo records apply: a range (on, clamped) or 0 (off). */
    void ApplyPitchBendRange (int range);

    void SendMPESettingsToModule() override;

    /** After a module reload: each row finds its control by name again and gives it its row. */
    void RebindControls();

    //==============================================================================
    bool HasMapping (ZTComponent* control) override;
    bool GetMappingForControl (ZTComponent* control, MPEControlMapping& row) override;
    bool GetRow (int index, MPEControlMapping& row);
    int GetNumRows();

    /** The control a stored row names, by name, else by id; null when there is none. */
    ZTComponent* FindControl (const MPEControlMapping& row) const;

    /** A stable sort by a table column (1 Name ... 6 Curve). */
    void SortRows (int columnId, bool forwards);

    /** Negative when `a` goes before `b` in that column's order. */
    static int CompareRows (const MPEControlMapping& a, const MPEControlMapping& b, int columnId, bool forwards);

    void SetHighlightControls (bool highlight);
    bool GetHighlightControls() const noexcept               { return highlightControls; }

    void PaintMPEOverlay (juce::Graphics& g, juce::Component& component) override;

    //==============================================================================
    void SaveToValueTree (juce::ValueTree& tree);
    void LoadFromValueTree (const juce::ValueTree& tree);

    ZTCore& GetCore() const noexcept                         { return core; }
    const juce::CriticalSection& GetLock() const noexcept    { return lock; }

private:
    void ComponentDeleted (ZTComponent& component) override;

    /** Rows must hold the lock. */
    int indexOf (const ZTComponent* control) const;
    void bind (MPEControlMapping& row, ZTComponent* control);
    void watch (ZTComponent* control);

    ZTContainer* container() const;
    juce::UndoManager* undoManager() const;
    void beginTransaction (const juce::String& name) const;
    void record (juce::UndoableAction* action) const;
    void notifyModule (int event, double value) const;
    void refreshTab() const;
    static bool mpeModeOn();

    ZTCore& core;
    juce::CriticalSection lock;
    std::vector<MPEControlMapping> rows;          // guarded by lock
    std::vector<ZTComponent*> watched;            // message thread
    int pitchBendRange = defaultPitchBendRange;
    bool usesPitchBend = true;
    bool highlightControls = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEMappingManager)
};

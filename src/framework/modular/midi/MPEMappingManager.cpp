/*
 * Keeps the table that binds controls to MPE dimensions and passes incoming values on to the bound
 * controls. Edits change the rows under one lock, give the control its own assignment, record an
 * undo step when asked, and then refresh the tab and, where rows come or go, notify the module. A
 * row remembers its control's name and id, so it outlives the control: ComponentDeleted clears the
 * pointer and RebindControls finds a new control by name. The pitch bend range is kept beside the
 * rows and reported to the module as 0 while not in use.
 */
#include "framework/modular/midi/MPEMappingManager.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/PluginShell.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/MPEPitchUndo.h"
#include "framework/modular/midi/MPEUndo.h"
#include "services/ZTPrefs.h"
#include "services/ZTPrefsOptions.h"

#include <cmath>

MPEMappingManager::MPEMappingManager (ZTCore& instanceCore)
    : core (instanceCore)
{
}

// Each watched control is listed once, so one removal per entry is enough; a control left out
// would later call a destroyed manager.
MPEMappingManager::~MPEMappingManager()
{
    for (auto* control : watched)
        control->RemoveDeletionWatcher (this);
}

MPEMappingManager* MPEMappingManager::Of (ZTCore& instanceCore)
{
    return dynamic_cast<MPEMappingManager*> (instanceCore.GetMPEMapping());
}

//==============================================================================
void MPEMappingManager::HandleMPEValue (int dimension, int channel, double value, double bipolarValue, bool force)
{
    const juce::ScopedLock sl (lock);

    for (const auto& row : rows)
    {
        // Bound controls are alive here: a control being deleted unbinds under this lock first.
        auto* control = row.control.get();

        if (control == nullptr)
            continue;

        // Dimension 3 ignores the row's own paramType: it reaches every bound control, with value
        // 0 and the last argument true, in place of a value.
        if (dimension == 3)
        {
            control->SetMPEChannelValue (channel, 0.0, false, true);
            continue;
        }

        if (row.paramType != dimension)
            continue;

        // The bipolar form is used only for polarity 1 in relative mode 0; in other modes polarity
        // has no effect here.
        double v = row.polarity == 1 && row.relativeMode == 0 ? bipolarValue : value;

        if (row.curve != 0.0f && v != 0.0)
        {
            const double curve = row.curve;
            // A positive curve lifts values between 0 and 1, a negative one lowers them: curve 1
            // gives exponent 0.5 and turns 0.25 into 0.5, while curve -1 gives exponent 2 and
            // turns it into 0.0625.
            const double exponent = curve > 0.0 ? 1.0 / (curve + 1.0) : 1.0 - curve;

            // The sign survives the curve: it bends both halves of a bipolar value alike.
            v = v > 0.0 ? std::pow (v, exponent) : -std::pow (-v, exponent);
        }

        control->SetMPEChannelValue (channel, v, force, false);
    }
}

//==============================================================================
void MPEMappingManager::AssignControl (ZTComponent* control, int paramType, int polarity, int relativeMode)
{
    if (control == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);

        // The row starts from its defaults, so when the control already has one, its other
        // settings, such as curve, amount and minimum, are not carried over.
        MPEControlMapping row;
        bind (row, control);
        row.paramType = paramType;
        row.polarity = polarity;
        row.relativeMode = relativeMode;

        if (const int index = indexOf (control); index >= 0)
        {
            const auto old = rows[(size_t) index];
            beginTransaction (TRANS ("Change MPE"));
            record (new MPEUndo (*this, MPEUndo::Kind::Change, old, row));
            rows[(size_t) index] = row;
            control->SetMPEAssignment (&row);
        }
        else
        {
            rows.push_back (row);
            beginTransaction (TRANS ("Add MPE"));
            record (new MPEUndo (*this, MPEUndo::Kind::Add, row, row));
            control->SetMPEAssignment (&row);
            // This branch alone sends the event: replacing an existing row tells the module
            // nothing from here.
            notifyModule (assignmentsChangedEvent, 0.0);
        }
    }

    refreshTab();
    control->RepaintThreadSafe ({}, false);
}

void MPEMappingManager::SetMapping (ZTComponent* control, const MPEControlMapping& given, bool withUndo)
{
    if (control == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);

        // The control, id and name in the given row are replaced by those of the control passed
        // in, so a row copied from another control can be used.
        auto row = given;
        bind (row, control);

        if (const int index = indexOf (control); index >= 0)
        {
            if (withUndo)
            {
                beginTransaction (TRANS ("Change MPE"));
                record (new MPEUndo (*this, MPEUndo::Kind::Change, rows[(size_t) index], row));
            }

            rows[(size_t) index] = row;
            control->SetMPEAssignment (&row);
        }
        else
        {
            rows.push_back (row);

            if (withUndo)
            {
                beginTransaction (TRANS ("Add MPE"));
                record (new MPEUndo (*this, MPEUndo::Kind::Add, row, row));
            }

            control->SetMPEAssignment (&row);
            notifyModule (assignmentsChangedEvent, 0.0);
        }
    }

    refreshTab();
    control->RepaintThreadSafe ({}, false);
}

void MPEMappingManager::RemoveMapping (ZTComponent* control, bool withUndo)
{
    {
        const juce::ScopedLock sl (lock);

        if (const int index = indexOf (control); index >= 0)
        {
            if (withUndo)
            {
                const auto row = rows[(size_t) index];
                beginTransaction (TRANS ("Remove MPE"));
                record (new MPEUndo (*this, MPEUndo::Kind::Remove, row, row));
            }

            rows.erase (rows.begin() + index);
            control->SetMPEAssignment (nullptr);
            control->RepaintThreadSafe ({}, true);
        }
    }

    refreshTab();
    notifyModule (assignmentsChangedEvent, 0.0);
}

// With undo, the step joins the transaction already open: unlike RemoveMapping, nothing here
// begins a new one, which lets ClearAll group all its removals in a single transaction.
void MPEMappingManager::RemoveRow (int index, bool withUndo)
{
    {
        const juce::ScopedLock sl (lock);

        if (index < 0 || index >= (int) rows.size())
            return;

        const auto row = rows[(size_t) index];

        if (withUndo)
            record (new MPEUndo (*this, MPEUndo::Kind::Remove, row, row));

        if (auto* control = row.control.get())
        {
            control->RepaintThreadSafe ({}, true);
            control->SetMPEAssignment (nullptr);
        }

        rows.erase (rows.begin() + index);
    }

    refreshTab();
    notifyModule (assignmentsChangedEvent, 0.0);
}

void MPEMappingManager::ClearAll (bool withUndo)
{
    if (withUndo)
        beginTransaction (TRANS ("Clear MPE"));

    // Runs backwards so that removing a row does not shift the ones still to come. The lock is
    // free between the steps, and RemoveRow checks the index again under it.
    for (int i = GetNumRows() - 1; i >= 0; --i)
        RemoveRow (i, withUndo);

    if (pitchBendRange != defaultPitchBendRange || ! usesPitchBend)
    {
        // 0 stands for "not in use", so undoing the step switches pitch bend off again.
        if (withUndo)
            record (new MPEPitchUndo (*this, usesPitchBend ? pitchBendRange : 0, defaultPitchBendRange));

        usesPitchBend = true;
        pitchBendRange = defaultPitchBendRange;
        notifyModule (pitchBendRangeEvent, (double) defaultPitchBendRange);
        refreshTab();
    }

    refreshTab();
}

//==============================================================================
void MPEMappingManager::SetPitchBendRange (int range, bool withUndo, bool beginNew)
{
    if (range == pitchBendRange && usesPitchBend)
        return;

    if (withUndo)
    {
        if (beginNew)
            beginTransaction (TRANS ("Set MPE Pitch Range"));

        // The record keeps the range as asked, but never 0, which would mean "off" when redone.
        record (new MPEPitchUndo (*this, pitchBendRange, juce::jmax (minimumPitchBendRange, range)));
    }

    usesPitchBend = true;
    // A range below the minimum, such as 0, is raised to it and does not switch pitch bend off;
    // SetUsesPitchBend does that.
    pitchBendRange = juce::jlimit (minimumPitchBendRange, maximumPitchBendRange, range);
    notifyModule (pitchBendRangeEvent, (double) pitchBendRange);
    refreshTab();
}

void MPEMappingManager::SetUsesPitchBend (bool uses, bool withUndo, bool beginNew)
{
    if (uses == usesPitchBend)
        return;

    if (withUndo)
    {
        if (beginNew)
            beginTransaction (TRANS ("Use MPE Pitch Range"));

        record (new MPEPitchUndo (*this, usesPitchBend ? pitchBendRange : 0, uses ? pitchBendRange : 0));
    }

    // The range itself is kept while pitch bend is off, so switching it on again sends the same
    // range as before.
    usesPitchBend = uses;
    notifyModule (pitchBendRangeEvent, uses ? (double) pitchBendRange : 0.0);
    refreshTab();
}

// Takes the same form as the values given to MPEPitchUndo, where 0 switches pitch bend off. It
// records nothing, so undo and redo can go through it without creating new steps.
void MPEMappingManager::ApplyPitchBendRange (int range)
{
    if (range != 0)
    {
        if (pitchBendRange == range && usesPitchBend)
            return;

        usesPitchBend = true;
        pitchBendRange = juce::jlimit (minimumPitchBendRange, maximumPitchBendRange, range);
        notifyModule (pitchBendRangeEvent, (double) pitchBendRange);
    }
    else
    {
        if (! usesPitchBend)
            return;

        usesPitchBend = false;
        notifyModule (pitchBendRangeEvent, 0.0);
    }

    refreshTab();
}

void MPEMappingManager::SendMPESettingsToModule()
{
    if (core.GetModule() == nullptr)
        return;

    notifyModule (mpeModeEvent, mpeModeOn() ? 1.0 : 0.0);
    notifyModule (pitchBendRangeEvent, usesPitchBend ? (double) pitchBendRange : 0.0);
    notifyModule (assignmentsChangedEvent, 0.0);
}

void MPEMappingManager::RebindControls()
{
    const juce::ScopedLock sl (lock);
    auto* found = container();

    for (int i = (int) rows.size() - 1; i >= 0; --i)
    {
        auto& row = rows[(size_t) i];
        auto* control = found != nullptr ? found->FindComponentByName (row.mpeControlName) : nullptr;
        // A control that is not found leaves its row in the list with a null pointer; the name
        // stays, so a later call can still bind it.
        row.control = control;

        if (control != nullptr)
        {
            bind (row, control);

            // A rebuilt control starts without its row; without it MPE would not reach it.
            control->SetMPEAssignment (&row);
        }
    }
}

//==============================================================================
bool MPEMappingManager::HasMapping (ZTComponent* control)
{
    const juce::ScopedLock sl (lock);
    return indexOf (control) >= 0;
}

bool MPEMappingManager::GetMappingForControl (ZTComponent* control, MPEControlMapping& row)
{
    const juce::ScopedLock sl (lock);

    if (const int index = indexOf (control); index >= 0)
    {
        row = rows[(size_t) index];
        return true;
    }

    return false;
}

bool MPEMappingManager::GetRow (int index, MPEControlMapping& row)
{
    const juce::ScopedLock sl (lock);

    if (index < 0 || index >= (int) rows.size())
        return false;

    row = rows[(size_t) index];
    return true;
}

int MPEMappingManager::GetNumRows()
{
    const juce::ScopedLock sl (lock);
    return (int) rows.size();
}

ZTComponent* MPEMappingManager::FindControl (const MPEControlMapping& row) const
{
    auto* found = container();

    if (found == nullptr)
        return nullptr;

    // The name decides whenever there is one, with no fallback to the id when the search fails;
    // the id serves only rows without a name.
    if (row.mpeControlName.isNotEmpty())
        return found->FindComponentByName (row.mpeControlName);

    return row.mpeControlID > 0 ? found->FindComponent (row.mpeControlID).get() : nullptr;
}

//==============================================================================
int MPEMappingManager::indexOf (const ZTComponent* control) const
{
    if (control == nullptr)
        return -1;

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].control.get() == control)
            return (int) i;

    return -1;
}

void MPEMappingManager::bind (MPEControlMapping& row, ZTComponent* control)
{
    row.control = control;
    row.mpeControlID = control->GetId();
    row.mpeControlName = control->GetName();
    watch (control);
}

void MPEMappingManager::watch (ZTComponent* control)
{
    if (std::find (watched.begin(), watched.end(), control) != watched.end())
        return;

    watched.push_back (control);
    control->AddDeletionWatcher (this);
}

void MPEMappingManager::ComponentDeleted (ZTComponent& component)
{
    const juce::ScopedLock sl (lock);

    for (auto& row : rows)
        if (row.control.get() == &component)
            row.control = nullptr;

    // The pointer has to leave this list as well, or the destructor would call into a deleted
    // control. The rows stay, with name and id, for RebindControls.
    watched.erase (std::remove (watched.begin(), watched.end(), &component), watched.end());
}

//==============================================================================
ZTContainer* MPEMappingManager::container() const
{
    return core.GetContainer();
}

juce::UndoManager* MPEMappingManager::undoManager() const
{
    auto* gui = core.GetGuiManager();
    return gui != nullptr ? &gui->GetUndoManager() : nullptr;
}

void MPEMappingManager::beginTransaction (const juce::String& name) const
{
    if (auto* undo = undoManager())
        undo->beginNewTransaction (name);
}

// UndoManager::perform takes ownership of the action and runs its perform() at once, so callers
// pass a new object and must not use it afterwards. Without an undo manager the action is deleted
// here, and the caller's own change still goes ahead.
void MPEMappingManager::record (juce::UndoableAction* action) const
{
    if (auto* undo = undoManager())
        undo->perform (action);
    else
        delete action;
}

void MPEMappingManager::notifyModule (int event, double value) const
{
    if (auto* module = core.GetModule())
        module->SendEvent (event, value, nullptr);
}

void MPEMappingManager::refreshTab() const
{
    if (auto* gui = core.GetGuiManager())
        if (auto* shell = gui->GetShell())
            shell->UpdateMPETab();
}

// Both the HasMPE switch and the mpeMode option have to be on; with either one off, no overlay is
// painted and the module is sent mode 0.
bool MPEMappingManager::mpeModeOn()
{
    return ZTPrefs::getInstance()->GetFrameworkSwitches().HasMPE && ZTPrefs::GetInterfaceOptions()->mpeMode;
}

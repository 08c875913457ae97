/*
 * Turns one widget's state into a right-click menu and carries out the entry chosen from it. Build
 * asks the module for its own entries first, then adds the value, MPE and learn entries. Show runs
 * that menu modally and hands the resulting id to Perform. The item ids tie the two halves
 * together: an id given while building is the one switched on afterwards. The core, module,
 * mapping services and GUI manager may each be null, and both halves look them up anew.
 */
#include "framework/component/ControlMenu.h"

#include "framework/component/ControlMappingService.h"
#include "framework/component/GuiManager.h"
#include "framework/component/MPEMappingService.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTComponentUndo.h"
#include "framework/component/ZTCore.h"
#include "framework/component/ZTMenuItemList.h"
#include "framework/component/ZTToolTipManager.h"
#include "services/ZTPrefs.h"

namespace
{
/** An entry with a side text (drawn at the right, where a shortcut would be). These keep their
    text untranslated, as the module and mapping texts beside them are. */
juce::PopupMenu::Item sideTextItem (int id, const juce::String& text, const juce::String& sideText)
{
    // The item keeps its default enabled state, so an entry with a side text can be chosen even
    // where its plain form would be greyed.
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.shortcutKeyDescription = " (" + sideText + ")";
    return item;
}
} // namespace

ControlMenu::ControlMenu (ZTComponent& c) : control (c) {}

// Callers rely on this before they use GetCore()->GetModule() unchecked, so it has to test both
// pointers.
bool ControlMenu::hasModule() const
{
    return control.GetCore() != nullptr && control.GetCore()->GetModule() != nullptr;
}

bool ControlMenu::isLearning() const
{
    // Without a mapping service the answer is false, which leaves the menu in its ordinary, not
    // learning, form.
    auto* mapping = control.GetCore() != nullptr ? control.GetCore()->GetControlMapping() : nullptr;
    return mapping != nullptr && mapping->IsLearning();
}

bool ControlMenu::offersMPE() const
{
    // Without a preferences user there are no product flags to read.
    if (ZTPrefs::GetUserCount() < 1)
        return false;

    const auto* d = control.GetDescriptor();

    // All three must agree: the product has MPE, the user switched the mode on, and this control's
    // descriptor accepts it. A widget without a descriptor is never offered the menu.
    return ZTPrefs::getInstance()->GetFrameworkSwitches().HasMPE
        && ZTPrefs::GetInterfaceOptions()->mpeMode
        && d != nullptr && d->acceptsMPE != 0;
}

bool ControlMenu::lookUpRow (MPEControlMapping& row) const
{
    // Reset before the lookup, so that without an MPE service the caller reads the defaults and
    // not an earlier row.
    row = MPEControlMapping {};

    auto* mpe = control.GetCore() != nullptr ? control.GetCore()->GetMPEMapping() : nullptr;
    return mpe != nullptr && mpe->GetMappingForControl (&control, row);
}

//==============================================================================
void ControlMenu::addModuleEntries (juce::PopupMenu& menu)
{
    if (! hasModule())
        return;

    // The module fills this list through the event's last argument; the loop below copies its
    // UTF-8 texts into the menu.
    ZTMenuItemList list;
    control.GetCore()->GetModule()->SendControlEvent (control.GetDescriptor(), ZTComponent::menuEntriesEvent,
                                                      0.0, 0, 0, 0, &list);

    // A module with nothing to add leaves the list empty, and then the separator is left out too.
    if (list.items == nullptr || list.count <= 0)
        return;

    // The index travels inside the id: the third entry gets 10000 + 2, and Perform subtracts
    // firstModuleEntry to send 2 back to the module.
    for (int i = 0; i < list.count; ++i)
        menu.addItem (firstModuleEntry + i, juce::String::fromUTF8 (list.items[i] != nullptr ? list.items[i] : ""));

    menu.addSeparator();
}

void ControlMenu::addMPEMenu (juce::PopupMenu& menu)
{
    MPEControlMapping row;
    const bool hasRow = lookUpRow (row);

    juce::PopupMenu sub;
    // Ticked when the control has no row, so exactly this entry or a dimension shows as current
    // for a row whose paramType is 0 to 2.
    sub.addItem (mpeNone, TRANS ("None"), true, ! hasRow);
    sub.addSeparator();

    for (int d = 0; d < 3; ++d)
        sub.addItem (mpeFirstDimension + d, MPEMappingService::GetDimensionName (d, true), true,
                     hasRow && row.paramType == d);

    sub.addSeparator();
    // These two ticks do not ask for hasRow: without a row they show what a default
    // MPEControlMapping holds, which is also what Perform starts from.
    sub.addItem (mpeAbsolute, "Absolute", true, row.relativeMode == 1);
    sub.addItem (mpeBipolar, "Bipolar", true, row.polarity == 1);

    menu.addSubMenu (TRANS ("MPE Assign"), sub, true);
}

juce::PopupMenu ControlMenu::Build (bool learnEntriesOnly)
{
    juce::PopupMenu menu;
    addModuleEntries (menu);

    auto* core = control.GetCore();
    auto* mapping = core != nullptr ? core->GetControlMapping() : nullptr;
    const bool module = hasModule();
    // Plain entries that edit or unlearn need a module and are greyed while learning runs. The
    // learn entry itself must stay usable then, as it is the one that stops learning.
    const bool enabled = module && ! isLearning();

    if (! learnEntriesOnly && control.IsValueEditable())
    {
        const auto valueText = module && control.GetDescriptor() != nullptr
                                 ? core->GetModule()->GetControlText (control.GetDescriptor())
                                 : juce::String();

        if (valueText.isNotEmpty())
            menu.addItem (sideTextItem (editValue, "Edit Value", valueText));
        else
            menu.addItem (editValue, TRANS ("Edit Value"), enabled);

        // The tolerance hides rounding differences: with a default of 0.5, a value of 0.5004
        // counts as the default and 0.502 does not.
        const bool awayFromDefault = control.hasDefault
                                  && std::abs (control.GetValue() - control.defaultValue) > 0.001;

        if (awayFromDefault && control.defaultText.isNotEmpty())
            menu.addItem (sideTextItem (returnToDefault, "Return To Default Value", control.defaultText));
        else
            menu.addItem (returnToDefault, TRANS ("Return To Default Value"), awayFromDefault);

        menu.addSeparator();
    }

    if (! learnEntriesOnly && offersMPE())
        addMPEMenu (menu);

    // The same id serves both texts, because Perform decides by the service's state whether to
    // start or stop.
    const auto learnText = isLearning() ? juce::String ("Stop Learning") : juce::String ("MIDI Learn");
    const auto description = module && mapping != nullptr ? mapping->GetMappingDescription (&control) : juce::String();

    if (description.isNotEmpty())
        menu.addItem (sideTextItem (midiLearn, learnText, description));
    else
        menu.addItem (midiLearn, TRANS (learnText), module);

    menu.addItem (unlearn, TRANS ("Unlearn"), enabled);

    if (! learnEntriesOnly)
        menu.addSeparator();

    menu.addItem (unlearnAll, TRANS ("Unlearn All"), enabled);
    return menu;
}

//==============================================================================
void ControlMenu::Show (juce::Point<int> screenPosition, bool learnEntriesOnly)
{
    // The menu is a snapshot: its ticks and greyed entries do not follow changes made while it is
    // open.
    const auto menu = Build (learnEntriesOnly);
    const juce::Rectangle<int> target (screenPosition, screenPosition);

    // The widget may go while the menu's modal loop runs (a module rebuilding its interface).
    juce::WeakReference<ZTComponent> alive (&control);

    juce::Logger::writeToLog ("Before popup");

    int result = 0;

    // A widget without a GUI manager still gets its menu, from a temporary runner that lasts for
    // this call.
    if (auto* gui = control.GetGuiManager())
        result = gui->GetMenuRunner().Show (menu, target);
    else
        result = ModalMenuRunner().Show (menu, target);

    if (alive != nullptr)
        Perform (result);

    juce::Logger::writeToLog ("Exit popup");
}

void ControlMenu::Perform (int result)
{
    auto* core = control.GetCore();
    auto* gui = control.GetGuiManager();
    auto* mapping = core != nullptr ? core->GetControlMapping() : nullptr;
    auto* mpe = core != nullptr ? core->GetMPEMapping() : nullptr;

    // Tested before the switch because module ids have no upper end. The module is looked up
    // again, since it may have gone while the menu was open.
    if (result >= firstModuleEntry)
    {
        if (hasModule())
            core->GetModule()->SendControlEvent (control.GetDescriptor(), ZTComponent::menuEntryChosenEvent,
                                                 0.0, 0, result - firstModuleEntry, 0, nullptr);
        return;
    }

    switch (result)
    {
        case editValue:
            if (gui != nullptr)
                gui->GetToolTipManager().EditValue (&control);
            break;

        case returnToDefault:
            if (control.hasDefault && gui != nullptr)
            {
                // A new transaction keeps this change apart from earlier edits, so one undo brings
                // the old value back. The undo manager takes ownership of the action and runs it
                // at once.
                auto& undo = gui->GetUndoManager();
                undo.beginNewTransaction ("Edit " + control.GetDisplayName());
                undo.perform (new ZTComponentUndo (core, &control, control.GetValue(), control.defaultValue, false));
            }
            break;

        case midiLearn:
            if (mapping != nullptr && gui != nullptr)
            {
                gui->GetUndoManager().beginNewTransaction ("MIDI Learn");

                // Learning is switched on before the target is named, so the clicked control is
                // the first one offered to the service.
                if (! mapping->IsLearning())
                {
                    mapping->SetLearning (true);
                    mapping->SetLearnTarget (&control, true);
                }
                else
                {
                    mapping->SetLearning (false);
                }
            }
            break;

        case unlearn:
            if (mapping != nullptr && gui != nullptr)
            {
                gui->GetUndoManager().beginNewTransaction ("Unlearn MIDI");
                mapping->UnlearnControl (&control);
            }
            break;

        case unlearnAll:
            // Nothing is unlearned here: this only puts the question, under the id "unlearnall".
            if (gui != nullptr)
                gui->ShowMessageDialog ("unlearnall", "Are You Sure?",
                                        "All controls will be unlearned. Click undo if you change your mind.",
                                        1, true, {}, false, {});
            break;

        case mpeNone:
        case mpeFirstDimension:
        case mpeFirstDimension + 1:
        case mpeFirstDimension + 2:
        case mpeAbsolute:
        case mpeBipolar:
        {
            if (mpe == nullptr)
                break;

            // Looked up again rather than kept from Build. AssignControl takes all three settings,
            // so the row supplies those the chosen entry leaves alone: picking id 1003 assigns
            // dimension 1 and keeps polarity and mode, while Absolute on a row with relativeMode 1
            // passes 0 and keeps the rest.
            MPEControlMapping row;
            const bool hasRow = lookUpRow (row);

            if (result == mpeNone)
            {
                if (hasRow)
                    mpe->RemoveMapping (&control, true);
            }
            else if (result == mpeAbsolute)
                mpe->AssignControl (&control, row.paramType, row.polarity, row.relativeMode == 1 ? 0 : 1);
            else if (result == mpeBipolar)
                mpe->AssignControl (&control, row.paramType, row.polarity == 1 ? 0 : 1, row.relativeMode);
            else
                mpe->AssignControl (&control, result - mpeFirstDimension, row.polarity, row.relativeMode);
            break;
        }

        // A menu closed without a choice returns 0 and ends here.
        default:
            break;
    }
}

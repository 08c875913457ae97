/*
 * Forwards a module's preference-page calls to the preference panel of the instance's window. The
 * panel is looked up again on each call through core, GUI manager and shell, and a gap anywhere in
 * that chain turns the call into a no-op.
 */
#include "framework/plugin/PreferencePageSlots.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/PrefPage.h"
#include "framework/plugin/ZTPreferencePanel.h"

PreferencePageSlots::PreferencePageSlots (ZTCore& instanceCore) : core (instanceCore) {}

void PreferencePageSlots::Install (ZTCore& core, InstanceModuleHost& host)
{
    auto slots = std::make_unique<PreferencePageSlots> (core);
    // The host gets the raw pointer first, because the move below empties slots. The object keeps
    // its address when its ownership moves.
    host.GetModuleHost().SetPreferencePageSlotHandler (slots.get());
    host.AdoptPart (std::move (slots));
}

ZTPreferencePanel* PreferencePageSlots::panel() const
{
    auto* gui = core.GetGuiManager();
    // A shell of another kind has no such panel and gives null here.
    auto* shell = gui != nullptr ? dynamic_cast<PluginWindowShell*> (gui->GetShell()) : nullptr;
    return shell != nullptr ? shell->GetPreferencePanel() : nullptr;
}

void PreferencePageSlots::AddPreferencePage (void* page)
{
    if (auto* p = panel(); p != nullptr && page != nullptr)
        p->AddModulePage (static_cast<PrefPage*> (page));
}

void PreferencePageSlots::SetModulePagesFirst (bool first)
{
    if (auto* p = panel())
        p->SetModulePagesFirst (first);
}

void PreferencePageSlots::RemovePreferencePage (void* page)
{
    if (auto* p = panel())
        p->RemoveModulePage (static_cast<PrefPage*> (page));
}

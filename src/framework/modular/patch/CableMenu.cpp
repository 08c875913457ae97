/*
 * Builds the colour and disconnect menu, runs it until the user picks or dismisses, and hands back
 * the item together with the palette's state. Nothing is changed by showing it; applying a global
 * colour is a separate call that goes to the cable layer first and then refreshes the toolbar.
 */
#include "framework/modular/patch/CableMenu.h"

#include "framework/component/CableLayer.h"
#include "framework/component/GuiManager.h"
#include "framework/component/MenuRunner.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/PopupColorPicker.h"

CableMenu::Choice CableMenu::Show (ZTComponent& owner, juce::Point<int> point, bool hasCable, bool forGroup)
{
    auto* component = owner.GetOwner();

    if (component == nullptr)
        return {};

    // The menu shares the palette; this reference outlives the menu so its choice can be read.
    juce::ReferenceCountedObjectPtr<PopupColorPicker> picker (new PopupColorPicker());
    const auto title = hasCable ? TRANS ("Set Cable Color") : TRANS ("Set Global Cable Color");

    juce::PopupMenu colours;
    // The menu item turns this unique_ptr into a counted reference, so the menu and picker share
    // ownership.
    colours.addCustomItem (colourItem, std::unique_ptr<juce::PopupMenu::CustomComponent> (picker.get()), nullptr, title);

    juce::PopupMenu menu;
    menu.addSubMenu (title, colours, true);
    menu.addItem (disconnectItem, forGroup ? TRANS ("Disconnect Cables") : TRANS ("Disconnect Cable"), hasCable);

    const auto screenPoint = component->localPointToGlobal (point);
    // Both corners are the same point, which makes an empty target area exactly at the click.
    const juce::Rectangle<int> target (screenPoint, screenPoint);

    Choice choice;

    if (auto* gui = owner.GetGuiManager())
        choice.result = gui->GetMenuRunner().Show (menu, target);
    else
        choice.result = ModalMenuRunner().Show (menu, target);

    // The palette is read even after a dismissal, so callers must check the result before using
    // the colour.
    choice.colour = picker->GetPicker().GetColour();
    choice.random = picker->GetPicker().IsRandom();
    return choice;
}

void CableMenu::ApplyGlobalColour (ZTCore* core, bool random, juce::Colour colour)
{
    if (core == nullptr)
        return;

    if (auto* cables = core->GetCableMgr())
        cables->SetGlobalCableColour (random, colour);

    if (auto* gui = core->GetGuiManager())
        gui->RefreshToolbar();
}

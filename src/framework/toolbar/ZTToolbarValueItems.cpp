#include "framework/toolbar/ZTToolbar.h"

#include "framework/component/CableLayer.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/CustomToolbarColorPicker.h"
#include "framework/toolbar/CustomTransparencyButton.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarTempoControl.h"

// The tempo, transparency and cable colour items: the toolbar applies what they offer and shows
// the instance's values in them. The cable items follow the product's cables: without a cable
// layer they are left alone.

void ZTToolbar::TempoItemClicked (juce::ToolbarItemComponent& item)
{
    auto* tempo = dynamic_cast<ToolbarTempoControl*> (&item);

    if (tempo == nullptr)
        return;

    const auto bpm = (double) tempo->GetTempo();

    // The release after a drag reports the tempo once more; only a change marks the state.
    if (bpm == core.GetStandaloneTempo())
        return;

    core.SetStandaloneTempo (bpm);

    if (ZTComponent::IsStandalone())
        RefreshItems();

    MarkStateDirty();
}

void ZTToolbar::TransparencyItemClicked (juce::ToolbarItemComponent& item)
{
    auto* button = dynamic_cast<CustomTransparencyButton*> (&item);
    auto* cables = core.GetCableMgr();

    if (button != nullptr && cables != nullptr)
        cables->SetTransparency (juce::jlimit (0.0f, 1.0f, button->GetTransparency()));
}

void ZTToolbar::CableColourItemClicked (juce::ToolbarItemComponent& item)
{
    auto* picker = dynamic_cast<CustomToolbarColorPicker*> (&item);
    auto* cables = core.GetCableMgr();

    if (picker != nullptr && cables != nullptr)
        cables->SetGlobalCableColour (picker->IsRandom(), picker->GetColour());
}

void ZTToolbar::RefreshTempoItem()
{
    if (auto* tempo = dynamic_cast<ToolbarTempoControl*> (FindItem (tempoId)))
        tempo->SetTempo ((float) core.GetStandaloneTempo());
}

void ZTToolbar::RefreshTransparencyItem()
{
    auto* button = dynamic_cast<CustomTransparencyButton*> (FindItem (transparencyId));
    auto* cables = core.GetCableMgr();

    if (button != nullptr && cables != nullptr)
        button->SetTransparency (cables->GetTransparency());
}

void ZTToolbar::RefreshCableColourItem()
{
    auto* picker = dynamic_cast<CustomToolbarColorPicker*> (FindItem (cableColorId));
    auto* cables = core.GetCableMgr();

    if (picker != nullptr && cables != nullptr)
        picker->SetChoice (cables->GetNewCableColour(), cables->IsRandomCableColour());
}

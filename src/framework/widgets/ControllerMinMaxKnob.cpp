/*
 * Sets up a small percentage knob and handles its typed input, dragging and right-click menu.
 * Typed values and finished drags end in markDirtyUnlessLoading, which tells the GUI manager that
 * the state changed unless a preset is loading. The menu works on the same value: it either opens
 * the text editor through the tooltip manager or puts back defaultValue.
 */
#include "framework/widgets/ControllerMinMaxKnob.h"

#include "WidgetArtwork.h"
#include "framework/component/GuiManager.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTToolTipManager.h"
#include "services/SharedHelpers.h"

ControllerMinMaxKnob::ControllerMinMaxKnob (ZTCore* instanceCore, bool shouldShowName, double defaultPosition)
    : ZTKnob (instanceCore)
{
    using namespace WidgetArtwork;
    auto draw = [] (StateImageSet& set, const char* svg, int size)
    {
        set.SetStateDrawableFromMemory (StateImageSet::normalState, svg, size, 1.0f, juce::Uuid::null());
    };

    draw (GetBackLayer(), menuknobsmallbase_svg, menuknobsmallbase_svgSize);
    draw (GetTopLayer(), menuknobsmalldialmarker_svg, menuknobsmalldialmarker_svgSize);
    draw (GetRingOffImages(), menuknobsmallvolumeoff_svg, menuknobsmallvolumeoff_svgSize);
    draw (GetRingOnImages(), menuknobsmallvolumeon_svg, menuknobsmallvolumeon_svgSize);

    SetRingInset (5.0f);
    defaultValue = defaultPosition;
    setSize (33, 33);
    mappable = false;
    undoable = false;

    // A right-click opens the menu only; as a JUCE gesture its release would mark the state dirty.
    popupPressReachesSlider = false;
    // The interval of 0.0 makes the knob continuous, without steps.
    setRange (0.0, 1.0, 0.0);
    showName = shouldShowName;
}

//==============================================================================
juce::String ControllerMinMaxKnob::GetTooltipText()
{
    const auto text = juce::String::formatted ("%.01f%%", getValue() * 100.0);
    return showName ? GetName() + ": " + text : text;
}

void ControllerMinMaxKnob::SetValueFromText (double value, juce::String)
{
    // Typing 25 stores 0.25, the inverse of the factor 100 in GetTooltipText.
    SetValue (value * 0.01, true, true, true);
    markDirtyUnlessLoading();
}

void ControllerMinMaxKnob::markDirtyUnlessLoading()
{
    auto* gui = GetGuiManager();

    // Without a GUI manager there is no state to mark, so the change stays in the knob.
    if (gui == nullptr)
        return;

    if (auto* presets = gui->GetPresetService(); presets != nullptr && presets->IsLoading())
        return;

    gui->MarkDirty();
}

//==============================================================================
void ControllerMinMaxKnob::startedDragging()
{
    valueAtDragStart = GetValue();
}

void ControllerMinMaxKnob::stoppedDragging()
{
    // Even a drag back to where it started counts: the tables take this as "edited".
    markDirtyUnlessLoading();
}

void ControllerMinMaxKnob::mouseUp (const juce::MouseEvent& e)
{
    // The base class finishes its own release handling before the menu opens; a right-click that
    // turned into a drag opens none.
    ZTKnob::mouseUp (e);

    // Its own menu, which a disabled knob opens too.
    if (IsPopupMenuClick (e) && ! e.mouseWasDraggedSinceMouseDown())
        showMenu (e.getScreenPosition());
}

void ControllerMinMaxKnob::showMenu (juce::Point<int> screenPosition)
{
    juce::PopupMenu menu;
    menu.addItem (editValueItem, TRANS ("Edit Value"));
    // The item is greyed out while the knob already stands at its default.
    menu.addItem (returnToDefaultItem, TRANS ("Return To Default Value"), GetValue() != defaultValue);

    auto* gui = GetGuiManager();
    const juce::Rectangle<int> at (screenPosition, screenPosition);
    ModalMenuRunner ownRunner;
    // The local runner stands in when there is no GUI manager; the cast gives both branches one
    // type.
    const int chosen = (gui != nullptr ? gui->GetMenuRunner() : static_cast<MenuRunner&> (ownRunner)).Show (menu, at);

    if (chosen == editValueItem && gui != nullptr)
        gui->GetToolTipManager().EditValue (this);
    else if (chosen == returnToDefaultItem)
        SetValue (defaultValue, true, true, true);
}

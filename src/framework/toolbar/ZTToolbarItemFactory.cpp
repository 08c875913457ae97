/*
 * Builds toolbar items from numeric ids and draws up two id lists: the wide one of what may be
 * placed, and the ordered one a fresh toolbar starts with. Product flags shape the lists only;
 * createItem consults none of them, so it still makes an item for an id the flags left out. The
 * named ids form one contiguous block that indexes a name table, and module items have their own
 * range.
 */
#include "framework/toolbar/ZTToolbarItemFactory.h"

#include "framework/component/ZTComponent.h"
#include "framework/toolbar/CustomGenericToolbarItem.h"
#include "framework/toolbar/CustomToolbarButton.h"
#include "framework/toolbar/CustomToolbarColorPicker.h"
#include "framework/toolbar/CustomToolbarToggle.h"
#include "framework/toolbar/CustomTransparencyButton.h"
#include "framework/toolbar/MIDIButton.h"
#include "framework/toolbar/ShoppingCartButton.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarPresetDisplay.h"
#include "framework/toolbar/ToolbarTempoControl.h"
#include "services/ZTPrefs.h"

namespace
{
// Indexed by id minus newPresetId, so the order here has to follow the ids: the third entry, "Save
// Preset", belongs to newPresetId + 2.
const char* const itemNames[] = {
    "New Preset", "Load Preset", "Save Preset", "Preset", "Previous Preset", "Next Preset", "Undo", "Redo",
    "Settings", "Zoom", "Oversampling Quality", "MIDI Learn", "MPE", "TempoControl", "Transparency",
    "Cable Color", "Show/Hide Cables", "QWERTY Keyboard", "MIDI Panic!", "Show Cart", "Help",
    "Update Available!", "Convert From Drovix Presets", "Test"
};

// Catches a name missing or added, but not two swapped ones, which would label the wrong items.
static_assert (std::size (itemNames) == testId - newPresetId + 1);

const ZTPrefs::FrameworkSwitches& productFlags()
{
    return ZTPrefs::getInstance()->GetFrameworkSwitches();
}

/** Both lists start alike: the preset items, undo and redo, settings and zoom. */
void addLeadingItems (juce::Array<int>& ids, const ZTPrefs::FrameworkSwitches& flags)
{
    if (flags.HasPresets)
        ids.add (newPresetId, savePresetId, presetDisplayId, previousPresetId, nextPresetId);

    if (flags.HasUndo)
        ids.add (undoId, redoId);

    ids.add (settingsId);

    if (flags.HasZoom)
        ids.add (zoomId);
}
} // namespace

ZTToolbarItemFactory::ZTToolbarItemFactory (ZTCore* instanceCore)
    : nextModuleItemId (firstModuleItemId),
      core (instanceCore)
{
}

ZTToolbarItemFactory::~ZTToolbarItemFactory() = default;

juce::String ZTToolbarItemFactory::GetItemName (int itemId)
{
    if (itemId >= newPresetId && itemId <= testId)
        return itemNames[itemId - newPresetId];

    return {};
}

void ZTToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    const auto& flags = productFlags();
    addLeadingItems (ids, flags);

    // The MIDI and cable items are listed here without asking their flags; getDefaultItemSet does
    // ask, and leaves MPE out altogether.
    ids.add (midiLearnId, midiPanicId, mpeId);

    if (ZTComponent::IsStandalone() && flags.HasTempo)
        ids.add (tempoId);

    ids.add (transparencyId, cableColorId, showHideCablesId);

    if (flags.HasQwertyKeyboard)
        ids.add (qwertyKeyboardId);

    if (flags.HasOversampling)
        ids.add (oversamplingQualityId);

    ids.add (showCartId, helpId, updateAvailableId, separatorBarId, spacerId, flexibleSpacerId);

    // The whole module range is listed, whatever nextModuleItemId has reached.
    for (int id = firstModuleItemId; id <= lastModuleItemId; ++id)
        ids.add (id);
}

void ZTToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    const auto& flags = productFlags();
    addLeadingItems (ids, flags);

    if (flags.HasMidiLearn)
        ids.add (midiLearnId);

    if (flags.HasMidiInput)
        ids.add (midiPanicId);

    if (ZTComponent::IsStandalone() && flags.HasTempo)
        ids.add (tempoId);

    if (flags.HasCables)
        ids.add (transparencyId, cableColorId, showHideCablesId);

    // The keyboard needs MIDI input as well here, while the full list asks for HasQwertyKeyboard
    // alone.
    if (flags.HasMidiInput && flags.HasQwertyKeyboard)
        ids.add (qwertyKeyboardId);

    if (flags.HasOversampling)
        ids.add (oversamplingQualityId);

    // The flexible spacer takes up the leftover width, so an item appended after it ends up at the
    // far end of the toolbar.
    ids.add (helpId, flexibleSpacerId);
}

juce::ToolbarItemComponent* ZTToolbarItemFactory::createItem (int itemId)
{
    // Tested before the table bounds, which would turn a module id away with null.
    if (itemId >= firstModuleItemId && itemId <= lastModuleItemId)
        return new CustomGenericToolbarItem (itemId);

    if (itemId < newPresetId || itemId > testId)
        return nullptr;

    const auto name = GetItemName (itemId);

    switch (itemId)
    {
        case presetDisplayId:   return new ToolbarPresetDisplay (core);
        case midiLearnId:       return new MIDIButton (itemId, core, name);
        case showHideCablesId:  return new CustomToolbarToggle (itemId, name);
        case showCartId:        return new ShoppingCartButton (itemId, name);

        case tempoId:
        case transparencyId:
        case cableColorId:      return createValueItem (itemId);

        // The remaining table ids get a plain button, so a new id needs a case only for a
        // different class.
        default:                return new CustomToolbarButton (itemId, name);
    }
}

// createItem passes just the three value ids; any other would end up as a colour picker.
juce::ToolbarItemComponent* ZTToolbarItemFactory::createValueItem (int itemId)
{
    const auto name = GetItemName (itemId);

    switch (itemId)
    {
        case tempoId:           return new ToolbarTempoControl (itemId, name);
        case transparencyId:    return new CustomTransparencyButton (core, itemId, name);
        default:                return new CustomToolbarColorPicker (itemId, name);
    }
}

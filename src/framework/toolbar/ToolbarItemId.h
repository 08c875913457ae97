#pragma once

/** The ids of the plugin window's toolbar items, shared by the item factory, the toolbar and the
    items. The toolbar dispatches clicks by them; a loaded module's items take the ids from
    firstModuleItemId on. The ids -1 to -3 are the library's separator, spacer and flexible
    spacer. */
enum ToolbarItemId
{
    newPresetId = 3,
    loadPresetId = 4,
    savePresetId = 5,
    presetDisplayId = 6,
    previousPresetId = 7,
    nextPresetId = 8,
    undoId = 9,
    redoId = 10,
    settingsId = 11,
    zoomId = 12,
    oversamplingQualityId = 13,
    midiLearnId = 14,
    mpeId = 15,
    tempoId = 16,
    transparencyId = 17,
    cableColorId = 18,
    showHideCablesId = 19,
    qwertyKeyboardId = 20,
    midiPanicId = 21,
    showCartId = 22,
    helpId = 23,
    updateAvailableId = 24,
    convertPresetsId = 25,
    testId = 26,

    firstModuleItemId = 10000,
    lastModuleItemId = 10500
};

#pragma once

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogListener.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/presets/ComboBox_IgnoreKeys.h"
#include "services/PresetInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GuiManager;
class PresetManager;

namespace savepresetwindow { struct SaveTarget; }
class ZTCore;

/** The content of the plugin window's "Save Preset" dialog: collection, category, name, keywords
    and type of the preset to save. Save builds the record, picks the file (its own file in the
    user preset folder, the loaded user preset's file, or the user copy of a loaded factory
    preset), asks before an existing file is overwritten and hands the record to its preset
    manager, which owns the window. Whether the name is free, and whether a file it asked about
    still holds what it was when asked, is decided when the file is written: another's file found
    there then stays, and the preset is saved beside it ("Name (2)").

    A save that fails keeps the dialog open and says so; the load that waited for the save does
    not start. Every look at the disk (which file, whether it exists) and the write run on the
    manager's disk thread within its bound, and the window does not wait for them: while they
    run, Save reads "Saving..." and is disabled, the other fields and buttons answer, and Cancel
    (or the close box) closes the dialog and drops the save's outcome (a write that has not begun
    never does). A stalled folder answers "Preset Not Saved" once the bound passed. A save still
    under way when the manager ends is kept for the next start, as a Ctrl+S is.

    Message thread only. */
class SavePresetWindow : public juce::Component,
                         public juce::AsyncUpdater,
                         public SafeDialogListener,
                         public juce::ComboBox::Listener,
                         public juce::Button::Listener
{
public:
    SavePresetWindow (ZTCore* core, PresetManager& manager);
    ~SavePresetWindow() override;

    static constexpr int windowWidth = 425;
    static constexpr int windowHeight = 310;

    /** Fills the fields from the current preset and opens the "SavePreset" dialog. */
    void ShowSaveDialog (const juce::String& unused);

    /** The categories of the manager's lists, without the pseudo-categories. */
    void FillCategories (const juce::String& unused);

    /** Builds the record from the fields and starts resolving its file; then saves, or asks
        first when the file exists. */
    void SaveClicked();

    /** Starts saving the record with the sound taken when Save was clicked (now, when it was
        not); on success the window root is clean, the dialog closes and a waiting load starts
        (unless another preset was made current meanwhile: then the dialog only closes); on
        failure the dialog stays and says so. */
    void CommitSave (PresetInfo info);

    /** At the manager's end: the save whose Save click has not learnt yet where it goes (Save
        reads "Saving..."), handed on with the sound and order of its click (TakenSound) to be
        kept for the next start; false when there is none. The window forgets it. */
    bool TakeSaveStillAsking (PresetInfo& info, juce::MemoryBlock& sound, juce::uint64& order);

    /** Whether a save started here has not answered yet. */
    bool IsSaving() const noexcept                               { return saving; }

    void HideTypeChoice();
    void HidePresetTypeControls()                                { HideTypeChoice(); }

    /** Whether the dialog frame is on screen with this window in it. */
    bool IsDialogShowing() const;
    SafeDialog* GetDialog() const noexcept                       { return dialog.get(); }
    SafeMsgDialog& GetMessageDialog() noexcept                   { return messageDialog; }
    const PresetInfo& GetEditInfo() const noexcept               { return editInfo; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override;

    /** Return presses Save. */
    bool keyPressed (const juce::KeyPress&) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;

    /** The close box cancels as Cancel does. */
    bool CanCloseDialog (const juce::String& dialogId) override;

    //==============================================================================
    juce::Label stripes[4];
    juce::ComboBox categoryDrop { "categoryDrop" };
    juce::Label categoryLabel { "categoryLabel" }, nameLabel { "presetName" };
    juce::TextEditor nameEditor { "new text editor" };
    juce::TextButton saveButton { "SaveButton" }, cancelButton { "Cancel Button" };
    juce::Label keywordLabel { "keywordLabel" };
    juce::TextEditor keywordsEditor { "keywords" };
    juce::Label typeLabel { "typeLabel" };
    juce::ToggleButton effectButton { "Effect" }, instrumentButton { "Instrument" };
    ComboBox_IgnoreKeys collectionDrop { "Collection Drop" };
    juce::Label collectionLabel { "Collection Label" };

private:
    GuiManager* windowRoot() const;
    void closeDialog();
    void showSaveFailed();

    /** Says that Save needs a category or a name before it can save. */
    void showFieldMissing (const juce::String& text);

    /** Save shows whether a save is under way. */
    void setSaving (bool underWay);

    /** Drops whatever the dialog's own save under way would still do; other saves go on. */
    void cancelSave();

    /** Goes on with a save once the disk said where it goes and what is there. */
    void targetFound (const savepresetwindow::SaveTarget& found);

    ZTCore* core = nullptr;
    PresetManager& manager;
    std::unique_ptr<SafeDialog> dialog;
    SafeMsgDialog messageDialog;
    PresetInfo editInfo, sourceInfo;
    bool saving = false;
    int attempt = 0;   // the save started last; the answers of an earlier or cancelled one are dropped
    int saveId = 0;    // the manager's save this dialog started, once it did
    juce::MemoryBlock clickSound;   // the sound at the Save click (PresetManager::TakenSound), until it is handed on
    int clickPresetChanges = 0;
    juce::uint64 clickOrder = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetWindow)
};

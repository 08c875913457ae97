#include "framework/presets/SavePresetWindow.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetFiles.h"
#include "framework/presets/PresetManager.h"

namespace savepresetwindow
{
void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void styleDrop (juce::ComboBox& drop)
{
    drop.setEditableText (true);
    drop.setJustificationType (juce::Justification::centredLeft);
    drop.setTextWhenNothingSelected ({});
    drop.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
}

void styleEditor (juce::TextEditor& editor, bool consumesReturn)
{
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setReadOnly (false);
    editor.setScrollbarsShown (true);
    editor.setCaretVisible (true);
    editor.setPopupMenuEnabled (true);
    editor.setEscapeAndReturnKeysConsumed (consumesReturn);
}

bool isPseudoCategory (const juce::String& name)
{
    return name == PresetManager::allPresetsName || name == PresetManager::recentName
        || name == PresetManager::favoritesName;
}
/** Where a save from the dialog goes and what is there: asked of the disk. */
struct SaveTarget
{
    juce::String location;                   // in: the user file of the typed names; out: the file to write
    juce::String loaded, loadedUserCopy;     // the loaded preset of the same names, and its user path
    bool loadedIsUserPreset = false;
    bool exists = false;                     // out: a file is at location
    std::optional<juce::uint64> holds;       // out: the digest of what it holds, when it could be read
    juce::String factoryOriginal;            // out: the factory file of location, when there is one
};

/** Runs on the manager's disk thread: the user file, or the factory file when only that exists;
    the loaded preset's own file when it is a user preset of the same names without a factory
    original (its user copy when it is a factory one); then what is there. */
void findSaveTarget (SaveTarget& t, const juce::File& factory, const PresetManager::DiskHook& reach)
{
    using olvane::presets::FileFromPath;

    const auto userFile = FileFromPath (t.location);

    if (userFile != juce::File())
    {
        reach (userFile);

        if (! userFile.existsAsFile())
        {
            reach (factory);

            if (const auto original = PresetDB::GetFactoryCounterpartPath (factory, t.location); original.isNotEmpty())
                t.location = original;
        }
    }

    if (t.loaded.isNotEmpty())
    {
        reach (FileFromPath (t.loaded).getParentDirectory().getParentDirectory().getParentDirectory());

        if (PresetDB::IsFactoryPresetLocation (t.loaded))
        {
            t.location = t.loadedUserCopy;
        }
        else
        {
            reach (factory);

            if (! PresetDB::HasFactoryCounterpart (factory, t.location) && t.loadedIsUserPreset)
                t.location = t.loaded;
        }
    }

    const auto target = FileFromPath (t.location);

    if (target == juce::File())
        return;

    reach (target);
    t.exists = target.existsAsFile();

    // What the user is asked about: a Yes goes over only that.
    if (t.exists)
        PresetWriteOrder::ReadHolds (target, t.holds);

    if (! t.exists)
    {
        reach (factory);
        t.factoryOriginal = PresetDB::GetFactoryCounterpartPath (factory, t.location);
    }
}
} // namespace savepresetwindow

//==============================================================================
SavePresetWindow::SavePresetWindow (ZTCore* instanceCore, PresetManager& owner)
    : core (instanceCore),
      manager (owner),
      messageDialog (this, instanceCore != nullptr ? static_cast<juce::Component*> (instanceCore->GetGuiManager()) : nullptr)
{
    for (auto& stripe : stripes)
    {
        stripe.setName ("new label");
        stripe.setFont (juce::Font (3.3f, juce::Font::plain).withTypefaceStyle ("Regular"));
        stripe.setJustificationType (juce::Justification::centredLeft);
        stripe.setEditable (false, false, false);
        stripe.setColour (juce::Label::backgroundColourId, juce::Colour (0xff000000));
        stripe.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        stripe.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        addAndMakeVisible (stripe);
    }

    savepresetwindow::styleCaption (collectionLabel, juce::translate ("Collection:"));
    savepresetwindow::styleCaption (categoryLabel, juce::translate ("Category:"));
    savepresetwindow::styleCaption (nameLabel, juce::translate ("Name:"));
    savepresetwindow::styleCaption (keywordLabel, juce::translate ("Keywords:"));
    savepresetwindow::styleCaption (typeLabel, juce::translate ("Type:"));

    savepresetwindow::styleDrop (collectionDrop);
    savepresetwindow::styleDrop (categoryDrop);
    collectionDrop.addListener (this);
    categoryDrop.addListener (this);

    savepresetwindow::styleEditor (nameEditor, false);
    savepresetwindow::styleEditor (keywordsEditor, true);
    nameEditor.setSelectAllWhenFocused (true);

    for (auto* toggle : { &effectButton, &instrumentButton })
    {
        toggle->setRadioGroupId (1);
        toggle->addListener (this);
    }

    saveButton.setButtonText (juce::translate ("Save"));
    saveButton.setWantsKeyboardFocus (true);
    saveButton.addListener (this);
    cancelButton.setButtonText (juce::translate ("Cancel"));
    cancelButton.setWantsKeyboardFocus (true);
    cancelButton.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> {
             &collectionLabel, &collectionDrop, &categoryLabel, &categoryDrop, &nameLabel, &nameEditor,
             &keywordLabel, &keywordsEditor, &typeLabel, &effectButton, &instrumentButton, &saveButton, &cancelButton })
        addAndMakeVisible (child);

    editInfo.presetType = 2;
    setSize (windowWidth, windowHeight);
}

SavePresetWindow::~SavePresetWindow()
{
    cancelPendingUpdate();

    // A save already handed to the manager is the manager's to keep, and so is one still asking
    // where it goes (TakeSaveStillAsking): the manager ends first.
    if (saving && saveId == 0)
        juce::Logger::writeToLog ("SavePresetWindow - the window ended before its save learnt where it goes; not saved: "
                                  + editInfo.location);

    if (dialog != nullptr)
        dialog->CloseDialog();

    dialog.reset();
}

bool SavePresetWindow::TakeSaveStillAsking (PresetInfo& info, juce::MemoryBlock& sound, juce::uint64& order)
{
    if (! saving || saveId != 0 || clickSound.isEmpty())
        return false;

    info = editInfo;
    sound = std::move (clickSound);
    order = clickOrder;
    clickSound.reset();
    ++attempt;   // its answer, should it come, is no longer this window's
    setSaving (false);
    return true;
}

GuiManager* SavePresetWindow::windowRoot() const
{
    return core != nullptr ? core->GetGuiManager() : nullptr;
}

bool SavePresetWindow::IsDialogShowing() const
{
    return dialog != nullptr && dialog->IsContentAttached() && dialog->GetContent() == this;
}

void SavePresetWindow::closeDialog()
{
    if (dialog != nullptr)
        dialog->CloseDialog();
}

void SavePresetWindow::HideTypeChoice()
{
    for (auto* child : std::initializer_list<juce::Component*> { &typeLabel, &effectButton, &instrumentButton })
        child->setVisible (false);
}

//==============================================================================
void SavePresetWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void SavePresetWindow::resized()
{
    const int stripeRows[] = { 33, 88, 136, 192 };

    for (int i = 0; i < 4; ++i)
        stripes[i].setBounds (0, stripeRows[i], getWidth(), 24);

    collectionLabel.setBounds (48, 8, 88, 24);
    collectionDrop.setBounds (48, 32, 336, 24);
    categoryLabel.setBounds (48, 64, 88, 24);
    categoryDrop.setBounds (48, 88, 336, 24);
    nameLabel.setBounds (48, 112, 88, 24);
    nameEditor.setBounds (48, 136, 336, 24);
    keywordLabel.setBounds (48, 168, 88, 24);
    keywordsEditor.setBounds (48, 192, 336, 24);
    typeLabel.setBounds (48, 224, 64, 24);
    effectButton.setBounds (96, 223, 88, 24);
    instrumentButton.setBounds (184, 224, 120, 24);
    saveButton.setBounds (208, 264, 86, 24);
    cancelButton.setBounds (304, 264, 80, 24);
}

//==============================================================================
void SavePresetWindow::ShowSaveDialog (const juce::String&)
{
    clickSound.reset();
    const auto current = manager.GetCurrentPreset();
    auto name = current.displayName;
    auto keywords = manager.GetLastKeywords();

    sourceInfo = {};
    const int index = manager.GetCurrentPresetIndex();

    if (index >= 0)
    {
        manager.GetPresetInfoAt (index, sourceInfo);
        name = sourceInfo.displayName;
        keywords = sourceInfo.keywords;
        editInfo.presetType = sourceInfo.presetType;
    }

    keywordsEditor.setText (keywords, true);
    (editInfo.presetType == 1 ? effectButton : instrumentButton).setToggleState (true, juce::dontSendNotification);
    nameEditor.setText (name, false);

    collectionDrop.clear (juce::sendNotificationAsync);
    collectionDrop.addItemList (manager.GetCollectionNames(), 1);
    collectionDrop.setText (sourceInfo.collection.isNotEmpty() ? sourceInfo.collection
                                                               : juce::String (PresetManager::userPresetsName),
                            juce::dontSendNotification);
    FillCategories ({});

    if (dialog == nullptr)
    {
        dialog = std::make_unique<SafeDialog> (true, false, false);
        dialog->listener = this;
    }

    dialog->scaleToFit = true;

    if (auto* gui = windowRoot())
    {
        juce::Rectangle<int> bounds (115, 40, getWidth(), getHeight() + SafeDialog::titleBarHeight);
        dialog->ShowDialog (gui, this, juce::translate ("Save Preset"), bounds, "SavePreset");
    }

    triggerAsyncUpdate();
}

bool SavePresetWindow::keyPressed (const juce::KeyPress& key)
{
    // Return reaches here from the fields that pass it on (the name editor, the collection drop),
    // never from the keywords editor, which keeps it.
    if (key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        buttonClicked (&saveButton);
        return true;
    }

    return false;
}

void SavePresetWindow::handleAsyncUpdate()
{
    if (! isShowing())
        return;

    if (categoryDrop.getText().isEmpty())
    {
        categoryDrop.grabKeyboardFocus();
        categoryDrop.showEditor();
    }
    else
    {
        nameEditor.grabKeyboardFocus();
    }
}

void SavePresetWindow::FillCategories (const juce::String&)
{
    auto wanted = sourceInfo.category;

    if (wanted.isEmpty())
        wanted = manager.GetLastCategory();

    if (wanted.isEmpty())
        wanted = manager.GetCurrentPreset().category;

    if (savepresetwindow::isPseudoCategory (wanted))
        wanted.clear();

    auto names = manager.GetCategoryNames();

    for (int i = names.size(); --i >= 0;)
        if (savepresetwindow::isPseudoCategory (names[i]))
            names.remove (i);

    categoryDrop.clear (juce::sendNotificationAsync);
    categoryDrop.addItemList (names, 1);
    categoryDrop.setText (wanted, juce::dontSendNotification);
}

//==============================================================================
void SavePresetWindow::comboBoxChanged (juce::ComboBox* drop)
{
    if (drop == &collectionDrop)
        FillCategories (collectionDrop.getText());
}

void SavePresetWindow::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        // A click that cannot save says what is missing; the dialog stays as it was typed.
        if (categoryDrop.getText().isEmpty())
            showFieldMissing (juce::translate ("Choose or type a category for the preset."));
        else if (nameEditor.getText().isEmpty())
            showFieldMissing (juce::translate ("Type a name for the preset."));
        else
            SaveClicked();
    }
    else if (button == &cancelButton)
    {
        cancelSave();
        closeDialog();
    }
}

bool SavePresetWindow::CanCloseDialog (const juce::String&)
{
    cancelSave();
    return true;
}

void SavePresetWindow::setSaving (bool underWay)
{
    saving = underWay;
    saveButton.setButtonText (juce::translate (underWay ? "Saving..." : "Save"));
    saveButton.setEnabled (! underWay);
}

void SavePresetWindow::cancelSave()
{
    if (! saving)
        return;

    ++attempt;
    manager.CancelSave (saveId);
    saveId = 0;
    clickSound.reset();
    setSaving (false);
    juce::Logger::writeToLog ("SavePresetWindow - the save under way was cancelled");
}

void SavePresetWindow::SaveClicked()
{
    if (saving)
        return;

    const auto category = categoryDrop.getText();
    const auto name = nameEditor.getText();
    const auto keywords = keywordsEditor.getText();
    const auto collection = collectionDrop.getText();

    auto fileName = juce::File::createLegalFileName (name);

    if (fileName.isEmpty())
        fileName = juce::Uuid().toString();

    editInfo.presetType = effectButton.getToggleState() ? 1 : 2;
    editInfo.collection = collection;
    editInfo.category = category;
    editInfo.keywords = keywords;
    editInfo.name = name;
    editInfo.displayName = name;
    editInfo.presetID = juce::Uuid().toString();
    editInfo.location = manager.GetUserPresetFile (collection, category, fileName, false);
    editInfo.isEditedFactoryPreset = false;
    editInfo.isDeletedFactoryPreset = false;

    // What plays now is what is saved, whatever the disk's answers let happen before the write.
    auto taken = manager.TakeSound (editInfo);
    clickSound = std::move (taken.bytes);
    clickPresetChanges = taken.presetChanges;
    clickOrder = taken.order;

    auto* database = PresetDB::GetShared();
    const auto loaded = manager.GetCurrentPreset();
    const bool sameAsLoaded = database != nullptr && loaded.location.isNotEmpty() && loaded.name == name
                              && loaded.category == category && loaded.collection == collection;

    // Where the preset goes and what is there is the disk's to say, asked on the manager's disk
    // thread within its bound: a stalled folder answers "Preset Not Saved" and the dialog stays.
    savepresetwindow::SaveTarget target;
    target.location = editInfo.location;

    if (sameAsLoaded)
    {
        target.loaded = loaded.location;
        target.loadedUserCopy = database->GetUserPathForPreset (loaded.location);
        target.loadedIsUserPreset = database->IsUserPresetLocation (loaded.location);
    }

    auto answer = std::make_shared<savepresetwindow::SaveTarget> (target);
    const auto started = ++attempt;
    setSaving (true);

    manager.StartOnDisk ([answer, factory = PresetDB::FactoryFolder()] (const PresetManager::DiskHook& reach)
                         { savepresetwindow::findSaveTarget (*answer, factory, reach); },
                         [this, answer, started] (bool answered, bool)
    {
        if (started != attempt)
            return;

        setSaving (false);

        if (! answered)
        {
            showSaveFailed();
            return;
        }

        targetFound (*answer);
    });
}

void SavePresetWindow::targetFound (const savepresetwindow::SaveTarget& found)
{
    const auto* answer = &found;
    editInfo.location = answer->location;

    // A file there that could not be read is never saved over.
    if (answer->exists && ! answer->holds.has_value())
    {
        showSaveFailed();
        return;
    }

    // The save goes over only what the user was shown here (nothing, or the file they are asked
    // about); whether the name is still free is decided when the file is written.
    manager.SawPresetFile (editInfo.location, answer->holds);

    if (answer->exists)
    {
        const int index = manager.FindPresetIndexByLocation (editInfo.location);

        if (index >= 0)
        {
            PresetInfo existing;
            manager.GetPresetInfoAt (index, existing);
            editInfo.presetID = existing.presetID;
        }

        messageDialog.AskYesNoCancel ("saveOverExisting", juce::translate ("Overwrite existing preset?"),
                                      juce::translate ("Would you like to overwrite this preset?"));
        return;
    }

    if (answer->factoryOriginal.isNotEmpty())
    {
        const int index = manager.FindPresetIndexByLocation (answer->factoryOriginal);

        if (index >= 0)
        {
            PresetInfo original;
            manager.GetPresetInfoAt (index, original);
            editInfo.presetID = original.presetID;
        }
    }

    CommitSave (editInfo);
}

void SavePresetWindow::CommitSave (PresetInfo info)
{
    const int pending = manager.pendingLoadIndex;
    manager.pendingLoadIndex = -1;

    PresetManager::TakenSound sound;

    if (clickSound.isEmpty())
    {
        sound = manager.TakeSound (info);
    }
    else
    {
        sound.bytes = std::move (clickSound);
        sound.presetChanges = clickPresetChanges;
        sound.order = clickOrder;
        clickSound.reset();
    }

    const auto started = ++attempt;
    setSaving (true);

    saveId = manager.StartSave (info, std::move (sound), true, pending < 0,
                                [this, pending, started] (bool ok, const PresetInfo& saved, bool overtaken)
    {
        if (started != attempt)
            return;

        saveId = 0;
        setSaving (false);

        if (! ok)
        {
            // Not written because a change of that file clicked later stands: nothing failed,
            // and the status strip tells it.
            if (overtaken)
                closeDialog();
            else
                showSaveFailed();

            return;
        }

        // Another preset was made current meanwhile: the saved one neither replaces it nor makes
        // its changes count as saved, and the load that waited is no longer what the user wants.
        if (overtaken)
        {
            closeDialog();
            return;
        }

        if (auto* gui = windowRoot())
            gui->ForgetChanges();

        if (pending >= 0)
            manager.LoadPresetAtIndex (pending);
        else
            manager.SetCurrentPresetAfterSave (saved);

        closeDialog();
    });
}

void SavePresetWindow::showFieldMissing (const juce::String& text)
{
    messageDialog.ShowMessageBox ("saveFieldMissing", SafeMsgDialog::warningIcon, juce::translate ("Preset Not Saved"), text);
}

void SavePresetWindow::showSaveFailed()
{
    // The dialog stays open with what was typed, so the user can pick another name or folder.
    messageDialog.ShowMessageBox ("saveFailed", SafeMsgDialog::warningIcon, juce::translate ("Preset Not Saved"),
                                  juce::translate ("The preset could not be saved. Check that the preset folder "
                                                   "can be written to and that the disk is not full."));
}

bool SavePresetWindow::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    // Yes writes the sound of the Save click that asked.
    if (dialogId == "saveOverExisting" && result == SafeMsgDialog::yesResult)
        CommitSave (editInfo);
    else if (dialogId == "saveOverExisting")
        clickSound.reset();

    return true;
}

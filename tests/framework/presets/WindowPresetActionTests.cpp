// The window root's preset and file actions with the real preset manager and database: drops,
// the save questions and the dirty flag.
#include "PresetManagerFixture.h"
#include "StallingDisk.h"

#include "dialogs/SafeMsgDialog.h"
#include "framework/component/PluginShell.h"
#include "support/StalledPaths.h"
#include "support/TestZip.h"

using namespace olvane::test;

namespace
{
/** The shell's dialogs, answering into the window root as the plug-in's shell does. */
struct WindowActionShell : PluginShell, SafeDialogListener
{
    explicit WindowActionShell (GuiManager& g) : gui (g) {}

    bool DialogResult (const juce::String& id, int result, juce::var value) override
    {
        // Both dialogs report here, so the fourth argument is the text dialog's text even when the
        // message box was answered. The receiver has to go by the id to know whether that text
        // means anything.
        return gui.DialogResult (id, result, value, textDialog.GetResponseText());
    }

    void ShowMessageDialog (const juce::String& id, const juce::String& title, const juce::String& text, int kind,
                            bool, const juce::String& value, bool, const juce::String&) override
    {
        // The kind comes after the title and text in this call but before them in the box, so the
        // arguments are reordered. The two bools and the last string are dropped, and the value
        // travels along with the question to come back in DialogResult.
        messageDialog.ShowMessageBox (id, kind, title, text, {}, value);
    }
    void ShowTextInputDialog (const juce::String& id, int kind, const juce::String& title, const juce::String& text,
                              const juce::String& defaultText, const juce::String& tag) override
    {
        textDialog.AskForText (id, kind, title, text, defaultText, tag);
    }
    SafeMsgDialog* GetWindowMessageDialog() override            { return &messageDialog; }
    SafeMsgDialog* GetWindowTextInputDialog() override          { return &textDialog; }
    bool HasToolbar() override                                  { return false; }
    void RefreshToolbar() override                              {}
    void ShowViewport (bool) override                           {}
    void SetZoom (double) override                              {}
    int GetCurrentTab() override                                { return 2; }
    void ShowTabWindow (bool, int, bool) override               {}
    bool IsComputerKeyboardShowing() override                   { return false; }
    void ShowComputerKeyboard (bool) override                   {}
    void ShowAboutBox() override                                {}
    void ShowSettings() override                                {}
    // Goes straight back into the window root with the same flag, so an unforced call still passes
    // through the save question there.
    void NewPreset (bool force) override                        { gui.NewPreset (force); }
    void AskToInstallUpdates() override                         { ++updateRequests; }

    /** The id of the question showing in a dialog, empty when none shows. */
    static juce::String showing (SafeMsgDialog& dialog)
    {
        // IsShowing is asked first because a dialog may have no frame; the fixture's destructor
        // checks for that case too. The empty string lets a test compare "no question" and "this
        // question" in the same way.
        return dialog.IsShowing() ? dialog.GetFrame()->GetDialogId() : juce::String();
    }

    GuiManager& gui;
    // Declared after the gui reference, which must be bound before these initialisers take its
    // address. The shell passes itself as the listener, which is how a click on a button ends in
    // DialogResult above.
    SafeMsgDialog messageDialog { this, &gui }, textDialog { this, &gui };
    int updateRequests = 0;
};

/** A change the undo manager records, as a knob turn does. */
struct WindowActionStep : juce::UndoableAction
{
    // JUCE's undo manager keeps an action only if perform returns true; with false nothing would
    // be recorded and canUndo would stay false.
    bool perform() override  { return true; }
    bool undo() override     { return true; }
};

// Joins the base fixture's manager and window root with a shell whose dialogs really open, so a
// test can drop files, read the question that shows and click its buttons. Most work is answered
// later through the message loop: a test acts, settles the disk or the archive, and only then
// looks at the result.
struct WindowPresetActions : PresetManagerFixture
{
    WindowPresetActions()
    {
        // The shell is set before the first call to manager(), so a question raised from then on
        // finds its dialogs. The call's result is not used here.
        gui().SetShell (&shell);
        manager();
    }

    // The shell is a member of this class and so is destroyed before the base fixture. Open
    // dialogs are closed and the window root is made to forget the shell first; otherwise it would
    // keep a pointer to a dead object during the rest of the teardown.
    ~WindowPresetActions() override
    {
        for (auto* dialog : { &shell.messageDialog, &shell.textDialog })
            if (dialog->GetFrame() != nullptr)
                dialog->GetFrame()->CloseDialog();

        gui().SetShell (nullptr);
    }

    /** A user change of the sound: one undo step, and the dirty flag its message sets. */
    void turnAKnob()
    {
        // Without a new transaction JUCE would add the action to the step before it, and several
        // turns would count as one undo step.
        gui().GetUndoManager().beginNewTransaction();
        // The undo manager takes ownership of the action, so it is not deleted here.
        gui().GetUndoManager().perform (new WindowActionStep());
        // The flag is set by a message, not by perform itself, so the loop has to run before it
        // can be seen. A failed ASSERT in a helper leaves only the helper; the test that called it
        // goes on.
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return gui().IsDirty(); }));
    }

    // Lies beside the user's preset folder, not in it, so files put here are outside the library.
    // The folder is made again on each call, which does nothing when it exists.
    juce::File dropFolder()
    {
        auto folder = root.home().getChildFile ("Downloads");
        folder.createDirectory();
        return folder;
    }

    // The file name matters to the tests: the import question offers it without its extension as
    // the name of the collection, so "Dusty Keys.zip" is offered as "Dusty Keys". An existing file
    // of that name is overwritten.
    juce::File zipOf (const juce::String& fileName, const TestZip& zip)
    {
        auto file = dropFolder().getChildFile (fileName);
        const auto bytes = zip.bytes();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // The preset in its stored form but held in memory, so a test can pack it into an archive or
    // cut it short before anything reaches the disk.
    static juce::MemoryBlock presetBytes (const juce::String& name)
    {
        juce::MemoryOutputStream out;
        presetTree (name).writeToStream (out);
        return out.getMemoryBlock();
    }

    /** Waits until a dropped archive's check (or an import) answered. */
    void settleZip()
    {
        // Returns at once when nothing is being checked or imported, so it must be called after
        // the drop or the click that starts the work. The queued messages are delivered afterwards
        // because the answer may open a dialog or start the next file.
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! manager().IsImporting(); }, 20000));
        deliverQueued();
    }

    // Changes the options shared by the whole process, which outlive the fixture. A test that
    // turns asking on has to turn it off again at its end.
    void askToSave (bool on)   { ZTPrefs::GetInterfaceOptions()->askToSave = on; }

    WindowActionShell shell { gui() };
};
} // namespace

//==============================================================================
TEST_F (WindowPresetActions, TwoDroppedPresetFilesLoadTheFirstAndIgnoreTheSecond)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    writePreset (userRoot(), "User Presets/Pads/Wide");
    scan();

    // Both files are valid, so the name shown afterwards tells which was loaded: "Wide" would mean
    // that the second file had replaced the first.
    gui().filesDropped ({ userRoot().getChildFile ("User Presets/Pads/Soft.preset").getFullPathName(),
                          userRoot().getChildFile ("User Presets/Pads/Wide.preset").getFullPathName() }, 0, 0);
    settleDisk();

    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Soft");
    EXPECT_FALSE (gui().IsDirty());
    EXPECT_FALSE (manager().GetSaveWindow().IsDialogShowing()) << "a library preset needs no place";
}

// Two properties of a failed load are checked: it must not touch the sound, and it must not end
// the drop. The knob is turned first because only a sound with an undo step and a dirty flag can
// show that a reset took place.
TEST_F (WindowPresetActions, ADamagedDroppedFileLeavesTheSoundAsItWasAndTheNextFileIsTried)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    writePreset (userRoot(), "User Presets/Pads/Wide");
    scan();
    ASSERT_TRUE (loadListed ("Pads", "Soft"));
    turnAKnob();

    auto damaged = dropFolder().getChildFile ("damaged.preset");
    auto bytes = presetBytes ("Damaged");
    bytes.setSize (bytes.getSize() / 2);   // cut off mid-tree
    damaged.replaceWithData (bytes.getData(), bytes.getSize());

    EXPECT_TRUE (gui().OnLoadFile (damaged.getFullPathName()));   // taken; read off the message thread
    settleDisk();
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Soft");
    EXPECT_TRUE (gui().GetUndoManager().canUndo()) << "the sound was not reset";
    EXPECT_TRUE (gui().IsDirty());

    // A damaged file goes on to the next one of the drop.
    gui().filesDropped ({ damaged.getFullPathName(),
                          userRoot().getChildFile ("User Presets/Pads/Wide.preset").getFullPathName() }, 0, 0);
    settleDisk();
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Wide");
}

// The save window is how a file from elsewhere gets into the library, so it opens with the
// preset's name filled in. Cancelling it must close it before the second file is tried.
TEST_F (WindowPresetActions, APresetFromOutsideTheLibraryIsOfferedAPlaceInIt)
{
    scan();
    const auto outside = writeTree (dropFolder().getChildFile ("Shared.preset"), presetTree ("Shared"));

    EXPECT_TRUE (gui().OnLoadFile (outside.getFullPathName()));
    settleDisk();
    EXPECT_TRUE (manager().GetSaveWindow().IsDialogShowing());
    EXPECT_EQ (manager().GetSaveWindow().nameEditor.getText(), "Shared");
    // triggerClick only posts the click, so the queue has to be delivered before the window has
    // closed.
    manager().GetSaveWindow().cancelButton.triggerClick();
    deliverQueued();

    // An extension in other letters is refused here; the drop hands it on to the module check.
    const auto upper = writeTree (dropFolder().getChildFile ("Loud.PRESET"), presetTree ("Loud"));
    EXPECT_FALSE (gui().OnLoadFile (upper.getFullPathName()));
}

TEST_F (WindowPresetActions, AValidZipAsksForItsNameAndALaterPresetFileOfTheDropIsStillHandled)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    scan();
    // The folder inside the archive becomes the category: "Keys/Rhodes.preset" is later listed as
    // "Rhodes" under "Keys".
    const auto zip = zipOf ("Dusty Keys.zip", TestZip().add ("Keys/Rhodes.preset", presetBytes ("Rhodes"))
                                                       .add ("Keys/Wurli.preset", presetBytes ("Wurli")));

    // The archive's check and the preset's load are separate pieces of work, so both are waited
    // for below. The question for the archive must stay open while the preset after it loads.
    gui().filesDropped ({ zip.getFullPathName(), userRoot().getChildFile ("User Presets/Pads/Soft.preset").getFullPathName() }, 0, 0);
    settleZip();
    settleDisk();

    // An ASSERT, because the lines below use the dialog's frame and there may be none when no
    // question shows.
    ASSERT_EQ (WindowActionShell::showing (shell.textDialog), "importPresetName");
    EXPECT_EQ (shell.textDialog.GetFrame()->GetTitle(), "Import Preset Collection?");
    EXPECT_EQ (shell.textDialog.GetMessageLabel().getText(), "Import this collection of 2 presets?");
    EXPECT_EQ (shell.textDialog.GetResponseText(), "Dusty Keys");
    EXPECT_EQ (gui().GetDroppedZipPath(), zip.getFullPathName());
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Soft");

    // The user names it; its presets are listed under the new collection.
    shell.textDialog.GetTextEditor()->setText ("Dusty: Keys", false);
    // The typed name is cleaned before it becomes a folder: the colon is dropped, so "Dusty: Keys"
    // gives the collection "Dusty Keys". The import also makes the new collection the current one.
    shell.textDialog.GetButtonForResult (SafeMsgDialog::okResult)->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return listed ("Keys").size() == 2; }, 20000));
    EXPECT_EQ (manager().GetCurrentCollectionName(), "Dusty Keys");
    EXPECT_EQ (listed ("Keys"), juce::StringArray ({ "Rhodes", "Wurli" }));
    EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "");
}

// The archives form a queue behind a single dialog. Each answer, whether OK or Cancel, must bring
// up the question for the next archive, or the rest of the drop would be lost.
TEST_F (WindowPresetActions, ArchivesDroppedTogetherAreEachAskedAboutAndImportedInTurn)
{
    scan();
    const auto keys = zipOf ("Night Keys.zip", TestZip().add ("Keys/Rhodes.preset", presetBytes ("Rhodes")));
    const auto pads = zipOf ("Dusty Pads.zip", TestZip().add ("Pads/Warm.preset", presetBytes ("Warm"))
                                                        .add ("Pads/Wide.preset", presetBytes ("Wide")));
    gui().filesDropped ({ keys.getFullPathName(), pads.getFullPathName() }, 0, 0);

    // One question at a time, in the order of the drop; the next once the one before was imported.
    struct Turn { const char* name; const char* question; };
    for (const auto& turn : { Turn { "Night Keys", "Import this collection of 1 presets?" },
                              Turn { "Dusty Pads", "Import this collection of 2 presets?" } })
    {
        SCOPED_TRACE (turn.name);
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return WindowActionShell::showing (shell.textDialog) == "importPresetName"; }, 20000));
        EXPECT_EQ (shell.textDialog.GetResponseText(), turn.name);
        EXPECT_EQ (shell.textDialog.GetMessageLabel().getText(), turn.question);
        shell.textDialog.GetButtonForResult (SafeMsgDialog::okResult)->triggerClick();
        // The name appears in the list only after the import has finished and its result has been
        // listed, so the next turn starts with this archive done.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().GetCollectionNames().contains (turn.name); }, 20000));
    }

    settleZip();
    EXPECT_EQ (WindowActionShell::showing (shell.textDialog), "");
    EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "");
    EXPECT_TRUE (userRoot().getChildFile ("Night Keys/Keys/Rhodes.preset").existsAsFile());
    EXPECT_TRUE (userRoot().getChildFile ("Dusty Pads/Pads/Wide.preset").existsAsFile());

    // Cancel goes on to the next archive too, and imports nothing.
    gui().filesDropped ({ zipOf ("Cold.zip", TestZip().add ("Keys/Ice.preset", presetBytes ("Ice"))).getFullPathName(),
                          zipOf ("Warm.zip", TestZip().add ("Keys/Sun.preset", presetBytes ("Sun"))).getFullPathName() }, 0, 0);
    // Both archives use the same question id, so the offered name is compared as well; the id
    // alone could not tell the question for "Cold" from the one for "Warm".
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return shell.textDialog.IsShowing() && shell.textDialog.GetResponseText() == "Cold"; }, 20000));
    shell.textDialog.GetButtonForResult (SafeMsgDialog::cancelResult)->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return shell.textDialog.IsShowing() && shell.textDialog.GetResponseText() == "Warm"; }, 20000));
    shell.textDialog.GetButtonForResult (SafeMsgDialog::okResult)->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return manager().GetCollectionNames().contains ("Warm"); }, 20000));
    EXPECT_FALSE (manager().GetCollectionNames().contains ("Cold"));
    // The list alone could hide a folder that was written but not yet scanned, so the disk is
    // checked too.
    EXPECT_FALSE (userRoot().getChildFile ("Cold").exists());
}

// An import belongs to the folder that was in use when it began. A switch of folder during the
// import must neither redirect it nor let its presets appear in the lists of the new folder.
TEST_F (WindowPresetActions, AnImportHeldAcrossAFolderSwitchLandsWhereItBeganAndSaysWhere)
{
    scan();
    const auto chosen = root.home().getChildFile ("Chosen Presets");
    ASSERT_TRUE (chosen.createDirectory().wasOk());

    // Switching away and back comes first because it ends in the original folder, which the second
    // turn needs as its start. The second turn leaves the chosen folder in use, which no later
    // turn depends on.
    for (const bool andBack : { true, false })
    {
        SCOPED_TRACE (andBack ? "the user switches away and back" : "the user switches away");
        const juce::String name = andBack ? "Dusty Pads" : "Night Keys";
        const auto began = userRoot().getChildFile (name);
        // An import can leave its own collection current, so each turn is put back to the same
        // starting point.
        manager().SetCurrentCollection ("User Presets");
        const auto zip = zipOf (name + ".zip", TestZip().add ("Keys/Rhodes.preset", presetBytes ("Rhodes")));

        gui().filesDropped ({ zip.getFullPathName() }, 0, 0);
        settleZip();
        ASSERT_EQ (WindowActionShell::showing (shell.textDialog), "importPresetName");

        // The import's move into place is held while the user chooses another preset folder.
        shared().SetDiskTimeout (60000);
        {
            // The hook compares whole paths, so only calls that reach this very folder are held
            // and the folder switch can go on. The end of the block releases the held call and
            // waits for it; calls that come later find the gate released and pass straight
            // through.
            StallingDisk stall (shared(), began);
            shell.textDialog.GetButtonForResult (SafeMsgDialog::okResult)->triggerClick();
            // The message loop is run here instead of blocking in waitForArrival: the click is
            // itself a queued message, so a blocked thread would never start the import it waits
            // for.
            ASSERT_TRUE (EventRecorder::pumpUntil ([&stall] { return stall.holding(); }, 20000));

            for (const auto& folder : andBack ? juce::Array<juce::File> { chosen, userRoot() } : juce::Array<juce::File> { chosen })
            {
                bool switched = false;
                shared().StartUserPresetFolder (folder.getFullPathName(), false, [&switched] (bool accepted) { switched = accepted; });
                ASSERT_TRUE (EventRecorder::pumpUntil ([&switched] { return switched; }));
            }
        }

        settleZip();
        EXPECT_TRUE (began.getChildFile ("Keys/Rhodes.preset").existsAsFile());
        // The end of the import is not the end of the work: the database may still be editing or
        // scanning, and the lists checked below are settled only after that.
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! shared().IsEditing() && ! shared().IsScanning(); }, 20000));
        deliverQueued();

        if (andBack)
        {
            // The import landed in the folder in use: nothing to tell, and it is listed.
            EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "");
            EXPECT_TRUE (EventRecorder::pumpUntil ([this, &name] { return manager().GetCollectionNames().contains (name); }, 20000));
            continue;
        }

        // The presets are where the import began, and the user is told where.
        EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "importedElsewhere");
        EXPECT_TRUE (shell.messageDialog.GetMessageLabel().getText().contains (began.getFullPathName()))
            << shell.messageDialog.GetMessageLabel().getText();

        // The folder in use holds nothing of it, on disk or in the lists, once it was read,
        // scanned and saved (the scanner saves at the end of its run).
        EXPECT_EQ (chosen.findChildFiles (juce::File::findFilesAndDirectories, true, name + "*").size(), 0);
        EXPECT_FALSE (manager().GetCollectionNames().contains (name));
        EXPECT_NE (manager().GetCurrentCollectionName(), name);
    }
}

TEST_F (WindowPresetActions, ArchivesThatCannotBeImportedSaySo)
{
    const auto later = writePreset (userRoot(), "User Presets/Pads/Later");
    scan();
    // Only this archive keeps its preset in a category folder. The other two have theirs at the
    // top level, which is what the message about the folder structure refers to.
    const auto good = zipOf ("Good.zip", TestZip().add ("Keys/Rhodes.preset", presetBytes ("Rhodes")));
    const auto flat = zipOf ("Flat.zip", TestZip().add ("Rhodes.preset", presetBytes ("Rhodes")));
    const auto bent = zipOf ("Bent.zip", TestZip().add ("Wurli.preset", presetBytes ("Wurli")));
    const auto collectionsBefore = manager().GetCollectionNames();
    const auto collectionBefore = manager().GetCurrentCollectionName();

    // A refused archive is told by name and the rest of the drop goes on: the archive after it
    // is asked about, a second refusal joins the first in the warning, the preset at the end
    // loads.
    gui().filesDropped ({ flat.getFullPathName(), good.getFullPathName(), bent.getFullPathName(), later.getFullPathName() }, 0, 0);
    // The preset is the last file of the drop, so its name shows that the drop got past both
    // refused archives. After that the warning and the question for the good archive are open at
    // the same time, each in its own dialog.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return manager().GetCurrentPresetDisplayName() == "Later"; }, 20000));
    settleZip();
    settleDisk();
    EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "wrongZipFile");
    EXPECT_EQ (shell.messageDialog.GetFrame()->GetTitle(), "Unable to import presets!");
    const auto told = shell.messageDialog.GetMessageLabel().getText();
    EXPECT_TRUE (told.contains ("Flat.zip: ") && told.contains ("Bent.zip: ") && told.contains ("folder structure")) << told;
    EXPECT_EQ (WindowActionShell::showing (shell.textDialog), "importPresetName");
    EXPECT_EQ (shell.textDialog.GetResponseText(), "Good");
    shell.messageDialog.GetFrame()->CloseDialog();
    shell.textDialog.GetButtonForResult (SafeMsgDialog::cancelResult)->triggerClick();
    deliverQueued();

    // A typed name made only of characters no folder can hold imports nothing and says so.
    gui().filesDropped ({ good.getFullPathName() }, 0, 0);
    settleZip();
    gui().DialogResult ("importPresetName", SafeMsgDialog::okResult, "Good", "???");
    EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "errorImporting");
    EXPECT_EQ (shell.messageDialog.GetFrame()->GetTitle(), "Presets Were Not Imported From Zip File!");
    EXPECT_EQ (manager().GetCollectionNames(), collectionsBefore);
    EXPECT_EQ (manager().GetCurrentCollectionName(), collectionBefore);

    // Cancel imports nothing and asks nothing further.
    shell.messageDialog.GetFrame()->CloseDialog();
    gui().DialogResult ("importPresetName", SafeMsgDialog::cancelResult, "Good", "Good");
    EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "");
    EXPECT_EQ (manager().GetCollectionNames().indexOf ("Good"), -1);
}

// The drop's check and the import are each held at the disk in turn. While a call is held, a click
// and a paint must still get through, which shows that the message thread is not the one waiting.
TEST_F (WindowPresetActions, ADroppedZipIsCheckedAndImportedWhileItsFoldersHoldEveryCallAndTheWindowAnswersMeanwhile)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    scan();
    manager().SetCurrentCollection ("User Presets");
    const auto zip = zipOf ("Night Keys.zip", TestZip().add ("Keys/Rhodes.preset", presetBytes ("Rhodes"))
                                                       .add ("Keys/Wurli.preset", presetBytes ("Wurli")));
    // Holds other presets than the dropped archive, so the final list tells which bytes were
    // imported: "Organ" would mean that the file had been read again after the question.
    const auto replacement = TestZip().add ("Keys/Organ.preset", presetBytes ("Organ")).bytes();

    // Only the end of the 20 s hold could let a message thread that waited for the disk go.
    shared().SetDiskTimeout (60000);
    manager().SetDiskTimeout (60000);
    // Half of the 20 s hold. A message thread stuck behind the disk would come back only at the
    // end of the hold and so miss this limit by far.
    constexpr juce::uint32 lateMs = 10000;
    // Unsigned subtraction stays right when the millisecond counter wraps round between the two
    // readings.
    const auto since = [] (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; };

    // A click and a paint, each handled by the message loop while a call is held.
    struct PaintProbe : juce::Component
    {
        void paint (juce::Graphics&) override   { ++paints; }
        int paints = 0;
    };

    juce::TextButton button;
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    PaintProbe probe;
    // A component without a size has nothing to draw, and paint would never be called.
    probe.setSize (20, 20);

    // The order matters: the click and the paint are handled first, and only then is the call
    // checked to be still held. That places both inside the hold and not after it.
    const auto expectTheWindowAnswers = [&] (const StalledPaths& stall)
    {
        const auto clicksBefore = clicks, paintsBefore = probe.paints;
        button.triggerClick();
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return clicks > clicksBefore; }));
        // The snapshot calls paint without a window on the screen. It is queued, so it is drawn
        // only if the message loop gets round to it.
        juce::MessageManager::callAsync ([&probe] { probe.createComponentSnapshot (probe.getLocalBounds()); });
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return probe.paints > paintsBefore; }));
        EXPECT_GT (stall.heldNow(), 0) << "the held call is still held";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread made a call in the held folder";
        EXPECT_TRUE (manager().IsImporting());
    };

    // The drop's check: the archive's folder holds every call.
    {
        StalledPaths stall (dropFolder());
        const auto start = juce::Time::getMillisecondCounter();
        gui().filesDropped ({ zip.getFullPathName() }, 0, 0);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }));
        expectTheWindowAnswers (stall);
        EXPECT_EQ (WindowActionShell::showing (shell.textDialog), "") << "no answer before the folder's";
        EXPECT_LT (since (start), lateMs);
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return WindowActionShell::showing (shell.textDialog) == "importPresetName"; }, 20000));
    EXPECT_EQ (shell.textDialog.GetMessageLabel().getText(), "Import this collection of 2 presets?");
    EXPECT_EQ (shell.textDialog.GetResponseText(), "Night Keys");

    // What is imported is what was checked: a file changed after the drop changes nothing.
    ASSERT_TRUE (zip.replaceWithData (replacement.getData(), replacement.getSize()));

    // The import: the user folder holds every call (the import's steps and its scan).
    {
        StalledPaths stall (userRoot());
        const auto start = juce::Time::getMillisecondCounter();
        shell.textDialog.GetButtonForResult (SafeMsgDialog::okResult)->triggerClick();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }));
        expectTheWindowAnswers (stall);
        EXPECT_TRUE (shared().IsEditing());
        // The switch to the new collection waits for the import to finish, so the old one is still
        // current while the disk holds it.
        EXPECT_EQ (manager().GetCurrentCollectionName(), "User Presets");
        EXPECT_LT (since (start), lateMs);
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    EXPECT_TRUE (EventRecorder::pumpUntil ([this]
    {
        // The end of the import, the switch of collection and the filled list need not come in the
        // same message, so they are awaited together.
        return ! manager().IsImporting() && manager().GetCurrentCollectionName() == "Night Keys" && listed ("Keys").size() == 2;
    }, 20000));
    EXPECT_EQ (listed ("Keys"), juce::StringArray ({ "Rhodes", "Wurli" }));
    EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "");
}

// Ending the instance must abandon the held step, not wait for it. A step given up on must then do
// nothing when the disk finally answers.
TEST_F (WindowPresetActions, AnImportHeldWhenTheInstanceEndsHoldsNotTheEndAndNeverLands)
{
    scan();
    const auto zip = zipOf ("Night Keys.zip", TestZip().add ("Keys/Rhodes.preset", presetBytes ("Rhodes")));
    gui().filesDropped ({ zip.getFullPathName() }, 0, 0);
    settleZip();
    ASSERT_EQ (WindowActionShell::showing (shell.textDialog), "importPresetName");

    shared().SetDiskTimeout (60000);
    StalledPaths stall (userRoot());
    // The name is taken from the typed text; the value that came with the question is left empty
    // here.
    gui().DialogResult ("importPresetName", SafeMsgDialog::okResult, {}, "Night Keys");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }));

    // The instance ends while the import's call is held: the end does not wait for it, and the
    // import's answer (a warning, a switch of collection) finds no one.
    const auto start = juce::Time::getMillisecondCounter();
    // The window root lets go of the manager before the managers are destroyed. The shared
    // database goes with the last of them, which the next check confirms.
    gui().SetPresetService (nullptr);
    managers.clear();
    EXPECT_EQ (PresetDB::GetShared(), nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u) << "the end waited for the held import";
    // With the call still held, the end above cannot have been waiting for it. The elapsed time
    // alone would not prove that.
    EXPECT_GT (stall.heldNow(), 0);

    stall.release();
    ASSERT_TRUE (stall.waitUntilNoneHeld());
    // Gives a late answer its chance to arrive, so that the check for no warning means something.
    deliverQueued();
    EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "");
    EXPECT_FALSE (userRoot().getChildFile ("Night Keys/Keys/Rhodes.preset").exists()) << "a step given up on never lands";
}

TEST_F (WindowPresetActions, SaveQuestionsAskOnlyForAChangedSoundAndCancelChangesNothing)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    writePreset (userRoot(), "User Presets/Pads/Wide");
    scan();
    const auto wide = userRoot().getChildFile ("User Presets/Pads/Wide.preset").getFullPathName();

    // Asking off: a changed sound is replaced without a word.
    askToSave (false);
    ASSERT_TRUE (loadListed ("Pads", "Soft"));
    turnAKnob();
    gui().NewPreset (false);
    EXPECT_EQ (WindowActionShell::showing (shell.messageDialog), "");
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "");
    EXPECT_FALSE (gui().IsDirty());

    askToSave (true);
    // The three arrays belong together by index: what asks, the id of its question, and the preset
    // name after the answer No. A blank preset has no name, hence the empty first entry of the
    // last array.
    const std::function<void()> askers[] = {
        [this] { gui().NewPreset (false); },
        [this, wide] { EXPECT_TRUE (gui().OnLoadFile (wide)); },
        [this] { gui().HandleProgramChange (17, false); },   // 17 of 2 presets: the second
    };
    const char* ids[] = { "newDoc", "droppedPresetFile", "programChangeSwitchDirty" };
    const char* afterNo[] = { "", "Wide", "Wide" };

    for (int i = 0; i < 3; ++i)
    {
        // The answer No at the end of a round replaces the sound and leaves it clean, so each
        // round loads "Soft" and dirties it anew. Cancel and Yes keep it dirty, which is why the
        // same asker can be called three times in a round.
        ASSERT_TRUE (loadListed ("Pads", "Soft"));
        turnAKnob();

        askers[i]();
        ASSERT_EQ (WindowActionShell::showing (shell.messageDialog), ids[i]);
        EXPECT_EQ (shell.messageDialog.GetFrame()->GetTitle(), "Save Your Changes?");

        // Cancel: everything as it was.
        shell.messageDialog.GetButtonForResult (SafeMsgDialog::cancelResult)->triggerClick();
        deliverQueued();
        EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Soft") << ids[i];
        EXPECT_TRUE (gui().IsDirty()) << ids[i];
        EXPECT_FALSE (manager().GetSaveWindow().IsDialogShowing()) << ids[i];

        // Yes: the save window opens, nothing else happens yet.
        askers[i]();
        shell.messageDialog.GetButtonForResult (SafeMsgDialog::yesResult)->triggerClick();
        deliverQueued();
        EXPECT_TRUE (manager().GetSaveWindow().IsDialogShowing()) << ids[i];
        EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Soft") << ids[i];
        // Calls the handler directly, so the window is closed when the call returns; triggerClick
        // would only queue the click.
        manager().GetSaveWindow().buttonClicked (&manager().GetSaveWindow().cancelButton);

        // No: the sound is replaced and clean.
        askers[i]();
        shell.messageDialog.GetButtonForResult (SafeMsgDialog::noResult)->triggerClick();
        deliverQueued();
        // Two of the three actions load a file off the message thread, so the new name is there
        // only after the disk has answered.
        settle();
        EXPECT_EQ (manager().GetCurrentPresetDisplayName(), afterNo[i]) << ids[i];
        EXPECT_FALSE (gui().IsDirty()) << ids[i];
    }

    askToSave (false);
}

// The dirty flag follows the undo manager's messages, which arrive late. The two flags checked
// here, one to keep the sound dirty and one to skip a message, each work once and must then be off
// again.
TEST_F (WindowPresetActions, UndoChangesMakeTheSoundDirtyAndPresetChangesCleanUnlessKept)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    scan();

    turnAKnob();
    EXPECT_TRUE (gui().IsDirty());

    gui().MarkPresetClean();
    EXPECT_FALSE (gui().IsDirty());

    // The last session's modified sound stays modified through the change that loads it.
    turnAKnob();
    gui().keepDirtyOnPresetChange = true;
    // The first call uses up the keep flag and leaves the sound dirty; the second, with the flag
    // gone, cleans it.
    gui().MarkPresetClean();
    EXPECT_TRUE (gui().IsDirty());
    EXPECT_FALSE (gui().keepDirtyOnPresetChange);
    gui().MarkPresetClean();
    EXPECT_FALSE (gui().IsDirty());

    // A blank preset swallows exactly the one undo message of its cleared history.
    turnAKnob();
    gui().NewPreset (true);
    EXPECT_FALSE (gui().IsDirty());
    // Clearing the history also sends an undo message, which is still queued here. Taken for a
    // user's change, it would make the blank preset dirty at once.
    EXPECT_TRUE (gui().ignoreNextUndoChange);
    deliverQueued();
    EXPECT_FALSE (gui().IsDirty());
    EXPECT_FALSE (gui().ignoreNextUndoChange);
    turnAKnob();
    EXPECT_TRUE (gui().IsDirty());

    // A knob turned before that message is delivered counts all the same.
    gui().NewPreset (true);
    gui().GetUndoManager().beginNewTransaction();
    // JUCE merges changes sent before delivery into one callback, so the cleared history and this
    // step arrive together. Skipping that callback without a look at the history would lose the
    // user's change.
    gui().GetUndoManager().perform (new WindowActionStep());
    deliverQueued();
    EXPECT_TRUE (gui().IsDirty());

    // Loading a preset clears its undo history without counting as a change.
    ASSERT_TRUE (loadListed ("Pads", "Soft"));
    deliverQueued();
    EXPECT_FALSE (gui().IsDirty());
}

TEST_F (WindowPresetActions, TheMPEWarningsTickBoxDecidesWhetherItShowsAgain)
{
    auto& options = *ZTPrefs::GetInterfaceOptions();

    for (const bool ticked : { true, false })
    {
        // Starts from the opposite of the expected result, so the answer has to change the option
        // in both turns: ticked goes from true to false, unticked from false to true.
        options.displayMPEWarning = ticked;
        shell.messageDialog.ShowMessageBoxWithToggle ("mpeWarning", SafeMsgDialog::warningIcon, "MPE", "text",
                                                      "Do not show again");
        shell.messageDialog.GetToggle().setToggleState (ticked, juce::dontSendNotification);
        gui().DialogResult ("mpeWarning", SafeMsgDialog::okResult, {});
        EXPECT_EQ (options.displayMPEWarning, ! ticked);
    }
}

TEST_F (WindowPresetActions, UnusualDroppedFilesAreRefusedAtOnceLeavingTheSound)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    scan();
    ASSERT_TRUE (loadListed ("Pads", "Soft"));

    // Each would hold the message thread in its open or read, or fill the memory.
    for (const auto& file : writeUnusualPresets (dropFolder()))
    {
        // True means only that the file was taken on, not that it was loaded. The refusal shows in
        // loadFile's result below and in the name, which stays "Soft".
        EXPECT_TRUE (gui().OnLoadFile (file.getFullPathName())) << file.getFileName();
        settleDisk();
        EXPECT_FALSE (loadFile (file.getFullPathName(), true)) << file.getFileName();
        EXPECT_FALSE (manager().IsLoading());
        EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Soft");
    }
}

// The location in the current preset's record cannot be taken at its word, since it may come from
// a host's state or a dropped file. Save may write over it only if it is a preset file inside a
// category of the library; in other cases it asks for a place.
TEST_F (WindowPresetActions, SaveWritesInPlaceOnlyAPresetFileOfTheLibrary)
{
    const auto soft = writePreset (userRoot(), "User Presets/Pads/Soft");
    scan();
    ASSERT_TRUE (loadListed ("Pads", "Soft"));
    // A copy of a properly loaded record. Each claim below changes only its location, so nothing
    // else can explain why a save is turned away.
    const auto loaded = manager().GetCurrentPreset();

    const auto text = dropFolder().getChildFile ("notes.txt");
    text.replaceWithText ("the user's own words");
    const auto shared = writeTree (dropFolder().getChildFile ("Shared.preset"), presetTree ("Shared"));
    const auto folderLikeAPreset = userRoot().getChildFile ("User Presets/Pads/Folder.preset");
    folderLikeAPreset.createDirectory();

    struct Claim { juce::String location; juce::File untouched; };
    const Claim claims[] {
        { text.getFullPathName(), text },                                                      // from a host's state
        { shared.getFullPathName(), shared },                                                  // a dropped file
        { userRoot().getFullPathName() + "/User Presets/Pads/../../../Downloads/notes.txt", text },
        { userRoot().getChildFile ("Loose.preset").getFullPathName(), {} },                    // not in a category
        { userRoot().getChildFile ("User Presets/Pads/Soft.txt").getFullPathName(), {} },      // no preset file
        { folderLikeAPreset.getFullPathName(), {} },
        { {}, {} },
    };

    for (const auto& claim : claims)
    {
        juce::MemoryBlock before;
        // For the claims without a file to guard, both reads give an empty block and the
        // comparison holds of itself. What those claims must not create or replace is checked
        // after the loop.
        claim.untouched.loadFileAsData (before);
        auto record = loaded;
        record.location = claim.location;
        manager().SetCurrentPreset (record);

        gui().perform (juce::ApplicationCommandTarget::InvocationInfo (GuiManager::savePreset));

        // Whether the file is one of the library's is the disk's to say; the answer comes later.
        EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return manager().GetSaveWindow().IsDialogShowing(); })) << claim.location;
        manager().GetSaveWindow().buttonClicked (&manager().GetSaveWindow().cancelButton);

        juce::MemoryBlock after;
        claim.untouched.loadFileAsData (after);
        EXPECT_EQ (after, before) << claim.location;
    }

    EXPECT_FALSE (userRoot().getChildFile ("Loose.preset").exists());
    EXPECT_FALSE (userRoot().getChildFile ("User Presets/Pads/Soft.txt").exists());
    EXPECT_TRUE (folderLikeAPreset.isDirectory());

    // The library's own preset file is written over, without a question.
    soft.setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));
    manager().SetCurrentPreset (loaded);
    gui().perform (juce::ApplicationCommandTarget::InvocationInfo (GuiManager::savePreset));
    // The write runs off the message thread, so the file's time and the absence of the save window
    // mean something only once the manager no longer waits for the disk.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! manager().IsWaitingForDisk(); }));
    EXPECT_FALSE (manager().GetSaveWindow().IsDialogShowing());
    EXPECT_GT (soft.getLastModificationTime(), juce::Time (2001, 0, 1, 0, 0));
}

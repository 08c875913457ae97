// The plug-in window on a real display goes on while a save's or a load's disk call is held in a
// preset folder whose system calls hang (support/StalledPaths holds every call below it): a click
// and a paint are handled meanwhile, Cancel wins over a save under way, the standalone's start
// paints before the last session's preset arrived, however late, and a dropped file's check and
// read and the preset menu's Delete check leave the window answering.
#include "PresetManagerFixture.h"

#include "framework/component/ModuleLink.h"
#include "support/ScriptedMenuRunner.h"
#include "support/StalledPaths.h"

using namespace olvane::test;

namespace
{
/** A button in the window that counts the clicks and the paints the message loop hands it. */
struct WindowProbe : juce::Button
{
    WindowProbe() : juce::Button ("probe")   { onClick = [this] { ++clicks; }; }

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        ++paints;
        g.fillAll (juce::Colours::orange);
    }

    int clicks = 0, paints = 0;   // message thread
};

/** Stands for a loaded module: the window root serves the last session only with one. */
struct IdleModule : ModuleLink
{
    void TimerFired (int) override {}
    void SendEvent (int, double, void*) override {}
};

struct PresetWindowOnScreen : PresetManagerFixture
{
    // Far above what the window needs to answer and below the 20 s a held call is kept: a
    // message thread that waited for the call would only be back after it.
    static constexpr int longBoundMs = 15000;

    PresetWindowOnScreen()
    {
        gui().setBounds (0, 0, 900, 700);
        gui().addAndMakeVisible (probe);
        probe.setBounds (850, 650, 40, 40);
        gui().addToDesktop (juce::ComponentPeer::windowIsTemporary);
        gui().setVisible (true);
    }

    ~PresetWindowOnScreen() override
    {
        core->SetModule (nullptr);
        gui().removeChildComponent (&probe);
        gui().removeFromDesktop();
    }

    SavePresetWindow& window() { return manager().GetSaveWindow(); }

    void boundEveryDiskCall (int ms)
    {
        shared().SetDiskTimeout (ms);
        manager().SetDiskTimeout (ms);
    }

    static juce::String shownId (SafeMsgDialog& dialog)
    {
        return dialog.IsShowing() ? dialog.GetFrame()->GetDialogId() : juce::String();
    }

    /** A click and a paint of the window are handled while the call is still held, and the
        message thread made no call in the stalled folder. */
    void expectWindowAnswersWhileHeld (const StalledPaths& stall)
    {
        const int clicks = probe.clicks, paints = probe.paints;
        probe.triggerClick();
        probe.repaint();
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return probe.clicks > clicks && probe.paints > paints; }))
            << "clicks " << probe.clicks - clicks << ", paints " << probe.paints - paints;
        EXPECT_GT (stall.heldNow(), 0) << "the stalled call is still held";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread made a call in the stalled folder";
    }

    /** Lets the held calls go on and waits until the manager's calls reach the folder again. */
    void letGo (StalledPaths& stall, const juce::File& folder)
    {
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
        ASSERT_TRUE (EventRecorder::pumpUntil ([&]
        {
            return manager().RunOnDisk ([folder] (const PresetManager::DiskHook& reach) { reach (folder); });
        }));
    }

    WindowProbe probe;
    IdleModule module;
};
} // namespace

TEST_F (PresetWindowOnScreen, TheSaveDialogAnswersWhileItsSaveIsHeldAndCancelWins)
{
    const auto file = writePreset (userRoot(), "User Presets/Leads/Bright");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));
    boundEveryDiskCall (longBoundMs);
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    window().ShowSaveDialog ({});
    ASSERT_TRUE (window().IsDialogShowing());

    {
        StalledPaths stall (userRoot());
        window().saveButton.triggerClick();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }, 30000));

        // The save has not answered: the dialog says it is under way, and the window answers.
        EXPECT_FALSE (window().saveButton.isEnabled());
        expectWindowAnswersWhileHeld (stall);
        EXPECT_EQ (shownId (window().GetMessageDialog()), "") << "the save answered while its call was held";
        EXPECT_TRUE (window().IsDialogShowing());

        // Cancel is heard at once, the call still held.
        window().cancelButton.triggerClick();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! window().IsDialogShowing(); }));
        EXPECT_GT (stall.heldNow(), 0);
        letGo (stall, userRoot());
    }

    // The save's outcome was dropped: nothing is said, nothing written, Save is itself again.
    // The given-up call's end is picked up by the manager's own look for late ends, whenever
    // that comes: the test waits for it, then for what it posted.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsWaitingForDisk(); }));
    deliverQueued();
    EXPECT_EQ (shownId (window().GetMessageDialog()), "");
    EXPECT_TRUE (window().saveButton.isEnabled());
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST_F (PresetWindowOnScreen, ACancelWhileTheWriteIsHeldKeepsTheFileAndSaysNothing)
{
    const auto file = writePreset (userRoot(), "User Presets/Leads/Bright");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));
    boundEveryDiskCall (longBoundMs);
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // Saved under its own names: the dialog asks first, and only the write that follows the Yes
    // reaches the category's folder.
    window().ShowSaveDialog ({});
    window().saveButton.triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return shownId (window().GetMessageDialog()) == "saveOverExisting"; }));

    {
        StalledPaths stall (file.getParentDirectory());
        window().GetMessageDialog().GetButtonForResult (SafeMsgDialog::yesResult)->triggerClick();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }, 30000));
        EXPECT_FALSE (window().saveButton.isEnabled());
        expectWindowAnswersWhileHeld (stall);

        window().cancelButton.triggerClick();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! window().IsDialogShowing(); }));
        EXPECT_GT (stall.heldNow(), 0);
        letGo (stall, file.getParentDirectory());
    }

    // The write had not begun: it never does, and nothing is said.
    deliverQueued();
    EXPECT_EQ (shownId (window().GetMessageDialog()), "");
    EXPECT_TRUE (log.containsSubstring ("cancelled before its write began"));
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST_F (PresetWindowOnScreen, TheBrowserAnswersWhileALoadIsHeldAndTheLoadArrivesLater)
{
    writePreset (userRoot(), "User Presets/Leads/Bright");
    writePreset (factoryRoot(), "Synths/Leads/Saw");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));
    boundEveryDiskCall (longBoundMs);

    manager().SetCurrentCollection ("Synths");
    manager().SelectCategory ("Leads");
    const auto saw = manager().FindPresetIndexByDisplayName ("Saw");
    ASSERT_GE (saw, 0);
    manager().ShowDropList ({ 0, 0 });
    auto& browser = manager().GetDropList();
    ASSERT_TRUE (browser.IsShowing());

    {
        StalledPaths stall (factoryRoot());
        browser.presetModel.returnKeyPressed (saw);
        ASSERT_TRUE (stall.waitForHeldCall());

        // Under way: the browser marks the row, the window answers, the sound is the old one.
        EXPECT_TRUE (manager().IsLoading());
        EXPECT_TRUE (manager().IsReadingPreset());
        expectWindowAnswersWhileHeld (stall);
        EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Bright");
        EXPECT_EQ (shownId (manager().GetMessageDialog()), "");

        // The folder answers: the load goes on from where it was.
        stall.release();
        settle();
    }

    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Saw");
    EXPECT_EQ (shownId (manager().GetMessageDialog()), "");
}

TEST_F (PresetWindowOnScreen, TheStartPaintsAtOnceAndTheLastSessionsPresetArrivesHoweverLateItsFolderAnswers)
{
    const auto bright = writePreset (userRoot(), "User Presets/Leads/Bright");
    scan();
    core->SetModule (&module);
    options().loadLastPresetStandalone = true;

    // The folder answers within the bound, or long after it: then the strip is told that the
    // folder is slow, and the restore still waits for it. Nothing gives it up but a quit.
    struct Case { const char* what; int boundMs; bool pastBound; };
    const Case cases[] { { "within the bound", longBoundMs, false }, { "past the bound", givenUpBoundMs, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager().ResetToNewPreset();
        boundEveryDiskCall (c.boundMs);
        options().lastPresetLoadedForStandalone = bright.getFullPathName();
        log.clear();

        {
            StalledPaths stall (userRoot());
            gui().RaisePending (gui().loadLastSessionPending);
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }, 30000));

            if (c.pastBound)
                ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.containsSubstring ("the preset folder is slow; the click waits for it"); }, 30000));

            expectWindowAnswersWhileHeld (stall);
            EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "");
            EXPECT_EQ (shownId (manager().GetMessageDialog()), "");
            stall.release();
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.containsSubstring ("the last session's preset was restored"); }, 30000));
            settle();
            EXPECT_EQ (manager().GetCurrentPreset().location, bright.getFullPathName());
        }

        EXPECT_FALSE (log.containsSubstring ("the last session's preset was given up"));
        EXPECT_EQ (options().lastPresetLoadedForStandalone, bright.getFullPathName());
    }
}

TEST_F (PresetWindowOnScreen, TheWindowAnswersWhileADroppedFilesChecksAndReadAndTheDeleteMenusCheckAreHeld)
{
    writePreset (userRoot(), "User Presets/Leads/Bright");
    writePreset (factoryRoot(), "Synths/Leads/Saw");
    writePreset (userRoot(), "Synths/Leads/Saw");   // the edited copy of a factory preset
    auto dropped = root.home().getChildFile ("Downloads/Shared.preset");
    ASSERT_TRUE (dropped.getParentDirectory().createDirectory());
    writeTree (dropped, presetTree ("Shared"));
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));
    boundEveryDiskCall (longBoundMs);
    ZTPrefs::GetInterfaceOptions()->askToSave = true;

    // Dropped with asking on, the sound unchanged: whether the current preset has a factory
    // original is the factory folder's to say; with asking off the file is read at once. Each
    // drop's call is held: the check's, then the read's.
    struct Case { const char* what; bool asking; juce::File held; const char* name; };
    const Case cases[] { { "the check", true, factoryRoot(), "Shared" },
                         { "the read", false, dropped.getParentDirectory(), "Other" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZTPrefs::GetInterfaceOptions()->askToSave = c.asking;
        const auto file = writeTree (dropped.getSiblingFile (juce::String (c.name) + ".preset"), presetTree (c.name));

        {
            StalledPaths stall (c.held);
            gui().filesDropped ({ file.getFullPathName() }, 0, 0);
            ASSERT_TRUE (stall.waitForHeldCall());
            expectWindowAnswersWhileHeld (stall);
            EXPECT_NE (manager().GetCurrentPresetDisplayName(), c.name);
            EXPECT_EQ (shownId (manager().GetMessageDialog()), "");
            stall.release();
            ASSERT_TRUE (stall.waitUntilNoneHeld());
        }

        settleDisk();
        EXPECT_EQ (manager().GetCurrentPresetDisplayName(), c.name);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window().IsDialogShowing(); })) << "a file from outside is offered a place";
        window().cancelButton.triggerClick();
        deliverQueued();
    }

    // A dropped file whose folder is held past the bound waits, and the strip says the folder is
    // slow; the sound stays until the file comes.
    {
        boundEveryDiskCall (300);
        ZTPrefs::GetInterfaceOptions()->askToSave = false;
        log.clear();
        StalledPaths stall (dropped.getParentDirectory());
        gui().filesDropped ({ dropped.getFullPathName() }, 0, 0);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.containsSubstring ("the preset folder is slow; the click waits for it"); }, 30000));
        expectWindowAnswersWhileHeld (stall);
        EXPECT_EQ (shownId (manager().GetMessageDialog()), "");
        EXPECT_NE (manager().GetCurrentPresetDisplayName(), "Shared");
        boundEveryDiskCall (longBoundMs);
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    settleDisk();
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Shared");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window().IsDialogShowing(); })) << "a file from outside is offered a place";
    window().cancelButton.triggerClick();
    deliverQueued();

    // The preset menu's Delete asks the factory folder whether the preset has an original: the
    // question comes once it answered, with the factory wording.
    auto owned = std::make_unique<ScriptedMenuRunner>();
    auto* runner = owned.get();
    gui().SetMenuRunner (std::move (owned));
    manager().SetCurrentCollection ("Synths");
    manager().SelectCategory ("Leads");
    PresetInfo saw;
    manager().GetPresetInfoAt (manager().FindPresetIndexByDisplayName ("Saw"), saw);
    ASSERT_TRUE (saw.location.isNotEmpty());

    {
        StalledPaths stall (factoryRoot());
        runner->ChooseId (5);
        manager().ShowPresetMenu ({}, saw);
        ASSERT_TRUE (stall.waitForHeldCall());
        expectWindowAnswersWhileHeld (stall);
        EXPECT_EQ (shownId (manager().GetMessageDialog()), "") << "asked before the disk answered";
        stall.release();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return shownId (manager().GetMessageDialog()) == "del_preset"; }));
    }

    EXPECT_TRUE (manager().GetMessageDialog().GetMessageLabel().getText().contains ("Since this is a factory preset"));
    manager().GetMessageDialog().GetFrame()->CloseDialog();
    gui().SetMenuRunner (nullptr);
}

TEST_F (PresetWindowOnScreen, AModulesSaveStartsItsWriteAndTheWindowAnswersWhileItIsHeld)
{
    scan();
    PresetInfo info;
    info.collection = PresetManager::userPresetsName;
    info.category = "Leads";
    info.name = info.displayName = "From Module";
    info.location = manager().GetUserPresetFile (info.collection, info.category, info.name, false);
    const juce::File file (info.location);
    auto& service = static_cast<PresetService&> (manager());

    // The folder answers while the window goes on, within the bound or long after it (then the
    // strip is told that the folder is slow): the preset is written and listed once it answers.
    struct Case { const char* what; int boundMs; bool pastBound; };
    const Case cases[] { { "within the bound", longBoundMs, false }, { "past the bound", givenUpBoundMs, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        boundEveryDiskCall (c.boundMs);
        file.deleteFile();
        log.clear();

        {
            StalledPaths stall (userRoot());
            EXPECT_TRUE (service.SavePreset (info, true, true)) << "started";
            EXPECT_TRUE (manager().IsSaving());
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }, 30000));

            if (c.pastBound)
                ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.containsSubstring ("the preset folder is slow; the click waits for it"); }, 30000));

            expectWindowAnswersWhileHeld (stall);
            EXPECT_TRUE (manager().IsSaving());
            stall.release();
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving(); }));
        }

        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (log.containsSubstring ("SavePreset() saved")) << log.getLines().joinIntoString ("\n");
    }
}

// A save, a delete and a restore take their turn among a file's writes at the click, so the one
// clicked later stands whatever the disk or the editor answers first. A preset folder that answers every call, however slowly, loads
// and saves what the user asked for and says how it ended; one that hangs holds back no call on
// another folder.
#include "PresetManagerFixture.h"

#include "support/StalledPaths.h"

#include <condition_variable>
#include <mutex>

using namespace olvane::test;

namespace
{
struct PresetSlowFolder : PresetManagerFixture
{
    static juce::String shownId (SafeMsgDialog& dialog)
    {
        return dialog.IsShowing() ? dialog.GetFrame()->GetDialogId() : juce::String();
    }

    /** Where the preset listed under that category and name lies; empty when none is. */
    juce::String listedLocation (const juce::String& category, const juce::String& name)
    {
        manager().SelectCategory (category);
        const auto index = manager().FindPresetIndexByDisplayName (name);
        PresetInfo listed;

        if (index >= 0)
            manager().GetPresetInfoAt (index, listed);

        return listed.location;
    }

    /** How many clicks the window was told wait for a slow folder, of that preset file. */
    int slowNotices (const juce::File& file) const
    {
        int count = 0;

        for (const auto& line : log.getLines())
            if (line == "PresetManager - the preset folder is slow; the click waits for it: " + file.getFullPathName())
                ++count;

        return count;
    }

    void clickListed (const juce::String& name)
    {
        ASSERT_TRUE (manager().LoadPresetAtIndex (manager().FindPresetIndexByDisplayName (name)));
    }
};
} // namespace

TEST_F (PresetSlowFolder, ADeleteOrRestoreClickedAfterASaveStandsWhateverTheDiskAnswersFirst)
{
    const auto cases = deleteAndRestoreClicks();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (loadForClick (c));
        const auto clicked = manager().GetCurrentPreset();

        // The save's first look at the disk is held until the later click has done its work.
        struct Gate { std::mutex mutex; std::condition_variable changed; bool reached = false, open = false; };
        auto gate = std::make_shared<Gate>();
        manager().SetDiskHook ([gate] (const juce::File&)
        {
            std::unique_lock<std::mutex> guard (gate->mutex);
            gate->reached = true;
            gate->changed.notify_all();
            gate->changed.wait (guard, [&] { return gate->open; });
        });

        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { const std::lock_guard<std::mutex> g (gate->mutex); return gate->reached; }));

        c.click (clicked);
        settleEdits();
        ASSERT_FALSE (c.file.existsAsFile()) << "the later click did its work";

        {
            const std::lock_guard<std::mutex> guard (gate->mutex);
            gate->open = true;
        }

        gate->changed.notify_all();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving() && ! manager().IsWaitingForDisk(); }));
        manager().SetDiskHook (nullptr);
        settleDisk();

        EXPECT_FALSE (c.file.existsAsFile()) << "the save clicked before came back";
        EXPECT_TRUE (log.contains ("SavePreset() - a change of this preset clicked later stands in its file; this save is not written: "
                                   + c.file.getFullPathName())) << log.getLines().joinIntoString ("\n");
        EXPECT_FALSE (log.contains ("SavePreset() not saved")) << "told as a failure";
        scan();
        EXPECT_NE (listedLocation (c.category, c.name), c.file.getFullPathName()) << "listed again";
    }
}

TEST_F (PresetSlowFolder, ASaveClickedAfterADeleteOrRestoreStandsHoweverLateTheEditRuns)
{
    writePreset (factoryRoot(), "Synths/Leads/Saw");
    const auto edited = writePreset (userRoot(), "Synths/Leads/Saw");   // an edited factory preset
    const auto own = writePreset (userRoot(), "User Presets/Pads/Soft");
    const auto inCategory = writePreset (userRoot(), "User Presets/Keys/Warm");
    scan();

    // What the dialog's answer names: the preset, its collection or its category.
    enum class Names { preset, collection, category };
    struct Case { const char* what; const char* collection; const char* category; const char* name; juce::File file; const char* dialog; Names names; };
    const Case cases[] {
        { "a delete", "User Presets", "Pads", "Soft", own, "del_preset", Names::preset },
        { "a factory restore", "Synths", "Leads", "Saw", edited, "restore_factory", Names::collection },
        { "a category's deletion", "User Presets", "Keys", "Warm", inCategory, "del_category", Names::category },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager().SetCurrentCollection (c.collection);
        ASSERT_TRUE (loadListed (c.category, c.name));
        const auto clicked = manager().GetCurrentPreset();
        ASSERT_EQ (clicked.location, c.file.getFullPathName());

        // The editor thread is busy with an edit held until the later save has landed.
        struct Gate { std::mutex mutex; std::condition_variable changed; bool reached = false, open = false; };
        auto gate = std::make_shared<Gate>();
        const auto release = [gate]
        {
            {
                const std::lock_guard<std::mutex> guard (gate->mutex);
                gate->open = true;
            }

            gate->changed.notify_all();
        };
        const std::unique_ptr<void, std::function<void (void*)>> releaseAtExit (gate.get(), [release] (void*) { release(); });

        shared().StartEdit ([gate] (PresetDB&)
        {
            std::unique_lock<std::mutex> guard (gate->mutex);
            gate->reached = true;
            gate->changed.notify_all();
            gate->changed.wait (guard, [&] { return gate->open; });
        });
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { const std::lock_guard<std::mutex> g (gate->mutex); return gate->reached; }));

        EXPECT_TRUE (manager().DialogResult (c.dialog, SafeMsgDialog::yesResult,
                                             c.names == Names::collection ? juce::var (clicked.collection)
                                             : c.names == Names::category ? juce::var (clicked.category)
                                                                          : juce::var (clicked.presetID)));

        juce::MemoryBlock before, saved, after;
        ASSERT_TRUE (c.file.loadFileAsData (before));
        mpe().SetPitchBendRange (mpe().GetPitchBendRange() + 5, false, false);   // the sound the save takes
        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving() && ! manager().IsWaitingForDisk(); }));
        ASSERT_TRUE (c.file.loadFileAsData (saved));
        ASSERT_NE (saved, before) << "the save landed";

        release();
        settleEdits();
        settleDisk();

        EXPECT_TRUE (c.file.loadFileAsData (after)) << "the earlier click took the later save away";
        EXPECT_EQ (after, saved);
        EXPECT_EQ (listedLocation (c.category, c.name), c.file.getFullPathName()) << "the saved preset is listed";
    }
}

TEST_F (PresetSlowFolder, AFileOutsideThePresetFoldersNeverWaitsBehindOneHeldOnAnotherFolder)
{
    const auto share = userRoot().getSiblingFile ("Share");
    const auto held = writePreset (share, "Held");
    const auto dropped = writePreset (userRoot().getSiblingFile ("Local"), "Dropped");
    scan();

    // Far beyond the 20 s a held call waits: only the end of the hold could let the second go
    // behind the first.
    manager().SetDiskTimeout (60000);

    {
        StalledPaths stall (share);
        ASSERT_TRUE (manager().LoadPresetFile (held.getFullPathName(), false, {}));
        ASSERT_TRUE (stall.waitForHeldCall());

        auto outcome = std::make_shared<int> (-1);
        ASSERT_TRUE (manager().LoadPresetFile (dropped.getFullPathName(), false, [outcome] (bool loaded, bool) { *outcome = loaded ? 1 : 0; }));
        EXPECT_TRUE (EventRecorder::pumpUntil ([outcome] { return *outcome >= 0; }, 10000));
        EXPECT_EQ (*outcome, 1);
        EXPECT_GT (stall.heldNow(), 0) << "the held call ended first";
        EXPECT_EQ (manager().GetCurrentPreset().location, dropped.getFullPathName());
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    settleDisk();
    EXPECT_EQ (manager().GetCurrentPreset().location, dropped.getFullPathName()) << "the click left still loaded later";
}

TEST_F (PresetSlowFolder, AWriteStillUnderWayWhenItsBoundPassesIsWaitedForAndSaysHowItEnded)
{
    const auto bold = writePreset (userRoot(), "User Presets/Leads/Bold");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bold"));
    juce::MemoryBlock before;
    ASSERT_TRUE (bold.loadFileAsData (before));
    mpe().SetPitchBendRange (mpe().GetPitchBendRange() + 5, false, false);   // a sound of its own

    manager().SetDiskTimeout (givenUpBoundMs);
    log.clear();

    struct Outcome { int saved = -1; };
    auto outcome = std::make_shared<Outcome>();

    {
        // Only the rename that puts the written file in the preset's place is held: the write is
        // replacing the file when its bound passes.
        StalledPaths stall (bold.getParentDirectory(), StalledPaths::Match::folderAndBelow, StalledPaths::Calls::renames);
        manager().StartSave (manager().GetCurrentPreset(), true, true, [outcome] (bool saved, const PresetInfo&, bool)
                             { outcome->saved = saved ? 1 : 0; });
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }, 20000));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return slowNotices (bold) > 0; }, 20000))
            << log.getLines().joinIntoString ("\n");

        EXPECT_EQ (stall.heldNow(), 1) << "the bound passed while the file was being replaced";
        EXPECT_EQ (outcome->saved, -1) << "a write still under way was told as ended";
        EXPECT_TRUE (manager().IsSaving());
        juce::MemoryBlock meanwhile;
        ASSERT_TRUE (bold.loadFileAsData (meanwhile));
        EXPECT_EQ (meanwhile, before);

        stall.release();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return outcome->saved >= 0; }, 20000));
    }

    EXPECT_EQ (outcome->saved, 1);
    EXPECT_FALSE (log.containsSubstring ("SavePreset() not saved")) << log.getLines().joinIntoString ("\n");
    juce::MemoryBlock after;
    ASSERT_TRUE (bold.loadFileAsData (after));
    EXPECT_NE (after, before);
    EXPECT_FALSE (manager().IsSaving());
}

TEST_F (PresetSlowFolder, AFolderThatAnswersEveryCallLoadsThePresetClickedHoweverSlowly)
{
    // Every call in the folder answers after slowMs; a read makes several in a row (whether the
    // file is there, its type, the open), together longer than the bound, each far within it.
    constexpr int slowMs = 300, boundMs = 1000;
    writePreset (userRoot(), "User Presets/Leads/Amber");
    scan();
    manager().SelectCategory ("Leads");
    manager().SetDiskTimeout (boundMs);

    {
        StalledPaths stall (userRoot());
        stall.slowEachCall (slowMs);
        ASSERT_TRUE (manager().LoadPresetAtIndex (manager().FindPresetIndexByDisplayName ("Amber")));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&]
        {
            return manager().GetCurrentPresetDisplayName() == "Amber" || shownId (manager().GetMessageDialog()).isNotEmpty();
        }, 20000));
        settle();
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread made a call in the slow folder";
    }

    EXPECT_EQ (shownId (manager().GetMessageDialog()), juce::String());
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), juce::String ("Amber"));
    EXPECT_FALSE (log.containsSubstring ("did not answer in time")) << log.getLines().joinIntoString ("\n");
}

// A read that waits for a held call is not the end of the folder: a click of another preset
// there meanwhile waits too, and loads once the folder answers again, however slowly, instead of
// giving up.
TEST_F (PresetSlowFolder, AClickBesideAHeldReadLoadsOnceTheFolderAnswers)
{
    // Far above a slow call, and above a step of a loaded machine: only the held call passes it.
    constexpr int slowMs = 200, boundMs = 3000;
    writePreset (userRoot(), "User Presets/Leads/Amber");
    writePreset (userRoot(), "User Presets/Leads/Brass");
    scan();
    manager().SelectCategory ("Leads");
    manager().SetDiskTimeout (boundMs);

    {
        StalledPaths stall (userRoot());
        clickListed ("Amber");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return slowNotices (userRoot().getChildFile ("User Presets/Leads/Amber.preset")) > 0; }, 30000));
        ASSERT_GT (stall.heldNow(), 0) << "the call waited for is still held";

        clickListed ("Brass");
        EXPECT_TRUE (manager().IsReadingPreset()) << "the row shows \"(loading...)\"";
        stall.slowEachCall (slowMs);

        ASSERT_TRUE (EventRecorder::pumpUntil ([&]
        {
            return manager().GetCurrentPresetDisplayName() == "Brass" || shownId (manager().GetMessageDialog()).isNotEmpty();
        }, 30000));
        settle();
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread made a call in the held folder";
    }

    settleDisk();
    EXPECT_EQ (shownId (manager().GetMessageDialog()), juce::String());
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), juce::String ("Brass"));
    EXPECT_FALSE (log.containsSubstring ("does not answer")) << log.getLines().joinIntoString ("\n");
}

// A file that trickles in (every read call answers within the bound, with a few bytes) is read
// for as long as it takes, until a later click: that replaces it at its next call and loads.
TEST_F (PresetSlowFolder, AClickReplacesAReadThatTricklesAtItsNextCall)
{
    // Read whole, the slow file would take minutes: 4 bytes each 20 ms.
    PresetContent large;
    large.keywords = juce::String::repeatedString ("x", 20000);
    const auto slow = writePreset (userRoot(), "User Presets/Leads/Slow", large);
    writePreset (userRoot(), "User Presets/Leads/Quick");
    scan();
    manager().SelectCategory ("Leads");
    manager().SetDiskTimeout (10000);

    {
        StalledPaths stall (slow);
        stall.trickleReads (4, 20);
        ASSERT_TRUE (manager().LoadPresetAtIndex (manager().FindPresetIndexByDisplayName ("Slow")));
        ASSERT_TRUE (stall.waitForTrickledReads (3));

        ASSERT_TRUE (manager().LoadPresetAtIndex (manager().FindPresetIndexByDisplayName ("Quick")));
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return manager().GetCurrentPresetDisplayName() == "Quick"; }, 20000));
        settle();
    }

    EXPECT_EQ (shownId (manager().GetMessageDialog()), juce::String());
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), juce::String ("Quick"));
}

// A mount that answers every call slowly makes each lookup of a name on the way a call of its
// own: one look at a preset file takes longer than the bound, before any read. No click gives up
// for that: the window hears that the folder is slow, and the last preset clicked loads.
TEST_F (PresetSlowFolder, AFolderWhoseEveryLookupIsSlowLoadsTheLastPresetClicked)
{
    // A look at a preset file passes three names below the folder: four slow calls, twice the bound.
    constexpr int slowMs = 250, boundMs = 500;
    const juce::StringArray names { "Amber", "Brass", "Coral", "Dusk" };

    for (const auto& name : names)
        writePreset (userRoot(), "User Presets/Leads/" + name);

    writePreset (userRoot(), "User Presets/Leads/Start");
    scan();
    manager().SetDiskTimeout (boundMs);

    struct Case { const char* what; juce::StringArray clicks; };
    const Case cases[] {
        { "one click", { "Brass" } },
        { "four clicks, each while the one before is read", { "Amber", "Coral", "Dusk", "Brass" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (loadListed ("Leads", "Start"));
        log.clear();
        const auto last = userRoot().getChildFile ("User Presets/Leads/" + c.clicks[c.clicks.size() - 1] + ".preset");

        {
            StalledPaths stall (userRoot());
            stall.slowEachCall (slowMs, StalledPaths::Cost::perName);

            for (const auto& name : c.clicks)
            {
                clickListed (name);
                EXPECT_TRUE (manager().IsReadingPreset()) << "the row shows \"(loading...)\"";
            }

            // Past the bound the window is told, while the click still waits.
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return slowNotices (last) > 0; }, 20000)) << log.getLines().joinIntoString ("\n");
            EXPECT_TRUE (manager().IsReadingPreset());
            EXPECT_NE (manager().GetCurrentPreset().location, last.getFullPathName());

            ASSERT_TRUE (EventRecorder::pumpUntil ([&]
            {
                return manager().GetCurrentPreset().location == last.getFullPathName() || shownId (manager().GetMessageDialog()).isNotEmpty();
            }, 30000));
            settle();
            EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread made a call in the slow folder: "
                                                       << stall.pathsHeldOnArmingThread().joinIntoString (", ");
        }

        settleDisk();
        EXPECT_EQ (shownId (manager().GetMessageDialog()), juce::String());
        EXPECT_EQ (manager().GetCurrentPreset().location, last.getFullPathName());
        EXPECT_FALSE (log.containsSubstring ("does not answer")) << log.getLines().joinIntoString ("\n");
    }
}

// A file whose calls never answer holds its own clicks only: the other presets of its folder load
// and save. A second click of it waits with the first rather than beside it, and once a few calls
// of the folder hang, a further click there is told at once that the folder does not answer.
TEST_F (PresetSlowFolder, AFileThatNeverAnswersHoldsOnlyItsOwnClicks)
{
    constexpr int boundMs = 1000;
    // OLDCHECK

    for (const auto* name : { "Amber", "Brass", "Held1", "Held2", "Held3" })
        writePreset (userRoot(), juce::String ("User Presets/Leads/") + name);

    scan();
    ASSERT_TRUE (loadListed ("Leads", "Amber"));
    manager().SetDiskTimeout (boundMs);
    const auto file = [this] (const char* name) { return userRoot().getChildFile (juce::String ("User Presets/Leads/") + name + ".preset"); };
    const auto current = [this] { return manager().GetCurrentPreset().location; };
    log.clear();

    {
        // The files whose names begin with "Held" hang; their neighbours answer.
        StalledPaths stall (userRoot().getChildFile ("User Presets/Leads/Held"), StalledPaths::Match::namesStartingWith);

        clickListed ("Held1");
        ASSERT_TRUE (stall.waitForHeldCall());
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return slowNotices (file ("Held1")) == 1; }));

        // Another preset of the folder loads, and a save of it lands, while the first still hangs.
        clickListed ("Brass");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return current() == file ("Brass").getFullPathName(); }, 10000))
            << log.getLines().joinIntoString ("\n");
        settle();
        mpe().SetPitchBendRange (mpe().GetPitchBendRange() + 5, false, false);
        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.contains ("SavePreset() saved"); }, 10000)) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (savedBend (file ("Brass")), mpe().GetPitchBendRange());
        EXPECT_EQ (stall.heldNow(), 1);

        // A second click of the held file takes no thread of its own: with it past its bound
        // too, two calls of the folder hang, not three, and a third file's click still loads.
        clickListed ("Held1");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return slowNotices (file ("Held1")) == 2; }));
        clickListed ("Held2");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return slowNotices (file ("Held2")) == 1; }));
        clickListed ("Amber");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return current() == file ("Amber").getFullPathName(); }, 10000))
            << log.getLines().joinIntoString ("\n");
        settle();
        EXPECT_EQ (stall.heldNow(), 2);

        // A third hangs: the folder does not answer, and the next click there is told so at once.
        clickListed ("Held3");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return slowNotices (file ("Held3")) == 1; }));
        clickListed ("Brass");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return shownId (manager().GetMessageDialog()) == "loadGivenUp"; }, 10000));
        EXPECT_EQ (stall.heldNow(), 3) << "the held calls ended first";
        manager().GetMessageDialog().GetFrame()->CloseDialog();
        EXPECT_FALSE (manager().IsReadingPreset());
        EXPECT_EQ (current(), file ("Amber").getFullPathName());
        EXPECT_EQ (stall.heldOnArmingThread(), 0);
    }

    // The clicks the refused one came after load nothing when their files answer at last.
    settleDisk();
    EXPECT_EQ (current(), file ("Amber").getFullPathName());
}

// A read that trickles in for minutes holds no save clicked after it: neither Save nor the Save
// dialog's.
TEST_F (PresetSlowFolder, ASaveNeverWaitsBehindAReadThatTrickles)
{
    PresetContent large;
    large.keywords = juce::String::repeatedString ("x", 20000);
    const auto slow = writePreset (userRoot(), "User Presets/Leads/Slow", large);
    const auto amber = writePreset (userRoot(), "User Presets/Leads/Amber");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Amber"));
    manager().SetDiskTimeout (givenUpBoundMs);
    auto& window = manager().GetSaveWindow();
    const auto inLeads = [this] (const char* name) { return userRoot().getChildFile (juce::String ("User Presets/Leads/") + name + ".preset"); };

    struct Case { const char* what; juce::File file; std::function<void()> save; };
    const Case cases[] {
        { "Save", amber, [this] { manager().SaveCurrentPreset(); } },
        { "the Save dialog's Save", inLeads ("Fresh"), [&]
          {
              window.ShowSaveDialog ({});
              window.collectionDrop.setText ("User Presets", juce::dontSendNotification);
              window.categoryDrop.setText ("Leads", juce::dontSendNotification);
              window.nameEditor.setText ("Fresh", false);
              window.buttonClicked (&window.saveButton);
          } },
    };

    {
        // Read whole, the slow file would take minutes: 4 bytes each 20 ms.
        StalledPaths stall (slow);
        stall.trickleReads (4, 20);
        clickListed ("Slow");
        ASSERT_TRUE (stall.waitForTrickledReads (3));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            log.clear();
            mpe().SetPitchBendRange (mpe().GetPitchBendRange() + 5, false, false);
            c.save();
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.contains ("SavePreset() saved"); }, 15000)) << log.getLines().joinIntoString ("\n");
            EXPECT_EQ (savedBend (c.file), mpe().GetPitchBendRange());
            EXPECT_TRUE (manager().IsReadingPreset()) << "the trickling read ended first";
        }

        EXPECT_FALSE (window.IsDialogShowing());
        clickListed ("Amber");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsReadingPreset(); }, 20000));
        settle();
    }

    settleDisk();
}

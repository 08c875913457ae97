// Saves that had not reached their folder when the program ended are kept and written at the next
// start: in the order of their clicks, over what the program itself last left in the file, and
// never kept unseen when they cannot be written.
#include "PresetManagerFixture.h"
#include "OtherLockHolder.h"
#include "StallingDisk.h"
#include "store/ZTInternet.h"
#include "support/OtherCopy.h"
#include "support/StalledPaths.h"

#include <cstdlib>

using namespace olvane::test;

namespace
{
struct PresetKeptSaves : PresetManagerFixture
{
    SavePresetWindow& window()      { return manager().GetSaveWindow(); }

    static juce::File writeBend (const juce::File& file, int bend)
    {
        auto tree = presetTree (file.getFileNameWithoutExtension());
        tree.getChildWithName ("mpe").setProperty ("pitchBendRange", bend, nullptr);
        return writeTree (file, tree);
    }

    int linesSaying (const juce::String& ending) const
    {
        int count = 0;

        for (const auto& line : log.getLines())
            count += line.endsWith (ending) ? 1 : 0;

        return count;
    }

    /** The saves kept in the folder beside the preferences, whatever their form (its hidden
        counter and lock are no saves). */
    static juce::Array<juce::File> keptFiles()
    {
        juce::Array<juce::File> kept;

        for (const auto& f : PresetDB::GetUnsavedChangesFolder().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false))
            if (! f.hasFileExtension ("lists"))
                kept.add (f);

        return kept;
    }

    /** Does what the user did while every call reaching `held` hangs, then ends the program as a
        quit does and lets the hung calls go. */
    void quitWhileHeld (const juce::File& held, const std::function<void()>& userActs)
    {
        StallingDisk stall (manager(), held);
        userActs();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.holding(); }));
        quit();

        stall.release();
        ASSERT_TRUE (stall.waitUntilLetGo());
    }

    /** Runs one test of this program as another copy of it on this machine, joined to this
        test's folders, with `variable` set to `value` in its environment; fails unless that test
        passed. */
    void runOtherCopy (const juce::String& test, const char* variable, const juce::String& value)
    {
        ::setenv ("OLVANE_TEST_JOIN_ROOT", root.root().getFullPathName().toRawUTF8(), 1);
        ::setenv (variable, value.toRawUTF8(), 1);
        runTestToItsEnd (test);
        ::unsetenv ("OLVANE_TEST_JOIN_ROOT");
        ::unsetenv (variable);
    }

    /** Runs one test of this program in a process of its own with this environment, its output
        to a file, and fails unless that test passed. This copy's messages are handled meanwhile,
        and a copy that has not ended after a few minutes (a wait far past any bound of its own)
        is ended and fails the test with what it wrote, rather than holding this one forever. */
    void runTestToItsEnd (const juce::String& test)
    {
        OtherCopy otherCopy ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), "--gtest_filter=" + test },
                             root.root().getNonexistentChildFile ("other-copy", ".log"));
        ASSERT_TRUE (otherCopy.started());
        ASSERT_TRUE (otherCopy.waitForEnd (3 * 90000)) << "the other copy did not end:\n" << otherCopy.output();
        ASSERT_EQ (otherCopy.exitCode(), 0) << otherCopy.output();
        ASSERT_TRUE (otherCopy.output().contains ("[  PASSED  ] 1 test")) << otherCopy.output();
    }

    /** The record of a user preset of Leads, under that name, saved to that file. */
    static PresetInfo leadsPreset (const juce::String& name, const juce::File& file)
    {
        PresetInfo info;
        info.collection = PresetManager::userPresetsName;
        info.category = "Leads";
        info.name = info.displayName = name;
        info.location = file.getFullPathName();
        return info;
    }

    /** Ends the program as a quit does. */
    void quit()
    {
        shared().removeActionListener (&scans);
        gui().SetPresetService (nullptr);
        managers.clear();
        ASSERT_EQ (PresetDB::GetShared(), nullptr);
    }

    /** The next start: the first manager writes what was kept, then the folders are scanned. */
    void nextStart()
    {
        nextStartBegins();
        settleDisk();
        deliverQueued();
    }

    /** The same, returning once the folders were scanned, whatever the landing does. */
    void nextStartBegins()
    {
        scanned = false;
        scan();
    }

    /** Presses Save in the Save dialog for Leads/<name> while the look for where it goes hangs
        ("Saving..."), then quits: the dialog's save is kept. Answers its file. */
    juce::File quitWhileTheDialogSaves (const juce::String& name)
    {
        const juce::File file (manager().GetUserPresetFile (PresetManager::userPresetsName, "Leads", name, false));

        quitWhileHeld (file, [&]
        {
            window().ShowSaveDialog ({});
            window().collectionDrop.setText (PresetManager::userPresetsName, juce::dontSendNotification);
            window().categoryDrop.setText ("Leads", juce::dontSendNotification);
            window().nameEditor.setText (name, false);
            window().buttonClicked (&window().saveButton);
            EXPECT_TRUE (window().IsSaving());
        });
        EXPECT_TRUE (log.contains ("SavePreset() - the preset's folder had not answered when the preset manager ended; "
                                   "the preset is kept and written at the next start: " + file.getFullPathName()))
            << log.getLines().joinIntoString ("\n");
        return file;
    }

    /** The presets of Leads but "Other", by file name. */
    static juce::StringArray leads (const juce::File& anyOfThem)
    {
        juce::StringArray names;

        for (const auto& f : anyOfThem.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.preset"))
            if (f.getFileNameWithoutExtension() != "Other")
                names.add (f.getFileName());

        names.sort (false);
        return names;
    }

    /** Loads a user preset as the browser does, so Ctrl+S saves over its file. */
    void startOn (const juce::File& file)
    {
        if (! file.existsAsFile())
            writeBend (file, 0);

        scan();
        ASSERT_TRUE (loadListed (file.getParentDirectory().getFileName(), file.getFileNameWithoutExtension()));
    }
};
} // namespace

TEST_F (PresetKeptSaves, SavesOfOnePresetKeptAtAQuitLandInTheOrderOfTheirClicks)
{
    const auto file = userRoot().getChildFile ("User Presets/Leads/Held.preset");
    startOn (file);

    // An edit and Ctrl+S, again and again, while the folder holds the first.
    quitWhileHeld (file, [&]
    {
        for (int bend = 1; bend <= 6; ++bend)
        {
            mpe().SetPitchBendRange (bend, false, false);
            manager().SaveCurrentPreset();
        }
    });
    EXPECT_EQ (linesSaying ("the preset is kept and written at the next start: " + file.getFullPathName()), 6);

    nextStart();
    EXPECT_EQ (savedBend (file), 6);
    EXPECT_TRUE (keptFiles().isEmpty());
}

TEST_F (PresetKeptSaves, SavesOfTwoInstancesKeptAtAQuitLandInTheOrderOfTheirClicksWhicheverEndsFirst)
{
    const auto file = userRoot().getChildFile ("User Presets/Leads/Shared.preset");
    scan();
    auto& endsFirst = manager();
    auto& endsLast = addManager();

    auto info = leadsPreset ("Shared", file);

    {
        StallingDisk heldFirst (endsFirst, file), heldLast (endsLast, file);

        // The earlier click is the instance's that ends last.
        mpe().SetPitchBendRange (1, false, false);
        EXPECT_TRUE (static_cast<PresetService&> (endsLast).SavePreset (std::as_const (info), true, true));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return heldLast.holding(); }));
        mpe().SetPitchBendRange (2, false, false);
        EXPECT_TRUE (static_cast<PresetService&> (endsFirst).SavePreset (std::as_const (info), true, true));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return heldFirst.holding(); }));

        shared().removeActionListener (&scans);
        gui().SetPresetService (nullptr);
        managers.clear();
        ASSERT_EQ (PresetDB::GetShared(), nullptr);
        heldFirst.release();
        heldLast.release();
        ASSERT_TRUE (heldFirst.waitUntilLetGo());
        ASSERT_TRUE (heldLast.waitUntilLetGo());
    }

    EXPECT_EQ (linesSaying ("the preset is kept and written at the next start: " + file.getFullPathName()), 2);
    nextStart();
    EXPECT_EQ (savedBend (file), 2);
    EXPECT_TRUE (keptFiles().isEmpty());
}

TEST_F (PresetKeptSaves, WhetherTheFileWasSavedAgainSinceIsReadFromWhatItHoldsNotFromItsTime)
{
    constexpr int written = 3, kept = 7, otherCopys = 5;

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> since;
        int holds;    // -1: no file
        int beside;   // what a preset written beside it holds; -1: none
    };

    // Nothing the user kept is dropped: another's save stays and the kept one goes beside it; a
    // delete since is undone by the edit, which can be deleted again.
    const Case cases[] = {
        { "its time runs a minute ahead of the click (a share's clock)",
          [] (const juce::File& f) { f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)); }, kept, -1 },
        { "its time is older than the click",
          [] (const juce::File& f) { f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)); }, kept, -1 },
        { "another copy saved it since", [] (const juce::File& f) { writeBend (f, otherCopys); }, otherCopys, kept },
        { "it was deleted since", [] (const juce::File& f) { f.deleteFile(); }, kept, -1 },
    };

    // What the user last saw of the file is what it held when it was loaded, or what a save of
    // this run wrote there: either is the base the kept save is decided against.
    for (const bool savedFirst : { true, false })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (savedFirst ? "a save of the run landed first" : "the run only loaded it");
        SCOPED_TRACE (c.what);
        const auto file = userRoot().getChildFile ("User Presets/Leads/Twice.preset");
        file.getParentDirectory().deleteRecursively();
        startOn (file);

        // A save that lands, then one the quit keeps.
        if (savedFirst)
        {
            mpe().SetPitchBendRange (written, false, false);
            manager().SaveCurrentPreset();
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return savedBend (file) == written && ! manager().IsSaving(); }));
            settleDisk();
        }

        quitWhileHeld (file, [&]
        {
            mpe().SetPitchBendRange (kept, false, false);
            manager().SaveCurrentPreset();
        });

        c.since (file);
        nextStart();
        EXPECT_EQ (savedBend (file), c.holds) << log.getLines().joinIntoString ("\n");
        const auto others = leads (file);
        EXPECT_EQ (others.size(), c.beside < 0 ? 1 : 2) << others.joinIntoString (", ");

        for (const auto& name : others)
            if (name != file.getFileName())
                EXPECT_EQ (savedBend (file.getSiblingFile (name)), c.beside) << name;

        EXPECT_TRUE (keptFiles().isEmpty());
    }
}

TEST_F (PresetKeptSaves, ASaveDialogStillAskingWhereItGoesAtAQuitIsKeptAndNeverWritesOverAnUnaskedFile)
{
    constexpr int clicked = 4, found = 8, savedBefore = 2;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Fresh.preset");

    enum class There { nothing, anotherFileAppears, theRunSavedItBefore };

    for (const auto there : { There::nothing, There::anotherFileAppears, There::theRunSavedItBefore })
    {
        SCOPED_TRACE (there == There::nothing              ? "nothing is there at the next start"
                      : there == There::anotherFileAppears ? "another file is there at the next start"
                                                           : "a save of this run wrote that file before");
        file.getParentDirectory().deleteRecursively();
        writeBend (userRoot().getChildFile ("User Presets/Leads/Other.preset"), 0);
        scan();

        if (there == There::theRunSavedItBefore)
        {
            auto info = leadsPreset ("Fresh", file);
            mpe().SetPitchBendRange (savedBefore, false, false);
            EXPECT_TRUE (static_cast<PresetService&> (manager()).SavePreset (std::as_const (info), true, false));
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return savedBend (file) == savedBefore && ! manager().IsSaving(); }));
            settleDisk();
        }

        mpe().SetPitchBendRange (clicked, false, false);
        ASSERT_EQ (quitWhileTheDialogSaves ("Fresh"), file);

        if (there == There::anotherFileAppears)
            writeBend (file, found);

        nextStart();
        const auto presets = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.preset");
        EXPECT_EQ (presets.size(), there == There::nothing ? 2 : 3);

        if (there != There::nothing)
        {
            // The file the user was never asked about stays; the preset goes beside it.
            EXPECT_EQ (savedBend (file), there == There::anotherFileAppears ? found : savedBefore);

            for (const auto& p : presets)
            {
                if (p != file && p.getFileNameWithoutExtension() != "Other")
                {
                    EXPECT_EQ (savedBend (p), clicked) << p.getFullPathName();
                }
            }
        }
        else
        {
            EXPECT_EQ (savedBend (file), clicked);
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return listed ("Leads").contains ("Fresh"); }));
        }

        EXPECT_TRUE (keptFiles().isEmpty());
    }
}

TEST_F (PresetKeptSaves, AKeptSaveWaitsWhileItsPresetFolderIsAwayAndIsDroppedOnlyWhenItCanNeverBeWritten)
{
    constexpr int bend = 6;

    // What an earlier version kept: a record whose file lies outside every preset folder, and a
    // sound whose record a kill never let it write.
    const auto keptFolder = PresetDB::GetUnsavedChangesFolder();
    ASSERT_TRUE (keptFolder.createDirectory().wasOk());
    const auto outside = root.root().getChildFile ("Nowhere/Leads/Lost.preset");
    writeBend (keptFolder.getChildFile ("0a1b.preset"), bend);
    juce::XmlElement record ("KEPTSAVE");
    record.setAttribute ("location", outside.getFullPathName());
    record.setAttribute ("taken", "0");
    ASSERT_TRUE (keptFolder.getChildFile ("0a1b.xml").replaceWithText (record.toString()));
    writeBend (keptFolder.getChildFile ("9f8e.preset"), bend);

    for (const bool away : { false, true })
    {
        SCOPED_TRACE (away ? "the folder is away at the next start (a share not mounted yet)" : "the folder is there, not in use");
        const auto other = root.root().getChildFile (away ? "Share" : "Left");
        ASSERT_TRUE (other.getChildFile ("User Presets").createDirectory().wasOk());
        scan();
        ASSERT_TRUE (shared().SetUserPresetFolder (other.getFullPathName()));
        const auto file = juce::File (manager().GetUserPresetFile (PresetManager::userPresetsName, "Leads", "Away", false));
        ASSERT_TRUE (file.isAChildOf (other));

        auto info = leadsPreset ("Away", file);
        mpe().SetPitchBendRange (bend, false, false);

        quitWhileHeld (file, [&] { EXPECT_TRUE (static_cast<PresetService&> (manager()).SavePreset (std::as_const (info), true, true)); });

        // The next start begins in the default folder.
        ZTPrefs::getInstance()->SetUserPresetFolder (userRoot().getFullPathName());
        const auto unmounted = other.getSiblingFile ("Share unmounted");

        if (away)
        {
            ASSERT_TRUE (other.moveFileTo (unmounted));
            nextStart();

            // Nothing is made where the folder should be; the preset waits for it, told.
            EXPECT_FALSE (other.exists());
            EXPECT_TRUE (log.contains ("SavePreset() - the preset folder of a kept preset is not there now; the preset stays kept "
                                       "and is written once the folder is back: " + file.getFullPathName()))
                << log.getLines().joinIntoString ("\n");
            EXPECT_EQ (keptFiles().size(), 1);

            // A save clicked meanwhile makes nothing there either, and is kept to wait for it too.
            EXPECT_TRUE (static_cast<PresetService&> (manager()).SavePreset (std::as_const (info), true, true));
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving(); }));
            settleDisk();
            EXPECT_FALSE (other.exists());
            EXPECT_TRUE (log.contains ("SavePreset() - the preset folder is not there; the preset is kept and written once the folder is back: "
                                       + file.getFullPathName()));
            EXPECT_EQ (keptFiles().size(), 2);

            // The share is back at the start after.
            quit();
            ASSERT_TRUE (unmounted.moveFileTo (other));
        }

        nextStart();
        EXPECT_EQ (savedBend (file), bend) << log.getLines().joinIntoString ("\n");

        // Nothing kept stays unseen: the earlier version's leftovers were told and dropped too.
        EXPECT_TRUE (keptFiles().isEmpty()) << keptFiles().size();
        EXPECT_FALSE (outside.exists());
    }

    EXPECT_TRUE (log.contains ("SavePreset() - a kept preset belongs to no preset folder; it cannot be written and is dropped: "
                               + outside.getFullPathName()));
}

TEST_F (PresetKeptSaves, ASaveClickedWhileKeptSavesLandStandsOverThem)
{
    constexpr int kept = 3, clicked = 9;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Early.preset");
    startOn (file);

    quitWhileHeld (file, [&]
    {
        mpe().SetPitchBendRange (kept, false, false);
        manager().SaveCurrentPreset();
    });
    ASSERT_EQ (keptFiles().size(), 1) << log.getLines().joinIntoString ("\n");

    // The next start's landing is held at its first look at the kept record (a slow disk); the
    // user saves the preset meanwhile.
    const auto savedBefore = linesSaying ("SavePreset() saved");
    {
        StalledPaths stall (PresetDB::GetUnsavedChangesFolder().getChildFile ("0"), StalledPaths::Match::namesStartingWith);
        nextStartBegins();
        ASSERT_TRUE (stall.waitForHeldCall()) << keptFiles()[0].getFullPathName() << "\n" << log.getLines().joinIntoString ("\n");

        auto info = leadsPreset ("Early", file);
        mpe().SetPitchBendRange (clicked, false, false);
        EXPECT_TRUE (static_cast<PresetService&> (manager()).SavePreset (std::as_const (info), true, false));
        stall.release();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving(); }));
        settleDisk();
    }

    settleChecks();

    // The later click stands, and the user was told it was saved.
    EXPECT_EQ (savedBend (file), clicked) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (linesSaying ("SavePreset() saved"), savedBefore + 1);
    EXPECT_FALSE (log.containsSubstring ("SavePreset() not saved"));
    EXPECT_TRUE (keptFiles().isEmpty());
}

TEST_F (PresetKeptSaves, ADialogSaveLandsOnceWhenItsLandingIsCutOrAnotherCopyIsLandingIt)
{
    constexpr int clicked = 4, found = 8;
    const auto keptFolder = PresetDB::GetUnsavedChangesFolder();

    // A landing cut after writing the preset beside the other file, before removing its record:
    // what the kept folder holds at the write is what such a cut leaves.
    {
        writeBend (userRoot().getChildFile ("User Presets/Leads/Other.preset"), 0);
        scan();
        mpe().SetPitchBendRange (clicked, false, false);
        const auto file = quitWhileTheDialogSaves ("Fresh");
        writeBend (file, found);

        // Held as the preset's write begins beside the other file (its temporary is made).
        const auto snapshot = root.root().getChildFile ("At the cut");
        {
            StalledPaths stall (file.getSiblingFile (".Fresh"), StalledPaths::Match::namesStartingWith);
            nextStartBegins();
            ASSERT_TRUE (stall.waitForHeldCall());
            ASSERT_TRUE (keptFolder.copyDirectoryTo (snapshot));
        }

        settleDisk();
        deliverQueued();
        const auto landed = leads (file);
        ASSERT_EQ (landed.size(), 2) << landed.joinIntoString (", ");
        const auto beside = file.getSiblingFile (landed[0] == file.getFileName() ? landed[1] : landed[0]);
        EXPECT_EQ (savedBend (beside), clicked);

        quit();
        ASSERT_TRUE (snapshot.copyDirectoryTo (keptFolder));
        nextStart();
        EXPECT_EQ (leads (file), landed) << "written twice";
        EXPECT_EQ (savedBend (file), found);
        EXPECT_TRUE (keptFiles().isEmpty());
        quit();
    }

    // Another copy of the program holding the kept folder's lock is landing its records: they are
    // left to it.
    {
        mpe().SetPitchBendRange (clicked, false, false);
        const auto file = quitWhileTheDialogSaves ("Second");

        {
            OtherLockHolder otherCopy (keptFolder);
            ASSERT_TRUE (otherCopy.isHolding());
            nextStart();
            EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return log.containsSubstring ("another copy of the program is writing the kept presets"); }));
            EXPECT_FALSE (file.exists());
            EXPECT_EQ (keptFiles().size(), 1);
            quit();
        }

        nextStart();
        EXPECT_EQ (savedBend (file), clicked);
        EXPECT_TRUE (keptFiles().isEmpty());
    }
}

TEST_F (PresetKeptSaves, SavesKeptByAnEarlierVersionLandInTheOrderOfTheirClicks)
{
    const auto file = userRoot().getChildFile ("User Presets/Leads/Pair.preset");
    writeBend (file, 0);
    const auto keptFolder = PresetDB::GetUnsavedChangesFolder();
    ASSERT_TRUE (keptFolder.createDirectory().wasOk());

    // Two pairs whose random names sort against the order of their clicks.
    const std::pair<const char*, int> pairs[] = { { "ffff", 1 }, { "0aaa", 2 } };

    for (const auto& [name, bend] : pairs)
    {
        writeBend (keptFolder.getChildFile (juce::String (name) + ".preset"), bend);
        juce::XmlElement record ("KEPTSAVE");
        record.setAttribute ("location", file.getFullPathName());
        record.setAttribute ("taken", juce::String (1000 + bend));
        ASSERT_TRUE (keptFolder.getChildFile (juce::String (name) + ".xml").replaceWithText (record.toString()));
    }

    nextStart();
    EXPECT_EQ (savedBend (file), 2);
    EXPECT_TRUE (keptFiles().isEmpty());
}

TEST_F (PresetKeptSaves, ADialogSaveWhoseNameLeavesNoRoomForANumberStillGoesBesideTheOtherFile)
{
    constexpr int clicked = 4, found = 8;

    // Near the longest a file name can be: a number after it would make it longer. Another
    // copy wrote the file there in place.
    const auto name = juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 82);
    ASSERT_EQ ((int) (name + ".preset").getNumBytesAsUTF8(), 253);
    scan();
    mpe().SetPitchBendRange (clicked, false, false);
    const auto file = quitWhileTheDialogSaves (name);

    {
        auto tree = presetTree ("Other copy's");
        tree.getChildWithName ("mpe").setProperty ("pitchBendRange", found, nullptr);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        tree.writeToStream (out);
    }

    nextStart();
    EXPECT_EQ (savedBend (file), found);
    const auto names = leads (file);
    ASSERT_EQ (names.size(), 2) << names.joinIntoString (", ");
    const auto beside = file.getSiblingFile (names[0] == file.getFileName() ? names[1] : names[0]);
    EXPECT_EQ (savedBend (beside), clicked);
    EXPECT_TRUE (log.contains ("SavePreset() - a preset kept when the last session ended found another change in its "
                               "place; it stays, and the preset is written beside it: " + beside.getFullPathName()));
    EXPECT_TRUE (keptFiles().isEmpty());
}

// The other copy of the program in the test below: a test process of its own that joins the
// first one's machine, loads the preset, saves it while its folder holds the write, and quits.
TEST_F (PresetKeptSaves, AsTheOtherCopySaveWhileTheFolderHoldsAndQuit)
{
    const auto* bend = std::getenv ("OLVANE_TEST_OTHER_COPY_BEND");

    if (bend == nullptr)
        GTEST_SKIP() << "started only by the test of two copies";

    const auto file = userRoot().getChildFile ("User Presets/Leads/Both.preset");
    startOn (file);
    quitWhileHeld (file, [&]
    {
        mpe().SetPitchBendRange (juce::String (bend).getIntValue(), false, false);
        manager().SaveCurrentPreset();
    });
    EXPECT_EQ (linesSaying ("the preset is kept and written at the next start: " + file.getFullPathName()), 1);
}

TEST_F (PresetKeptSaves, SavesOfTwoProcessesKeptAtTheirQuitsBothLandWhicheverQuitsFirst)
{
    constexpr int first = 4, second = 9;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Both.preset");

    // An earlier session of this copy kept a save of another preset, which landed since.
    const auto earlier = userRoot().getChildFile ("User Presets/Leads/Earlier.preset");
    startOn (earlier);
    quitWhileHeld (earlier, [&]
    {
        mpe().SetPitchBendRange (first, false, false);
        manager().SaveCurrentPreset();
    });
    nextStart();
    ASSERT_EQ (savedBend (earlier), first);

    startOn (file);

    {
        // This copy's click comes first; its folder holds the write.
        StallingDisk stall (manager(), file);
        mpe().SetPitchBendRange (first, false, false);
        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.holding(); }));

        // The other copy clicks later and quits first.
        ASSERT_NO_FATAL_FAILURE (runOtherCopy ("PresetKeptSaves.AsTheOtherCopySaveWhileTheFolderHoldsAndQuit",
                                               "OLVANE_TEST_OTHER_COPY_BEND", juce::String (second)));

        quit();
        stall.release();
        ASSERT_TRUE (stall.waitUntilLetGo());
    }

    // Each copy saw the file as it was: the one landing first stands in it, the other beside it.
    nextStart();
    const auto landed = leads (file);
    ASSERT_EQ (landed.size(), 3) << landed.joinIntoString (", ");   // Earlier and Both, twice
    juce::Array<int> bends;

    for (const auto& name : landed)
        if (name != earlier.getFileName())
            bends.add (savedBend (file.getSiblingFile (name)));

    bends.sort();
    EXPECT_EQ (bends, juce::Array<int> ({ first, second })) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (keptFiles().isEmpty());
}

//==============================================================================
// One preset saved by two copies of the program, sharing a home or each with its own (a second
// home, user or machine sharing the preset folder): neither is ever replaced unseen.
namespace
{
struct PresetTwoCopies : PresetKeptSaves
{
    // The saves here are bound by a minute (the bound is not what they test): a busy machine is
    // waited for as long.
    static constexpr int waitMs = 90000;

    /** Ctrl+S on the loaded preset while its folder holds the write (the look whether the file may
        be written passes); returns once the write is held. It is held for as long as another
        copy takes to start and save, however busy the machine: its bound is not what is tested. */
    void clickSaveHeld (StallingDisk& stall, int bend)
    {
        manager().SetDiskTimeout (60000);
        mpe().SetPitchBendRange (bend, false, false);
        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.holding(); }, waitMs));
    }

    /** Lets the held write go and waits for the save's answer. */
    void letGo (StallingDisk& stall)
    {
        stall.release();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving(); }, waitMs));
        settleDisk();
    }

    /** Another copy of the program, a test process of its own on this machine, saves
        Leads/<name> with that bend and quits once its save answered: in this test's home, or in
        a home of its own whose preset folder is this one's. */
    void otherCopySaves (const juce::String& name, int bend, bool sameHome = true)
    {
        const auto what = name + ":" + juce::String (bend);

        if (sameHome)
        {
            runOtherCopy ("PresetTwoCopies.AsTheOtherCopySaveAPresetAndQuit", "OLVANE_TEST_OTHER_COPY_SAVES", what);
            return;
        }

        ::setenv ("OLVANE_TEST_OTHER_COPY_PRESETS", userRoot().getFullPathName().toRawUTF8(), 1);
        ::setenv ("OLVANE_TEST_OTHER_COPY_SAVES", what.toRawUTF8(), 1);
        runTestToItsEnd ("PresetTwoCopies.AsTheOtherCopySaveAPresetAndQuit");
        ::unsetenv ("OLVANE_TEST_OTHER_COPY_SAVES");
        ::unsetenv ("OLVANE_TEST_OTHER_COPY_PRESETS");
    }

    /** The one preset of Leads beside file (not "Other"), or none. */
    static juce::File besideOf (const juce::File& file)
    {
        for (const auto& name : leads (file))
            if (name != file.getFileName())
                return file.getSiblingFile (name);

        return {};
    }

    static juce::String toldBeside (const juce::File& beside)
    {
        return "SavePreset() - another change stood in the preset's file; it stays, and the preset is saved beside it: "
             + beside.getFullPathName();
    }
};
} // namespace

// The other copy in the tests below.
TEST_F (PresetTwoCopies, AsTheOtherCopySaveAPresetAndQuit)
{
    const auto* asked = std::getenv ("OLVANE_TEST_OTHER_COPY_SAVES");

    if (asked == nullptr)
        GTEST_SKIP() << "started only by the tests of two copies";

    const juce::String what (asked);
    scan();

    // A home of its own, whose preset folder is the first copy's.
    if (const auto* presets = std::getenv ("OLVANE_TEST_OTHER_COPY_PRESETS"))
        ASSERT_TRUE (shared().SetUserPresetFolder (presets));

    // However busy the machine: its bound is not what the tests of two copies test. Raised once
    // the start's own calls (the kept saves' landing, bound as usual) have ended.
    settleDisk();
    manager().SetDiskTimeout (60000);
    PresetInfo info;
    info.collection = PresetManager::userPresetsName;
    info.category = "Leads";
    info.name = info.displayName = what.upToLastOccurrenceOf (":", false, false);
    info.location = manager().GetUserPresetFile (info.collection, info.category, info.name, false);
    mpe().SetPitchBendRange (what.fromLastOccurrenceOf (":", false, false).getIntValue(), false, false);
    EXPECT_TRUE (static_cast<PresetService&> (manager()).SavePreset (std::as_const (info), true, false));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving(); }, waitMs));
    EXPECT_EQ (linesSaying ("SavePreset() saved"), 1) << log.getLines().joinIntoString ("\n");
}

TEST_F (PresetTwoCopies, OfTwoCopysSavesOfAPresetBothStayWhicheverClickedFirstAndWhateverHomeEachHas)
{
    constexpr int mine = 3, others = 7;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Both.preset");
    EventRecorder strip;
    ZTInternet::getInstance()->addActionListener (&strip);

    for (const bool sameHome : { true, false })
    for (const bool otherClicksLater : { true, false })
    {
        SCOPED_TRACE (sameHome ? "both copies in one home" : "each copy in a home of its own");
        SCOPED_TRACE (otherClicksLater ? "the other copy clicks later and its write lands first" : "the other copy clicked first");
        file.getParentDirectory().deleteRecursively();
        startOn (file);
        settleDisk();   // every call of the load ended: the hold below counts the save's alone
        const auto savedBefore = linesSaying ("SavePreset() saved");
        strip.clear();

        if (! otherClicksLater)
            ASSERT_NO_FATAL_FAILURE (otherCopySaves ("Both", others, sameHome));

        {
            StallingDisk stall (manager(), file, 1);
            ASSERT_NO_FATAL_FAILURE (clickSaveHeld (stall, mine));

            if (otherClicksLater)
            {
                ASSERT_NO_FATAL_FAILURE (otherCopySaves ("Both", others, sameHome));
                ASSERT_EQ (savedBend (file), others);
            }

            ASSERT_NO_FATAL_FAILURE (letGo (stall));
        }

        // The other copy's save stays in the file; this one's went beside it, told by its name.
        EXPECT_EQ (savedBend (file), others) << log.getLines().joinIntoString ("\n");
        const auto beside = besideOf (file);
        EXPECT_EQ (beside.getFileName(), "Both (2).preset");
        EXPECT_EQ (savedBend (beside), mine);
        EXPECT_TRUE (log.contains (toldBeside (beside))) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (strip.waitFor (juce::String (PresetManager::savedBesideMessage) + "Both (2)"));
        EXPECT_EQ (linesSaying ("SavePreset() saved"), savedBefore);
        EXPECT_FALSE (log.contains ("SavePreset() not saved"));

        // The next Ctrl+S goes to the preset the user now has, not over the other copy's.
        EXPECT_EQ (manager().GetCurrentPreset().location, beside.getFullPathName());
        mpe().SetPitchBendRange (mine + 1, false, false);
        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving() && linesSaying ("SavePreset() saved") > savedBefore; }, waitMs));
        EXPECT_EQ (savedBend (beside), mine + 1);
        EXPECT_EQ (savedBend (file), others);
    }

    ZTInternet::getInstance()->removeActionListener (&strip);
}

TEST_F (PresetTwoCopies, AFileChangedBehindThisCopysBackIsNeverSavedOverAndOneDeletedIsWrittenAgain)
{
    constexpr int mine = 3, theirs = 7;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Marked.preset");

    // What the file holds when the held save goes on: another copy killed right after its write
    // leaves no word of it but the file itself.
    struct Case
    {
        const char* what;
        std::function<void()> meanwhile;
        int holds;          // what the file holds after the save; -1: no file
        int beside;         // what a preset beside it holds; -1: none
    };

    const Case cases[] {
        { "another copy wrote it and was killed before it did anything else", [&] { writeBend (file, theirs); }, theirs, mine },
        { "another copy deleted it (its folder stays)", [&] { file.deleteFile(); }, mine, -1 },
        { "nothing changed but its time (a sync tool touched it)",
          [&] { file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)); }, mine, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file.getParentDirectory().deleteRecursively();
        startOn (file);
        settleDisk();   // every call of the load ended: the hold below counts the save's alone

        {
            StallingDisk stall (manager(), file, 1);
            ASSERT_NO_FATAL_FAILURE (clickSaveHeld (stall, mine));
            c.meanwhile();
            ASSERT_NO_FATAL_FAILURE (letGo (stall));
        }

        EXPECT_EQ (savedBend (file), c.holds) << log.getLines().joinIntoString ("\n");
        const auto beside = besideOf (file);
        EXPECT_EQ (beside != juce::File() ? savedBend (beside) : -1, c.beside);
    }
}

TEST_F (PresetTwoCopies, ASaveDialogsNewPresetGoesBesideOneAnotherCopyOrInstanceSavedUnderItsNameMeanwhile)
{
    constexpr int mine = 3, others = 7;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Both.preset");

    for (const bool otherInstance : { true, false })
    {
        SCOPED_TRACE (otherInstance ? "another instance of this copy" : "another copy of the program");
        file.getParentDirectory().deleteRecursively();
        writeBend (userRoot().getChildFile ("User Presets/Leads/Other.preset"), 0);
        scan();
        settleDisk();   // every call before ended: the hold below counts the save's alone

        {
            // The looks whether the name is taken pass; the write is held, however long the other
            // one takes.
            StallingDisk stall (manager(), file, 2);
            manager().SetDiskTimeout (60000);
            mpe().SetPitchBendRange (mine, false, false);
            window().ShowSaveDialog ({});
            window().collectionDrop.setText (PresetManager::userPresetsName, juce::dontSendNotification);
            window().categoryDrop.setText ("Leads", juce::dontSendNotification);
            window().nameEditor.setText ("Both", false);
            window().buttonClicked (&window().saveButton);
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.holding(); }, waitMs));
            ASSERT_TRUE (window().IsSaving());

            if (otherInstance)
            {
                auto& other = managers.size() > 1 ? *managers.back() : addManager();
                other.SetDiskTimeout (60000);
                auto info = leadsPreset ("Both", file);
                mpe().SetPitchBendRange (others, false, false);
                EXPECT_TRUE (static_cast<PresetService&> (other).SavePreset (std::as_const (info), true, false));
                ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! other.IsSaving(); }, waitMs));
            }
            else
            {
                ASSERT_NO_FATAL_FAILURE (otherCopySaves ("Both", others));
            }

            ASSERT_EQ (savedBend (file), others);
            ASSERT_NO_FATAL_FAILURE (letGo (stall));
        }

        // Both stay; the dialog closes as after any save, its preset under the name it took.
        EXPECT_EQ (savedBend (file), others);
        const auto beside = besideOf (file);
        EXPECT_EQ (savedBend (beside), mine);
        EXPECT_TRUE (log.contains (toldBeside (beside))) << log.getLines().joinIntoString ("\n");
        EXPECT_FALSE (window().IsSaving());
        EXPECT_FALSE (window().GetMessageDialog().IsShowing()) << "the dialog said the save failed";
        EXPECT_FALSE (window().IsDialogShowing());
        EXPECT_EQ (manager().GetCurrentPreset().location, beside.getFullPathName());
    }
}

TEST_F (PresetTwoCopies, ASaveKeptAtAQuitLandsBesideAnotherCopysSaveOrOverItsDeleteMadeAfterTheQuit)
{
    constexpr int kept = 3, others = 7;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Fresh.preset");

    for (const bool otherDeletes : { false, true })
    {
        SCOPED_TRACE (otherDeletes ? "the other copy deleted it" : "the other copy saved it");
        file.getParentDirectory().deleteRecursively();
        startOn (file);

        quitWhileHeld (file, [&]
        {
            mpe().SetPitchBendRange (kept, false, false);
            manager().SaveCurrentPreset();
        });
        ASSERT_EQ (keptFiles().size(), 1) << log.getLines().joinIntoString ("\n");

        // The other copy was running already: the kept save is not its to land.
        {
            OtherLockHolder landingElsewhere (PresetDB::GetUnsavedChangesFolder());
            ASSERT_TRUE (landingElsewhere.isHolding());

            if (otherDeletes)
                ASSERT_TRUE (file.deleteFile());
            else
                ASSERT_NO_FATAL_FAILURE (otherCopySaves ("Fresh", others));
        }

        nextStart();

        if (otherDeletes)
        {
            // The edit stays; the delete can be repeated.
            EXPECT_EQ (savedBend (file), kept) << log.getLines().joinIntoString ("\n");
            EXPECT_EQ (besideOf (file), juce::File());
        }
        else
        {
            EXPECT_EQ (savedBend (file), others) << log.getLines().joinIntoString ("\n");
            const auto beside = besideOf (file);
            EXPECT_EQ (savedBend (beside), kept);
            EXPECT_TRUE (log.contains ("SavePreset() - a preset kept when the last session ended found another change in its "
                                       "place; it stays, and the preset is written beside it: " + beside.getFullPathName()))
                << log.getLines().joinIntoString ("\n");
        }

        EXPECT_TRUE (keptFiles().isEmpty());
    }
}

TEST_F (PresetTwoCopies, ADeleteOrRestoreLeavesAFileAnotherCopyChangedSinceItWasLoadedAndSaysSo)
{
    constexpr int theirs = 7;
    const auto cases = deleteAndRestoreClicks();

    EventRecorder strip;
    ZTInternet::getInstance()->addActionListener (&strip);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (loadForClick (c));
        const auto clicked = manager().GetCurrentPreset();

        // Another copy saves it after this one loaded it; then the user here deletes or restores.
        writeBend (c.file, theirs);
        strip.clear();
        c.click (clicked);
        settleEdits();

        EXPECT_EQ (savedBend (c.file), theirs) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (strip.waitFor (PresetManager::othersChangeKeptMessage));

        // Once the user has seen it, the click does what it says.
        ASSERT_TRUE (loadListed (c.category, c.name));
        c.click (manager().GetCurrentPreset());
        settleEdits();
        EXPECT_FALSE (c.file.existsAsFile());
    }

    ZTInternet::getInstance()->removeActionListener (&strip);
}

// The other copy in the test below: it loads the preset and saves it, its temporary held by its
// folder until the first copy says go.
TEST_F (PresetTwoCopies, AsTheOtherCopySaveWhileItsWriteIsHeld)
{
    const auto* asked = std::getenv ("OLVANE_TEST_OTHER_COPY_HELD");

    if (asked == nullptr)
        GTEST_SKIP() << "started only by the test of two copies";

    const auto file = userRoot().getChildFile ("User Presets/Leads/Both.preset");
    startOn (file);
    manager().SetDiskTimeout (60000);

    {
        StalledPaths stall (file.getSiblingFile ("." + file.getFileName()), StalledPaths::Match::namesStartingWith);
        mpe().SetPitchBendRange (juce::String (asked).getIntValue(), false, false);
        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }, waitMs));
        ASSERT_TRUE (root.root().getChildFile ("held").create().wasOk());
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return root.root().getChildFile ("go").exists(); }, waitMs));
    }

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving(); }, waitMs));
    EXPECT_TRUE (log.containsSubstring ("it stays, and the preset is saved beside it")) << log.getLines().joinIntoString ("\n");
}

TEST_F (PresetTwoCopies, ALaterSaveNeverWaitsForAnotherCopysEarlierWriteTheFolderTakesItsTimeOver)
{
    constexpr int mine = 3, others = 7;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Both.preset");
    startOn (file);

    // The other copy clicks first; its folder holds its write.
    ::setenv ("OLVANE_TEST_JOIN_ROOT", root.root().getFullPathName().toRawUTF8(), 1);
    ::setenv ("OLVANE_TEST_OTHER_COPY_HELD", juce::String (others).toRawUTF8(), 1);
    // Its output goes to a file; its exit code tells how it ended.
    OtherCopy otherCopy ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                           "--gtest_filter=PresetTwoCopies.AsTheOtherCopySaveWhileItsWriteIsHeld" },
                         root.root().getNonexistentChildFile ("other-copy", ".log"));
    ::unsetenv ("OLVANE_TEST_JOIN_ROOT");
    ::unsetenv ("OLVANE_TEST_OTHER_COPY_HELD");
    ASSERT_TRUE (otherCopy.started());
    const auto go = root.root().getChildFile ("go");

    // Whatever fails below, the other copy is let go; one that does not end is ended with it.
    struct LetGo
    {
        OtherCopy& process;
        juce::File go;
        ~LetGo()
        {
            go.create();
            process.waitForEnd (waitMs);
        }
    } letGo { otherCopy, go };
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return root.root().getChildFile ("held").exists() || ! otherCopy.isRunning(); }, waitMs));
    ASSERT_TRUE (otherCopy.isRunning()) << "the other copy ended before its write was held: " << otherCopy.output();

    // This copy's later Ctrl+S is written and told so while the other one's still waits.
    const auto savedBefore = linesSaying ("SavePreset() saved");
    mpe().SetPitchBendRange (mine, false, false);
    manager().SaveCurrentPreset();
    const bool answered = EventRecorder::pumpUntil ([&] { return ! manager().IsSaving() && ! manager().IsWaitingForDisk()
                                                                 && log.containsSubstring ("SavePreset() "); }, waitMs);
    ASSERT_TRUE (go.create().wasOk());
    ASSERT_TRUE (otherCopy.waitForEnd (waitMs)) << otherCopy.output();
    ASSERT_TRUE (answered);
    EXPECT_EQ (linesSaying ("SavePreset() saved"), savedBefore + 1) << log.getLines().joinIntoString ("\n");
    EXPECT_FALSE (log.contains ("SavePreset() not saved"));
    ASSERT_EQ (otherCopy.exitCode(), 0) << otherCopy.output();

    // The other copy's save went beside this one's.
    EXPECT_EQ (savedBend (file), mine);
    EXPECT_EQ (savedBend (besideOf (file)), others);
}

//==============================================================================
// A share mounted on a folder: while it is not mounted, the folder is there and empty. What the
// program keeps in a preset folder it uses is its mark; without it the folder is away.
namespace
{
struct PresetShareAway : PresetKeptSaves
{
    const juce::File share = root.root().getChildFile ("Share");
    const juce::File shareFiles = root.root().getChildFile ("Share, not mounted");

    juce::File preset (const juce::String& name) const  { return share.getChildFile ("User Presets/Leads/" + name + ".preset"); }

    /** The share chosen in the settings, and a preset of it loaded. */
    void useShare (const juce::File& file)
    {
        writeBend (file, 0);
        scan();
        ASSERT_TRUE (shared().SetUserPresetFolder (share.getFullPathName()));
        startOn (file);
    }

    /** The share's files go away; emptyMountPoint: an empty folder stays at its path. */
    void unmount (bool emptyMountPoint)
    {
        ASSERT_TRUE (share.moveFileTo (shareFiles));

        if (emptyMountPoint)
            ASSERT_TRUE (share.createDirectory().wasOk());
    }

    void mount()
    {
        ASSERT_TRUE (share.deleteRecursively());
        ASSERT_TRUE (shareFiles.moveFileTo (share));
    }

    /** The next start, in the share, as the standalone starts in the folder its preferences name. */
    void nextStartInShare()
    {
        manager();
        shared().removeActionListener (&scans);
        shared().addActionListener (&scans);
        scans.clear();
        shared().StartWithUserFolder (share.getFullPathName());
        scanned = true;
        ASSERT_TRUE (scans.waitFor (Events::pdbUpdateEverything));
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! shared().IsScanning(); }));
        settleDisk();
        deliverQueued();
    }

    /** Whatever is at the share's path, hidden files included. */
    juce::StringArray atMountPoint() const
    {
        juce::StringArray names;

        for (const auto& f : share.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (share));

        return names;
    }

    /** A kept save of one file, as an end keeps it: the record, a zero byte, the preset. */
    static void keep (int turn, const juce::File& file, const juce::File& folder, int bend)
    {
        const auto kept = PresetDB::GetUnsavedChangesFolder();
        ASSERT_TRUE (kept.createDirectory().wasOk());

        juce::XmlElement record ("KEPTSAVE");
        record.setAttribute ("location", file.getFullPathName());
        record.setAttribute ("folder", folder.getFullPathName());
        record.setAttribute ("chain", "0");
        record.setAttribute ("place", 0);

        auto tree = presetTree (file.getFileNameWithoutExtension());
        tree.getChildWithName ("mpe").setProperty ("pitchBendRange", bend, nullptr);
        juce::MemoryOutputStream out;
        const auto text = record.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        tree.writeToStream (out);

        const auto name = juce::String::toHexString ((juce::int64) turn).paddedLeft ('0', 16) + "-" + juce::Uuid().toString();
        ASSERT_TRUE (kept.getChildFile (name + ".keptsave").replaceWithData (out.getData(), out.getDataSize()));
    }
};
} // namespace

TEST_F (PresetShareAway, AtAStartTheEmptyMountPointIsAwayNothingIsMadeThereAndASaveWaitsForTheShare)
{
    const auto file = preset ("Mine");
    useShare (file);
    mpe().SetPitchBendRange (5, false, false);
    quitWhileHeld (file, [&] { manager().SaveCurrentPreset(); });
    unmount (true);

    nextStartInShare();

    // The kept save is not taken for deleted: it waits for the share.
    EXPECT_FALSE (log.containsSubstring ("was deleted since")) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (keptFiles().size(), 1);

    // Nothing is made in the mount point: no lock, no collection folder, no collection file.
    EXPECT_TRUE (atMountPoint().isEmpty()) << atMountPoint().joinIntoString (", ");

    // A save clicked meanwhile is kept too, and the strip says it waits for the folder.
    EventRecorder strip;
    ZTInternet::getInstance()->addActionListener (&strip);
    mpe().SetPitchBendRange (7, false, false);
    const auto info = leadsPreset ("Mine", file);
    EXPECT_TRUE (static_cast<PresetService&> (manager()).SavePreset (info, true, true));
    EXPECT_TRUE (strip.waitFor ("preset_save_waits_for_folder")) << strip.getMessages().joinIntoString (", ");
    ZTInternet::getInstance()->removeActionListener (&strip);
    settleDisk();

    EXPECT_EQ (strip.count ("saved_preset"), 0);
    EXPECT_TRUE (atMountPoint().isEmpty()) << atMountPoint().joinIntoString (", ");
    EXPECT_EQ (keptFiles().size(), 2);
}

TEST_F (PresetShareAway, KeptSavesLandAtTheRefreshThatFindsTheShareBack)
{
    for (const bool emptyMountPoint : { false, true })
    {
        SCOPED_TRACE (emptyMountPoint ? "an empty folder at the share's path" : "nothing at the share's path");
        const auto file = preset (emptyMountPoint ? "Second" : "First");
        const auto bend = emptyMountPoint ? 9 : 4;
        useShare (file);
        mpe().SetPitchBendRange (bend, false, false);
        quitWhileHeld (file, [&] { manager().SaveCurrentPreset(); });
        unmount (emptyMountPoint);

        nextStartInShare();
        ASSERT_EQ (keptFiles().size(), 1);

        // The share comes back during the session; the Refresh that finds it lands the save.
        mount();
        scan();
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return keptFiles().isEmpty(); })) << log.getLines().joinIntoString ("\n");
        settleDisk();
        EXPECT_EQ (savedBend (file), bend);
    }
}

TEST_F (PresetShareAway, SavesWaitingForAFolderThatIsAwayNeverHoldBackOneWhoseFolderIsThere)
{
    // More saves kept for a share that is away than a start lands, all clicked before the local one.
    const auto away = root.root().getChildFile ("Away");
    constexpr int waiting = 80;

    for (int i = 1; i <= waiting; ++i)
        keep (i, away.getChildFile ("User Presets/Leads/Away " + juce::String (i) + ".preset"), away, 2);

    const auto local = userRoot().getChildFile ("User Presets/Leads/Local.preset");
    keep (waiting + 1, local, userRoot(), 3);

    nextStart();
    EXPECT_EQ (savedBend (local), 3) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (keptFiles().size(), waiting);
    EXPECT_FALSE (away.exists());
}

TEST_F (PresetShareAway, AnEmptyFolderChosenInTheSettingsAndAMissingDefaultFolderTakeTheFirstSave)
{
    for (const bool chosen : { true, false })
    {
        SCOPED_TRACE (chosen ? "an empty folder chosen in the settings" : "the default folder, missing");
        scan();
        const auto folder = chosen ? root.root().getChildFile ("Chosen") : userRoot();

        if (chosen)
        {
            ASSERT_TRUE (folder.createDirectory().wasOk());
            bool accepted = false, answered = false;
            shared().StartUserPresetFolder (folder.getFullPathName(), false, [&] (bool ok) { accepted = ok; answered = true; });
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return answered; }));
            ASSERT_TRUE (accepted);
        }
        else
        {
            // Gone once the scan it starts has ended, which would make it again.
            ASSERT_TRUE (shared().SetUserPresetFolder (folder.getFullPathName()));
            ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! shared().IsScanning(); }));
            settleEdits();
            ASSERT_TRUE (folder.deleteRecursively());
        }

        settleEdits();
        const auto file = folder.getChildFile ("User Presets/Leads/First.preset");
        EventRecorder strip;
        ZTInternet::getInstance()->addActionListener (&strip);
        mpe().SetPitchBendRange (chosen ? 3 : 8, false, false);
        const auto info = leadsPreset ("First", file);
        EXPECT_TRUE (static_cast<PresetService&> (manager()).SavePreset (info, true, true));
        EXPECT_TRUE (strip.waitFor ("saved_preset")) << strip.getMessages().joinIntoString (", ");
        ZTInternet::getInstance()->removeActionListener (&strip);
        settleDisk();
        EXPECT_EQ (savedBend (file), chosen ? 3 : 8);
    }
}

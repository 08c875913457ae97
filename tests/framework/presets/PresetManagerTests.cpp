/*
 * Checks how preset managers share one database and how they build their category, preset and
 * collection lists from it. Both test groups are aliases of a single fixture, so they differ only
 * in the name under which their results are reported. A typical test writes preset files, calls
 * scan() so the database learns of them, changes one thing on the manager and then compares the
 * names listed for a category. Changes made straight on the shared database reach the lists
 * through an update event, so tests wait for it, hand it to the manager themselves or drain the
 * message queue before checking.
 */
#include "PresetManagerFixture.h"

using namespace olvane::test;

namespace
{
using PresetManagerCore = PresetManagerFixture;
using PresetManagerLists = PresetManagerFixture;

// Counts matching lines, not occurrences: a line holding the text twice still adds one. The count
// lets a test tell a single save from a repeated one, which a plain contains() could not.
int presetManagerLogLines (const CapturingLogger& logger, const juce::String& text)
{
    int n = 0;

    for (const auto& line : logger.getLines())
        n += line.contains (text) ? 1 : 0;

    return n;
}
} // namespace

//==============================================================================
TEST_F (PresetManagerCore, FirstMakesTheDatabaseQuietlyASecondMakesBothBuildTheirLists)
{
    auto& first = addManager();
    ASSERT_NE (PresetDB::GetShared(), nullptr);
    // An absence can only be checked once the queue is drained; otherwise a broadcast still
    // waiting there would go unnoticed.
    deliverQueued();
    EXPECT_TRUE (first.GetCategories().isEmpty()) << "no broadcast for the first user";

    // The second user triggers the broadcast, and the first manager has to fill its lists from it
    // too, so the wait covers both.
    auto& second = addManager();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! first.GetCategories().isEmpty()
                                                        && ! second.GetCategories().isEmpty(); }));
    EXPECT_EQ (first.GetCategoryNames()[0], "<All Presets>");
}

TEST_F (PresetManagerCore, TheLastOneSavesOnceAndDeletesTheDatabaseALaterOneMakesANewOne)
{
    scan();
    addManager();
    // Only the newest manager goes here. One user is left, so the database must stay and nothing
    // may be saved yet.
    managers.pop_back();
    EXPECT_NE (PresetDB::GetShared(), nullptr);
    EXPECT_EQ (presetManagerLogLines (log, "PresetDB::Save : saveCollections = true saveRecentsAndFavs = true"), 0);

    // The GUI gives up its service while the managers still exist; clear() then destroys what is
    // left of them, and with the last one the database.
    gui().SetPresetService (nullptr);
    managers.clear();
    EXPECT_EQ (PresetDB::GetShared(), nullptr);
    // The count goes from 0 to 1: a save by every departing manager would have shown up above, and
    // a doubled final save would give 2 here.
    EXPECT_EQ (presetManagerLogLines (log, "PresetDB::Save : saveCollections = true saveRecentsAndFavs = true"), 1);
    EXPECT_TRUE (userRoot().getChildFile ("User Presets.presetdb").existsAsFile());

    addManager();
    EXPECT_NE (PresetDB::GetShared(), nullptr);
}

TEST_F (PresetManagerCore, DropListShowingIsPassedOnHidingAlsoClearsTheSearch)
{
    writePreset (userRoot(), "User Presets/Pads/Soft Pad");
    writePreset (userRoot(), "User Presets/Bass/Deep");
    scan();

    EventRecorder heard;
    manager().addActionListener (&heard);
    manager().SetSearchText ("pad");
    // "pad" matches "Soft Pad" and its category "Pads", while "Deep" in "Bass" has it nowhere. The
    // list shrinking to one row proves that the search is active before the drop list opens.
    EXPECT_EQ (listed ("<All Presets>"), juce::StringArray ("Soft Pad"));

    juce::Component parent;
    manager().ShowPresetDropList (&parent, { 10, 20 });
    EXPECT_TRUE (manager().IsDropListShowing());
    ASSERT_TRUE (heard.waitFor ("preset-drop-showing"));
    EXPECT_EQ (manager().GetSearchText(), "pad");

    manager().HideDropList (false);
    ASSERT_TRUE (heard.waitFor ("preset-drop-hiding"));
    // Clearing the text has to rebuild the lists as well, so the next check expects "Deep" back
    // rather than just an empty search field.
    EXPECT_EQ (manager().GetSearchText(), "");
    EXPECT_EQ (listed ("<All Presets>"), juce::StringArray ({ "Deep", "Soft Pad" }));
    // The recorder is a local object and the manager outlives this scope, so it must be
    // unregistered before it is destroyed.
    manager().removeActionListener (&heard);
}

TEST_F (PresetManagerCore, ACurrentPresetWhoseIdVanishedIsFoundAgainByItsDisplayName)
{
    for (const auto* name : { "Pad 1", "Pad 2", "Pad 3" })
        writePreset (userRoot(), juce::String ("User Presets/Pads/") + name);

    scan();
    manager().SelectCategory ("Pads");

    // Only the display name can match: the id is unknown to the database. SetCurrentPreset()
    // reports that with false, yet the manager must remember the preset, because the update below
    // searches for it again.
    PresetInfo gone;
    gone.presetID = "an id no longer in the database";
    gone.displayName = "Pad 3";
    EXPECT_FALSE (manager().SetCurrentPreset (gone));

    manager().actionListenerCallback (Events::pdbUpdateEverything);
    // The rows are "Pad 1", "Pad 2", "Pad 3", so the name leads to index 2.
    EXPECT_EQ (manager().GetCurrentPresetIndex(), 2);
}

TEST_F (PresetManagerCore, ARecentUpdateTellsOfAMovedCurrentPresetUnlessItLandsFirst)
{
    for (int i = 1; i <= 6; ++i)
        writePreset (userRoot(), "User Presets/Pads/P" + juce::String (i));

    scan();

    // Each load puts its preset at the front of the recent list, so loading P1 to P6 in turn
    // leaves them newest first, with P3 in row 3.
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE (loadListed ("Pads", "P" + juce::String (i)));

    manager().SelectCategory ("<Recent>");
    ASSERT_EQ (listed ("<Recent>"), juce::StringArray ({ "P6", "P5", "P4", "P3", "P2", "P1" }));

    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } changes;

    manager().addChangeListener (&changes);

    // The cases build on each other and can't be reordered. Moving P3 up gives P3, P6, P5, P4, P2,
    // P1, with the current preset in row 0. Moving P1 and then P2 up gives P2, P1, P3 and so on,
    // which puts it in row 2.
    struct Case { juce::StringArray movedToFront; int expectedIndex; int expectedMessages; };
    const Case cases[] = {
        { { "P3" }, 0, 0 },          // 3 -> 0: the first row needs no message
        { { "P1", "P2" }, 2, 1 },    // 0 -> 2: after two others moved ahead
    };

    PresetInfo current;
    manager().GetPresetInfoAt (3, current);
    ASSERT_EQ (current.displayName, "P3");
    manager().SetCurrentPreset (current);

    for (const auto& c : cases)
    {
        // Messages still queued from selecting the preset or from the previous case are delivered
        // before the count restarts, so that they aren't charged to this case.
        deliverQueued();
        changes.count = 0;

        for (const auto& name : c.movedToFront)
        {
            PresetInfo moved;
            // Rows shift from case to case, so each preset is found by its name and never by a
            // fixed index.
            manager().GetPresetInfoAt (manager().FindPresetIndexByDisplayName (name), moved);
            shared().AddRecent (moved.presetID, false);
        }

        // The update is handed over directly to fix the moment it is handled. The change message
        // it may cause is queued, hence the drain before the count is read; without it the
        // expected 0 would prove nothing.
        manager().actionListenerCallback (Events::pdbUpdateRecent);
        deliverQueued();
        EXPECT_EQ (manager().GetCurrentPresetIndex(), c.expectedIndex);
        EXPECT_EQ (changes.count, c.expectedMessages);
    }

    manager().removeChangeListener (&changes);
}

//==============================================================================
TEST_F (PresetManagerLists, PresetsSortByDisplayNameNaturallyIgnoringCaseCategoriesByName)
{
    for (const auto* name : { "Pad 10", "Pad 9", "pad 2" })
        writePreset (userRoot(), juce::String ("User Presets/pads/") + name);

    writePreset (userRoot(), "User Presets/Bass/Deep");
    scan();

    // A plain character comparison would put "Pad 10" before "Pad 9" and the lower-case "pad 2"
    // last. Here digits compare as numbers, 2 < 9 < 10, and case is ignored.
    EXPECT_EQ (listed ("pads"), juce::StringArray ({ "pad 2", "Pad 9", "Pad 10" }));
    // The three built-in views keep their fixed places at the top; only the real categories after
    // them are sorted.
    EXPECT_EQ (categoryList(), juce::StringArray ({ "<All Presets>", "<Favorites>", "<Recent>", "Bass", "pads" }));
    EXPECT_EQ (manager().GetCategoryNames(), juce::StringArray ({ "<All Presets>", "<Favorites>", "<Recent>", "Bass", "pads" }));
    EXPECT_EQ (manager().GetCategoryPresetCount ("pads"), 3);
    EXPECT_EQ (manager().GetCategoryPresetCount ("<All Presets>"), 4);
}

TEST_F (PresetManagerLists, EverySearchWordMustBeInOneOfCategoryKeywordsOrName)
{
    writePreset (userRoot(), "User Presets/Keys/Dark One", { {}, true, 2, "warm dark bass" });
    writePreset (userRoot(), "User Presets/Bass/Spread", { {}, true, 2, "warm" });
    writePreset (userRoot(), "User Presets/Bass/Warm Bass Lead", { {}, true, 2, "" });
    scan();

    struct Case { const char* search; juce::StringArray found; };
    // All words must be found in the same field. "Spread" has "warm" as keyword and "Bass" as
    // category, so "bass" finds it but "warm bass" does not. "Dark One" has both words in its
    // keywords and "Warm Bass Lead" has both in its name. Case and extra spaces don't count, and
    // an empty search lets everything through.
    const Case cases[] = {
        { "warm bass", { "Dark One", "Warm Bass Lead" } },
        { "  WARM   dark ", { "Dark One" } },
        { "bass", { "Dark One", "Spread", "Warm Bass Lead" } },
        { "", { "Dark One", "Spread", "Warm Bass Lead" } },
        { "nothing", {} },
    };

    for (const auto& c : cases)
    {
        manager().SetSearchText (c.search);
        EXPECT_EQ (listed ("<All Presets>"), c.found) << c.search;
    }
}

TEST_F (PresetManagerLists, TheTypeFilterKeepsAnEmptiedCategoryButNotItsName)
{
    writePreset (userRoot(), "User Presets/Fx/Delay", { {}, true, 1, "" });
    writePreset (userRoot(), "User Presets/Leads/Saw", { {}, true, 2, "" });
    scan();
    // Selecting the category before the filter empties it is what forces the fallback to "<All
    // Presets>" checked at the end.
    manager().SelectCategory ("Fx");

    manager().SetPresetTypeFilter (2);
    // The category object stays findable by index although its name is no longer offered, so code
    // that walks the categories must expect empty ones.
    EXPECT_GE (manager().FindCategoryIndex ("Fx", false, false), 0);
    EXPECT_FALSE (manager().GetCategoryNames().contains ("Fx"));
    EXPECT_TRUE (listed ("Fx").isEmpty());
    EXPECT_EQ (listed ("Leads"), juce::StringArray ("Saw"));
    EXPECT_EQ (manager().GetCurrentCategoryName (false), "<All Presets>") << "the selected category emptied";
}

TEST_F (PresetManagerLists, ADeletedFactoryPresetIsListedNowhere)
{
    writePreset (factoryRoot(), "Pack/Keys/Grand");
    writePreset (factoryRoot(), "Pack/Keys/Upright");
    scan();

    // Loading puts the preset into "<Recent>" and the next step into "<Favorites>", so it starts
    // out in all four lists that are checked below.
    ASSERT_TRUE (loadListed ("Keys", "Grand"));
    auto grand = manager().GetCurrentPreset();
    manager().SetFavorite (grand, true);
    ASSERT_TRUE (shared().DeletePreset (grand, true));
    ASSERT_TRUE (scans.waitFor (Events::pdbUpdateEverything));
    deliverQueued();

    for (const auto* category : { "<All Presets>", "Keys", "<Recent>", "<Favorites>" })
        EXPECT_FALSE (listed (category).contains ("Grand")) << category;

    // The factory file stays on disk, so the preset's absence from the lists can't come from a
    // missing file.
    EXPECT_TRUE (factoryRoot().getChildFile ("Pack/Keys/Grand.preset").existsAsFile());
}

TEST_F (PresetManagerLists, RecentPresetsSpanCollectionsWhileOneIsChosen)
{
    writePreset (userRoot(), "User Presets/Bass/Deep");
    writePreset (userRoot(), "Other/Keys/Bright");
    scan();

    ASSERT_TRUE (loadListed ("Bass", "Deep"));
    ASSERT_TRUE (loadListed ("Keys", "Bright"));
    deliverQueued();

    manager().SetCurrentCollection ("Other");
    EXPECT_EQ (manager().GetCurrentCollectionName(), "Other");
    EXPECT_EQ (listed ("<All Presets>"), juce::StringArray ("Bright"));
    // "Deep" belongs to another collection than the chosen one and still shows, behind "Bright",
    // which was loaded last.
    EXPECT_EQ (listed ("<Recent>"), juce::StringArray ({ "Bright", "Deep" }));

    const int refreshes = manager().GetDropList().GetRefreshCount();
    manager().SetCurrentCollection ("<All Collections>");
    // Neither name changes the chosen collection, and an unchanged refresh count shows that the
    // calls return without rebuilding.
    manager().SetCurrentCollection ("No Such Collection");
    EXPECT_EQ (manager().GetCurrentCollectionName(), "Other");
    EXPECT_EQ (manager().GetDropList().GetRefreshCount(), refreshes) << "nothing rebuilt";
}

TEST_F (PresetManagerLists, TheSameSearchTextDoesNotRebuild)
{
    writePreset (userRoot(), "User Presets/Bass/Deep");
    scan();

    manager().SetSearchText ("deep");
    // The baseline is taken after the first search, whose own rebuild would otherwise be counted.
    const int refreshes = manager().GetDropList().GetRefreshCount();
    manager().SetSearchText ("deep");
    EXPECT_EQ (manager().GetDropList().GetRefreshCount(), refreshes);
    manager().SetSearchText ("dee");
    EXPECT_GT (manager().GetDropList().GetRefreshCount(), refreshes);
}

TEST_F (PresetManagerLists, AFactoryCollectionWithoutPresetsIsNotOffered)
{
    writePreset (factoryRoot(), "Full Pack/Keys/Grand");
    scan();
    factoryRoot().getChildFile ("Empty Pack").createDirectory();
    shared().AddCollection ("Empty Pack");
    // This collection has no folder under the factory root. It is as empty as "Empty Pack" but
    // stays on offer, since only factory collections are dropped for having no presets.
    shared().AddCollection ("Empty Of Mine");

    // The factory folders are looked at off the message thread; the chooser follows the answer.
    manager().GetCollectionNames();
    // The call above drops its result because it only starts the folder checks; the names are read
    // again once those have finished.
    settleChecks();
    const auto names = manager().GetCollectionNames();
    EXPECT_TRUE (names.contains ("Full Pack"));
    EXPECT_TRUE (names.contains ("User Presets"));
    EXPECT_TRUE (names.contains ("Empty Of Mine"));
    EXPECT_FALSE (names.contains ("Empty Pack"));
}

TEST_F (PresetManagerLists, AProductWithoutPresetTypesHidesEveryTypeControl)
{
    auto& header = manager().GetDropList().searchHeader;
    header.setBounds (0, 0, 160, 70);               // as the browser lays it out
    // Taken before the controls are hidden, because hiding them moves the search field and the
    // checks below need its old size.
    const auto searchBounds = header.textSearch.getBounds();

    manager().HidePresetTypeControls();

    auto& save = manager().GetSaveWindow();
    // isVisible() reports a component's own flag, whatever its parents do, so these checks hold
    // even though no window is open.
    for (auto* hidden : std::initializer_list<juce::Component*> { &save.typeLabel, &save.effectButton, &save.instrumentButton,
                                                                  &header.allButton, &header.fxButton, &header.instButton })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getName();

    EXPECT_EQ (header.textSearch.getY(), header.allButton.getY()) << "the search field moves up to the buttons' row";
    EXPECT_EQ (header.getHeight(), header.allButton.getY() + searchBounds.getHeight() + 1);
    EXPECT_EQ (header.textSearch.getWidth(), searchBounds.getWidth());
}

TEST_F (PresetManagerLists, ListsRebuiltWhileTheScannerRunsSeeWholeCategories)
{
    // i % 4 spreads the presets over "Cat 0" to "Cat 3", 100 in each.
    for (int i = 0; i < 400; ++i)
        writePreset (userRoot(), "User Presets/Cat " + juce::String (i % 4) + "/P" + juce::String (i));

    manager();
    shared().LoadAndStartScanner();
    scanned = true;

    // The message thread lists what the scanner has applied so far, many times over, while the
    // scanner thread is still adding nodes.
    int rebuildsDuringScan = 0;

    while (shared().IsScanning())
    {
        manager().RebuildLists (PresetManager::allCollectionsName);
        ++rebuildsDuringScan;

        int sum = 0;

        for (const auto& category : manager().GetCategories())
            if (category.name.startsWith ("Cat "))
                sum += category.presets.size();

        // Each preset sits in exactly one "Cat" category, so the totals must agree at any point of
        // the scan, be it 0, 137 or 400 presets. A category read while half added would make them
        // differ.
        EXPECT_EQ (manager().GetCategoryPresetCount ("<All Presets>"), sum);
    }

    // Had the scan ended before the first pass, the loop would have checked nothing.
    EXPECT_GT (rebuildsDuringScan, 0);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return manager().GetCategoryPresetCount ("<All Presets>") == 400; }, 20000));
}

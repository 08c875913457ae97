/*
 * These tests drive a real preset database over generated files and check its favourites and
 * recents lists in three places: in memory, in the saved file and in the events sent. A test first
 * scans its presets, since marks and recents go by the ids the scan yields, then changes a list
 * and reads it back by index. Saves finish away from the caller, so the file is looked at after
 * WaitForPendingSaves or an explicit Save. Events are collected through a marker message, and each
 * collection empties the recorder for the next step.
 */
#include "PresetFixture.h"

using olvane::test::PresetFixture;

namespace
{
const char* const favoritesSentinel = "test_sentinel";

struct PresetLists : PresetFixture
{
    /** Scans user presets Coll/Cat/<name> for each name and returns their ids by name. */
    juce::StringPairArray scanPresets (const juce::StringArray& names)
    {
        for (const auto& n : names)
            writePreset (userRoot(), "Coll/Cat/" + n);

        // The files must all exist by now, as this single scan is what gives them their ids.
        scanOnce();
        juce::StringPairArray ids;

        for (const auto& n : names)
        {
            const auto id = node ("Coll", "Cat", n).getProperty ("id").toString();
            EXPECT_TRUE (id.isNotEmpty()) << n;
            ids.set (n, id);
        }

        // Drops the scan's own messages, so that a test's first deliveredEvents holds just what
        // the test caused.
        events.clear();
        return ids;
    }

    /** Every event sent since the last call, all delivered: the database's own queue is
        drained up to a marker sent after them. */
    juce::StringArray deliveredEvents()
    {
        database().sendActionMessage (favoritesSentinel);
        EXPECT_TRUE (events.waitFor (favoritesSentinel));
        auto messages = events.getMessages();
        // Removes each string equal to the marker, so its text must differ from that of any real
        // event.
        messages.removeString (favoritesSentinel);
        events.clear();
        return messages;
    }

    juce::StringArray favouriteNames()
    {
        juce::StringArray names;

        for (int i = 0; i < database().GetNumFavorites(); ++i)
        {
            // Declared inside the loop so that a failed read adds an empty name, not the previous
            // entry's.
            PresetInfo info;
            EXPECT_TRUE (database().GetFavorite (i, info));
            names.add (info.name);
        }

        return names;
    }

    juce::StringArray recentIds()
    {
        juce::StringArray ids;

        for (int i = 0; i < database().GetNumRecents(); ++i)
        {
            PresetInfo info;
            EXPECT_TRUE (database().GetRecent (i, info));
            ids.add (info.presetID);
        }

        return ids;
    }

    static juce::File favouritesFile()   { return userRoot().getChildFile ("Favorites-And-Recents.xml"); }
    static juce::File collectionFile()   { return userRoot().getChildFile ("Coll.presetdb"); }
};
} // namespace

//==============================================================================
TEST_F (PresetLists, FavouritesSortNaturallyAndRepeatedOrUnknownMarksChangeNothing)
{
    // The names tell the orders apart: plain character order gives B2, a, b10; ignoring case alone
    // gives a, b10, B2; comparing the numbers as well gives a, B2, b10.
    const auto ids = scanPresets ({ "b10", "B2", "a" });
    auto& db = database();

    for (const auto* name : { "b10", "B2", "a" })
        db.SetFavorite (ids[name], true);

    EXPECT_EQ (favouriteNames(), juce::StringArray ({ "a", "B2", "b10" }));
    EXPECT_TRUE (db.IsFavorite (ids["B2"]));
    EXPECT_FALSE (db.IsFavorite ("b2"));
    db.WaitForPendingSaves();
    EXPECT_TRUE (favouritesFile().loadFileAsString().contains (ids["b10"]));
    EXPECT_EQ (deliveredEvents(), juce::StringArray ({ Events::pdbUpdateEverything, Events::pdbUpdateEverything,
                                                       Events::pdbUpdateEverything }));

    // None of these is a change: nothing may be written or sent.
    ASSERT_TRUE (favouritesFile().deleteFile());
    db.SetFavorite (ids["b10"], true);
    db.SetFavorite ("no-such-id", true);
    db.SetFavorite ("no-such-id", false);

    EXPECT_EQ (favouriteNames(), juce::StringArray ({ "a", "B2", "b10" }));
    db.WaitForPendingSaves();
    // The file was deleted above, so a save by any of the three calls would have brought it back.
    EXPECT_FALSE (favouritesFile().exists());
    EXPECT_TRUE (deliveredEvents().isEmpty());

    db.SetFavorite (ids["B2"], false);
    EXPECT_EQ (favouriteNames(), juce::StringArray ({ "a", "b10" }));
    db.WaitForPendingSaves();
    EXPECT_FALSE (favouritesFile().loadFileAsString().contains (ids["B2"]));
}

TEST_F (PresetLists, FavouritesAreReadThroughTheDatabase)
{
    const auto ids = scanPresets ({ "Warm", "Cold" });
    auto& db = database();
    db.SetFavorite (ids["Warm"], true);

    PresetInfo untouched;
    untouched.name = "keep";

    // With one favourite only index 0 is valid; these are its neighbours on both sides, and a
    // refused read must leave the caller's info as it was.
    for (const auto index : { -1, 1 })
    {
        auto out = untouched;
        EXPECT_FALSE (db.GetFavorite (index, out)) << index;
        EXPECT_EQ (out.name, "keep") << index;
    }

    // The scanner re-reads the changed file into a new node that keeps the id.
    const auto file = writePreset (userRoot(), "Coll/Cat/Warm", { "Warmer" });
    // Both writes may fall within the same moment; moving the time five seconds on makes the file
    // plainly newer than the scanned one.
    touch (file, 5000);
    rescan();

    PresetInfo info;
    ASSERT_TRUE (db.GetFavorite (0, info));
    EXPECT_EQ (info.presetID, ids["Warm"]);
    EXPECT_EQ (info.name, "Warmer");

    // A favourite whose preset has left the database stays marked when unmarked.
    db.SetFavorite (ids["Cold"], true);
    // DeletePreset takes a filled info, which has to be fetched while the id can still be found.
    PresetInfo cold;
    ASSERT_TRUE (db.FindPresetByID (ids["Cold"], cold));
    ASSERT_TRUE (db.DeletePreset (cold, false));
    db.SetFavorite (ids["Cold"], false);
    EXPECT_EQ (db.GetNumFavorites(), 2);
    // Cold sorts before Warmer, so index 0 is the deleted preset: it still counts but has no info
    // to give.
    EXPECT_FALSE (db.GetFavorite (0, info));
}

//==============================================================================
TEST_F (PresetLists, RecentsKeepTheTwentyNewestAndSaveOnlyNewEntries)
{
    juce::StringArray names;

    // One more than the list holds, so that p0, the oldest, falls out.
    for (int i = 0; i < 21; ++i)
        names.add ("p" + juce::String (i));

    const auto ids = scanPresets (names);
    auto& db = database();
    juce::int64 now = 1'000'000;
    // The clock reads now by reference, so later assignments move the database's time without
    // another SetClock.
    db.SetClock ([&now] { return now; });

    for (const auto& n : names)
    {
        ++now;
        db.AddRecent (ids[n], false);
    }

    // Lets the saves finish before the files are deleted below; a late one would recreate them and
    // look like a write by the re-adding.
    db.WaitForPendingSaves();

    juce::StringArray expected;

    for (int i = 20; i >= 1; --i)
        expected.add (ids["p" + juce::String (i)]);

    EXPECT_EQ (recentIds(), expected);
    EXPECT_TRUE (deliveredEvents().isEmpty());

    // Re-adding moves the entry first with the new time; nothing is written or sent, notify or not.
    ASSERT_TRUE (favouritesFile().deleteFile());
    ASSERT_TRUE (collectionFile().deleteFile());
    now = 5'000'000;
    db.AddRecent (ids["p10"], true);
    db.WaitForPendingSaves();

    // The result is p10, p20 to p11, then p9 to p1: still twenty entries, with p10 listed once.
    expected.removeString (ids["p10"]);
    expected.insert (0, ids["p10"]);
    EXPECT_EQ (recentIds(), expected);
    EXPECT_FALSE (favouritesFile().exists());
    EXPECT_FALSE (collectionFile().exists());
    EXPECT_TRUE (deliveredEvents().isEmpty());

    // The move alone wrote nothing, so an explicit save is needed to see the new order and time in
    // the file.
    db.Save (false, true);
    const auto stored = juce::parseXML (favouritesFile());
    ASSERT_NE (stored, nullptr);
    const auto* first = stored->getChildByName ("RecentPresets")->getChildElement (0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getStringAttribute ("presetID"), ids["p10"]);
    EXPECT_EQ (juce::Time::fromISO8601 (first->getStringAttribute ("timeUsed")).toMilliseconds(), now);

    // A new entry with notify: one event and both kinds of file rewritten.
    ASSERT_TRUE (favouritesFile().deleteFile());
    // p0 fell out earlier and so counts as new. The clock still stands at 5'000'000, p10's time,
    // yet p0 must come first, and another entry leaves to keep the count at twenty.
    db.AddRecent (ids["p0"], true);
    db.WaitForPendingSaves();
    EXPECT_EQ (recentIds()[0], ids["p0"]);
    EXPECT_EQ (db.GetNumRecents(), 20);
    EXPECT_TRUE (favouritesFile().loadFileAsString().contains (ids["p0"]));
    EXPECT_TRUE (collectionFile().existsAsFile());
    EXPECT_EQ (deliveredEvents(), juce::StringArray ({ Events::pdbUpdateRecent }));
}

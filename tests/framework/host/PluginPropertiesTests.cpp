/*
 * Tests properties that several plugin instances share through one file in a common folder. Values
 * go in through the host's slots, and a further instance on the same folder then shows what really
 * reached the disk. Each instance records the file's time, so a later check can tell another
 * writer's change from its own and pass it to its module as event 49. The remaining tests cover
 * damaged files, writes that interleave and an instance with no folder.
 */
#include "framework/host/PluginProperties.h"
#include "ServicesInstance.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/HostileValueTrees.h"

#include <gtest/gtest.h>

#include <cstring>

namespace olvane::test
{
namespace
{
// Only names the folder and does not create it, so a test that needs a file before any instance
// has written one must create the folder itself. The members build on each other in order: holder,
// folder, file.
struct PluginPropertiesTest : ::testing::Test
{
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();
    juce::File file = folder.getChildFile ("plugin_properties");

    /** Moves the file's time away from what any instance recorded, as another writer would. */
    void touch() const
    {
        // The time goes backwards, so a check has to look for a different time and not merely a
        // later one. Ten seconds is also more than a coarse file clock could hide.
        file.setLastModificationTime (file.getLastModificationTime() - juce::RelativeTime::seconds (10));
    }

    ~PluginPropertiesTest() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (PluginPropertiesTest, ValuesKeepTheirKindThroughTheSlotsAndNamesCompareExactly)
{
    ServicesInstance instance (folder);
    auto& host = instance.host;

    struct Row
    {
        const char* name;
        juce::var value;
        // What reading the property should give back. It differs from value only for the array,
        // which leaves its name behind with a void value.
        juce::var stored;
    };

    juce::Array<juce::var> array { 1, 2 };
    const Row rows[] = {
        { "int32",  juce::var (7),                    juce::var (7) },
        { "bool",   juce::var (true),                 juce::var (true) },
        { "double", juce::var (0.25),                 juce::var (0.25) },
        { "int64",  juce::var ((juce::int64) 1 << 40), juce::var ((juce::int64) 1 << 40) },
        { "string", juce::var ("text"),               juce::var ("text") },
        { "array",  juce::var (array),                juce::var() },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        host.SetPluginProperty (row.name, row.value);
        EXPECT_TRUE (host.HasPluginProperty (row.name));
        EXPECT_FALSE (host.HasPluginProperty (juce::String (row.name).toUpperCase().toRawUTF8()));

        const auto got = host.GetPluginProperty (row.name);
        EXPECT_EQ (got.isInt(), row.stored.isInt());
        EXPECT_EQ (got.isInt64(), row.stored.isInt64());
        EXPECT_EQ (got.isBool(), row.stored.isBool());
        EXPECT_EQ (got.isVoid(), row.stored.isVoid());
        // Plain equality on a var converts between kinds, so true would equal 1. This comparison
        // also demands the same type.
        EXPECT_TRUE (got.equalsWithSameType (row.stored));
    }

    // Everything reached the file: a second instance reads it all back.
    ServicesInstance second (folder);
    EXPECT_EQ (second.host.GetPluginProperty ("int64"), juce::var ((juce::int64) 1 << 40));
    EXPECT_TRUE (second.host.HasPluginProperty ("array"));

    EXPECT_FALSE (host.HasPluginProperty (nullptr));
    EXPECT_TRUE (host.GetPluginProperty ("absent").isVoid());
}

TEST_F (PluginPropertiesTest, BinaryDataCrossesThroughItsOwnSlots)
{
    ServicesInstance instance (folder);
    auto& host = instance.host;
    char destination[8] = "keep";

    host.SetPluginPropertyData ("empty", "ignored", 0);
    EXPECT_TRUE (host.HasPluginProperty ("empty"));
    EXPECT_EQ (host.GetPluginPropertyDataSize ("empty"), 0);
    // An empty block counts as present: the call returns true but copies nothing, so "keep" stays.
    // Size 0 alone cannot tell it from a missing value, as the return value does.
    EXPECT_TRUE (host.GetPluginPropertyData ("empty", destination));
    EXPECT_STREQ (destination, "keep");

    // Four bytes take in the terminating zero, which lets the copy be compared as a string.
    host.SetPluginPropertyData ("bytes", "abc", 4);
    EXPECT_EQ (host.GetPluginPropertyDataSize ("bytes"), 4);
    EXPECT_TRUE (host.GetPluginPropertyData ("bytes", destination));
    EXPECT_STREQ (destination, "abc");

    // A null source still makes a block of the size asked for, and a negative size below counts as
    // 0.
    host.SetPluginPropertyData ("zeros", nullptr, 3);
    EXPECT_EQ (host.GetPluginPropertyDataSize ("zeros"), 3);
    host.SetPluginPropertyData ("negative", "abc", -5);
    EXPECT_EQ (host.GetPluginPropertyDataSize ("negative"), 0);

    // Values of other kinds, and absent ones, leave the destination alone.
    std::strcpy (destination, "keep");
    host.SetPluginProperty ("number", juce::var (3));
    EXPECT_EQ (host.GetPluginPropertyDataSize ("number"), 0);
    EXPECT_FALSE (host.GetPluginPropertyData ("number", destination));
    EXPECT_FALSE (host.GetPluginPropertyData ("absent", destination));
    EXPECT_STREQ (destination, "keep");
}

TEST_F (PluginPropertiesTest, RemovingWritesOnlyWhatExisted)
{
    ServicesInstance instance (folder);
    auto& host = instance.host;

    EXPECT_FALSE (host.RemovePluginProperty ("absent"));
    // Removing a name that was never there must not even create the file.
    EXPECT_FALSE (file.exists());

    host.SetPluginProperty ("a", juce::var (1));
    EXPECT_TRUE (host.RemovePluginProperty ("a"));
    EXPECT_FALSE (host.HasPluginProperty ("a"));

    ServicesInstance second (folder);
    EXPECT_FALSE (second.host.HasPluginProperty ("a"));
}

TEST_F (PluginPropertiesTest, AnOwnWriteIsNoChangeButAnotherWriterIsHeardOnce)
{
    ServicesInstance instance (folder);
    auto& properties = instance.properties;

    instance.host.SetPluginProperty ("a", juce::var (1));
    // The write recorded the file's new time, so the check that follows sees no change and the
    // module hears nothing of its own write.
    EXPECT_GT (properties.GetRecordedTime(), 0);
    EXPECT_FALSE (properties.CheckPluginPropertiesChanged());
    EXPECT_TRUE (instance.module.events.isEmpty());

    touch();
    EXPECT_TRUE (properties.CheckPluginPropertiesChanged());
    // The first check took over the new time, so one outside change is reported once and not at
    // every check.
    EXPECT_FALSE (properties.CheckPluginPropertiesChanged());
    EXPECT_EQ (instance.module.events, juce::Array<int> { 49 });

    // Without a module the file is re-read all the same, and nobody is told.
    instance.moduleLoaded = false;
    touch();
    EXPECT_TRUE (properties.CheckPluginPropertiesChanged());
    EXPECT_EQ (instance.module.events.size(), 1);
}

TEST_F (PluginPropertiesTest, TwoInstancesSharingTheFileKeepEachOthersValues)
{
    // Both instances exist before either writes, so the second must take in the first's value when
    // it writes, or "first" would be lost from the file.
    ServicesInstance first (folder), second (folder);

    first.host.SetPluginProperty ("first", juce::var (1));
    second.host.SetPluginProperty ("second", juce::var (2));

    // The second instance read the file before its first write.
    ServicesInstance reader (folder);
    EXPECT_TRUE (reader.host.HasPluginProperty ("first"));
    EXPECT_TRUE (reader.host.HasPluginProperty ("second"));

    EXPECT_TRUE (first.properties.CheckPluginPropertiesChanged());
    EXPECT_EQ (first.module.events, juce::Array<int> { 49 });
    EXPECT_EQ (first.host.GetPluginProperty ("second"), juce::var (2));
}

TEST_F (PluginPropertiesTest, ADamagedFileIsLoggedAndReplacedByTheNextWrite)
{
    CapturingLogger log;
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("\x7f\x01 not a tree at all"));

    ServicesInstance instance (folder);
    EXPECT_FALSE (instance.host.HasPluginProperty ("a"));
    EXPECT_TRUE (log.contains ("Invalid plugin_properties file.  Resetting."));
    EXPECT_TRUE (instance.properties.GetTree().hasType ("plugin_properties"));

    instance.host.SetPluginProperty ("a", juce::var (1));
    // Reads the file with JUCE directly, so the result does not depend on the class under test.
    juce::FileInputStream in (file);
    const auto tree = juce::ValueTree::readFromStream (in);
    EXPECT_TRUE (tree.hasType ("plugin_properties"));
    EXPECT_EQ (tree.getProperty ("a"), juce::var (1));
}

TEST_F (PluginPropertiesTest, AFileThatWouldHangTheReaderCountsAsMissing)
{
    ServicesInstance instance (folder);
    instance.host.SetPluginProperty ("kept", juce::var (1));

    for (const auto& hostile : hostileValueTrees (PluginProperties::treeType))
    {
        SCOPED_TRACE (hostile.shape);
        CapturingLogger log;
        ASSERT_TRUE (file.replaceWithData (hostile.bytes.getData(), hostile.bytes.getSize()));
        // Makes sure the time differs from the recorded one, even when the bytes were replaced
        // within the same clock tick.
        touch();

        // Another instance replaced the file with damaged bytes: the check reads nothing of it
        // and this instance keeps its values.
        EXPECT_TRUE (instance.properties.CheckPluginPropertiesChanged());
        EXPECT_TRUE (log.contains ("Refused a damaged value tree: " + file.getFullPathName()));
        EXPECT_EQ (instance.host.GetPluginProperty ("kept"), juce::var (1));
    }

    // The next write puts a sound file back.
    instance.host.SetPluginProperty ("next", juce::var (2));
    // The next write puts out the whole tree held in memory, so "kept" returns to the file along
    // with "next", although the damaged file held neither.
    ServicesInstance reader (folder);
    EXPECT_EQ (reader.host.GetPluginProperty ("kept"), juce::var (1));
    EXPECT_EQ (reader.host.GetPluginProperty ("next"), juce::var (2));
}

TEST_F (PluginPropertiesTest, AWriteAfterAnotherInstancesWriteKeepsItsValues)
{
    // a writes, b writes, a writes again within the check period: nothing may be lost.
    ServicesInstance a (folder), b (folder);

    // At its second write, a's record of the file is out of date because b wrote in between. It
    // has to merge "second" in before writing "third", or b's value would disappear.
    a.host.SetPluginProperty ("first", juce::var (1));
    b.host.SetPluginProperty ("second", juce::var (2));
    a.host.SetPluginProperty ("third", juce::var (3));

    ServicesInstance reader (folder);

    for (auto* instance : { &a, &reader })
        for (const auto* name : { "first", "second", "third" })
            EXPECT_TRUE (instance->host.HasPluginProperty (name)) << name;

    // b hears of what a took in and wrote at its next check.
    EXPECT_TRUE (b.properties.CheckPluginPropertiesChanged());
    EXPECT_EQ (b.host.GetPluginProperty ("third"), juce::var (3));

    // a took b's value in while writing: its module is told at a's next check.
    EXPECT_TRUE (a.properties.CheckPluginPropertiesChanged());
    EXPECT_EQ (a.module.events, juce::Array<int> { 49 });
    EXPECT_FALSE (a.properties.CheckPluginPropertiesChanged());
}

TEST_F (PluginPropertiesTest, TheTimerChecksWhileRunning)
{
    ServicesInstance instance (folder);
    instance.host.SetPluginProperty ("a", juce::var (1));
    instance.properties.StartChecking (20);
    touch();

    // The condition asks for exactly one event, brought by the running timer with no direct call
    // to the check. The wait ends as soon as it arrives.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return instance.module.events.size() == 1; }, 5000));
    instance.properties.StopChecking();
    EXPECT_FALSE (instance.properties.IsChecking());
}

TEST_F (PluginPropertiesTest, WithoutAFolderNothingIsWrittenAndValuesStayInMemory)
{
    // With no folder there is no file to compare, so the check reports no change while the values
    // still work from memory.
    ServicesInstance instance;
    instance.host.SetPluginProperty ("a", juce::var (1));
    EXPECT_TRUE (instance.host.HasPluginProperty ("a"));
    EXPECT_FALSE (instance.properties.CheckPluginPropertiesChanged());
}

} // namespace olvane::test

/*
 * Asks tryOpenExclusively about a file that is absent, free or locked, with the lock held first by
 * this process and then by another one.
 */
#include "platform/FileInUse.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

using namespace olvane::platform;

TEST (FileInUse, ReportsMissingAvailableAndLockedFiles)
{
    olvane::test::TemporarySystemRoot root;
    auto file = root.makeFile ("plugin.dll", "bytes");

    EXPECT_EQ (tryOpenExclusively (root.root().getChildFile ("nothing.dll")), FileOpenResult::missing);
    EXPECT_EQ (tryOpenExclusively (file), FileOpenResult::available);

    {
        // The lock lasts as long as this block; the check after it relies on the destructor having
        // released it.
        ScopedFileLock holder (file);
        ASSERT_TRUE (holder.isLocked());
        EXPECT_EQ (tryOpenExclusively (file), FileOpenResult::inUse);
    }

    EXPECT_EQ (tryOpenExclusively (file), FileOpenResult::available);
}

TEST (FileInUse, AFileHeldByAnotherProcessIsInUse)
{
    olvane::test::TemporarySystemRoot root;
    auto file = root.makeFile ("held.dll", "bytes");

    juce::ChildProcess holder;
    // The flock command holds its lock while sleep runs. start returns before the lock is taken,
    // so the loop below polls for up to 5 seconds.
    ASSERT_TRUE (holder.start (juce::StringArray { "flock", file.getFullPathName(), "sleep", "30" }, 0));
    auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (tryOpenExclusively (file) != FileOpenResult::inUse && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    EXPECT_EQ (tryOpenExclusively (file), FileOpenResult::inUse);
    holder.kill();
}

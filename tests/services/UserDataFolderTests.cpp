#include "services/UserDataFolder.h"
#include "support/CapturingLogger.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

// The forced folder lives for the whole process, as in the program, so this binary's tests that
// force it run in this order: unforced first.
TEST (UserDataFolder, PerUserAndMachineLevelBases)
{
    olvane::test::TemporarySystemRoot root;
    ASSERT_FALSE (IsUserFolderForced());

    EXPECT_EQ (GetUserDataFolder (false, false), root.applicationData().getFullPathName());
    EXPECT_EQ (GetUserDataFolder (false, true), root.applicationData().getChildFile ("VaskelAudio").getFullPathName());
    EXPECT_TRUE (juce::File (GetUserDataFolder (true, true)).isAChildOf (root.systemRoot()));
    EXPECT_TRUE (GetUserDataFolder (true, true).endsWith ("/VaskelAudio"));
}

TEST (UserDataFolder, AForcedFolderWinsOverEverything)
{
    olvane::test::TemporarySystemRoot root;
    olvane::test::CapturingLogger log;

    ForceUserFolder ("");
    EXPECT_FALSE (IsUserFolderForced());
    EXPECT_TRUE (log.contains ("ForceUserFolder called with "));

    auto forced = root.root().getChildFile ("elevated user").getFullPathName();
    ForceUserFolder (forced);
    EXPECT_TRUE (IsUserFolderForced());
    EXPECT_TRUE (log.contains ("ForceUserFolder called with " + forced));

    EXPECT_EQ (GetUserDataFolder (false, false), forced);
    EXPECT_EQ (GetUserDataFolder (true, true), forced + "/VaskelAudio");

    // An empty path later changes nothing.
    ForceUserFolder ("");
    EXPECT_EQ (GetUserDataFolder (false, false), forced);
}

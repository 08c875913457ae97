#include "PrefsFixture.h"

#include "services/UserDataFolder.h"
#include "support/CapturingLogger.h"

using olvane::test::runInChild;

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
    auto forced = root.root().getChildFile ("elevated user").getFullPathName();

    // The forced folder lasts for the rest of the process, as in the program: it is forced in a
    // copy of this one, so the other tests see the folder unforced whatever their order.
    auto status = runInChild ([&]
    {
        olvane::test::CapturingLogger log;

        ForceUserFolder ("");
        EXPECT_FALSE (IsUserFolderForced());
        EXPECT_TRUE (log.contains ("ForceUserFolder called with "));

        ForceUserFolder (forced);
        EXPECT_TRUE (IsUserFolderForced());
        EXPECT_TRUE (log.contains ("ForceUserFolder called with " + forced));

        EXPECT_EQ (GetUserDataFolder (false, false), forced);
        EXPECT_EQ (GetUserDataFolder (true, true), forced + "/VaskelAudio");

        // An empty path later changes nothing.
        ForceUserFolder ("");
        EXPECT_EQ (GetUserDataFolder (false, false), forced);

        return ::testing::Test::HasFailure() ? 1 : 0;
    });

    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "see the copy's failures above";
    EXPECT_FALSE (IsUserFolderForced());
}

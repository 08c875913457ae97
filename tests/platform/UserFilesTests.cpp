/*
 * Checks two helpers for files in the user's folder: a lock file that admits one holder at a time,
 * and the handing of a folder tree back to its owner. Each test works below a temporary root. The
 * ownership test needs root rights and is skipped without them.
 */
#include "platform/InstanceLock.h"
#include "platform/UserFiles.h"
#include "support/OtherUser.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace olvane::platform;

TEST (InstanceLock, OneHolderAtATimeAndTheHolderSeesNoOther)
{
    olvane::test::TemporarySystemRoot root;
    auto file = root.root().getChildFile ("user/.config/VaskelAudio/Olvane/Olvane.lock");

    // Both objects lie in one process, so the lock has to tell holders apart by object and not
    // just by process.
    InstanceLock first (file), second (file);
    EXPECT_FALSE (second.isHeldElsewhere());
    ASSERT_TRUE (first.enter());
    EXPECT_TRUE (first.enter());   // holding it already

    EXPECT_FALSE (second.enter (100));
    EXPECT_TRUE (second.isHeldElsewhere());
    EXPECT_FALSE (first.isHeldElsewhere());

    // enter() has made the file and its folder by now, and both must be closed to other users.
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    ASSERT_EQ (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // Given up (or its process gone), it is the next one's.
    first.exit();
    EXPECT_TRUE (second.enter());
    EXPECT_TRUE (first.isHeldElsewhere());
}

TEST (UserFiles, AnElevatedCopyGivesWhatItWroteBackToTheUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give files away";

    olvane::test::TemporarySystemRoot root;
    auto userFolder = root.root().getChildFile ("home/.config");
    userFolder.createDirectory();
    olvane::test::handToUnprivilegedUser (root.root(), root.home());
    auto [uid, gid] = olvane::test::unprivilegedUser();

    // What a copy running as root wrote below the user's folder.
    auto written = root.makeFile ("home/.config/VaskelAudio/Olvane/Settings/OlvanePrefs.xml", "<DMPrefs/>");
    auto link = userFolder.getChildFile ("VaskelAudio/outside");
    // The link points out of the tree at a file of root's, so a walk that followed links would
    // give that file away.
    ASSERT_TRUE (juce::File ("/etc/hostname").createSymbolicLink (link, true));

    giveTreeToOwner (userFolder.getChildFile ("VaskelAudio"), uid, gid);

    // For the link, getOwner() must report the link itself, since its target still belongs to root
    // below.
    for (auto& f : { written, written.getParentDirectory(), userFolder.getChildFile ("VaskelAudio"), link })
        EXPECT_EQ (getOwner (f), std::make_pair (uid, gid)) << f.getFullPathName();

    EXPECT_EQ (getOwner (juce::File ("/etc/hostname")).first, 0);   // links are not followed
}

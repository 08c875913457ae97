/*
 * Checks the private copy that ProgramCopy makes of a program, and onlyRootCanChange, which judges
 * a file together with the folders above it. The copy object owns its folder: both exist while the
 * object lives and are gone after it. The ownership checks need root, since they hand files to
 * another user and back.
 */
#include "platform/ProgramCopy.h"
#include "support/TemporarySystemRoot.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace olvane::platform;

TEST (ProgramCopy, TheCopyLiesAloneInAPrivateFolderThatGoesWithIt)
{
    olvane::test::TemporarySystemRoot root;
    auto source = root.makeFile ("Downloads/setup.unfinished", "#!/bin/sh\nexit 0\n");
    juce::String error;
    // Declared outside the block so that the path can still be checked once the copy object has
    // been destroyed.
    juce::File folder;

    {
        auto copy = ProgramCopy::make (source, "setup.exe", source.getSize(), error);
        ASSERT_NE (copy, nullptr) << error;
        folder = copy->getFolder();
        EXPECT_EQ (copy->getFile(), folder.getChildFile ("setup.exe"));
        EXPECT_EQ (copy->getFile().loadFileAsString(), source.loadFileAsString());

        struct stat info;
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
        // The mask 07777 takes in the setuid, setgid and sticky bits as well, so none of them may
        // be set.
        EXPECT_EQ (info.st_mode & 07777, 0700u);
        EXPECT_EQ (info.st_uid, ::geteuid());
        // For root too, X_OK fails on a plain file without any execute bit, so this shows that the
        // copy was given one.
        EXPECT_EQ (::access (copy->getFile().getFullPathName().toRawUTF8(), X_OK), 0);
        EXPECT_FALSE (folder.isAChildOf (root.root()));
    }

    EXPECT_FALSE (folder.exists());

    auto link = root.root().getChildFile ("Downloads/link.unfinished");
    ASSERT_TRUE (source.createSymbolicLink (link, true));

    struct Refused { const char* what; juce::File file; juce::int64 size; juce::String name; };
    // The size must match exactly, and one byte more is refused. The link is given the source's
    // real size, so being a link is the only thing wrong with it.
    const Refused refused[] = {
        { "another size", source, source.getSize() + 1, "setup.exe" },
        { "a link", link, source.getSize(), "setup.exe" },
        { "a folder", source.getParentDirectory(), 0, "setup.exe" },
        { "a name with a folder", source, source.getSize(), "../setup.exe" },
    };

    for (auto& r : refused)
    {
        SCOPED_TRACE (r.what);
        // Cleared in each round, so a message from the round before cannot satisfy the check
        // below.
        error = {};
        EXPECT_EQ (ProgramCopy::make (r.file, r.name, r.size, error), nullptr);
        EXPECT_TRUE (error.isNotEmpty());
    }
}

TEST (ProgramCopy, OnlyATreeThatRootAloneCanChangePasses)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of root's own are made by root";

    olvane::test::TemporarySystemRoot root;
    auto file = root.makeFile ("Apps/Maker/uninstall.exe", "x");
    auto folder = file.getParentDirectory();
    auto mode = [] (const juce::File& f, mode_t m) { ::chmod (f.getFullPathName().toRawUTF8(), m); };
    // lchown changes a link itself rather than its target, and a group of -1 leaves the group as
    // it is.
    auto owner = [] (const juce::File& f, uid_t u) { ::lchown (f.getFullPathName().toRawUTF8(), u, (gid_t) -1); };

    struct Case { const char* what; std::function<void()> change, undo; bool passes; };
    // Whoever can write to a folder can swap what lies in it, so Apps at 0775 spoils the file two
    // levels below. Mode 01777 passes where 0777 fails, because the sticky bit stops other users
    // from renaming or deleting entries they do not own.
    const Case cases[] = {
        { "as made", [] {}, [] {}, true },
        { "its folder writable by all", [&] { mode (folder, 0777); }, [&] { mode (folder, 0755); }, false },
        { "its folder writable by all but sticky", [&] { mode (folder, 01777); }, [&] { mode (folder, 0755); }, true },
        { "a folder above writable by the group", [&] { mode (folder.getParentDirectory(), 0775); },
          [&] { mode (folder.getParentDirectory(), 0755); }, false },
        { "the file writable by the group", [&] { mode (file, 0664); }, [&] { mode (file, 0644); }, false },
        { "the file owned by another user", [&] { owner (file, 65534); }, [&] { owner (file, 0); }, false },
        { "a folder owned by another user", [&] { owner (folder, 65534); }, [&] { owner (folder, 0); }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        EXPECT_EQ (onlyRootCanChange (file), c.passes);
        // EXPECT_EQ carries on after a failure, so the change is undone in any case and the next
        // one starts from the tree as made.
        c.undo();
    }

    auto link = folder.getChildFile ("link.exe");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    // The file behind the link passed as made, so it is the link itself that is refused.
    EXPECT_FALSE (onlyRootCanChange (link));
}

/*
 * Drives writeFileAtomically and removeStaleTemporaries on real files below a temporary root. A
 * test prepares a target, lets a write succeed, give up, run short or die half-way, and then reads
 * back the content, the mode bits and the hidden entries of the folder. Writes that must hit a
 * size limit or end abruptly run in forked children, so the test process itself is unharmed; the
 * parent collects the child first and only then judges the files on disk.
 */
#include "platform/AtomicFile.h"
#include "support/CapturingLogger.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using olvane::platform::writeFileAtomically;

TEST (AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    olvane::test::TemporarySystemRoot root;
    auto file = root.makeFile ("data/settings.xml", "old content");

    // The callback's return value decides the outcome. Text has already gone into the stream when
    // it returns false, so this shows that bytes written before giving up do not reach the target.
    auto ok = writeFileAtomically (file, [] (juce::OutputStream& out)
    {
        out.writeText ("half of the new", false, false, nullptr);
        return false;   // the writer gives up half-way
    });

    EXPECT_FALSE (ok);
    EXPECT_EQ (file.loadFileAsString(), "old content");
    // Leftovers are looked for in two passes: this one skips hidden entries and must find
    // settings.xml alone, the next one matches names that begin with a dot, which is how the
    // temporaries are named.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);

    // A write that gave up must not stand in the way of a later one to the same file.
    EXPECT_TRUE (writeFileAtomically (file, juce::String ("new content")));
    EXPECT_EQ (file.loadFileAsString(), "new content");
}

TEST (AtomicFile, OwnerOnlyFilesAreMode0600)
{
    olvane::test::TemporarySystemRoot root;
    // The test creates no file here, so there is no earlier mode to keep and 0600 has to come from
    // the ownerOnly argument.
    auto file = root.root().getChildFile ("secret/prefs.settings");

    ASSERT_TRUE (writeFileAtomically (file, juce::String ("token"), true));

    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // st_mode also holds the file type, so the mask cuts it down to the permission bits.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (file.loadFileAsString(), "token");
}

TEST (AtomicFile, AFileKeepsItsModeAndALinkStaysALink)
{
    olvane::test::TemporarySystemRoot root;
    // stat follows links, so for a link this gives the mode of the file it leads to.
    auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        EXPECT_EQ (::stat (f.getFullPathName().toRawUTF8(), &info), 0) << f.getFullPathName();
        return info.st_mode & 0777;
    };

    // A mode the user chose is kept, never widened; ownerOnly only narrows it.
    struct Case { mode_t before; bool ownerOnly; mode_t after; };
    // With ownerOnly, 0660 loses its group bits and becomes 0600; without it, 0640 stays 0640. The
    // 0400 case shows that a read-only file can still be replaced and is read-only afterwards.
    for (const auto& c : { Case { 0600, false, 0600 }, Case { 0640, false, 0640 }, Case { 0400, false, 0400 },
                           Case { 0644, true, 0600 }, Case { 0660, true, 0600 } })
    {
        // The 0400 round leaves a file that an ordinary user cannot open for writing. Deleting
        // needs only write permission on the folder, so each round starts with a new file.
        root.root().getChildFile ("data/mode.xml").deleteFile();
        auto file = root.makeFile ("data/mode.xml", "old");
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), c.before), 0);
        EXPECT_TRUE (writeFileAtomically (file, juce::String ("new"), c.ownerOnly)) << std::oct << c.before;
        EXPECT_EQ (modeOf (file), c.after) << std::oct << c.before;
        EXPECT_EQ (file.loadFileAsString(), "new");
    }

    // Through a link (and a link to a link) the file it leads to gets the bytes, in its own mode.
    auto real = root.makeFile ("elsewhere/prefs.xml", "old");
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
    auto link = root.root().getChildFile ("data/prefs.xml");
    auto linkToLink = root.root().getChildFile ("data/prefs-again.xml");
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // A relative link target is resolved from the folder of the link, not from the working
    // directory. The chain is prefs-again.xml, then prefs.xml beside it, then elsewhere/prefs.xml.
    ASSERT_EQ (::symlink ("prefs.xml", linkToLink.getFullPathName().toRawUTF8()), 0);

    for (const auto& written : { link, linkToLink })
    {
        // The text differs per link, so the second round cannot pass on the bytes that the first
        // one left in the real file.
        const auto text = "through " + written.getFileName();
        EXPECT_TRUE (writeFileAtomically (written, text));
        EXPECT_TRUE (written.isSymbolicLink());
        EXPECT_EQ (real.loadFileAsString(), text);
        EXPECT_EQ (modeOf (real), 0600u);
    }

    EXPECT_EQ (real.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary left";

    // A link that leads nowhere, or to a folder, is left alone and the write refused aloud.
    olvane::test::CapturingLogger log;
    // The logger is created before the refused writes because their messages are checked below.
    auto dangling = root.root().getChildFile ("data/dangling.xml");
    auto toFolder = root.root().getChildFile ("data/folder.xml");
    // symlink does not check that its target exists, so making a dangling link succeeds.
    ASSERT_EQ (::symlink ("missing/file.xml", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (real.getParentDirectory().getFullPathName().toRawUTF8(), toFolder.getFullPathName().toRawUTF8()), 0);

    for (const auto& refused : { dangling, toFolder })
    {
        EXPECT_FALSE (writeFileAtomically (refused, juce::String ("lost")));
        // Still being a link proves that the refused write did not put a plain file in its place.
        EXPECT_TRUE (refused.isSymbolicLink());
        EXPECT_TRUE (log.containsSubstring ("not writing " + refused.getFullPathName())) << log.getLines().joinIntoString ("\n");
    }

    // The dangling link points into data/missing, and a refused write must not create that folder
    // on the way.
    EXPECT_FALSE (root.root().getChildFile ("data/missing").exists());
}

TEST (AtomicFile, AShortWriteNeverReplacesTheFile)
{
    olvane::test::TemporarySystemRoot root;
    auto file = root.makeFile ("data/settings.xml", "old content");

    // A file-size limit cuts the write short the way a full disk would.
    auto pid = ::fork();
    if (pid == 0)
    {
        ::signal (SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of killing
        // the child. The text is 12 * 100 = 1200 bytes against a limit of 16. The limit applies to
        // the child alone, so the parent can go on writing files.
        struct rlimit limit { 16, 16 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        // The exit code turns the result round: 0 means that the write reported its failure, 1
        // that it claimed success. _exit runs no destructors, so the child does not tear down the
        // temporary root that the parent still has to inspect.
        auto ok = writeFileAtomically (file, juce::String::repeatedString ("new content ", 100));
        ::_exit (ok ? 1 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a child
    // killed by a signal fails here too.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the short write reported success";
    EXPECT_EQ (file.loadFileAsString(), "old content");
}

TEST (AtomicFile, TemporariesOfKilledWritersAreRemovedAndNothingElse)
{
    olvane::test::TemporarySystemRoot root;
    auto file = root.makeFile ("data/Cache/catalog.json", "old content");
    auto folder = root.root().getChildFile ("data");

    // Writers that die in the middle of a write, as a killed program does.
    for (int i = 0; i < 3; ++i)
    {
        auto pid = ::fork();
        // The callback leaves through _exit and never returns, so the child does not go on with
        // the loop, and no clean-up code gets to remove its temporary.
        if (pid == 0)
            writeFileAtomically (file, [] (juce::OutputStream& out) -> bool
            {
                out.writeText ("half of the new", false, false, nullptr);
                // Buffered text would be lost in _exit, so it is handed to the file first.
                out.flush();
                ::_exit (0);
            });

        int status = 0;
        // A dead child that has not been collected is a zombie whose process id still exists.
        // Waiting here makes the three ids vanish, so that their files count as those of dead
        // writers.
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    }

    auto hidden = [&file]
    {
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*");
    };
    ASSERT_EQ (hidden().size(), 3);

    // What must stay: a temporary of a live writer, the user's own hidden files, other files.
    auto live = root.makeFile ("data/.prefs.settings.tmp-" + juce::String ((int) ::getppid()) + "-1a2b", "x");
    auto own = root.makeFile ("data/.prefs.settings.tmp-" + juce::String ((int) ::getpid()) + "-ff", "x");
    // Each name misses the pattern in one way: letters in place of the process id, nothing after
    // the last hyphen, no leading dot, no ".tmp-" part at all.
    auto lookalikes = { root.makeFile ("data/.notes.tmp-abc-12", "x"), root.makeFile ("data/.x.tmp-12-", "x"),
                        root.makeFile ("data/notes.tmp-1-1", "x"), root.makeFile ("data/Cache/.hidden", "x") };

    // The second argument chooses whether subfolders are searched. The three leftovers lie in
    // data/Cache, so looking at data alone removes 0 and going down removes 3.
    EXPECT_EQ (olvane::platform::removeStaleTemporaries (folder, false), 0);
    EXPECT_EQ (olvane::platform::removeStaleTemporaries (folder, true), 3);

    EXPECT_EQ (hidden().size(), 1);   // ".hidden"
    EXPECT_EQ (file.loadFileAsString(), "old content");
    EXPECT_TRUE (live.existsAsFile());
    EXPECT_TRUE (own.existsAsFile());
    for (auto& f : lookalikes)
        EXPECT_TRUE (f.existsAsFile()) << f.getFileName();
}

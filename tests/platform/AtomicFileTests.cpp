#include "platform/AtomicFile.h"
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

    auto ok = writeFileAtomically (file, [] (juce::OutputStream& out)
    {
        out.writeText ("half of the new", false, false, nullptr);
        return false;   // the writer gives up half-way
    });

    EXPECT_FALSE (ok);
    EXPECT_EQ (file.loadFileAsString(), "old content");
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);

    EXPECT_TRUE (writeFileAtomically (file, juce::String ("new content")));
    EXPECT_EQ (file.loadFileAsString(), "new content");
}

TEST (AtomicFile, OwnerOnlyFilesAreMode0600)
{
    olvane::test::TemporarySystemRoot root;
    auto file = root.root().getChildFile ("secret/prefs.settings");

    ASSERT_TRUE (writeFileAtomically (file, juce::String ("token"), true));

    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (file.loadFileAsString(), "token");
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
        struct rlimit limit { 16, 16 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        auto ok = writeFileAtomically (file, juce::String::repeatedString ("new content ", 100));
        ::_exit (ok ? 1 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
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
        if (pid == 0)
            writeFileAtomically (file, [] (juce::OutputStream& out) -> bool
            {
                out.writeText ("half of the new", false, false, nullptr);
                out.flush();
                ::_exit (0);
            });

        int status = 0;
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
    auto lookalikes = { root.makeFile ("data/.notes.tmp-abc-12", "x"), root.makeFile ("data/.x.tmp-12-", "x"),
                        root.makeFile ("data/notes.tmp-1-1", "x"), root.makeFile ("data/Cache/.hidden", "x") };

    EXPECT_EQ (olvane::platform::removeStaleTemporaries (folder, false), 0);
    EXPECT_EQ (olvane::platform::removeStaleTemporaries (folder, true), 3);

    EXPECT_EQ (hidden().size(), 1);   // ".hidden"
    EXPECT_EQ (file.loadFileAsString(), "old content");
    EXPECT_TRUE (live.existsAsFile());
    EXPECT_TRUE (own.existsAsFile());
    for (auto& f : lookalikes)
        EXPECT_TRUE (f.existsAsFile()) << f.getFileName();
}

#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace olvane::test
{
/** The user that runUnprivileged runs as: "nobody" when the tests run as root (root may read any
    file, so a file it "may not read" needs another user), otherwise the user running the tests. */
inline std::pair<int, int> unprivilegedUser()
{
    if (::geteuid() == 0)
        return { 65534, 65534 };

    return { (int) ::getuid(), (int) ::getgid() };
}

/** Gives a folder tree to the unprivileged user and lets that user reach it (a test's temporary
    root is private to root). Does nothing when the tests do not run as root. */
inline void handToUnprivilegedUser (const juce::File& top, const juce::File& tree)
{
    if (::geteuid() != 0)
        return;

    auto [uid, gid] = unprivilegedUser();
    ::chmod (top.getFullPathName().toRawUTF8(), 0711);

    for (auto f = tree; f != top && f.isAChildOf (top); f = f.getParentDirectory())
        ::chown (f.getFullPathName().toRawUTF8(), (uid_t) uid, (gid_t) gid);

    for (const auto& entry : juce::RangedDirectoryIterator (tree, true, "*", juce::File::findFilesAndDirectories))
        ::lchown (entry.getFile().getFullPathName().toRawUTF8(), (uid_t) uid, (gid_t) gid);
}

/** Runs a function in a forked copy of this process as the unprivileged user and returns the
    copy's wait status; the copy ends with the function's result, without destructors. */
inline int runUnprivileged (const std::function<int()>& function)
{
    auto pid = ::fork();

    if (pid == 0)
    {
        if (::geteuid() == 0)
        {
            auto [uid, gid] = unprivilegedUser();

            if (::setgroups (0, nullptr) != 0 || ::setgid ((gid_t) gid) != 0 || ::setuid ((uid_t) uid) != 0)
                ::_exit (125);
        }

        ::_exit (function());
    }

    int status = 0;
    ::waitpid (pid, &status, 0);
    return status;
}

/** Whether the unprivileged user may access a file with the given access(2) mode: every folder
    above it counts, so only asking as that user tells. */
inline bool unprivilegedUserCanAccess (const juce::File& file, int mode)
{
    const auto path = file.getFullPathName().toStdString();
    const auto status = runUnprivileged ([&path, mode] { return ::access (path.c_str(), mode) == 0 ? 0 : 1; });
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** Empty when the unprivileged user can enter a test's temporary folder; otherwise the reason, for
    the test to skip with (the temporary folder, $TMPDIR, may be closed to other users). */
inline juce::String whyUnprivilegedUserCannotEnter (const juce::File& folder)
{
    if (unprivilegedUserCanAccess (folder, X_OK))
        return {};

    return "user " + juce::String (unprivilegedUser().first) + " cannot enter " + folder.getFullPathName()
           + " (is the temporary folder, $TMPDIR, closed to other users?)";
}

} // namespace olvane::test

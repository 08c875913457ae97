#include "platform/ProgramCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olvane::platform
{
namespace
{
const juce::String copyFolderPrefix ("olvane-run-");
const juce::String copyLockName (".olvane-run.lock");

juce::String systemError()
{
    return juce::String (std::strerror (errno));
}

juce::File temporaryFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

/** Opens (making it when missing) and takes the lock file of a copy's folder without waiting;
    the descriptor, or -1 when the file cannot be opened or another process holds the lock. */
int takeCopyLock (const juce::File& folder)
{
    auto descriptor = ::open (folder.getChildFile (copyLockName).getFullPathName().toRawUTF8(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (descriptor);
        return -1;
    }

    return descriptor;
}

/** A folder as make() leaves it: the name of its pattern, a folder (not a link), this user's and
    closed to everyone else. */
bool looksLikeOwnCopyFolder (const juce::File& folder)
{
    auto name = folder.getFileName();

    if (! name.startsWith (copyFolderPrefix) || name.length() != copyFolderPrefix.length() + 6
        || ! name.substring (copyFolderPrefix.length()).containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
        return false;

    struct stat info;
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool copyAll (int from, int to)
{
    char buffer[65536];

    for (;;)
    {
        auto got = ::read (from, buffer, sizeof (buffer));

        if (got == 0)
            return true;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        for (ssize_t done = 0; done < got;)
        {
            auto written = ::write (to, buffer + done, (size_t) (got - done));

            if (written < 0 && errno != EINTR)
                return false;

            if (written > 0)
                done += written;
        }
    }
}
} // namespace

std::unique_ptr<ProgramCopy> ProgramCopy::make (const juce::File& source, const juce::String& fileName,
                                                juce::int64 expectedSize, juce::String& error)
{
    if (fileName.isEmpty() || fileName.containsAnyOf ("/") || fileName == "." || fileName == "..")
    {
        error = "unusable file name '" + fileName + "'";
        return nullptr;
    }

    std::unique_ptr<ProgramCopy> copy;

    // Another copy's removeLeftovers may take a fresh folder before its lock is held: then the
    // next one is made.
    for (int attempt = 0; attempt < 3 && copy == nullptr; ++attempt)
    {
        auto pattern = temporaryFolder().getChildFile (copyFolderPrefix + "XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
        {
            error = "cannot create a private folder: " + systemError();
            return nullptr;
        }

        copy.reset (new ProgramCopy (juce::File (pattern), juce::File (pattern).getChildFile (fileName)));

        if (! copy->holdFolder())
            copy.reset();
    }

    if (copy == nullptr)
    {
        error = "cannot hold a private folder";
        return nullptr;
    }

    auto from = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

    if (from < 0)
    {
        error = "cannot open " + source.getFullPathName() + ": " + systemError();
        return nullptr;
    }

    struct stat info;
    bool sourceOk = ::fstat (from, &info) == 0 && S_ISREG (info.st_mode);
    auto to = sourceOk ? ::open (copy->file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700) : -1;
    bool copied = to >= 0 && copyAll (from, to);
    ::close (from);

    if (to >= 0 && ::close (to) != 0)
        copied = false;

    if (! sourceOk || ! copied)
    {
        error = sourceOk ? "cannot copy " + source.getFullPathName() + ": " + systemError()
                         : source.getFullPathName() + " is not a regular file";
        return nullptr;
    }

    // The checks that count are made on the copy: nobody else can change it any more.
    if (::lstat (copy->file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || (info.st_mode & S_IXUSR) == 0 || (juce::int64) info.st_size != expectedSize)
    {
        error = "the copy of " + source.getFullPathName() + " is not an executable file of " + juce::String (expectedSize) + " bytes";
        return nullptr;
    }

    return copy;
}

bool ProgramCopy::holdFolder()
{
    lockDescriptor = takeCopyLock (folder);

    if (lockDescriptor < 0)
        return false;

    // Held, and still the lock file of the folder: a removeLeftovers that took it in between has
    // deleted the folder with it.
    struct stat held, named;
    return ::fstat (lockDescriptor, &held) == 0
        && ::lstat (folder.getChildFile (copyLockName).getFullPathName().toRawUTF8(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

ProgramCopy::~ProgramCopy()
{
    folder.deleteRecursively();

    if (lockDescriptor >= 0)
        ::close (lockDescriptor);
}

int ProgramCopy::removeLeftovers()
{
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (temporaryFolder(), false, copyFolderPrefix + "*",
                                                             juce::File::findDirectories, juce::File::FollowSymlinks::no))
    {
        auto folder = entry.getFile();

        if (! looksLikeOwnCopyFolder (folder))
            continue;

        // A living copy holds its lock; a folder of a copy that ended without removing it (a
        // crash, a kill) has none, also one from before copies held a lock.
        auto descriptor = takeCopyLock (folder);

        if (descriptor < 0)
            continue;

        if (folder.deleteRecursively())
            ++removed;

        ::close (descriptor);
    }

    return removed;
}

bool onlyRootCanChange (const juce::File& file)
{
    struct stat info;

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISLNK (info.st_mode)
        || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;

    for (auto folder = file.getParentDirectory();; folder = folder.getParentDirectory())
    {
        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return false;

        bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;

        if (info.st_uid != 0 || (othersMayWrite && (info.st_mode & S_ISVTX) == 0))
            return false;

        if (folder.getParentDirectory() == folder)
            return true;
    }
}

} // namespace olvane::platform

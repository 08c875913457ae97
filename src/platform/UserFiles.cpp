/*
 * Handles the user's files through direct POSIX calls and turns their outcome into a status, a
 * file or a plain yes or no. readUserFile checks the type by path, opens, checks again on the
 * descriptor and reads up to the size found there. keepAside shifts the older copies before it
 * moves the file itself. The two folder creators share one recursive routine and differ only in
 * the mode, while the ownership functions look at a link itself, not at its target. No state is
 * kept between calls.
 */
#include "platform/UserFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olvane::platform
{
namespace
{
    juce::String systemError (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    bool isDenied (int error)
    {
        return error == EACCES || error == EPERM;
    }

    // Index 0 is the newest copy: for "a.xml", index 0 gives "a.xml.bad" and index 2 gives
    // "a.xml.bad.2".
    juce::File badCopy (const juce::File& file, int index)
    {
        auto name = file.getFileName() + ".bad";
        return file.getSiblingFile (index == 0 ? name : name + "." + juce::String (index));
    }
} // namespace

UserFileRead readUserFile (const juce::File& file, juce::int64 maxBytes, const std::function<void()>& beforeEachCall)
{
    UserFileRead result;
    struct stat info;

    const auto step = [&beforeEachCall]
    {
        if (beforeEachCall != nullptr)
            beforeEachCall();
    };

    // The type is checked before the open: opening a device can have effects of its own, and a
    // pipe or a device would never end a read.
    step();

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        // Taken at once, since later calls may overwrite errno. ENOTDIR means that something above
        // the file is not a folder, so the file cannot exist and counts as missing.
        auto error = errno;
        result.status = error == ENOENT || error == ENOTDIR ? UserFileStatus::missing
                      : isDenied (error) ? UserFileStatus::noPermission
                                         : UserFileStatus::failed;
        result.error = systemError (error);
        return result;
    }

    if (! S_ISREG (info.st_mode))
    {
        result.status = UserFileStatus::failed;
        result.error = "not a regular file";
        return result;
    }

    // Non-blocking, so that a FIFO put in the file's place after the check cannot stall the open.
    step();
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
    {
        auto error = errno;
        result.status = error == ENOENT ? UserFileStatus::missing
                      : isDenied (error) ? UserFileStatus::noPermission
                                         : UserFileStatus::failed;
        result.error = systemError (error);
        return result;
    }

    // Closed however the read ends, also when a step stops it (the caller's mark throws).
    struct OpenFile
    {
        int fd;
        ~OpenFile() { ::close (fd); }
    } const opened { fd };

    step();

    // The path may name something else by now, so type and size are taken from the descriptor that
    // will be read.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        result.status = UserFileStatus::failed;
        result.error = "not a regular file";
    }
    else if (info.st_size > maxBytes)
    {
        result.status = UserFileStatus::tooLarge;
        result.error = juce::String (info.st_size) + " bytes, more than " + juce::String (maxBytes);
    }
    else
    {
        result.status = UserFileStatus::loaded;
        // The cap is inclusive: a file of exactly maxBytes gets here. An empty one skips the loop
        // and still counts as loaded, with no bytes. Whatever is appended after the size was taken
        // is not read.
        result.bytes.setSize ((size_t) info.st_size);
        size_t done = 0;

        while (done < result.bytes.getSize())
        {
            step();
            auto n = ::read (fd, static_cast<char*> (result.bytes.getData()) + done, result.bytes.getSize() - done);

            // An interrupted read transferred nothing, so it is repeated at the same offset, after
            // another call of the caller's mark.
            if (n < 0 && errno == EINTR)
                continue;

            // Zero is the end of the file and leaves the status at loaded; only a negative result
            // is an error.
            if (n <= 0)
            {
                if (n < 0)
                {
                    result.status = UserFileStatus::failed;
                    result.error = systemError (errno);
                }

                break;
            }

            done += (size_t) n;
        }

        // A file that shrank while it was read is read as far as it went.
        result.bytes.setSize (done);
    }

    step();

    // A read error midway leaves part of the file in the block. It is dropped here, so bytes hold
    // content only together with loaded.
    if (result.status != UserFileStatus::loaded)
        result.bytes.reset();

    return result;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool existsButUnreadable (const juce::File& file)
{
    auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd >= 0)
    {
        ::close (fd);
        return false;
    }

    // Only a refusal counts: a missing file fails with ENOENT and gives false.
    return isDenied (errno);
}

juce::File keepAside (const juce::File& file, int copiesToKeep)
{
    if (copiesToKeep < 1)
        return {};

    // The oldest copy goes first, then the rest move up from the highest index down, so that no
    // rename lands on a copy still needed. With copiesToKeep 3, ".bad.2" is deleted, ".bad.1"
    // becomes ".bad.2" and ".bad" becomes ".bad.1", which frees ".bad" for the file. With 1, the
    // loop does not run.
    badCopy (file, copiesToKeep - 1).deleteFile();

    for (int i = copiesToKeep - 2; i >= 0; --i)
        if (auto older = badCopy (file, i); older.exists())
            ::rename (older.getFullPathName().toRawUTF8(), badCopy (file, i + 1).getFullPathName().toRawUTF8());

    auto target = badCopy (file, 0);

    if (::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return {};

    return target;
}

namespace
{
    // Works upwards until it meets an existing folder, then makes the missing ones on the way
    // back, since mkdir creates one level only.
    bool createFolderTree (const juce::File& folder, mode_t mode)
    {
        if (folder.isDirectory())
            return true;

        // The top folder is its own parent, so without this check the recursion would not end when
        // no existing folder is found.
        if (folder == juce::File() || folder.getParentDirectory() == folder)
            return false;

        if (! createFolderTree (folder.getParentDirectory(), mode))
            return false;

        // mkdir also fails when someone else has just made the folder, so the second look decides.
        return ::mkdir (folder.getFullPathName().toRawUTF8(), mode) == 0 || folder.isDirectory();
    }
} // namespace

bool createPrivateFolder (const juce::File& folder)
{
    return createFolderTree (folder, 0700);
}

bool createFolder (const juce::File& folder)
{
    return createFolderTree (folder, 0777);
}

bool makeFolderPrivate (const juce::File& folder)
{
    struct stat info;
    auto path = folder.getFullPathName().toRawUTF8();

    // lstat does not follow links, so a link to a folder is refused here, as is a folder of
    // another user.
    if (::lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
        return false;

    // Only the permission bits are compared, and a folder already at 0700 is not touched.
    return (info.st_mode & 0777) == 0700 || ::chmod (path, 0700) == 0;
}

bool createPrivateFile (const juce::File& file)
{
    auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    // An existing file keeps its mode through O_CREAT.
    auto ok = ::fchmod (fd, 0600) == 0;
    ::close (fd);
    return ok;
}

void giveTreeToOwner (const juce::File& folder, int uid, int gid)
{
    // Negative ids are refused, so the -1, -1 that getOwner returns on failure can be passed in
    // and changes nothing.
    if (::geteuid() != 0 || uid < 0 || gid < 0 || ! folder.isDirectory())
        return;

    auto give = [uid, gid] (const juce::File& entry)
    {
        struct stat info;
        auto path = entry.getFullPathName().toRawUTF8();

        // Entries that already have the right user and group are left alone.
        if (::lstat (path, &info) == 0 && (info.st_uid != (uid_t) uid || info.st_gid != (gid_t) gid))
            ::lchown (path, (uid_t) uid, (gid_t) gid);
    };

    give (folder);

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                             juce::File::FollowSymlinks::no))
        give (entry.getFile());
}

std::pair<int, int> getOwner (const juce::File& file)
{
    struct stat info;

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return { -1, -1 };

    return { (int) info.st_uid, (int) info.st_gid };
}

} // namespace olvane::platform

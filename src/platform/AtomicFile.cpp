#include "platform/AtomicFile.h"

#include "platform/UserFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace olvane::platform
{
namespace
{
    const juce::String temporaryMarker (".tmp-");

    /** Makes sure the bytes are on disk before the rename publishes them. */
    bool syncFile (const juce::File& file)
    {
        auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;

        auto ok = ::fsync (fd) == 0;
        ::close (fd);
        return ok;
    }

    /** JUCE's shared generator is not thread-safe, and two threads of one process may write files
        at once (two plug-in instances closing). */
    int nextTemporaryNumber()
    {
        static std::mutex generatorLock;
        const std::lock_guard<std::mutex> guard (generatorLock);
        return juce::Random::getSystemRandom().nextInt();
    }

    /** The file a write of the target replaces: the target itself, or the regular file its
        symbolic link leads to, so that the link stays a link and the file it names gets the new
        bytes. Nothing, with a log line, for a link that leads nowhere or to something that is not
        a regular file. */
    std::optional<juce::File> fileToReplace (const juce::File& target)
    {
        const auto path = target.getFullPathName();
        struct stat info {};

        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return target;

        const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &std::free);

        if (resolved == nullptr || ::stat (resolved.get(), &info) != 0 || ! S_ISREG (info.st_mode))
        {
            const auto why = resolved == nullptr ? juce::String::fromUTF8 (std::strerror (errno)) : juce::String ("not a regular file");
            juce::Logger::writeToLog ("AtomicFile: not writing " + path + ": its symbolic link leads to no file we can replace ("
                                      + why + ")");
            return std::nullopt;
        }

        return juce::File (juce::String::fromUTF8 (resolved.get()));
    }

    /** The permission bits of the file a write replaces, narrowed to the owner's when ownerOnly;
        nothing when there is no such file yet. */
    std::optional<mode_t> keptMode (const juce::File& file, bool ownerOnly)
    {
        struct stat info {};

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return std::nullopt;

        return (mode_t) (info.st_mode & (ownerOnly ? 0600 : 0777));
    }

    /** A new, empty, hidden sibling of the target that names the writing process, so that a later
        start can tell a temporary whose writer died from one that is being written. */
    juce::File createTemporary (const juce::File& target, bool ownerOnly)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            auto name = "." + target.getFileName() + temporaryMarker + juce::String ((int) ::getpid()) + "-"
                        + juce::String::toHexString (nextTemporaryNumber());
            auto candidate = target.getSiblingFile (name);
            auto fd = ::open (candidate.getFullPathName().toRawUTF8(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);

            if (fd >= 0)
            {
                ::close (fd);
                return candidate;
            }

            if (errno != EEXIST)
                break;
        }

        return {};
    }

    /** The writer's process id of one of our temporaries, or 0 when the name is not ours. */
    int writerOf (const juce::String& name)
    {
        if (! name.startsWithChar ('.'))
            return 0;

        auto tail = name.fromLastOccurrenceOf (temporaryMarker, false, false);

        if (tail.length() == name.length() || ! name.contains (temporaryMarker))
            return 0;

        auto pid = tail.upToFirstOccurrenceOf ("-", false, false);
        auto random = tail.fromFirstOccurrenceOf ("-", false, false);

        if (pid.isEmpty() || ! pid.containsOnly ("0123456789") || random.isEmpty()
            || ! random.containsOnly ("0123456789abcdef"))
            return 0;

        return pid.getIntValue();
    }

    bool processIsGone (int pid)
    {
        return ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH;
    }
} // namespace

bool writeFileAtomically (const juce::File& requested,
                          const std::function<bool (juce::OutputStream&)>& writer,
                          bool ownerOnly)
{
    const auto replaced = fileToReplace (requested);

    if (! replaced)
        return false;

    const auto& target = *replaced;

    // A writer that loses the race to make the folder, or one of its parents, finds it made.
    if (! createFolder (target.getParentDirectory()))
        return false;

    // The new file is never readable by more users than the old one: made for its owner alone
    // while it is written, then given the old file's mode.
    const auto mode = keptMode (target, ownerOnly);
    auto temporary = createTemporary (target, ownerOnly || mode.has_value());

    if (temporary == juce::File())
        return false;

    auto written = [&]
    {
        juce::FileOutputStream out (temporary);

        if (out.failedToOpen() || ! writer (out))
            return false;

        out.flush();

        // flush() ignores a short write (a full disk, a file-size limit) and records no error, so
        // compare what reached the file with what was written before letting it replace anything.
        return ! out.getStatus().failed() && temporary.getSize() == out.getPosition();
    }();

    if (! written || ! syncFile (temporary)
        || (mode.has_value() && ::chmod (temporary.getFullPathName().toRawUTF8(), *mode) != 0)
        || ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return false;
    }

    return true;
}

bool writeFileAtomically (const juce::File& target, const juce::String& text, bool ownerOnly)
{
    return writeFileAtomically (target, [&] (juce::OutputStream& out)
    {
        return out.writeText (text, false, false, nullptr);
    }, ownerOnly);
}

bool isStaleTemporary (const juce::File& file)
{
    auto pid = writerOf (file.getFileName());

    if (pid <= 0)
        return false;

    // A writer that shares our process id (ids come round again) is taken for alive: its
    // temporary goes at a later start instead of under a write of our own.
    return pid != (int) ::getpid() && processIsGone (pid);
}

namespace
{
    /** The walk of removeStaleTemporaries, in plain system calls and standard strings: it may run
        on a thread still held in a call when the program's end destroys the library's statics
        (JUCE's leak counters among them). A folder in passOver is never asked about, not even
        whether it is one. */
    int sweepStaleTemporaries (const std::string& root, bool recursive, const std::vector<std::string>& passOver)
    {
        int removed = 0;

        // Folders still to look at, not a recursion: a deep tree costs memory, never the stack.
        std::vector<std::string> pending { root };

        while (! pending.empty())
        {
            const auto current = pending.back();
            pending.pop_back();
            std::vector<std::string> names;

            if (auto* dir = ::opendir (current.c_str()))
            {
                while (auto* entry = ::readdir (dir))
                    if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                        names.emplace_back (entry->d_name);

                ::closedir (dir);
            }

            for (const auto& name : names)
            {
                const auto path = (current.empty() || current.back() != '/' ? current + "/" : current) + name;
                struct stat info {};

                if (std::find (passOver.begin(), passOver.end(), path) != passOver.end()
                    || ::lstat (path.c_str(), &info) != 0)
                    continue;

                if (S_ISDIR (info.st_mode))
                {
                    if (recursive)
                        pending.push_back (path);
                }
                else if (const auto pid = writerOf (juce::String::fromUTF8 (name.c_str()));
                         pid > 0 && pid != (int) ::getpid() && processIsGone (pid) && ::unlink (path.c_str()) == 0)
                {
                    ++removed;
                }
            }
        }

        return removed;
    }

    std::string pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }
} // namespace

int removeStaleTemporaries (const juce::File& folder, bool recursive, const juce::Array<juce::File>& passOver)
{
    std::vector<std::string> passed;

    for (const auto& f : passOver)
        passed.push_back (pathOf (f));

    return sweepStaleTemporaries (pathOf (folder), recursive, passed);
}

bool removeStaleTemporariesAside (const juce::File& folder)
{
    try
    {
        std::thread ([root = pathOf (folder)] { sweepStaleTemporaries (root, true, {}); }).detach();
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}

} // namespace olvane::platform

#include "framework/presets/PresetWriteOrder.h"

#include "framework/presets/PresetFiles.h"
#include "platform/AtomicFile.h"
#include "platform/LibraryThreads.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace
{
struct WriteOrderFile
{
    juce::uint64 turn = 0;
    std::optional<juce::uint64> digest;
};

struct WriteOrderState
{
    std::mutex mutex;
    std::condition_variable changed;
    std::set<juce::String> landing;                  // full paths
    std::map<juce::String, WriteOrderFile> files;    // full path: its last turn and bytes
};

WriteOrderState* writeOrderStateMade = nullptr;

/** Made once; an abandoned disk thread may still land a file while the process ends. */
WriteOrderState& writeOrderState()
{
    static auto* state = writeOrderStateMade = new WriteOrderState();
    return *state;
}

/** Frees the state with the library's statics when no thread can reach it any more: always at the
    library's unload, which a host may repeat all session; kept at a process's exit while a thread
    of the library may still run. */
struct WriteOrderStateEnd
{
    ~WriteOrderStateEnd()
    {
        if (olvane::platform::noThreadOfTheLibraryLeft())
            delete writeOrderStateMade;
    }
} writeOrderStateEnd;

std::atomic<juce::uint64> writeOrderTurns { 0 };

constexpr size_t writeOrderTurnDigits = 16;

/** A turn as the counter and the click records keep it: sixteen lower-case hex digits. Anything
    else (a cut write, a hostile file) reads as none. */
std::optional<juce::uint64> writeOrderParseTurn (const char* text, size_t size)
{
    if (size < writeOrderTurnDigits)
        return std::nullopt;

    juce::uint64 value = 0;

    for (size_t i = 0; i < writeOrderTurnDigits; ++i)
    {
        const auto c = text[i];

        if (c >= '0' && c <= '9')
            value = (value << 4) | (juce::uint64) (c - '0');
        else if (c >= 'a' && c <= 'f')
            value = (value << 4) | (juce::uint64) (c - 'a' + 10);
        else
            return std::nullopt;
    }

    return value;
}

juce::String writeOrderTurnText (juce::uint64 turn)
{
    return juce::String::toHexString ((juce::int64) turn).paddedLeft ('0', (int) writeOrderTurnDigits);
}

enum class WriteOrderLock { locked, busy, none };

/** flock of an open file, tried without waiting again and again with short pauses until it is
    taken, the deadline passed or giveUp() turned true (busy). none: a file system without locks. */
WriteOrderLock writeOrderLockFile (int fd, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& giveUp)
{
    auto pause = std::chrono::milliseconds (1);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return WriteOrderLock::locked;

        if (errno == EINTR)
            continue;

        if (errno != EWOULDBLOCK)
            return WriteOrderLock::none;

        const auto now = std::chrono::steady_clock::now();

        if (now >= deadline || (giveUp != nullptr && giveUp()))
            return WriteOrderLock::busy;

        std::this_thread::sleep_for (std::min<std::chrono::steady_clock::duration> (pause, deadline - now));
        pause = std::min (pause * 2, std::chrono::milliseconds (20));
    }
}

/** The counter of a folder as it stands, read without its lock (it is only ever raised, sixteen
    bytes at once); none when it is missing or damaged. */
std::optional<juce::uint64> writeOrderReadCounter (const juce::File& folder)
{
    const int fd = ::open (folder.getChildFile (".turns").getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

    if (fd < 0)
        return std::nullopt;

    struct stat info {};
    char text[writeOrderTurnDigits] {};
    const bool read = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode)
                   && ::pread (fd, text, sizeof (text), 0) == (ssize_t) sizeof (text);
    ::close (fd);
    return read ? writeOrderParseTurn (text, sizeof (text)) : std::nullopt;
}

/** The number a click record holds for the file at path: its digits, a newline and the path
    (so a record of another file under the same digest reads as none). */
std::optional<juce::uint64> writeOrderReadClickRecord (int fd, const juce::String& path)
{
    const auto pathBytes = path.getNumBytesAsUTF8();
    const auto size = writeOrderTurnDigits + 1 + pathBytes;
    juce::HeapBlock<char> text (size + 1);
    const auto got = ::pread (fd, text.get(), size + 1, 0);

    if (got != (ssize_t) size || text[writeOrderTurnDigits] != '\n'
        || std::memcmp (text.get() + writeOrderTurnDigits + 1, path.toRawUTF8(), pathBytes) != 0)
        return std::nullopt;

    return writeOrderParseTurn (text.get(), writeOrderTurnDigits);
}
} // namespace

PresetWriteOrder::Ticket::Ticket()
    : turn (++writeOrderTurns)
{
}

bool PresetWriteOrder::BeginLanding (Ticket& ticket, const juce::File& file, bool* overtaken)
{
    auto& state = writeOrderState();
    const auto path = file.getFullPathName();
    std::unique_lock<std::mutex> guard (state.mutex);

    state.changed.wait (guard, [&] { return ticket.abandoned || state.landing.count (path) == 0; });

    if (overtaken != nullptr)
        *overtaken = false;

    if (ticket.abandoned)
        return false;

    auto& known = state.files[path];

    if (known.turn > ticket.turn)
    {
        if (overtaken != nullptr)
            *overtaken = true;

        return false;
    }

    known.turn = ticket.turn;
    known.digest.reset();
    state.landing.insert (path);
    ++ticket.landing;
    return true;
}

void PresetWriteOrder::EndLanding (Ticket& ticket, const juce::File& file, std::optional<juce::uint64> digest)
{
    auto& state = writeOrderState();

    {
        const std::lock_guard<std::mutex> guard (state.mutex);
        const auto path = file.getFullPathName();
        state.landing.erase (path);
        --ticket.landing;

        if (auto& known = state.files[path]; known.turn == ticket.turn)
            known.digest = digest;
    }

    state.changed.notify_all();
}

bool PresetWriteOrder::ClaimUnchanged (Ticket& ticket, const juce::File& file, juce::uint64 digest)
{
    auto& state = writeOrderState();
    const auto path = file.getFullPathName();
    const std::lock_guard<std::mutex> guard (state.mutex);

    const auto known = state.files.find (path);

    if (ticket.abandoned || state.landing.count (path) != 0 || known == state.files.end()
        || known->second.digest != digest)
        return false;

    known->second.turn = std::max (known->second.turn, ticket.turn);
    return true;
}

void PresetWriteOrder::Seen (const juce::File& file, juce::uint64 digest)
{
    auto& state = writeOrderState();
    const auto path = file.getFullPathName();
    const std::lock_guard<std::mutex> guard (state.mutex);

    if (state.landing.count (path) != 0)
        return;

    auto& known = state.files[path];
    known.turn = ++writeOrderTurns;
    known.digest = digest;
}

std::optional<juce::uint64> PresetWriteOrder::Known (const juce::File& file)
{
    auto& state = writeOrderState();
    const auto path = file.getFullPathName();
    const std::lock_guard<std::mutex> guard (state.mutex);

    if (state.landing.count (path) != 0)
        return std::nullopt;

    const auto known = state.files.find (path);
    return known != state.files.end() ? known->second.digest : std::nullopt;
}

bool PresetWriteOrder::ReplaceInTurn (Ticket& ticket, const juce::File& file, const juce::MemoryBlock& bytes,
                                      const std::function<void (const juce::File&)>& reach, bool* overtaken)
{
    return ReplaceInTurn (ticket, file, [&bytes] { return &bytes; }, reach, overtaken);
}

bool PresetWriteOrder::ReplaceInTurn (Ticket& ticket, const juce::File& file, const std::function<const juce::MemoryBlock*()>& bytesInTurn,
                                      const std::function<void (const juce::File&)>& reach, bool* overtaken)
{
    // The turn comes before anything changes on disk (a missing folder made, a temporary
    // written): a write given up on until then leaves the disk as it was.
    reach (file);

    if (! BeginLanding (ticket, file, overtaken))
        return false;

    const auto* bytes = bytesInTurn();
    const auto written = bytes != nullptr
                      && olvane::platform::writeFileAtomically (file, [bytes] (juce::OutputStream& out)
                                                                { return out.write (bytes->getData(), bytes->getSize()); });

    EndLanding (ticket, file, written ? std::optional<juce::uint64> (Digest (*bytes)) : std::nullopt);
    return written;
}

PresetWriteOrder::Locked PresetWriteOrder::ReplaceInTurnLocked (Ticket& ticket, const juce::File& file, const juce::File& lockFolder,
                                                                std::chrono::steady_clock::time_point lockDeadline,
                                                                const std::function<const juce::MemoryBlock*()>& bytesInTurn,
                                                                const std::function<void (const juce::File&)>& reach, bool* overtaken,
                                                                bool isDefaultFolder)
{
    if (overtaken != nullptr)
        *overtaken = false;

    // The lock before the turn: a file marked landing is one whose write holds the lock already,
    // and a write still waiting for it can be given up. The file is reached first, as a write
    // without the lock reaches it, so no lock is held by a write that never gets to its file.
    reach (file);
    reach (olvane::presets::FolderWriteLock::lockFile (lockFolder));

    if (! (isDefaultFolder ? olvane::presets::MarkPresetFolder (lockFolder, true) : olvane::presets::IsPresetFolderThere (lockFolder)))
    {
        juce::Logger::writeToLog ("PresetDB - the preset folder " + lockFolder.getFullPathName() + " is not there; "
                                  + file.getFileName() + " is not written");
        return Locked::notWritten;
    }

    const olvane::presets::FolderWriteLock held (lockFolder, lockDeadline, [&ticket] { return IsAbandoned (ticket); });

    if (held.busy())
        return Locked::lockBusy;

    return ReplaceInTurn (ticket, file, bytesInTurn, [] (const juce::File&) {}, overtaken) ? Locked::written : Locked::notWritten;
}

bool PresetWriteOrder::IsAbandoned (const Ticket& ticket)
{
    auto& state = writeOrderState();
    const std::lock_guard<std::mutex> guard (state.mutex);
    return ticket.abandoned;
}

juce::uint64 PresetWriteOrder::Digest (const juce::MemoryBlock& bytes)
{
    // FNV-1a: the same value in every build, since a record kept at a quit is compared at a start
    // that a newer build may make.
    juce::uint64 hash = 14695981039346656037ull;
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());

    for (size_t i = 0; i < bytes.getSize(); ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;

    return hash;
}

bool PresetWriteOrder::Abandon (Ticket& ticket)
{
    auto& state = writeOrderState();
    bool nothingLanding = false;

    {
        const std::lock_guard<std::mutex> guard (state.mutex);
        ticket.abandoned = true;
        nothingLanding = ticket.landing == 0;
    }

    // A write of this ticket waiting for its turn wakes up and drops its temporary.
    state.changed.notify_all();
    return nothingLanding;
}


std::optional<juce::uint64> PresetWriteOrder::TakeFolderTurn (const juce::File& folder, std::chrono::steady_clock::time_point deadline,
                                                              juce::uint64 atLeast)
{
    if (! folder.isDirectory())
        return std::nullopt;

    // No link is followed and no pipe holds the open, as for the folder's write lock.
    const auto path = folder.getChildFile (".turns").getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);

    if (fd < 0)
        return std::nullopt;

    struct stat info {};
    std::optional<juce::uint64> taken;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        if (writeOrderLockFile (fd, deadline, {}) == WriteOrderLock::locked)
        {
            char text[writeOrderTurnDigits] {};
            const auto got = ::pread (fd, text, sizeof (text), 0);
            const auto stored = got == (ssize_t) sizeof (text) ? writeOrderParseTurn (text, sizeof (text)).value_or (0) : 0;

            const auto next = std::max (stored, atLeast) + 1;
            const auto out = writeOrderTurnText (next);

            // Not synced: a counter lost with a crash goes on above the records, which are.
            if (::pwrite (fd, out.toRawUTF8(), 16, 0) == 16 && ::ftruncate (fd, 16) == 0)
                taken = next;

            ::flock (fd, LOCK_UN);
        }
    }

    ::close (fd);
    return taken;
}

void PresetWriteOrder::ClickTurn::Settle (std::optional<juce::uint64> taken)
{
    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (isSettled)
            return;

        isSettled = true;
        turn = taken.value_or (0);
    }

    settled.notify_all();
}

juce::uint64 PresetWriteOrder::ClickTurn::WaitFor (std::chrono::steady_clock::time_point deadline, const std::function<bool()>& giveUp) const
{
    std::unique_lock<std::mutex> guard (mutex);

    // Short slices, so a caller giving up is heard soon.
    while (! isSettled && std::chrono::steady_clock::now() < deadline && (giveUp == nullptr || ! giveUp()))
        settled.wait_for (guard, std::chrono::milliseconds (5));

    return turn;
}

juce::uint64 PresetWriteOrder::ClickTurn::Get() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return turn;
}

juce::File PresetWriteOrder::ClickRecordFile (const juce::File& orderFolder, const juce::File& file)
{
    const auto path = file.getFullPathName();
    const juce::MemoryBlock bytes (path.toRawUTF8(), path.getNumBytesAsUTF8());
    return orderFolder.getChildFile (".clicks").getChildFile (writeOrderTurnText (Digest (bytes)));
}

PresetWriteOrder::InClickOrder PresetWriteOrder::ReplaceInClickOrder (juce::uint64 click, const juce::File& orderFolder, const juce::File& file,
                                                                      std::chrono::steady_clock::time_point lockDeadline,
                                                                      const std::function<bool()>& giveUp, const std::function<bool()>& replace)
{
    const auto unrecorded = [&] { return replace() ? InClickOrder::written : InClickOrder::notWritten; };

    if (click == 0 || orderFolder == juce::File() || ! orderFolder.isDirectory())
        return unrecorded();

    // The records' folder is made when missing; neither it nor a record is reached through a link,
    // and a pipe planted under a record's name never holds the open.
    const auto recordFile = ClickRecordFile (orderFolder, file);
    const auto recordFolder = recordFile.getParentDirectory();
    ::mkdir (recordFolder.getFullPathName().toRawUTF8(), 0755);
    const int folderFd = ::open (recordFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);

    if (folderFd < 0)
        return unrecorded();

    const int fd = ::openat (folderFd, recordFile.getFileName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    ::close (folderFd);

    if (fd < 0)
        return unrecorded();

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return unrecorded();
    }

    const auto lock = writeOrderLockFile (fd, lockDeadline, giveUp);

    if (lock != WriteOrderLock::locked)
    {
        ::close (fd);
        return lock == WriteOrderLock::busy ? InClickOrder::lockBusy : unrecorded();
    }

    // A number above the counter was recorded before the counter was lost (it is not synced):
    // it tells nothing of the clicks numbered since.
    const auto path = file.getFullPathName();
    auto last = writeOrderReadClickRecord (fd, path);

    if (last.has_value())
        if (const auto counter = writeOrderReadCounter (orderFolder); ! counter.has_value() || *counter < *last)
            last.reset();

    auto outcome = InClickOrder::overtaken;

    if (! last.has_value() || *last <= click)
    {
        outcome = replace() ? InClickOrder::written : InClickOrder::notWritten;

        if (outcome == InClickOrder::written && (! last.has_value() || *last < click))
        {
            const auto text = writeOrderTurnText (click) + "\n" + path;
            const auto size = text.getNumBytesAsUTF8();

            if (::pwrite (fd, text.toRawUTF8(), size, 0) != (ssize_t) size || ::ftruncate (fd, (off_t) size) != 0)
                juce::Logger::writeToLog ("PresetWriteOrder - the click record of " + path + " could not be written");
        }
    }

    ::flock (fd, LOCK_UN);
    ::close (fd);
    return outcome;
}

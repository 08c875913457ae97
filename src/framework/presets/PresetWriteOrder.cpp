#include "framework/presets/PresetWriteOrder.h"

#include "framework/presets/PresetFiles.h"
#include "platform/AtomicFile.h"
#include "platform/LibraryThreads.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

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

} // namespace

PresetWriteOrder::Ticket::Ticket (std::shared_ptr<SeenFiles> seenBy)
    : seen (std::move (seenBy)), turn (++writeOrderTurns)
{
}

void PresetWriteOrder::SeenFiles::Saw (const juce::File& file, std::optional<juce::uint64> digest)
{
    const std::lock_guard<std::mutex> guard (mutex);
    files[file.getFullPathName()].digest = digest;
}

void PresetWriteOrder::SeenFiles::SawIfUnknown (const juce::File& file, std::optional<juce::uint64> digest)
{
    const std::lock_guard<std::mutex> guard (mutex);
    files.try_emplace (file.getFullPathName(), Entry { digest, 0 });
}

void PresetWriteOrder::SeenFiles::Left (const juce::File& file, std::optional<juce::uint64> digest, juce::uint64 turn)
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto& entry = files[file.getFullPathName()];
    entry.digest = digest;
    entry.turn = std::max (entry.turn, turn);
}

std::optional<std::optional<juce::uint64>> PresetWriteOrder::SeenFiles::Base (const juce::File& file) const
{
    const std::lock_guard<std::mutex> guard (mutex);
    const auto found = files.find (file.getFullPathName());

    if (found == files.end())
        return std::nullopt;

    return found->second.digest;
}

PresetWriteOrder::SeenFiles::Verdict PresetWriteOrder::SeenFiles::Decide (const juce::File& file, std::optional<juce::uint64> holds,
                                                                         juce::uint64 turn) const
{
    const std::lock_guard<std::mutex> guard (mutex);
    const auto found = files.find (file.getFullPathName());

    if (found == files.end())
        return Verdict::replace;

    if (found->second.turn > turn)
        return Verdict::later;

    return ! holds.has_value() || holds == found->second.digest ? Verdict::replace : Verdict::others;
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

    // A user's writes are ordered among their own by what they saw (SeenFiles), not among
    // everyone's: another user's later write stands beside theirs.
    if (known.turn > ticket.turn && ticket.seen == nullptr)
    {
        if (overtaken != nullptr)
            *overtaken = true;

        return false;
    }

    known.turn = std::max (known.turn, ticket.turn);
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

bool PresetWriteOrder::ReadHolds (const juce::File& file, std::optional<juce::uint64>& holds)
{
    holds.reset();

    if (! file.exists())
        return true;

    juce::MemoryBlock bytes;

    if (! olvane::presets::ReadWholeFile (file, bytes))
        return false;

    holds = Digest (bytes);
    return true;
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

#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <map>
#include <memory>
#include <optional>
#include <atomic>

/** Keeps a preset file write that its caller gave up on from landing, and an older snapshot of a
    file from landing over a newer one, across every database of the process.

    A Save hands its writes to a disk thread and may abandon them (a stalled folder, a database
    ending). Each of its write jobs holds a `Ticket`, which takes the next turn when it is made:
    a Save makes it under the database lock with its snapshot, so turns follow the snapshots;
    a preset's save makes it at the click, with the sound it takes, and a delete or a restore
    makes it at the click and carries it into its edit, so of one user's save and delete or
    restore the one clicked later stands whatever the disk or the editor answers first.
    A preset file's ticket carries what its user saw of the files (SeenFiles): its writes are
    ordered among that user's own only, and go over a file only while it holds what the user
    saw, whatever another user, instance or copy of the program did with it meanwhile.
    Before a job changes anything on disk (a folder, a temporary, the file), it calls
    BeginLanding: the call waits while another write of the same file is landing, then refuses
    when the ticket was abandoned meanwhile or when the file already took a later turn (nothing
    is written and the file stays as it is), else marks the file landing until
    EndLanding. So an abandoned write never replaces a file after its caller was told it was
    abandoned, and a slow write never lands over one of a later snapshot, with no lock held
    across the disk call. Deletions go the same way.

    A write that takes a folder's lock shared with other processes (ReplaceInTurnLocked) takes it
    before its turn: waiting for another process happens while the write can still be given up,
    and a file is marked landing only by a write that holds the lock already.

    For each file it also keeps the digest of the bytes that stand there as far as the process
    knows (last read or written in turn), so a save skips a file that would not change.

    Threads: any. One process-wide mutex guards every ticket's state, the files landing and each
    file's last turn and digest; it is never held while a file is touched: a landing file is a
    mark others wait on, not a lock. */
class PresetWriteOrder
{
public:
    class SeenFiles;

    /** One Save's writes, shared by the caller and the disk thread (std::shared_ptr). */
    class Ticket
    {
    public:
        /** Takes the next turn of the process. seenBy: the files its user saw, for a write of
            theirs that goes only over what they saw (none: a write of the process's own files). */
        explicit Ticket (std::shared_ptr<SeenFiles> seenBy = nullptr);

        const std::shared_ptr<SeenFiles> seen;

        juce::uint64 Turn() const noexcept        { return turn; }
        void NoteLeftOthersChange() noexcept      { leftOthers = true; }

        /** Whether a deletion of this ticket left a file because someone else changed it since
            its user saw it. Any thread. */
        bool LeftOthersChange() const noexcept   { return leftOthers.load(); }

    private:
        friend class PresetWriteOrder;
        const juce::uint64 turn;
        bool abandoned = false;   // the process-wide mutex
        int landing = 0;          // the process-wide mutex
        std::atomic<bool> leftOthers { false };
    };

    /** What one user (one preset manager) last saw of each preset file, and the turns of their
        own writes that left it so, so a write of theirs replaces or deletes a file only while it
        holds what they saw: a copy of the program, another home or machine sharing the folder
        writes it without knowing of this process, and is never overwritten unseen. The check is
        made with the file's bytes read under its preset folder's lock (FolderWriteLock), which
        every copy takes for its writes there.

        Threads: any; its own mutex guards the map, held only to read or change it. */
    class SeenFiles
    {
    public:
        /** The user saw the file holding bytes of that digest (loaded it, or was asked about it);
            none: no file was there. Their own last write of it stays what orders their clicks. */
        void Saw (const juce::File& file, std::optional<juce::uint64> digest);

        /** The same, only when nothing is known of the file yet. */
        void SawIfUnknown (const juce::File& file, std::optional<juce::uint64> digest);

        /** A write of theirs in that turn left the file holding that (none: deleted it). */
        void Left (const juce::File& file, std::optional<juce::uint64> digest, juce::uint64 turn);

        /** What they saw of the file; none when nothing is known, none inside when no file was there. */
        std::optional<std::optional<juce::uint64>> Base (const juce::File& file) const;

        enum class Verdict
        {
            replace,   ///< it holds what they saw (or nothing is known of it): write or delete it
            later,     ///< a write of theirs clicked later already stands there: leave it
            others     ///< someone else changed it since: keep theirs (a save goes beside it)
        };

        /** Under the file's folder lock: what a write of theirs in that turn does with the file
            holding `holds` now (none: no file). A file gone counts as replaceable: an edit
            written again beats a delete elsewhere. */
        Verdict Decide (const juce::File& file, std::optional<juce::uint64> holds, juce::uint64 turn) const;

    private:
        struct Entry { std::optional<juce::uint64> digest; juce::uint64 turn = 0; };
        mutable std::mutex mutex;
        std::map<juce::String, Entry> files;   // full path
    };

    /** Disk thread, after the bytes are written and before the file is replaced. False when the
        ticket was abandoned (before or while waiting for the file's turn), or when the file
        already took a later turn of a write that is not a user's (overtaken, when given, tells
        which): drop the write. True:
        replace the file, then call EndLanding whatever came of it. */
    static bool BeginLanding (Ticket& ticket, const juce::File& file, bool* overtaken = nullptr);

    /** digest: the bytes that now stand at the file, none when unknown (a failed write). */
    static void EndLanding (Ticket& ticket, const juce::File& file, std::optional<juce::uint64> digest = std::nullopt);

    /** Disk thread, before writing: true when, as far as the process knows, the file already
        holds bytes of that digest and no other write of it is landing; the file then takes the
        ticket's turn, so no older snapshot lands over it afterwards. False: write it. */
    static bool ClaimUnchanged (Ticket& ticket, const juce::File& file, juce::uint64 digest);

    /** A read of the file gave bytes of that digest. */
    static void Seen (const juce::File& file, juce::uint64 digest);

    /** The digest of the bytes that stand at the file as far as the process knows (last read or
        written in turn); none when unknown or while a write of it is landing. */
    static std::optional<juce::uint64> Known (const juce::File& file);

    /** Disk thread: calls reach with the file, takes the ticket's turn (BeginLanding) before
        anything changes on disk, then replaces the file with the bytes all at once (through a
        temporary, making missing folders) and keeps their digest for the file. False, with the
        disk as it was, when the ticket was abandoned before its turn, or the file already took a
        later turn (overtaken, when given, tells which); false too when the write failed. */
    static bool ReplaceInTurn (Ticket& ticket, const juce::File& file, const juce::MemoryBlock& bytes,
                               const std::function<void (const juce::File&)>& reach, bool* overtaken = nullptr);

    /** The same with bytes made once the turn is taken (a merge with what the file holds then):
        bytesInTurn runs on the disk thread while the file is marked landing and returns the bytes
        to write, or null to leave the file as it is. */
    static bool ReplaceInTurn (Ticket& ticket, const juce::File& file, const std::function<const juce::MemoryBlock*()>& bytesInTurn,
                               const std::function<void (const juce::File&)>& reach, bool* overtaken = nullptr);

    /** How a write under a folder's lock ended. */
    enum class Locked { written, notWritten, lockBusy };

    /** ReplaceInTurn under the write lock of lockFolder (FolderWriteLock), which is taken
        before the turn and held until the file is replaced: reach is called with the file and
        then the lock file, then the lock is tried until it is taken, lockDeadline has passed or
        the ticket is abandoned. So a write waits for another copy's lock before it lands, never
        while landing, and one its caller gave up on meanwhile never lands. lockBusy: the lock
        stayed with another holder until the deadline and nothing was written (the ticket keeps
        its turn for nothing: a later write of the caller takes a new one). lockFolder is a
        user preset folder: while it is away (IsPresetFolderThere) nothing is made or written in
        it, not even the lock file, and the answer is notWritten; the default folder beside the
        preferences (isDefaultFolder) is made with its mark instead. */
    static Locked ReplaceInTurnLocked (Ticket& ticket, const juce::File& file, const juce::File& lockFolder,
                                       std::chrono::steady_clock::time_point lockDeadline,
                                       const std::function<const juce::MemoryBlock*()>& bytesInTurn,
                                       const std::function<void (const juce::File&)>& reach, bool* overtaken = nullptr,
                                       bool isDefaultFolder = false);

    /** Disk thread, for a check of a user's write: what the file holds now (holds none: no file
        is there). False when it is there and could not be read: nothing is decided on it. */
    static bool ReadHolds (const juce::File& file, std::optional<juce::uint64>& holds);

    /** Whether the ticket's caller gave it up. */
    static bool IsAbandoned (const Ticket& ticket);

    /** The digest the order keeps of a file's bytes; stable across builds. */
    static juce::uint64 Digest (const juce::MemoryBlock& bytes);

    /** Caller, when it stops waiting for the ticket's writes: none of them begins landing from
        now on. True when none was landing either, so nothing of the ticket replaces a file any
        more; false when one is landing now (it ends on its own, ahead of later writes). */
    static bool Abandon (Ticket& ticket);
};

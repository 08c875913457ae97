#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

/** Keeps a preset file write that its caller gave up on from landing, and an older snapshot of a
    file from landing over a newer one, across every database of the process.

    A Save hands its writes to a disk thread and may abandon them (a stalled folder, a database
    ending). Each of its write jobs holds a `Ticket`, which takes the next turn when it is made:
    a Save makes it under the database lock with its snapshot, so turns follow the snapshots;
    a preset's save makes it at the click, with the sound it takes, and a delete or a restore
    makes it at the click and carries it into its edit, so of a save and a delete or restore
    the one clicked later stands whatever the disk or the editor answers first.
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
    /** One Save's writes, shared by the caller and the disk thread (std::shared_ptr). */
    class Ticket
    {
    public:
        /** Takes the next turn of the process. */
        Ticket();

    private:
        friend class PresetWriteOrder;
        const juce::uint64 turn;
        bool abandoned = false;   // the process-wide mutex
        int landing = 0;          // the process-wide mutex
    };

    /** Disk thread, after the bytes are written and before the file is replaced. False when the
        ticket was abandoned (before or while waiting for the file's turn), or when the file
        already took a later turn (overtaken, when given, tells which): drop the write. True:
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

    /** Whether the ticket's caller gave it up. */
    static bool IsAbandoned (const Ticket& ticket);

    /** The digest the order keeps of a file's bytes; stable across builds. */
    static juce::uint64 Digest (const juce::MemoryBlock& bytes);

    /** Caller, when it stops waiting for the ticket's writes: none of them begins landing from
        now on. True when none was landing either, so nothing of the ticket replaces a file any
        more; false when one is landing now (it ends on its own, ahead of later writes). */
    static bool Abandon (Ticket& ticket);

    /** Disk thread: the next number of the counter that orders the users' acts across every
        process sharing `folder` (the file ".turns" there, read and raised while it is locked with
        flock, never waiting inside a system call). The number is above every one taken before in
        any process, and above `atLeast` (the highest one the caller knows of, e.g. in the names of
        records the folder holds), so a counter that was lost or damaged goes on above them. None
        when the folder is missing or the lock stayed busy until the deadline. */
    static std::optional<juce::uint64> TakeFolderTurn (const juce::File& folder, std::chrono::steady_clock::time_point deadline,
                                                       juce::uint64 atLeast = 0);

    /** A click's number in the order every process shares, taken on a disk thread after the click
        (TakeFolderTurn) and read by the disk thread of the click's write.
        Threads: any; its own mutex guards the number, held only to read or set it. */
    class ClickTurn
    {
    public:
        /** Once: the number taken, or none when it could not be. Later calls change nothing. */
        void Settle (std::optional<juce::uint64> turn);

        /** Waits until the number was settled, giveUp() turns true or the deadline passed; the
            number, or 0 when it is not known. */
        juce::uint64 WaitFor (std::chrono::steady_clock::time_point deadline, const std::function<bool()>& giveUp) const;

        /** The number; 0 while not known. */
        juce::uint64 Get() const;

    private:
        mutable std::mutex mutex;
        mutable std::condition_variable settled;
        bool isSettled = false;
        juce::uint64 turn = 0;
    };

    /** How a write in the order of the clicks of every process ended. */
    enum class InClickOrder { written, notWritten, overtaken, lockBusy };

    /** Disk thread: replace() replaces a file in the order of the users' clicks across every
        process sharing orderFolder (the folder of TakeFolderTurn's counter). Beside the counter
        each file written so has a record of the number of the last click whose write landed
        (ClickRecordFile), locked with flock for the check, the write and the record, so two
        processes never decide on one file at once. The lock is tried until it is taken, the
        deadline has passed or giveUp() turns true (lockBusy, nothing written); no wait happens
        inside a system call. A record above click (a later click of another copy landed)
        writes nothing (overtaken); else replace() runs and, when it answers true, click is
        recorded (written). click 0 (not known), a record that cannot be made or read (a
        missing folder, a link, damaged or hostile content, a number above the counter, which a
        lost counter leaves) and a file without a record are written as before, unrecorded when
        click is 0. */
    static InClickOrder ReplaceInClickOrder (juce::uint64 click, const juce::File& orderFolder, const juce::File& file,
                                             std::chrono::steady_clock::time_point lockDeadline,
                                             const std::function<bool()>& giveUp, const std::function<bool()>& replace);

    /** Where ReplaceInClickOrder keeps the record of a file: a hidden folder of orderFolder,
        named by a digest of the file's path. */
    static juce::File ClickRecordFile (const juce::File& orderFolder, const juce::File& file);
};

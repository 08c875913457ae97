#pragma once

#include <juce_core/juce_core.h>

/** Keeps a preset file write that its caller gave up on from landing, and a write that was
    already landing from being overtaken by a later one of the same file, across every database of
    the process.

    A Save hands its writes to a disk thread and may abandon them (a stalled folder, a database
    ending). Each of its write jobs holds a `Ticket`. Once a job's bytes are in the temporary and
    before the temporary replaces the file, it calls BeginLanding: the call waits while an earlier
    write of the same file is landing, then either refuses (the ticket was abandoned meanwhile:
    the temporary is dropped and the file stays as it is) or marks the file landing until
    EndLanding. So an abandoned write never replaces a file after its caller was told it was
    abandoned, and one that was past that point cannot land over a write that began after it.

    Threads: any. One process-wide mutex guards every ticket's state and the files landing; it is
    never held while a file is touched: a landing file is a mark others wait on, not a lock. */
class PresetWriteOrder
{
public:
    /** One Save's writes, shared by the caller and the disk thread (std::shared_ptr). */
    class Ticket
    {
    private:
        friend class PresetWriteOrder;
        bool abandoned = false;   // the process-wide mutex
        int landing = 0;          // the process-wide mutex
    };

    /** Disk thread, after the bytes are written and before the file is replaced. False when the
        ticket was abandoned (before or while waiting for the file's turn): drop the write. True:
        replace the file, then call EndLanding whatever came of it. */
    static bool BeginLanding (Ticket& ticket, const juce::File& file);
    static void EndLanding (Ticket& ticket, const juce::File& file);

    /** Caller, when it stops waiting for the ticket's writes: none of them begins landing from
        now on. True when none was landing either, so nothing of the ticket replaces a file any
        more; false when one is landing now (it ends on its own, ahead of later writes). */
    static bool Abandon (Ticket& ticket);
};

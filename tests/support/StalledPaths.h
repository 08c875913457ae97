#pragma once

#include <juce_core/juce_core.h>

namespace olvane::test
{
/** Holds the real system calls that name a path at or below one folder, as a hung network mount
    holds them: stat, lstat, statx, access, faccessat, open, openat, opendir, mkdir, rename,
    unlink, rmdir and fopen (with their 64-bit and fortified names; StalledPathsCalls.inc) are
    defined by the test program that links this helper, and pass on to the C library's
    (RTLD_NEXT) once the gate is open. These are the calls glibc 2.36 exports and JUCE's and the
    program's own file code make (juce::File's stat64 and access, the readers' stat and open). Whatever thread makes the call
    waits in it, so a test sees which thread the program lets touch that folder.

    One folder at a time for the process; unarmed, a call only reads an atomic flag. A call held
    for 20 s opens the gate for all, so code that waits for it fails its test instead of hanging it.
    Relative paths and calls relative to a folder descriptor are passed on untouched.

    Threads: the object is made, asked and destroyed on one thread, the test's (the arming
    thread). A held call waits on whichever thread made it. What both share is one gate for the
    process, never destroyed (a held thread may still ask it while the program ends): its folder,
    counts and settings are guarded by the gate's mutex, which no real system call is made
    under; whether it is armed or trickles are atomics a call reads first, without the mutex. */
class StalledPaths
{
public:
    enum class Match
    {
        folderAndBelow,         ///< the folder (or file) itself and every path below it
        namesStartingWith       ///< every path whose text begins with the folder's: "x.part" holds "x.part-1"
    };

    enum class Calls
    {
        all,        ///< every call listed above
        renames     ///< rename alone, by the path of the file renamed (the first): a write that
                    ///< puts a finished temporary in its file's place is held there, its other calls go on
    };

    /** Holds those calls below folder from now on (the gate closed). */
    explicit StalledPaths (const juce::File& folder, Match match = Match::folderAndBelow, Calls calls = Calls::all);

    /** Opens the gate, waits until the held calls went on, and disarms. */
    ~StalledPaths();

    /** Waits until a call is held. */
    bool waitForHeldCall (int timeoutMs = 20000) const;

    /** How many calls are held now, and how many were held at all (since arming). */
    int heldNow() const;
    int heldInAll() const;

    /** How many calls were held on the thread that armed the stall (the message thread of a
        test): a call the program should have made on a disk thread of its own. */
    int heldOnArmingThread() const;

    /** The paths of the first calls held (or slowed) on the arming thread, for a failure's message. */
    juce::StringArray pathsHeldOnArmingThread() const;

    /** Opens the gate: the held calls go on, and no later one is held. */
    void release();

    /** Waits until no call is held any more (after release). */
    bool waitUntilNoneHeld (int timeoutMs = 20000) const;

    enum class Cost
    {
        perCall,    ///< each call waits the time once
        perName     ///< once for each name its path passes below the folder, and once more: a
                    ///< mount that looks up every name of a path (its folders' attributes) as a
                    ///< slow call of its own before the call itself
    };

    /** From now on a call the gate holds goes on after that many milliseconds instead of being
        held, as on a slow network mount that answers every call (0: held again); the calls held
        until then go on. Such a call counts in heldInAll and heldOnArmingThread, never in heldNow. */
    void slowEachCall (int milliseconds, Cost cost = Cost::perCall);

    /** From now on a read(2) of a file below the folder waits that many milliseconds and gives
        at most bytesPerCall bytes, as a file that trickles in over a slow link (0: reads as
        usual); the calls that name a path there are no longer held, only slowed when
        slowEachCall asks. Until release. */
    void trickleReads (int bytesPerCall, int milliseconds);

    /** Waits until that many reads trickled since arming; how many did. */
    bool waitForTrickledReads (int count, int timeoutMs = 20000) const;
    int trickledReads() const;

    JUCE_DECLARE_NON_COPYABLE (StalledPaths)
};

} // namespace olvane::test

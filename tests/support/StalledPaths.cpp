// The system calls a test program defines in front of the C library's, to hold those that name a
// path below one folder (see StalledPaths.h).
#include "support/StalledPaths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace
{
struct StalledPathsGate
{
    std::atomic<bool> armed { false };
    std::mutex mutex;
    std::condition_variable changed;
    std::string folder;                 // mutex: without a trailing separator
    bool namesStartingWith = false;     // mutex: every path that begins with folder's text
    bool renamesOnly = false;           // mutex: only rename(2), by the path of the file renamed
    bool released = false;              // mutex
    int heldNow = 0, heldInAll = 0, heldOnArmingThread = 0;   // mutex
    pthread_t armingThread {};          // mutex
    int slowMs = 0;                     // mutex: calls are slowed by this, not held, when above 0
    bool slowPerName = false;           // mutex: ... once for each name the path passes below the folder, and once more
    std::atomic<bool> trickling { false };
    int trickleBytes = 0, trickleMs = 0;    // mutex: each read of a file below the folder, when trickling
    int trickledReads = 0;                  // mutex
    std::vector<std::string> pathsOnArmingThread;   // mutex: the first few, since arming
};

/** Never destroyed: a held thread may still ask it while the program ends. */
StalledPathsGate& stalledPathsGate()
{
    static auto* gate = new StalledPathsGate();
    return *gate;
}

bool stalledPathsMatch (const std::string& folder, bool namesStartingWith, const char* path)
{
    if (path == nullptr || path[0] != '/' || std::strncmp (path, folder.c_str(), folder.size()) != 0)
        return false;

    const char next = path[folder.size()];
    return namesStartingWith || next == 0 || next == '/';
}

/** Holds the calling thread while the gate is armed and closed, the path is below its folder and
    the call is one it holds (call: the C library function's name). */
void stalledPathsHold (const char* path, const char* call)
{
    auto& gate = stalledPathsGate();

    if (! gate.armed.load (std::memory_order_acquire))
        return;

    std::unique_lock<std::mutex> lock (gate.mutex);

    if (gate.released || ! stalledPathsMatch (gate.folder, gate.namesStartingWith, path)
        || (gate.renamesOnly && std::strcmp (call, "rename") != 0))
        return;

    if (pthread_equal (pthread_self(), gate.armingThread) && gate.pathsOnArmingThread.size() < 64)
        gate.pathsOnArmingThread.emplace_back (path);

    // A trickling file's calls that name it answer at once; only its reads trickle.
    if (gate.trickleBytes > 0 && gate.slowMs == 0)
        return;

    if (gate.slowMs > 0)
    {
        // A mount looks each name of a path up, every one a call of its own, before the call itself.
        int lookups = 1;

        if (gate.slowPerName)
            for (const char* c = path + gate.folder.size(); *c != 0; ++c)
                if (*c == '/' && c[1] != 0 && c[1] != '/')
                    ++lookups;

        const auto delay = std::chrono::milliseconds (gate.slowMs) * lookups;
        ++gate.heldInAll;

        if (pthread_equal (pthread_self(), gate.armingThread))
            ++gate.heldOnArmingThread;

        lock.unlock();
        std::this_thread::sleep_for (delay);
        return;
    }

    ++gate.heldNow;
    ++gate.heldInAll;

    if (pthread_equal (pthread_self(), gate.armingThread))
        ++gate.heldOnArmingThread;

    gate.changed.notify_all();
    // A call held this long shows the fault already: the gate opens for every call, so code that
    // makes many of them on one thread is not held for each.
    if (! gate.changed.wait_for (lock, std::chrono::seconds (20), [&] { return gate.released || gate.slowMs > 0; }))
        gate.released = true;

    --gate.heldNow;
    gate.changed.notify_all();
}

/** While the gate trickles: how many bytes a read of fd may return, after the wait it makes
    (0 when fd's file is not below the folder). The file's path is asked of the system, so no
    open needs to be followed. */
size_t stalledPathsTrickle (int fd, size_t wanted)
{
    auto& gate = stalledPathsGate();

    if (! gate.trickling.load (std::memory_order_acquire) || wanted == 0)
        return 0;

    char path[4096];
    const auto link = "/proc/self/fd/" + std::to_string (fd);
    const auto length = ::readlink (link.c_str(), path, sizeof (path) - 1);

    if (length <= 0)
        return 0;

    path[length] = 0;
    std::unique_lock<std::mutex> lock (gate.mutex);

    if (gate.released || gate.trickleBytes <= 0 || ! stalledPathsMatch (gate.folder, gate.namesStartingWith, path))
        return 0;

    ++gate.trickledReads;
    gate.changed.notify_all();
    const auto delay = std::chrono::milliseconds (gate.trickleMs);
    const auto bytes = std::min (wanted, (size_t) gate.trickleBytes);
    lock.unlock();
    std::this_thread::sleep_for (delay);
    return bytes;
}

} // namespace

#include "support/StalledPathsCalls.inc"

// Reads are held only while the gate trickles: they name no path.
extern "C" ssize_t read (int fd, void* buffer, size_t count)
{
    using Real = ssize_t (*) (int, void*, size_t);
    static const auto real = stalledPathsReal<Real> ("read");
    const auto trickled = stalledPathsTrickle (fd, count);
    return real (fd, buffer, trickled > 0 ? trickled : count);
}

namespace olvane::test
{
StalledPaths::StalledPaths (const juce::File& folder, Match match, Calls calls)
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    gate.folder = folder.getFullPathName().trimCharactersAtEnd ("/").toStdString();
    gate.namesStartingWith = match == Match::namesStartingWith;
    gate.renamesOnly = calls == Calls::renames;
    gate.released = false;
    gate.slowMs = 0;
    gate.slowPerName = false;
    gate.trickleBytes = gate.trickleMs = gate.trickledReads = 0;
    gate.heldInAll = gate.heldOnArmingThread = 0;
    gate.pathsOnArmingThread.clear();
    gate.armingThread = pthread_self();
    gate.armed = true;
}

StalledPaths::~StalledPaths()
{
    release();
    waitUntilNoneHeld();
    stalledPathsGate().armed = false;
    stalledPathsGate().trickling = false;
}

bool StalledPaths::waitForHeldCall (int timeoutMs) const
{
    auto& gate = stalledPathsGate();
    std::unique_lock<std::mutex> lock (gate.mutex);
    return gate.changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return gate.heldNow > 0; });
}

int StalledPaths::heldNow() const
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    return gate.heldNow;
}

int StalledPaths::heldInAll() const
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    return gate.heldInAll;
}

int StalledPaths::heldOnArmingThread() const
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    return gate.heldOnArmingThread;
}

juce::StringArray StalledPaths::pathsHeldOnArmingThread() const
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    juce::StringArray paths;

    for (auto& path : gate.pathsOnArmingThread)
        paths.add (juce::String::fromUTF8 (path.c_str()));

    return paths;
}

void StalledPaths::release()
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    gate.released = true;
    gate.changed.notify_all();
}

bool StalledPaths::waitUntilNoneHeld (int timeoutMs) const
{
    auto& gate = stalledPathsGate();
    std::unique_lock<std::mutex> lock (gate.mutex);
    return gate.changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return gate.heldNow == 0; });
}

void StalledPaths::slowEachCall (int milliseconds, Cost cost)
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    gate.slowMs = milliseconds;
    gate.slowPerName = cost == Cost::perName;
    gate.changed.notify_all();
}

} // namespace olvane::test

namespace olvane::test
{
void StalledPaths::trickleReads (int bytesPerCall, int milliseconds)
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    gate.trickleBytes = bytesPerCall;
    gate.trickleMs = milliseconds;
    gate.trickling = bytesPerCall > 0;
}

bool StalledPaths::waitForTrickledReads (int count, int timeoutMs) const
{
    auto& gate = stalledPathsGate();
    std::unique_lock<std::mutex> lock (gate.mutex);
    return gate.changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return gate.trickledReads >= count; });
}

int StalledPaths::trickledReads() const
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    return gate.trickledReads;
}
} // namespace olvane::test

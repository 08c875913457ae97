// The system calls a test program defines in front of the C library's, to hold those that name a
// path below one folder (see StalledPaths.h).
#include "support/StalledPaths.h"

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
#include <unistd.h>

namespace
{
struct StalledPathsGate
{
    std::atomic<bool> armed { false };
    std::mutex mutex;
    std::condition_variable changed;
    std::string folder;                 // mutex: without a trailing separator
    bool released = false;              // mutex
    int heldNow = 0, heldInAll = 0, heldOnArmingThread = 0;   // mutex
    pthread_t armingThread {};          // mutex
};

/** Never destroyed: a held thread may still ask it while the program ends. */
StalledPathsGate& stalledPathsGate()
{
    static auto* gate = new StalledPathsGate();
    return *gate;
}

bool stalledPathsMatch (const std::string& folder, const char* path)
{
    if (path == nullptr || path[0] != '/' || std::strncmp (path, folder.c_str(), folder.size()) != 0)
        return false;

    const char next = path[folder.size()];
    return next == 0 || next == '/';
}

/** Holds the calling thread while the gate is armed and closed and the path is below its folder. */
void stalledPathsHold (const char* path)
{
    auto& gate = stalledPathsGate();

    if (! gate.armed.load (std::memory_order_acquire))
        return;

    std::unique_lock<std::mutex> lock (gate.mutex);

    if (gate.released || ! stalledPathsMatch (gate.folder, path))
        return;

    ++gate.heldNow;
    ++gate.heldInAll;

    if (pthread_equal (pthread_self(), gate.armingThread))
        ++gate.heldOnArmingThread;

    gate.changed.notify_all();
    // A call held this long shows the fault already: the gate opens for every call, so code that
    // makes many of them on one thread is not held for each.
    if (! gate.changed.wait_for (lock, std::chrono::seconds (20), [&] { return gate.released; }))
        gate.released = true;

    --gate.heldNow;
    gate.changed.notify_all();
}

template <typename Function>
Function stalledPathsReal (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

bool stalledPathsTakesMode (int flags)
{
    return (flags & O_CREAT) != 0 || (flags & __O_TMPFILE) == __O_TMPFILE;
}
} // namespace

// The C library's calls, each held first when it names a path below the armed folder.
#define OLVANE_STALLED_PATH_CALL(Result, name, Params, Args, path)                       \
    extern "C" Result name Params                                                         \
    {                                                                                     \
        using Real = Result (*) Params;                                                   \
        static const auto real = stalledPathsReal<Real> (#name);                          \
        stalledPathsHold (path);                                                          \
        return real Args;                                                                 \
    }

OLVANE_STALLED_PATH_CALL (int, stat, (const char* p, struct stat* s), (p, s), p)
OLVANE_STALLED_PATH_CALL (int, stat64, (const char* p, struct stat64* s), (p, s), p)
OLVANE_STALLED_PATH_CALL (int, lstat, (const char* p, struct stat* s), (p, s), p)
OLVANE_STALLED_PATH_CALL (int, lstat64, (const char* p, struct stat64* s), (p, s), p)
OLVANE_STALLED_PATH_CALL (int, statx, (int d, const char* p, int f, unsigned m, struct statx* s), (d, p, f, m, s), p)
OLVANE_STALLED_PATH_CALL (int, access, (const char* p, int m), (p, m), p)
OLVANE_STALLED_PATH_CALL (int, faccessat, (int d, const char* p, int m, int f), (d, p, m, f), p)
OLVANE_STALLED_PATH_CALL (DIR*, opendir, (const char* p), (p), p)
OLVANE_STALLED_PATH_CALL (int, mkdir, (const char* p, mode_t m), (p, m), p)
OLVANE_STALLED_PATH_CALL (int, rename, (const char* a, const char* b), (a, b), a)
OLVANE_STALLED_PATH_CALL (int, unlink, (const char* p), (p), p)
OLVANE_STALLED_PATH_CALL (int, rmdir, (const char* p), (p), p)
OLVANE_STALLED_PATH_CALL (FILE*, fopen, (const char* p, const char* m), (p, m), p)
OLVANE_STALLED_PATH_CALL (FILE*, fopen64, (const char* p, const char* m), (p, m), p)
OLVANE_STALLED_PATH_CALL (int, __open_2, (const char* p, int f), (p, f), p)
OLVANE_STALLED_PATH_CALL (int, __open64_2, (const char* p, int f), (p, f), p)

#undef OLVANE_STALLED_PATH_CALL

// open and openat take their mode only with O_CREAT or O_TMPFILE.
#define OLVANE_STALLED_OPEN_CALL(name, Params, Args, ArgsWithMode, path, flags)            \
    extern "C" int name Params                                                             \
    {                                                                                      \
        mode_t mode = 0;                                                                   \
                                                                                           \
        if (stalledPathsTakesMode (flags))                                                 \
        {                                                                                  \
            va_list args;                                                                  \
            va_start (args, flags);                                                        \
            mode = (mode_t) va_arg (args, int);                                            \
            va_end (args);                                                                 \
        }                                                                                  \
                                                                                           \
        using Real = int (*) Params;                                                       \
        static const auto real = stalledPathsReal<Real> (#name);                           \
        stalledPathsHold (path);                                                           \
        return stalledPathsTakesMode (flags) ? real ArgsWithMode : real Args;              \
    }

OLVANE_STALLED_OPEN_CALL (open, (const char* p, int f, ...), (p, f), (p, f, mode), p, f)
OLVANE_STALLED_OPEN_CALL (open64, (const char* p, int f, ...), (p, f), (p, f, mode), p, f)
OLVANE_STALLED_OPEN_CALL (openat, (int d, const char* p, int f, ...), (d, p, f), (d, p, f, mode), p, f)
OLVANE_STALLED_OPEN_CALL (openat64, (int d, const char* p, int f, ...), (d, p, f), (d, p, f, mode), p, f)

#undef OLVANE_STALLED_OPEN_CALL

namespace olvane::test
{
StalledPaths::StalledPaths (const juce::File& folder)
{
    auto& gate = stalledPathsGate();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    gate.folder = folder.getFullPathName().trimCharactersAtEnd ("/").toStdString();
    gate.released = false;
    gate.heldInAll = gate.heldOnArmingThread = 0;
    gate.armingThread = pthread_self();
    gate.armed = true;
}

StalledPaths::~StalledPaths()
{
    release();
    waitUntilNoneHeld();
    stalledPathsGate().armed = false;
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

} // namespace olvane::test

/*
 * Puts a test-controlled pause in front of the C library's open and open64. Both wrappers pick up
 * the optional mode, pass through the gate, then call the real function, so a held open still
 * completes with its own result. The test's calls and the opening threads meet only in one shared
 * state, guarded by its mutex and signalled through its condition variable. Arm comes first, as it
 * clears the flags of the previous hold.
 */
#include "OpenGate.h"

#include "support/EventRecorder.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>

namespace
{
struct OpenGateState
{
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, held = false, released = false, gaveUp = false;
    std::string match;
};

/** Never destroyed: a thread may still open files while the program ends. */
OpenGateState& openGateState()
{
    static auto* state = new OpenGateState();
    return *state;
}

void openGateMaybeHold (const char* path, int flags)
{
    // The access mode is a masked field, not a bit: O_RDONLY | O_CLOEXEC passes on to the gate,
    // O_RDWR returns here.
    if (path == nullptr || (flags & O_ACCMODE) != O_RDONLY)
        return;

    auto& gate = openGateState();
    std::unique_lock<std::mutex> lock (gate.mutex);

    // held stays set after the release, so one Arm holds one open and later matches pass straight
    // through.
    if (! gate.armed || gate.held || std::strstr (path, gate.match.c_str()) == nullptr)
        return;

    gate.held = true;
    gate.changed.notify_all();

    if (! gate.changed.wait_for (lock, std::chrono::milliseconds (olvane::test::OpenGate::hangGuardMs), [&] { return gate.released; }))
        gate.gaveUp = true;
}

mode_t openGateMode (int flags, va_list args)
{
    // O_TMPFILE shares bits with O_DIRECTORY, so the whole mask is compared; a plain directory
    // open carries no mode argument to read.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t) va_arg (args, int) : 0;
}
} // namespace

extern "C" int open (const char* path, int flags, ...)
{
    using Real = int (*) (const char*, int, ...);
    // RTLD_NEXT looks past this definition; an ordinary lookup could find this wrapper again and
    // recurse.
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "open"));
    va_list args;
    va_start (args, flags);
    const auto mode = openGateMode (flags, args);
    va_end (args);
    openGateMaybeHold (path, flags);
    return real (path, flags, mode);
}

extern "C" int open64 (const char* path, int flags, ...)
{
    using Real = int (*) (const char*, int, ...);
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "open64"));
    va_list args;
    va_start (args, flags);
    const auto mode = openGateMode (flags, args);
    va_end (args);
    openGateMaybeHold (path, flags);
    return real (path, flags, mode);
}

namespace olvane::test
{
void OpenGate::Arm (const std::string& pathPart)
{
    auto& gate = openGateState();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    gate.match = pathPart;
    gate.armed = true;
    gate.held = gate.released = gate.gaveUp = false;
}

bool OpenGate::IsHeld()
{
    auto& gate = openGateState();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    return gate.held;
}

bool OpenGate::WaitUntilHeld (int timeoutMs)
{
    return EventRecorder::pumpUntil ([] { return IsHeld(); }, timeoutMs);
}

void OpenGate::Release()
{
    auto& gate = openGateState();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    gate.released = true;
    gate.changed.notify_all();
}

bool OpenGate::GaveUp()
{
    auto& gate = openGateState();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    return gate.gaveUp;
}

void OpenGate::Reset()
{
    auto& gate = openGateState();
    const std::lock_guard<std::mutex> lock (gate.mutex);
    gate.armed = false;
    // The waiting thread rechecks released when woken, so the notification alone would not end its
    // hold.
    gate.released = true;
    gate.changed.notify_all();
}
} // namespace olvane::test

#pragma once

#include <string>

namespace olvane::test
{
/** Holds the real open() of a file for reading, as a stalled disk or network mount holds it: the
    test program defines open and open64 (OpenGate.cpp), so every open of the process, JUCE's
    file streams' included, comes there first. Once armed, the first open for reading of a path
    that contains the armed text waits until the test releases it, or until a generous hang
    guard gives it up (which the test then sees).

    Threads: any thread may open; the gate's own mutex guards its state, and is let go while
    the held open waits. */
struct OpenGate
{
    static void Arm (const std::string& pathPart);

    /** True once an open is held; the message loop is pumped meanwhile. */
    static bool WaitUntilHeld (int timeoutMs);

    static bool IsHeld();
    static void Release();

    /** Whether the hang guard, not the test, ended the hold. */
    static bool GaveUp();

    /** Disarms the gate and lets a held open go. */
    static void Reset();

    static constexpr int hangGuardMs = 60000;
};
} // namespace olvane::test

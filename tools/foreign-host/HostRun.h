#pragma once

// What both format hosts of olvane-foreign-host share: how a check reports, the host's own
// threads, and the numbers a note is checked against. No JUCE here: this host must see the
// plug-in as a host that is not JUCE's does.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace foreign_host
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 512;

/** The level a note of the test module's voice reaches, and the input the hosts feed in. */
constexpr float quietestNote = 0.01f;
constexpr float inputLevel = 0.5f;

/** Where the test module's gain knob, the plug-in's first parameter, stands after the start. */
constexpr float gainAtStart = 0.5f;

struct Options
{
    std::string bundle;
    std::string uri;                  ///< LV2 only
    bool listOnly = false;            ///< make one instance, print its parameter list, nothing else
    bool exitDuringCall = false;      ///< LV2 only: the process exits while a host thread calls in
    bool restoreTold = false;         ///< LV2 only: restores while the module's take of a value is held
    bool firstBlock = false;          ///< VST3 only: the host's threads meeting the first blocks, nothing else
    bool hostWord = false;            ///< VST3 only: the host's word against the plug-in's message thread, nothing else
};

/** Prints a passed or failed step; the result is `passed`. */
inline bool step (const char* format, const std::string& what, bool passed, const std::string& detail = {})
{
    std::printf ("%s: %s: %s%s%s\n", format, what.c_str(), passed ? "ok" : "FAILED", detail.empty() ? "" : ": ",
                 detail.c_str());
    std::fflush (stdout);
    return passed;
}

/** Runs `work` on a thread of its own and waits for it: the host's threads are never the
    plug-in's message thread, as in a real host. */
template <typename Work>
void onHostThread (Work&& work)
{
    std::thread thread (std::forward<Work> (work));
    thread.join();
}

/** Plays on from a block of that level, block by block (`play` returns a block's loudest
    sample), until `done` accepts a block's level, within a limit: the widget takes a host's value
    on the plug-in's message thread, a while after the block that carried it. The last level. */
template <typename Play, typename Done>
float playUntil (float level, Play&& play, Done&& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! done (level) && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        level = play();
    }

    return level;
}

inline float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;

    for (const auto s : samples)
        peak = std::isfinite (s) ? std::fmax (peak, std::fabs (s)) : INFINITY;

    return peak;
}

/** FNV-1a over a text: a short stand-in for a parameter list, to compare across starts. */
inline unsigned long long digestOf (const std::string& text)
{
    unsigned long long h = 1469598103934665603ull;

    for (const auto c : text)
        h = (h ^ (unsigned char) c) * 1099511628211ull;

    return h;
}

int runLv2 (const Options& options);
int runVst3 (const Options& options);
} // namespace foreign_host

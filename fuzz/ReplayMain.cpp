// The replay program: each fuzz target's entry point fed, once and without mutation, every file of
// the folders and files named after the target, as libFuzzer feeds one input (a copy of exactly
// its size, so that a read past its end is a fault). Built by the ordinary compiler in the test
// build, so that the suite replays every target's seeds and kept findings:
//
//   olvane_fuzz_replay <target> <file or folder>...
//
//   olvane_fuzz_replay --start-up-apart <target> <file or folder>...
//
// replays the inputs twice over and fails (status 4) when an input's first replay made many more
// allocations than its second: work done once per process that the target leaves to its first
// input instead of its LLVMFuzzerInitialize, which a fuzz run would count against that input's time.
// Allocations are counted on the replaying thread: C++'s through the program's own operator new,
// JUCE's arrays, blocks and pictures through the linker's wrapping of malloc, calloc and realloc
// (fuzz/CMakeLists.txt). A count, not a time, so that a loaded machine cannot change the verdict.
//
// A missing folder is passed over (a target may have no findings yet); no input at all is an
// error. The exit status is 0 when every input ran through; a fault the sanitizers see ends the
// program at the input named last. So does an input that takes more than its bound of processor
// time or memory, as a time-out or out-of-memory ends a libFuzzer run (its bounds, raised for a
// build with the sanitizers and no optimisation): a watching thread ends the program with status 3.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

// Each target's entry points, renamed after the target where its source is compiled into this
// program (see fuzz/CMakeLists.txt). A target without LLVMFuzzerInitialize leaves its one null.
#define OLVANE_FUZZ_REPLAY_TARGET(name)                                                             \
    extern "C" int olvane_fuzz_replay_one_##name (const uint8_t*, size_t);                         \
    extern "C" int olvane_fuzz_replay_init_##name (int*, char***) __attribute__ ((weak));
#include "FuzzReplayTargets.h"
#undef OLVANE_FUZZ_REPLAY_TARGET

namespace
{
std::atomic<long> replayAllocations { 0 };
thread_local bool replayCountsAllocations = false;
} // namespace

extern "C"
{
void* __real_malloc (size_t);
void* __real_calloc (size_t, size_t);
void* __real_realloc (void*, size_t);

void* __wrap_malloc (size_t size)
{
    if (replayCountsAllocations)
        ++replayAllocations;

    return __real_malloc (size);
}

void* __wrap_calloc (size_t count, size_t size)
{
    if (replayCountsAllocations)
        ++replayAllocations;

    return __real_calloc (count, size);
}

void* __wrap_realloc (void* p, size_t size)
{
    if (replayCountsAllocations)
        ++replayAllocations;

    return __real_realloc (p, size);
}
}

// The program's own operator new and delete, so that what C++ allocates is counted too; they pass
// on to the C library's (the sanitizer's) malloc and free.
void* operator new (size_t size)
{
    if (replayCountsAllocations)
        ++replayAllocations;

    if (auto* p = __real_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    if (replayCountsAllocations)
        ++replayAllocations;

    return __real_malloc (size == 0 ? 1 : size);
}

void* operator new[] (size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, size_t) noexcept                         { std::free (p); }
void operator delete[] (void* p, size_t) noexcept                       { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept          { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept        { std::free (p); }

namespace
{
struct ReplayTarget
{
    const char* name;
    int (*one) (const uint8_t*, size_t);
    int (*init) (int*, char***);
};

const ReplayTarget replayTargets[] {
#define OLVANE_FUZZ_REPLAY_TARGET(name) { #name, olvane_fuzz_replay_one_##name, olvane_fuzz_replay_init_##name },
#include "FuzzReplayTargets.h"
#undef OLVANE_FUZZ_REPLAY_TARGET
};

/** The files a path names: itself, or a folder's files in the order of their names (hidden ones
    left out); nothing for a path that does not exist. */
std::vector<std::filesystem::path> replayInputsOf (const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;

    if (fs::is_directory (path))
    {
        for (const auto& entry : fs::directory_iterator (path))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back (entry.path());

        std::sort (files.begin(), files.end());
    }
    else if (fs::exists (path))
    {
        files.push_back (path);
    }

    return files;
}

/** The processor time one input may take, and the memory it may add to what the program held
    before it: libFuzzer's bounds in scripts/fuzz.sh (2 s, 512 MB) with room for a build that is
    not optimised. */
constexpr double replaySecondsPerInput = 30.0;
constexpr long replayExtraBytesPerInput = 1024L * 1024 * 1024;

/** The memory the program holds now (resident). */
long replayResidentBytes()
{
    long pages = 0, resident = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (statm);
    }

    return resident * ::sysconf (_SC_PAGESIZE);
}

double replayCpuSeconds (clockid_t clock)
{
    timespec now {};
    ::clock_gettime (clock, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** Watches the replaying thread: the processor time and memory of the input it runs. Its state is
    atomics the replaying thread sets before each input; the watcher only reads them. */
class ReplayWatch
{
public:
    ReplayWatch()
    {
        ::pthread_getcpuclockid (::pthread_self(), &clock);
        watcher = std::thread ([this] { watch(); });
    }

    ~ReplayWatch()
    {
        done = true;
        watcher.join();
    }

    void starting()
    {
        startSeconds = replayCpuSeconds (clock);
        startBytes = replayResidentBytes();
        running = true;
    }

    void finished() { running = false; }

private:
    void watch()
    {
        // A look every 50 ms: the bounds are seconds and hundreds of megabytes, far beyond a look's step.
        while (! done)
        {
            ::usleep (50 * 1000);

            if (! running)
                continue;

            const auto seconds = replayCpuSeconds (clock) - startSeconds.load();
            const auto extra = replayResidentBytes() - startBytes.load();

            if (seconds > replaySecondsPerInput || extra > replayExtraBytesPerInput)
            {
                std::fprintf (stderr, "The input named last went past its bound: %.1f s of processor time, %ld MB more memory\n",
                              seconds, extra / (1024 * 1024));
                std::fflush (stderr);
                ::_exit (3);
            }
        }
    }

    clockid_t clock {};
    std::atomic<double> startSeconds { 0.0 };
    std::atomic<long> startBytes { 0 };
    std::atomic<bool> running { false }, done { false };
    std::thread watcher;
};
} // namespace

/** Whether an input's first replay made about as many allocations as its second: a few more (a
    cache's first entry for the input's own letters or pictures) are no start-up work; JUCE's font
    scan or the banner's drawings add several times an input's own. */
bool replayFirstLikeSecond (long first, long second)
{
    return first <= second + second / 4 + 64;
}

int main (int argc, char** argv)
{
    const bool startUpApart = argc > 1 && std::strcmp (argv[1], "--start-up-apart") == 0;

    if (startUpApart)
    {
        --argc;
        ++argv;
    }

    const ReplayTarget* target = nullptr;

    for (const auto& candidate : replayTargets)
        if (argc > 1 && std::strcmp (candidate.name, argv[1]) == 0)
            target = &candidate;

    if (target == nullptr)
    {
        std::fprintf (stderr, "Usage: %s <target> <file or folder>...\nTargets:", argv[0]);

        for (const auto& candidate : replayTargets)
            std::fprintf (stderr, " %s", candidate.name);

        std::fprintf (stderr, "\n");
        return 2;
    }

    std::vector<std::filesystem::path> inputs;

    for (int i = 2; i < argc; ++i)
    {
        const auto found = replayInputsOf (argv[i]);
        inputs.insert (inputs.end(), found.begin(), found.end());
    }

    if (inputs.empty())
    {
        std::fprintf (stderr, "No input to replay for %s\n", target->name);
        return 2;
    }

    if (target->init != nullptr)
        target->init (&argc, &argv);

    ReplayWatch watch;
    std::vector<long> allocations;

    for (int pass = 0; pass < (startUpApart ? 2 : 1); ++pass)
    {
        for (const auto& input : inputs)
        {
            std::ifstream in (input, std::ios::binary);
            const std::vector<char> bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };

            if (! in.good() && ! in.eof())
            {
                std::fprintf (stderr, "Could not read %s\n", input.c_str());
                return 2;
            }

            // Named before it runs: a fault ends the program with its report after this line.
            std::printf ("%s: %s (%zu bytes)\n", target->name, input.c_str(), bytes.size());
            std::fflush (stdout);

            const std::unique_ptr<uint8_t[]> copy (new uint8_t[bytes.size()]);
            std::copy (bytes.begin(), bytes.end(), copy.get());
            watch.starting();
            const auto before = replayAllocations.load();
            replayCountsAllocations = true;
            target->one (copy.get(), bytes.size());
            replayCountsAllocations = false;
            allocations.push_back (replayAllocations.load() - before);
            watch.finished();
        }
    }

    if (startUpApart)
    {
        bool apart = true;

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const auto first = allocations[i], second = allocations[i + inputs.size()];
            std::printf ("%s: %s: %ld allocations the first time, %ld the second\n", target->name, inputs[i].c_str(), first, second);

            if (! replayFirstLikeSecond (first, second))
            {
                std::fprintf (stderr, "%s: the first replay of %s did the process's start-up work\n", target->name, inputs[i].c_str());
                apart = false;
            }
        }

        if (! apart)
            return 4;
    }

    std::printf ("%s: %zu inputs replayed\n", target->name, inputs.size());
    return 0;
}

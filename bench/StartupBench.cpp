// Cold start of the program to its first painted product list, against a minimal JUCE program
// that opens a 1024 x 830 window and paints once.
//
// Each start is a new process in a home that an earlier run left: "Catalog.db" and
// "VaskelProducts.xml" of 100 or 5,000 owned products (a bundle with a Windows installer and a
// plug-in each), the licence accepted, no account signed in, and the store stand-in holding every
// answer back, so nothing from the network comes before the list. The time runs from the spawn to
// the program's start-up marker on its standard output (printed with the first paint of a list
// that shows products); the baseline's from its spawn to its first paint. Both are ended with
// SIGKILL, which writes nothing (SIGTERM quits the program the normal way, saving its files), so
// every start finds the same files. Each start's page faults up to that SIGKILL are reported
// beside its time: filling new memory a page at a time is a large part of what a start costs.
//
// Needs a display: run it as  xvfb-run -a build/release/bench/bench_startup
// OLVANE_STARTUP_PROGRAM names another build of the program to start instead of this build's, so
// that two builds can be compared on the same machine load.
#include "RatioReporter.h"
#include "SyntheticLibrary.h"
#include "app/MainComponent.h"
#include "products/ProductsManager.h"
#include "services/SettingsFile.h"
#include "services/UserDataFolder.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
struct SilentLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

/** Removes the System V shared memory that a program ended by a signal left behind. JUCE keeps a
    window's image in such a segment and marks it for removal only when the window goes, so every
    start ended by a signal would leave one; the system allows a few thousand, and once they are
    used up every JUCE window on the machine falls back to slower images (and the sanitizer builds
    report the fallback's lost bytes as leaks). Only the segments the ended process made are
    marked; the window system may still have one attached, and the system removes it when it
    lets go. */
void removeSharedMemoryLeftBy (pid_t pid)
{
    struct shminfo limits {};
    const auto highestIndex = ::shmctl (0, SHM_INFO, reinterpret_cast<struct shmid_ds*> (&limits));

    for (int index = 0; index <= highestIndex; ++index)
    {
        struct shmid_ds segment {};
        const auto id = ::shmctl (index, SHM_STAT, &segment);

        if (id >= 0 && segment.shm_cpid == pid)
            ::shmctl (id, IPC_RMID, nullptr);
    }
}

juce::File benchFolder;
std::map<int, juce::File> homes;
juce::String storeUrl;
pid_t storePid = -1;

/** Fills a home as a run of the program with n owned products would leave it. Runs in a child
    process of its own, so that the singletons start from nothing for each home. */
void prepareHome (const juce::File& home, int n)
{
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("OLVANE_SYSTEM_ROOT", home.getSiblingFile (home.getFileName() + "-system").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    ZTPrefs::Retain();
    StoreConfig::RegisterApplicationIdentity();
    ZTPrefs::getInstance()->SetStorageOptions();
    ZTInternet::addReference();
    auto* client = ZTInternet::getInstance();
    client->SetAllProductTypes (true);

    auto& catalog = client->GetCatalog();
    catalog.Initialise();

    for (int i = 0; i < n; ++i)
        SyntheticProduct (i, n).addTo (catalog);

    catalog.Write();

    {
        ProductsManager manager (*client);

        {
            const juce::ScopedLock sl (manager);
            manager.ScanProducts();
            manager.GetScanQueue().clear();
        }

        manager.WaitUntilScannerEnded (-1);
        auto settings = manager.GetSettingsCopy();
        settings.AgreedToEULA = true;
        settings.ShowHighlitedProducts = false;
        manager.SetSettings (settings);
    }   // the manager writes the product database and the settings as it goes

    ZTInternet::releaseReference();
    ZTPrefs::Release();
    juce::Logger::setCurrentLogger (nullptr);
}

bool startStore()
{
    int fromChild[2];

    if (pipe2 (fromChild, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);
    std::string program = OLVANE_STORE_SERVER_PATH, portArg = "--port", zero = "0", dataArg = "--data", data = OLVANE_DEMO_STORE_DIR;
    char* argv[] = { program.data(), portArg.data(), zero.data(), dataArg.data(), data.data(), nullptr };
    auto error = posix_spawn (&storePid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fromChild[1]);

    std::string line;
    char c = 0;
    pollfd waiting { fromChild[0], POLLIN, 0 };

    while (error == 0 && ::poll (&waiting, 1, 30000) > 0 && ::read (fromChild[0], &c, 1) == 1 && c != '\n')
        line += c;

    ::close (fromChild[0]);
    auto port = juce::String (line).fromLastOccurrenceOf (":", false, false).getIntValue();
    storeUrl = "http://127.0.0.1:" + juce::String (port);

    // Every store answer waits a minute: the list must come from the files alone.
    auto rule = R"({"path": "/api/*", "delay_ms": 60000})";
    auto reply = juce::URL (storeUrl + "/__control/rules").withPOSTData (rule)
                     .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                             .withExtraHeaders ("Content-Type: application/json"));
    return error == 0 && port > 0 && reply != nullptr;
}

/** Spawns a program with extra environment and returns the seconds until a line containing the
    marker appeared on its standard output; negative when it never did. The program is ended;
    pageFaults gets the faults it took until then. */
double timeToMarker (const std::string& program, const std::vector<std::string>& environment, const char* marker,
                     long& pageFaults)
{
    pageFaults = 0;

    int fromChild[2];

    if (pipe2 (fromChild, O_CLOEXEC) != 0)
        return -1;

    // The given variables replace the inherited ones of the same name (the first one counts).
    std::vector<std::string> env (environment.begin(), environment.end());

    for (char** e = environ; *e != nullptr; ++e)
    {
        std::string entry (*e);
        auto name = entry.substr (0, entry.find ('=') + 1);
        bool replaced = std::any_of (environment.begin(), environment.end(), [&] (auto& given) { return given.rfind (name, 0) == 0; });

        if (! replaced)
            env.push_back (entry);
    }

    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto path = program;
    char* argv[] = { path.data(), nullptr };

    pid_t pid = -1;
    auto started = std::chrono::steady_clock::now();
    auto error = posix_spawn (&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (fromChild[1]);

    std::string output;
    double seconds = -1;
    char buffer[4096];
    pollfd waiting { fromChild[0], POLLIN, 0 };

    while (error == 0 && ::poll (&waiting, 1, 60000) > 0)
    {
        auto n = ::read (fromChild[0], buffer, sizeof (buffer));

        if (n <= 0)
            break;

        output.append (buffer, (size_t) n);

        if (output.find (marker) != std::string::npos)
        {
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
            break;
        }
    }

    ::close (fromChild[0]);

    if (seconds < 0)
        std::fprintf (stderr, "%s said:\n%s\n", program.c_str(), output.c_str());

    if (pid > 0)
    {
        ::kill (pid, SIGKILL);
        struct rusage usage {};
        ::wait4 (pid, nullptr, 0, &usage);
        pageFaults = usage.ru_minflt + usage.ru_majflt;
        removeSharedMemoryLeftBy (pid);
    }

    return seconds;
}

void BM_ProgramStart (benchmark::State& state)
{
    auto home = homes[(int) state.range (0)];
    std::vector<std::string> env { "HOME=" + home.getFullPathName().toStdString(),
                                   "OLVANE_SYSTEM_ROOT=" + (home.getFullPathName() + "-system").toStdString(),
                                   "OLVANE_STORE_URL=" + storeUrl.toStdString(),
                                   "OLVANE_ELEVATE_COMMAND=",
                                   "OLVANE_STARTUP_MARKER=1" };
    const auto program = juce::SystemStats::getEnvironmentVariable ("OLVANE_STARTUP_PROGRAM", OLVANE_PROGRAM_PATH).toStdString();

    long faults = 0, totalFaults = 0;

    for (auto _ : state)
    {
        auto seconds = timeToMarker (program, env, MainComponent::startupMarkerText, faults);
        totalFaults += faults;

        if (seconds < 0)
        {
            state.SkipWithError ("the program never painted its list");
            break;
        }

        state.SetIterationTime (seconds);
    }

    state.counters["page_faults"] = benchmark::Counter ((double) totalFaults, benchmark::Counter::kAvgIterations);
}

void BM_MinimalWindow (benchmark::State& state)
{
    long faults = 0, totalFaults = 0;

    for (auto _ : state)
    {
        auto seconds = timeToMarker (OLVANE_BASELINE_PATH, {}, "baseline: first paint", faults);
        totalFaults += faults;

        if (seconds < 0)
        {
            state.SkipWithError ("the baseline never painted");
            break;
        }

        state.SetIterationTime (seconds);
    }

    state.counters["page_faults"] = benchmark::Counter ((double) totalFaults, benchmark::Counter::kAvgIterations);
}

BENCHMARK (BM_MinimalWindow)->Arg (100)->Arg (5000)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProgramStart)->Arg (100)->Arg (5000)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::fprintf (stderr, "bench_startup opens windows: run it under a display (xvfb-run -a %s)\n", argv[0]);
        return 1;
    }

    benchFolder = juce::File::createTempFile ("olvane-startup");
    benchFolder.createDirectory();

    for (int n : { 100, 5000 })
    {
        auto home = benchFolder.getChildFile ("home-" + juce::String (n));
        home.createDirectory();
        homes[n] = home;

        // Before any JUCE thread exists in this process.
        auto child = ::fork();

        if (child == 0)
        {
            prepareHome (home, n);
            ::_exit (0);
        }

        int status = 0;
        ::waitpid (child, &status, 0);

        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        {
            std::fprintf (stderr, "could not prepare the home of %d products\n", n);
            return 1;
        }
    }

    if (! startStore())
    {
        std::fprintf (stderr, "the store stand-in did not start\n");
        return 1;
    }

    auto result = olvane::bench::RatioReporter::run (argc, argv, { { "BM_ProgramStart", "BM_MinimalWindow" } }, true);

    ::kill (storePid, SIGTERM);
    ::waitpid (storePid, nullptr, 0);
    if (juce::SystemStats::getEnvironmentVariable ("OLVANE_BENCH_KEEP", {}).isEmpty())
        benchFolder.deleteRecursively();
    else
        std::printf ("kept %s\n", benchFolder.getFullPathName().toRawUTF8());

    return result;
}

// What the programs cost while nothing happens: the CPU seconds (user and system, all threads) that
// a process spends over a quiet window once it has settled, with no input, no download and nothing
// moving on screen. Measured in the same run:
//   - the product manager, signed in against the store stand-in with the demo store, its list,
//     banner and pictures in (it settles for a while after its start-up fetch ended, so that the
//     status strip has faded and the banner's pictures have come);
//   - the standalone plug-in with the tests' module, a saved session, the dummy audio device at
//     real-time pace, and no store (its sign-in check fails at once, as offline);
//   - the baseline: a bare JUCE window (bench_startup_baseline), which has JUCE's own timers only.
// The ratios are CPU seconds over the same window against the baseline's ("real time" below is
// the CPU time of the child process over the window, set as the iteration's manual time). The CPU
// time is the scheduler's count in nanoseconds of every thread (/proc/<pid>/task/*/schedstat), as a
// process at rest spends less than the 10 ms ticks of its stat file can show; the wake-ups are the
// threads' voluntary context switches (each a sleep that something ended).
//
// It needs a display: run it as
//   tests/support/virtual-display.sh run build/release/bench/bench_rest
// OLVANE_REST_PROGRAM, OLVANE_REST_STANDALONE and OLVANE_REST_BASELINE name other builds of the
// three programs to measure instead of this build's, so that two builds can be compared on the same
// machine load.
// OLVANE_REST_SECONDS sets the quiet window (default a minute; the shares per second stay within a
// few percent between 20 and 60 s, so a shorter one does for a quick look), OLVANE_REST_SETTLE_SECONDS
// the wait before it (default 15 s). After the ratios it prints each process's share of a core and
// wake-ups a second, and its busiest threads.
// Beside the standalone's device thread it prints what a bare thread of the bench costs that
// sleeps as the dummy device does between blocks (to the next 512-sample block at 44.1 kHz) and
// does nothing else, over the same window: the floor of waking once per block on this machine
// under the same load, which any audio device's thread pays.
#include "RatioReporter.h"
#include "StoreServerProcess.h"
#include "app/MainComponent.h"
#include "services/StringCipher.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace
{
double envSeconds (const char* name, double fallback)
{
    auto text = juce::SystemStats::getEnvironmentVariable (name, {});
    return text.getDoubleValue() > 0 ? text.getDoubleValue() : fallback;
}

const double quietSeconds = envSeconds ("OLVANE_REST_SECONDS", 60.0);
const double settleSeconds = envSeconds ("OLVANE_REST_SETTLE_SECONDS", 15.0);

/** CPU ticks (user + system) of a process, or of one of its threads, from its stat file. */
long long ticksOf (const juce::File& stat)
{
    auto text = stat.loadFileAsString();
    auto afterName = text.fromLastOccurrenceOf (")", false, false);
    auto fields = juce::StringArray::fromTokens (afterName, " ", "");
    fields.removeEmptyStrings();

    // After the name: state is field 3 of the file, utime 14 and stime 15.
    return fields.size() > 12 ? fields[11].getLargeIntValue() + fields[12].getLargeIntValue() : -1;
}

struct ThreadTicks
{
    juce::String name;
    long long nanos = -1;   // time on a processor (schedstat), -1 when unreadable
    long long wakes = 0;    // voluntary context switches
};

std::map<juce::String, ThreadTicks> threadTicks (pid_t pid)
{
    std::map<juce::String, ThreadTicks> result;

    for (auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
    {
        ThreadTicks t;
        t.name = task.getChildFile ("comm").loadFileAsString().trim();
        auto schedstat = juce::StringArray::fromTokens (task.getChildFile ("schedstat").loadFileAsString(), " ", "");

        if (schedstat.size() >= 1 && schedstat[0].containsOnly ("0123456789"))
            t.nanos = schedstat[0].getLargeIntValue();

        for (auto line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                t.wakes = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        result[task.getFileName()] = t;
    }

    return result;
}

/** A child process with its standard output read for markers; killed with it. */
struct Child
{
    pid_t pid = -1;
    int output = -1;
    std::string said;

    bool start (const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
    {
        std::vector<std::string> env (extraEnvironment);

        for (char** e = environ; *e != nullptr; ++e)
        {
            std::string entry (*e);
            auto name = entry.substr (0, entry.find ('=') + 1);

            if (name != "XDG_CONFIG_HOME=" && name != "XDG_DATA_HOME="
                && std::none_of (env.begin(), env.end(), [&] (auto& given) { return given.rfind (name, 0) == 0; }))
                env.push_back (entry);
        }

        std::vector<char*> envp, argv;

        for (auto& e : env)
            envp.push_back (e.data());

        envp.push_back (nullptr);
        auto args = arguments;

        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        int fromChild[2];

        if (pipe2 (fromChild, O_CLOEXEC) != 0)
            return false;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        auto error = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        ::close (fromChild[1]);
        output = fromChild[0];
        return error == 0;
    }

    /** Reads what the child says until the text has come or the time is up. */
    bool waitFor (const std::string& text, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        char buffer[4096];

        while (said.find (text) == std::string::npos)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();

            if (left <= 0)
                return false;

            pollfd waiting { output, POLLIN, 0 };

            if (::poll (&waiting, 1, (int) left) <= 0)
                continue;

            auto n = ::read (output, buffer, sizeof (buffer));

            if (n <= 0)
                return false;

            said.append (buffer, (size_t) n);
        }

        return true;
    }

    /** Keeps reading (and dropping) what the child says for a while, so it never blocks on a full pipe. */
    void drainFor (double seconds)
    {
        waitFor ("\x01never said\x01", seconds);
        said.clear();
    }

    ~Child()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        if (output >= 0)
            ::close (output);
    }
};

struct Measured
{
    double cpuSeconds = -1;
    double wakesPerSecond = 0;
    std::vector<std::pair<double, juce::String>> threads;   // share of a core, "tid name (wakes a second)"
    double deviceSeconds = -1, deviceWakes = 0;             // the dummy audio device's thread, when there is one
};

/** A thread that sleeps between blocks as DummyAudioIODevice's does at its real-time pace (the
    same wait, paced from its start) and does nothing else; it counts its own CPU time. */
struct PacedSleeper : juce::Thread
{
    static constexpr double blockMilliseconds = 1000.0 * 512 / 44100.0;

    PacedSleeper() : juce::Thread ("Paced sleeper")     { startThread (juce::Thread::Priority::highest); }
    ~PacedSleeper() override                            { stop(); }

    void stop()
    {
        signalThreadShouldExit();
        notify();
        stopThread (-1);
    }

    void run() override
    {
        const double started = juce::Time::getMillisecondCounterHiRes();
        const auto cpuBefore = threadNanos();
        juce::int64 blocks = 0;

        while (! threadShouldExit())
        {
            ++blocks;
            const double wait = started + blocks * blockMilliseconds - juce::Time::getMillisecondCounterHiRes();

            if (wait >= 1.0)
            {
                Thread::wait ((int) wait);
                wakes.fetch_add (1);
            }
        }

        cpuSeconds = (double) (threadNanos() - cpuBefore) * 1.0e-9;
        wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
    }

    static long long threadNanos()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (long long) t.tv_sec * 1000000000LL + t.tv_nsec;
    }

    std::atomic<long long> wakes { 0 };
    double cpuSeconds = 0, wallSeconds = 0;   // written by the thread as it ends, read once it has stopped
};

std::optional<std::pair<double, double>> pacedSleeperFigures;   // share of a core, CPU seconds per wake-up

std::map<std::string, Measured> measured;

/** The child's CPU seconds over the quiet window, with its output drained meanwhile. */
Measured measureQuiet (Child& child)
{
    Measured m;
    const auto stat = juce::File ("/proc/" + juce::String (child.pid) + "/stat");
    const auto before = ticksOf (stat);
    const auto threadsBefore = threadTicks (child.pid);
    child.drainFor (quietSeconds);
    const auto after = ticksOf (stat);
    const auto threadsAfter = threadTicks (child.pid);
    const auto tick = (double) sysconf (_SC_CLK_TCK);

    if (before < 0 || after < 0)
        return m;

    // The ticks' figure, unless every thread's finer count could be read.
    m.cpuSeconds = (double) (after - before) / tick;
    double nanosTotal = 0;
    bool allNanos = true;

    for (auto& [tid, t] : threadsAfter)
    {
        auto was = threadsBefore.find (tid);
        const auto nanosBefore = was != threadsBefore.end() ? was->second.nanos : 0;
        const auto wakes = (double) (t.wakes - (was != threadsBefore.end() ? was->second.wakes : 0)) / quietSeconds;
        allNanos = allNanos && t.nanos >= 0 && nanosBefore >= 0;
        const auto used = (double) (t.nanos - nanosBefore) * 1.0e-9;
        nanosTotal += used;
        m.wakesPerSecond += wakes;

        if (t.name == "Dummy audio")
        {
            m.deviceSeconds = (double) (t.nanos - nanosBefore) * 1.0e-9;
            m.deviceWakes = wakes * quietSeconds;
        }

        if (used > 0)
            m.threads.push_back ({ 100.0 * used / quietSeconds,
                                   tid + " " + t.name + " (" + juce::String (wakes, 1) + " wake-ups/s)" });
    }

    if (allNanos)
        m.cpuSeconds = nanosTotal;

    std::sort (m.threads.rbegin(), m.threads.rend());
    return m;
}

void report (benchmark::State& state, const std::string& name, const Measured& m)
{
    if (m.cpuSeconds < 0)
    {
        state.SkipWithError ("the process ended before its quiet window did");
        return;
    }

    measured[name] = m;
    // A process that used none still gets a time, so the ratio stays defined.
    state.SetIterationTime (std::max (m.cpuSeconds, 1.0e-6));
}

//==============================================================================
/** The store stand-in with the demo store, and a home in which an earlier sign-in left its
    session and the accepted licence. */
struct Store
{
    Store()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("olvane-rest-bench", "");
        folder.createDirectory();
        ::setenv ("HOME", folder.getChildFile ("bench-home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("OLVANE_SYSTEM_ROOT", folder.getChildFile ("bench-system").getFullPathName().toRawUTF8(), 1);

        if (! server.start (juce::File (OLVANE_DEMO_STORE_DIR)))
        {
            std::fprintf (stderr, "the store stand-in did not start\n");
            std::exit (1);
        }

        ZTPrefs::Retain();
        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();
        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        ZTInternet::addReference();
        auto* client = ZTInternet::getInstance();

        struct SignedIn : juce::ActionListener
        {
            void actionListenerCallback (const juce::String& message) override  { done = done || message == "logged_in" || message == "login_failed" || message == "no_internet"; }
            bool done = false;
        } signedIn;

        client->addActionListener (&signedIn);
        client->Login (nullptr, "demo@vaskel.audio", "demo-password");

        for (auto end = juce::Time::getMillisecondCounter() + 60000; ! signedIn.done && juce::Time::getMillisecondCounter() < end;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        token = client->GetAccessToken();
        client->removeActionListener (&signedIn);
        ZTInternet::releaseReference();
        ZTPrefs::Release();

        if (token.isEmpty())
        {
            std::fprintf (stderr, "could not sign in to the store stand-in\n");
            std::exit (1);
        }
    }

    ~Store()
    {
        folder.deleteRecursively();
    }

    juce::File freshProgramHome()
    {
        auto home = folder.getChildFile ("program-home");
        home.deleteRecursively();
        auto settings = home.getChildFile (".config/VaskelAudio/Olvane/Settings");
        settings.createDirectory();
        settings.getChildFile ("OlvanePrefs.xml").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DMPrefs AgreedToEULA=\"1\" ShowHighlitedProducts=\"0\"/>\r\n");
        settings.getChildFile ("Vaskel Audio Olvane.settings").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"accessToken\" val=\""
            + EncryptString (token, GetTokenCipherKey()) + "\"/>\n</PROPERTIES>\n");
        return home;
    }

    juce::File folder;
    olvane::bench::StoreServerProcess server;
    juce::String token;
};

Store& store()
{
    static Store s;
    return s;
}

//==============================================================================
void Baseline_BareJuceWindow (benchmark::State& state)
{
    for (auto _ : state)
    {
        Child child;

        if (! child.start ({ juce::SystemStats::getEnvironmentVariable ("OLVANE_REST_BASELINE", OLVANE_BASELINE_PATH).toStdString() }, {})
            || ! child.waitFor ("baseline: first paint", 60))
        {
            state.SkipWithError ("the bare window did not paint");
            break;
        }

        child.drainFor (settleSeconds);
        report (state, "bare JUCE window", measureQuiet (child));
    }
}

void ProductManager_AtRest (benchmark::State& state)
{
    auto& s = store();

    for (auto _ : state)
    {
        auto home = s.freshProgramHome();
        auto systemRoot = s.folder.getChildFile ("program-system");
        systemRoot.deleteRecursively();
        Child child;

        if (! child.start ({ juce::SystemStats::getEnvironmentVariable ("OLVANE_REST_PROGRAM", OLVANE_PROGRAM_PATH).toStdString() },
                           { "HOME=" + home.getFullPathName().toStdString(),
                             "OLVANE_SYSTEM_ROOT=" + systemRoot.getFullPathName().toStdString(),
                             "OLVANE_STORE_URL=" + s.server.baseUrl().toStdString(),
                             "OLVANE_ELEVATE_COMMAND=", "OLVANE_STARTUP_MARKER=1" })
            || ! child.waitFor (MainComponent::fetchEndMarkerText, 120))
        {
            state.SkipWithError ("the product manager's start-up fetch did not end");
            break;
        }

        child.drainFor (settleSeconds);
        report (state, "product manager", measureQuiet (child));
    }
}

void Standalone_AtRest (benchmark::State& state)
{
    auto& s = store();

    for (auto _ : state)
    {
        auto home = s.folder.getChildFile ("plugin-home");
        home.deleteRecursively();
        home.createDirectory();

        {
            Child writer;

            if (! writer.start ({ OLVANE_PLUGIN_HOST_PATH, "--home", home.getFullPathName().toStdString(), "prefs",
                                  OLVANE_TEST_MODULE, OLVANE_TEST_MODULE_RESOURCE }, {}))
            {
                state.SkipWithError ("the module's preferences could not be written");
                break;
            }

            int status = 0;
            ::waitpid (writer.pid, &status, 0);
            writer.pid = -1;
        }

        // A returning user's saved session, so no sign-in window opens over the window.
        auto found = home.findChildFiles (juce::File::findFiles, true, "ZTPlugin.settings");
        auto xml = found.isEmpty() ? nullptr : juce::parseXML (found.getFirst());

        if (xml == nullptr)
        {
            state.SkipWithError ("the standalone's preferences were not written");
            break;
        }

        for (auto [name, value] : { std::pair<juce::String, juce::String> { "username", "returning-user@vaskel.test" },
                                    { "accessToken", EncryptString ("saved-session-token", GetTokenCipherKey()) } })
        {
            auto* entry = xml->createNewChildElement ("VALUE");
            entry->setAttribute ("name", name);
            entry->setAttribute ("val", value);
        }

        xml->writeTo (found.getFirst());
        auto deviceReport = home.getChildFile ("dummy-audio-report.txt");
        Child child;

        if (! child.start ({ juce::SystemStats::getEnvironmentVariable ("OLVANE_REST_STANDALONE", OLVANE_STANDALONE_PATH).toStdString() },
                           { "HOME=" + home.getFullPathName().toStdString(), "OLVANE_DUMMY_AUDIO=realtime",
                             "OLVANE_DUMMY_AUDIO_REPORT=" + deviceReport.getFullPathName().toStdString(),
                             "OLVANE_STORE_URL=http://127.0.0.1:9", "OLVANE_TEST_MODULE_demo=on",
                             "OLVANE_TEST_MODULE_soundWidgets=on" }))
        {
            state.SkipWithError ("the standalone did not start");
            break;
        }

        // Running once its device plays: the window is up by then.
        for (int i = 0; i < 600 && ! deviceReport.loadFileAsString().contains ("open"); ++i)
            child.drainFor (0.1);

        child.drainFor (settleSeconds);
        auto sleeper = std::make_unique<PacedSleeper>();
        auto quiet = measureQuiet (child);
        sleeper->stop();

        if (sleeper->wakes > 0 && sleeper->wallSeconds > 0)
            pacedSleeperFigures = std::pair { 100.0 * sleeper->cpuSeconds / sleeper->wallSeconds,
                                              sleeper->cpuSeconds / (double) sleeper->wakes };

        report (state, "standalone", quiet);
    }
}

BENCHMARK (Baseline_BareJuceWindow)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ProductManager_AtRest)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (Standalone_AtRest)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("CPU seconds over a quiet window of %.0f s (after %.0f s to settle), each process against a bare JUCE window\n",
                 quietSeconds, settleSeconds);
    olvane::bench::RatioReporter::run (argc, argv,
                                       { { "ProductManager_AtRest", "Baseline_BareJuceWindow" },
                                         { "Standalone_AtRest", "Baseline_BareJuceWindow" } },
                                       true);

    std::printf ("\nShare of a core over the quiet window, and the busiest threads:\n");

    for (auto& [name, m] : measured)
    {
        std::printf ("  %-18s %7.3f %%  %7.1f wake-ups/s\n", name.c_str(), 100.0 * m.cpuSeconds / quietSeconds, m.wakesPerSecond);

        for (size_t i = 0; i < std::min<size_t> (m.threads.size(), 5); ++i)
            std::printf ("      %7.3f %%  %s\n", m.threads[i].first, m.threads[i].second.toRawUTF8());

        if (m.deviceSeconds >= 0 && m.deviceWakes > 0 && pacedSleeperFigures.has_value())
            std::printf ("      the dummy audio thread: %.1f us of CPU per block (a wake-up each); a bare thread of the bench that sleeps\n"
                         "      as it does between blocks: %.3f %% of a core, %.1f us per wake-up (the cost of the wake itself)\n",
                         1.0e6 * m.deviceSeconds / m.deviceWakes, pacedSleeperFigures->first, 1.0e6 * pacedSleeperFigures->second);
    }

    return 0;
}

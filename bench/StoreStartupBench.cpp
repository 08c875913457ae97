// The store client's whole start-up fetch from a stand-in store of 1,000 and 20,000 products (100
// a page) and of 5,000 products in the demo store's pages of 10 (where the cost of each request
// shows): sign-in check, user info, library, catalog and store view pages, cart and
// notifications, until the last start-up event and the catalog's merge of every page (what a
// user waits for before the list is whole). Against it: a bare
// libcurl loop in the same process sending the very requests the client sent (same addresses,
// methods, headers and bodies, read from the stand-in's request log) one after another on one
// reused handle.
//
// The reporter's ratios are of process CPU time (client / libcurl); after them this program
// prints the wall times of both and their ratio, which is what a user waits for.
//
// With a display (run it as  xvfb-run -a build/release/bench/bench_store_startup ) the real
// program is measured too: each start is a new process of this build's program in a home where an
// earlier sign-in left its session (no catalog, no product database yet), ended with SIGKILL. Its
// time runs from the moment it starts its store client to the moment its fetch has ended (the
// catalog, the library and the store view merged whole, the notifications in), both told by the
// program's start-up markers on its standard output. Against it: libcurl sending the start-up
// requests that program start sent, as above. Its wall-time ratio is the one printed as "program".
// OLVANE_STARTUP_PROGRAM names another build of the program to start instead of this build's, so
// that two builds can be compared on the same machine load.
#include "RatioReporter.h"
#include "StoreServerProcess.h"
#include "app/MainComponent.h"
#include "services/StringCipher.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** Counts the start-up's last event and the catalog's merges of the last pages. */
struct Waiter : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        if (message.endsWith ("notifications_received"))
            ++finished;
        else if (message == "full_catalog_received")
            ++catalogs;
        else if (message == "full_user_catalog_received")
            ++libraries;
        else if (message == "full_user_view_received")
            ++storeViews;
    }

    bool waitFor (std::function<bool()> done, int timeoutMs = 600000)
    {
        auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        return done();
    }

    std::atomic<int> finished { 0 }, catalogs { 0 }, libraries { 0 }, storeViews { 0 };
};

struct LoggedRequest
{
    std::string method, target;
    std::vector<std::string> headers;
    juce::MemoryBlock body;
};

/** One stand-in with a synthetic store and a signed-in client pointed at it. */
struct Store
{
    Store (int products, int pageSize)
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("olvane-startup-bench", "");
        folder.createDirectory();
        ::setenv ("HOME", folder.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("OLVANE_SYSTEM_ROOT", folder.getChildFile ("system").getFullPathName().toRawUTF8(), 1);

        if (! server.start (juce::File (OLVANE_DEMO_STORE_DIR),
                            { "--synthetic-products", std::to_string (products), "--page-size", std::to_string (pageSize) }))
        {
            std::fprintf (stderr, "the store stand-in did not start\n");
            std::exit (1);
        }

        // The client logs every page it reads; as in the program, that goes to a file.
        logger = std::make_unique<juce::FileLogger> (folder.getChildFile ("olvane.log"), "store start-up benchmark");
        juce::Logger::setCurrentLogger (logger.get());

        ZTPrefs::Retain();
        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();

        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        ZTInternet::addReference();
        client = ZTInternet::getInstance();
        client->SetAllProductTypes (true);
        client->addActionListener (&waiter);
        client->GetCatalog().addActionListener (&waiter);

        auto settings = CatalogSettings::FromPreferences();
        settings.updateMode = CatalogSettings::neverUpdate;
        client->GetCatalog().SetSettings (settings);

        // The first start-up (with the sign-in) is not measured.
        client->Login (nullptr, "demo@vaskel.audio", "demo-password");

        if (! waiter.waitFor ([this] { return waiter.finished > 0; }, 120000))
        {
            std::fprintf (stderr, "could not sign in to the store stand-in\n");
            std::exit (1);
        }
    }

    ~Store()
    {
        client->removeActionListener (&waiter);
        client->GetCatalog().removeActionListener (&waiter);
        ZTInternet::releaseReference();
        ZTPrefs::Release();
        juce::Logger::setCurrentLogger (nullptr);
        logger.reset();
        folder.deleteRecursively();
    }

    /** One whole start-up of the signed-in client, as when the program starts with a stored
        token; false when it did not end. */
    bool startUp()
    {
        auto before = waiter.finished.load();
        auto catalogs = waiter.catalogs.load(), libraries = waiter.libraries.load(), storeViews = waiter.storeViews.load();
        client->Start (nullptr, true, true, true);

        // The requests end before the catalog, on the message thread, has merged the last pages.
        return waiter.waitFor ([&]
        {
            return waiter.finished > before && waiter.catalogs > catalogs && waiter.libraries > libraries
                && waiter.storeViews > storeViews;
        }) && client->IsCatalogComplete() && client->IsUserProductsComplete();
    }

    void clearLog()      { control ("POST", "/__control/log/clear"); }

    /** The store requests the stand-in received since the log was cleared, oldest first. */
    std::vector<LoggedRequest> loggedRequests()
    {
        std::vector<LoggedRequest> result;
        auto log = juce::JSON::parse (control ("GET", "/__control/log"));

        if (auto* requests = log["requests"].getArray())
        {
            for (auto& entry : *requests)
            {
                LoggedRequest request;
                request.method = entry["method"].toString().toStdString();
                request.target = entry["target"].toString().toStdString();

                if (auto* headers = entry["headers"].getArray())
                    for (auto& header : *headers)
                        if (! header[0].toString().equalsIgnoreCase ("Host") && ! header[0].toString().equalsIgnoreCase ("Content-Length"))
                            request.headers.push_back ((header[0].toString() + ": " + header[1].toString()).toStdString());

                juce::MemoryOutputStream body (request.body, false);
                juce::Base64::convertFromBase64 (body, entry["body_base64"].toString());
                result.push_back (std::move (request));
            }
        }

        return result;
    }

    juce::String control (const char* method, const char* path)
    {
        auto url = juce::URL (server.baseUrl() + path);

        if (juce::String (method) == "POST")
            url = url.withPOSTData ("{}");

        int status = 0;
        auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                 .withExtraHeaders ("Content-Type: application/json")
                                                 .withStatusCode (&status));
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }

    /** A home where the program's earlier sign-in left its session and the accepted licence;
        each program start gets a fresh copy of it. */
    juce::File programHome()
    {
        auto home = folder.getChildFile ("program-home");

        if (! home.isDirectory())
        {
            auto settings = home.getChildFile (".config/VaskelAudio/Olvane/Settings");
            settings.createDirectory();
            settings.getChildFile ("OlvanePrefs.xml").replaceWithText (
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DMPrefs AgreedToEULA=\"1\" ShowHighlitedProducts=\"0\"/>\r\n");
            settings.getChildFile ("Vaskel Audio Olvane.settings").replaceWithText (
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"accessToken\" val=\""
                + EncryptString (client->GetAccessToken(), GetTokenCipherKey()) + "\"/>\n</PROPERTIES>\n");
        }

        return home;
    }

    juce::File folder;
    std::unique_ptr<juce::FileLogger> logger;
    olvane::bench::StoreServerProcess server;
    Waiter waiter;
    ZTInternet* client = nullptr;
    std::vector<LoggedRequest> startUpRequests;   // of the last measured client start-up
    std::vector<LoggedRequest> programRequests;   // of the last measured program start-up
};

std::unique_ptr<Store> store;
int storeProducts = 0, storePageSize = 0;

Store& storeWith (int products, int pageSize)
{
    // One client at a time: the client is a singleton.
    if (storeProducts != products || storePageSize != pageSize)
    {
        store.reset();
        store = std::make_unique<Store> (products, pageSize);
        storeProducts = products;
        storePageSize = pageSize;
    }

    return *store;
}

std::string caseName (const benchmark::State& state)
{
    return std::to_string (state.range (0)) + "/" + std::to_string (state.range (1));
}

std::map<std::string, std::pair<double, int>> wallTimes;   // name -> (seconds, runs)

void note (const std::string& name, double seconds)
{
    wallTimes[name].first += seconds;
    ++wallTimes[name].second;
}

size_t discard (char*, size_t size, size_t count, void*)
{
    return size * count;
}

//==============================================================================
void Client_StartUp (benchmark::State& state)
{
    auto& s = storeWith ((int) state.range (0), (int) state.range (1));

    for (auto _ : state)
    {
        state.PauseTiming();
        s.clearLog();
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        auto ok = s.startUp();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        note ("client/" + caseName (state), elapsed.count());

        if (! ok)
            state.SkipWithError ("the start-up did not end");

        state.PauseTiming();
        s.startUpRequests = s.loggedRequests();
        state.ResumeTiming();
    }

    state.counters["requests"] = (double) s.startUpRequests.size();
}

/** Sends the requests one after another on one reused libcurl handle, as often as the state
    asks, and notes the wall times under the name. */
void replayWithLibcurl (benchmark::State& state, Store& s, const std::vector<LoggedRequest>& requests, const std::string& name)
{
    if (requests.empty())
    {
        state.SkipWithError ("no start-up to repeat");
        return;
    }

    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        auto* curl = curl_easy_init();
        bool ok = true;

        for (auto& request : requests)
        {
            curl_slist* headers = nullptr;

            for (auto& header : request.headers)
                headers = curl_slist_append (headers, header.c_str());

            auto address = s.server.baseUrl().toStdString() + request.target;
            curl_easy_setopt (curl, CURLOPT_URL, address.c_str());
            curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, discard);

            if (request.method == "POST")
            {
                curl_easy_setopt (curl, CURLOPT_POSTFIELDS, request.body.getData());
                curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.body.getSize());
            }
            else
            {
                curl_easy_setopt (curl, CURLOPT_HTTPGET, 1L);
            }

            ok = curl_easy_perform (curl) == CURLE_OK && ok;
            curl_easy_setopt (curl, CURLOPT_HTTPHEADER, nullptr);
            curl_slist_free_all (headers);
        }

        curl_easy_cleanup (curl);
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        note (name + "/" + caseName (state), elapsed.count());

        if (! ok)
            state.SkipWithError ("a libcurl request failed");
    }
}

void Baseline_Libcurl (benchmark::State& state)
{
    auto& s = storeWith ((int) state.range (0), (int) state.range (1));
    replayWithLibcurl (state, s, s.startUpRequests, "libcurl");
}

//==============================================================================
/** Starts the program in a fresh copy of the home and returns the seconds from its fetch-start
    marker to its fetch-end marker; negative when it did not get there. The program is ended with
    SIGKILL, which writes nothing. */
double programFetchSeconds (Store& s)
{
    auto home = s.folder.getChildFile ("program-run");
    home.deleteRecursively();
    s.programHome().copyDirectoryTo (home);
    auto systemRoot = s.folder.getChildFile ("program-system");
    systemRoot.deleteRecursively();

    std::vector<std::string> env { "HOME=" + home.getFullPathName().toStdString(),
                                   "OLVANE_SYSTEM_ROOT=" + systemRoot.getFullPathName().toStdString(),
                                   "OLVANE_STORE_URL=" + s.server.baseUrl().toStdString(),
                                   "OLVANE_ELEVATE_COMMAND=",
                                   "OLVANE_STARTUP_MARKER=1" };

    for (char** e = environ; *e != nullptr; ++e)
    {
        std::string entry (*e);
        auto name = entry.substr (0, entry.find ('=') + 1);

        if (std::none_of (env.begin(), env.end(), [&] (auto& given) { return given.rfind (name, 0) == 0; }))
            env.push_back (entry);
    }

    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    int fromChild[2];

    if (pipe2 (fromChild, O_CLOEXEC) != 0)
        return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto program = juce::SystemStats::getEnvironmentVariable ("OLVANE_STARTUP_PROGRAM", OLVANE_PROGRAM_PATH).toStdString();
    char* argv[] = { program.data(), nullptr };
    pid_t pid = -1;
    auto error = posix_spawn (&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (fromChild[1]);

    std::string output;
    std::optional<std::chrono::steady_clock::time_point> started;
    double seconds = -1;
    char buffer[4096];
    pollfd waiting { fromChild[0], POLLIN, 0 };

    while (error == 0 && seconds < 0 && ::poll (&waiting, 1, 600000) > 0)
    {
        auto n = ::read (fromChild[0], buffer, sizeof (buffer));

        if (n <= 0)
            break;

        output.append (buffer, (size_t) n);

        if (! started && output.find (MainComponent::fetchStartMarkerText) != std::string::npos)
            started = std::chrono::steady_clock::now();

        if (started && output.find (MainComponent::fetchEndMarkerText) != std::string::npos)
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - *started).count();
    }

    ::close (fromChild[0]);

    if (pid > 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    if (seconds < 0)
        std::fprintf (stderr, "the program said:\n%s\n", output.c_str());

    return seconds;
}

/** The requests of the program's start-up fetch, without what its views asked for meanwhile
    (images) and the order of its own free item. */
std::vector<LoggedRequest> startUpFetchRequests (const std::vector<LoggedRequest>& all)
{
    std::vector<LoggedRequest> result;

    for (auto& request : all)
    {
        auto path = request.target.substr (0, request.target.find ('?'));

        if (path == "/api/oauth/token/check" || path == "/api/me" || path == "/api/v3/library" || path == "/api/products"
            || path == "/api/me/product-prices" || path == "/api/cart" || path == "/api/notifications")
            result.push_back (request);
    }

    return result;
}

void Program_StartUp (benchmark::State& state)
{
    auto& s = storeWith ((int) state.range (0), (int) state.range (1));

    for (auto _ : state)
    {
        s.clearLog();
        auto seconds = programFetchSeconds (s);

        if (seconds < 0)
        {
            state.SkipWithError ("the program's start-up fetch did not end");
            break;
        }

        state.SetIterationTime (seconds);
        note ("program/" + caseName (state), seconds);
        s.programRequests = startUpFetchRequests (s.loggedRequests());
    }

    state.counters["requests"] = (double) s.programRequests.size();
}

void Baseline_ProgramLibcurl (benchmark::State& state)
{
    auto& s = storeWith ((int) state.range (0), (int) state.range (1));
    replayWithLibcurl (state, s, s.programRequests, "program-libcurl");
}
} // namespace

// The client first: the baseline repeats the requests of its last start-up. The two take turns,
// one start-up each, so that a change in the machine's load meets both alike; the wall times
// printed at the end add up every turn.
static void registerTurns()
{
    // Products and page size: the store of 100-item pages, and the demo store's 10-item pages.
    const std::pair<int, int> cases[] = { { 1000, 100 }, { 20000, 100 }, { 5000, 10 } };

    const bool withProgram = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();

    if (! withProgram)
        std::fprintf (stderr, "no display: the real program is not measured (run this under xvfb-run -a)\n");

    for (auto [products, pageSize] : cases)
    {
        for (int turn = 0; turn < 3; ++turn)
        {
            benchmark::RegisterBenchmark ("Client_StartUp", Client_StartUp)
                ->Args ({ products, pageSize })->Iterations (1)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark ("Baseline_Libcurl", Baseline_Libcurl)
                ->Args ({ products, pageSize })->Iterations (1)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);

            if (withProgram)
            {
                benchmark::RegisterBenchmark ("Program_StartUp", Program_StartUp)
                    ->Args ({ products, pageSize })->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
                benchmark::RegisterBenchmark ("Baseline_ProgramLibcurl", Baseline_ProgramLibcurl)
                    ->Args ({ products, pageSize })->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
            }
        }
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    curl_global_init (CURL_GLOBAL_DEFAULT);
    registerTurns();
    olvane::bench::RatioReporter::run (argc, argv, { { "Client_StartUp", "Baseline_Libcurl" } });
    store.reset();

    std::printf ("\nWall time of one start-up (same server, same run):\n");

    for (auto name : { "1000/100", "20000/100", "5000/10" })
    {
        auto client = wallTimes["client/" + std::string (name)], curl = wallTimes["libcurl/" + std::string (name)];

        if (client.second > 0 && curl.second > 0)
            std::printf ("  %9s (products/page size): client %8.1f ms, libcurl %8.1f ms, client / libcurl = %.2f\n", name,
                         1000.0 * client.first / client.second, 1000.0 * curl.first / curl.second,
                         (client.first / client.second) / (curl.first / curl.second));

        auto program = wallTimes["program/" + std::string (name)], programCurl = wallTimes["program-libcurl/" + std::string (name)];

        if (program.second > 0 && programCurl.second > 0)
            std::printf ("  %9s (products/page size): program %7.1f ms, libcurl %8.1f ms, program / libcurl = %.2f\n", name,
                         1000.0 * program.first / program.second, 1000.0 * programCurl.first / programCurl.second,
                         (program.first / program.second) / (programCurl.first / programCurl.second));
    }

    curl_global_cleanup();
    return 0;
}

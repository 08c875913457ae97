// One product file of 64 and 256 MiB downloaded from the store stand-in on loopback: through the
// store client's download path (queue, worker, what has arrived appended to the open partial file
// up to 1 MiB a pass, the record's download fields updated ten times a second, hand-over, events on
// the message thread), with libcurl directly into a file, and with the curl program ("curl -o"),
// in the same run against the same server.
//
// The ratios the reporter prints are of process CPU time (client / libcurl). After them this
// program prints the throughput of each (wall time, MiB/s) and the client's as a share of
// libcurl's, and "peak_rss_KiB": how far the process's resident memory rose above its level before
// the download (the kernel's high-water mark, reset per download). It should not grow with the file.
#include "RatioReporter.h"
#include "StoreServerProcess.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

namespace
{
constexpr juce::int64 mebibyte = 1024 * 1024;

/** Resident memory in bytes: now (VmRSS) or the high-water mark (VmHWM). */
juce::int64 residentBytes (const char* key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (key, 0) == 0)
            return std::atoll (line.c_str() + std::strlen (key)) * 1024;

    return 0;
}

/** Writes back what earlier downloads left in the page cache, so each run starts from the same
    state of the disk (the previous run's file is deleted before, outside the timing). */
void settleDisk()
{
    ::sync();
}

/** Starts measuring a new peak: the kernel forgets the old high-water mark. */
void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

//==============================================================================
/** Notes when the client announces a saved or failed download. */
struct Waiter : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        if (message.startsWith ("product_saved_"))
            saved = true;
        else if (message.startsWith ("download_failed_file_") || message == "all_product_downloads_done")
            failed = message;
        else if (message.endsWith ("notifications_received"))
            startedUp = true;
    }

    bool waitFor (std::function<bool()> done, int timeoutMs = 120000)
    {
        auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return done();
    }

    std::atomic<bool> saved { false }, startedUp { false };
    juce::String failed;
};

//==============================================================================
/** Everything the benchmarks share: a temporary home, the data folder, the server and the
    signed-in client. Made on first use, gone at exit. */
struct Environment
{
    Environment()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("olvane-download-bench", "");
        folder.createDirectory();
        ::setenv ("HOME", folder.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("OLVANE_SYSTEM_ROOT", folder.getChildFile ("system").getFullPathName().toRawUTF8(), 1);

        auto data = folder.getChildFile ("store");
        juce::File (OLVANE_DEMO_STORE_DIR).copyDirectoryTo (data);
        writeFile (data.getChildFile ("files/big64.bin"), 64 * mebibyte);
        writeFile (data.getChildFile ("files/big256.bin"), 256 * mebibyte);
        data.getChildFile ("files/manifest.json").replaceWithText (R"({
            "6649": {"file": "big64.bin", "file_name": "Setup64.exe", "content_type": "application/x-dosexec"},
            "6647": {"file": "big256.bin", "file_name": "Setup256.exe", "content_type": "application/x-dosexec"}
        })");

        if (! server.start (data))
        {
            std::fprintf (stderr, "the store stand-in did not start\n");
            std::exit (1);
        }

        ZTPrefs::Retain();
        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();

        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        ZTInternet::addReference();
        client = ZTInternet::getInstance();
        client->SetAllProductTypes (true);
        client->SetResumeDownloads (true);
        client->addActionListener (&waiter);

        // As in the product manager: nothing is downloaded by itself after the library arrives.
        auto settings = CatalogSettings::FromPreferences();
        settings.updateMode = CatalogSettings::neverUpdate;
        client->GetCatalog().SetSettings (settings);

        // The start-up requests run to their end before anything is measured.
        client->Login (nullptr, "demo@vaskel.audio", "demo");

        if (! waiter.waitFor ([this] { return waiter.startedUp.load(); }, 20000))
        {
            std::fprintf (stderr, "could not sign in to the store stand-in\n");
            std::exit (1);
        }

        curl_global_init (CURL_GLOBAL_DEFAULT);
    }

    ~Environment()
    {
        client->removeActionListener (&waiter);
        ZTInternet::releaseReference();
        ZTPrefs::Release();
        curl_global_cleanup();
        folder.deleteRecursively();
    }

    static void writeFile (const juce::File& file, juce::int64 size)
    {
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        juce::HeapBlock<char> block (mebibyte);
        juce::Random random (42);

        for (juce::int64 written = 0; written < size; written += mebibyte)
        {
            random.fillBitsRandomly (block.get(), (size_t) mebibyte);
            out.write (block.get(), (size_t) mebibyte);
        }
    }

    static juce::String idFor (juce::int64 mib) { return mib == 64 ? "6649" : "6647"; }

    juce::String downloadUrl (juce::int64 mib) const
    {
        return server.baseUrl() + "/api/products/" + idFor (mib) + "/builds/latest/download?api_version=9";
    }

    juce::File folder;
    olvane::bench::StoreServerProcess server;
    Waiter waiter;
    ZTInternet* client = nullptr;
};

// Made by main, before the benchmarks run and gone before JUCE shuts down.
Environment* sharedEnvironment = nullptr;

Environment& environment()
{
    return *sharedEnvironment;
}

struct Measured
{
    double seconds = 0;
    juce::int64 peakBytes = 0;
    int runs = 0;
};

std::map<std::string, Measured> measured;

void note (const std::string& name, double seconds, juce::int64 peakBytes)
{
    auto& m = measured[name];
    m.seconds += seconds;
    m.peakBytes = std::max (m.peakBytes, peakBytes);
    ++m.runs;
}

//==============================================================================
size_t writeToFile (char* data, size_t size, size_t count, void* file)
{
    return std::fwrite (data, size, count, static_cast<FILE*> (file)) * size;
}

void Baseline_Libcurl (benchmark::State& state)
{
    auto& env = environment();
    auto mib = state.range (0);
    auto target = env.folder.getChildFile ("curl.bin");
    auto token = "Authorization: Bearer " + env.client->GetAccessToken();

    for (auto _ : state)
    {
        state.PauseTiming();
        target.deleteFile();
        settleDisk();
        state.ResumeTiming();

        resetPeak();
        auto before = residentBytes ("VmRSS:");
        auto start = std::chrono::steady_clock::now();

        auto* file = std::fopen (target.getFullPathName().toRawUTF8(), "wb");
        auto* curl = curl_easy_init();
        curl_slist* headers = curl_slist_append (nullptr, token.toRawUTF8());
        curl_easy_setopt (curl, CURLOPT_URL, env.downloadUrl (mib).toRawUTF8());
        curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt (curl, CURLOPT_WRITEDATA, file);
        auto result = curl_easy_perform (curl);
        curl_slist_free_all (headers);
        curl_easy_cleanup (curl);
        std::fclose (file);

        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        note ("libcurl/" + std::to_string (mib), elapsed.count(), residentBytes ("VmHWM:") - before);

        if (result != CURLE_OK || target.getSize() != mib * mebibyte)
            state.SkipWithError ("libcurl download failed");
    }

    state.counters["peak_rss_KiB"] = (double) measured["libcurl/" + std::to_string (mib)].peakBytes / 1024.0;
    state.SetBytesProcessed ((int64_t) state.iterations() * mib * mebibyte);
}

/** The curl program writing the file with "-o": its time is wall time (its CPU time is a child's,
    which the process clock does not see). */
void Baseline_CurlProgram (benchmark::State& state)
{
    auto& env = environment();
    auto mib = state.range (0);
    auto target = env.folder.getChildFile ("curl-program.bin");
    auto token = "Authorization: Bearer " + env.client->GetAccessToken();

    for (auto _ : state)
    {
        state.PauseTiming();
        target.deleteFile();
        settleDisk();
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();

        juce::ChildProcess curl;
        auto ok = curl.start (juce::StringArray { "curl", "--silent", "--fail", "--header", token, "--output",
                                                  target.getFullPathName(), env.downloadUrl (mib) }, 0)
                  && curl.waitForProcessToFinish (120000) && curl.getExitCode() == 0;

        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        note ("curl -o/" + std::to_string (mib), elapsed.count(), 0);

        if (! ok || target.getSize() != mib * mebibyte)
            state.SkipWithError ("curl -o failed");
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * mib * mebibyte);
}

void Client_DownloadProduct (benchmark::State& state)
{
    auto& env = environment();
    auto mib = state.range (0);

    ProductRecord record;
    record.productID = Environment::idFor (mib);
    record.name = "Benchmark " + juce::String (mib) + " MiB";
    record.productType = "software";
    record.compatibleBuild = 24;
    record.download_size = mib * mebibyte;
    env.client->GetCatalog().AddOrUpdateProduct (record);

    for (auto _ : state)
    {
        state.PauseTiming();
        env.client->GetCatalog().GetUnfinishedDownloadFile (record, false).deleteFile();
        settleDisk();
        state.ResumeTiming();

        env.waiter.saved = false;
        env.waiter.failed = {};
        resetPeak();
        auto before = residentBytes ("VmRSS:");
        auto start = std::chrono::steady_clock::now();

        // A fresh record each time: nothing to resume, the partial file is started anew.
        env.client->DownloadProduct (record);
        // The product is saved before the batch ends; an end without it is a failure.
        auto ok = env.waiter.waitFor ([&] { return env.waiter.saved.load() || env.waiter.failed.isNotEmpty(); }) && env.waiter.saved;

        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        note ("client/" + std::to_string (mib), elapsed.count(), residentBytes ("VmHWM:") - before);

        if (! ok || env.client->GetCatalog().GetUnfinishedDownloadFile (record, false).getSize() != mib * mebibyte)
            state.SkipWithError ("client download failed");
    }

    state.counters["peak_rss_KiB"] = (double) measured["client/" + std::to_string (mib)].peakBytes / 1024.0;
    state.SetBytesProcessed ((int64_t) state.iterations() * mib * mebibyte);
}
} // namespace

// Taking turns, so neither always meets the disk right after the other's writes.
BENCHMARK (Baseline_CurlProgram)->Arg (64)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (Baseline_Libcurl)->Arg (64)->Iterations (3)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (Client_DownloadProduct)->Arg (64)->Iterations (3)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (Baseline_CurlProgram)->Arg (256)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (Baseline_Libcurl)->Arg (256)->Iterations (3)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (Client_DownloadProduct)->Arg (256)->Iterations (3)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto env = std::make_unique<Environment>();
    sharedEnvironment = env.get();
    olvane::bench::RatioReporter::run (argc, argv, { { "Client_DownloadProduct", "Baseline_Libcurl" } });

    std::printf ("\nThroughput (wall time, same server, same run):\n");

    for (auto mib : { 64, 256 })
    {
        auto client = measured["client/" + std::to_string (mib)], curl = measured["libcurl/" + std::to_string (mib)];

        if (client.runs == 0 || curl.runs == 0)
            continue;

        auto clientRate = (double) mib * client.runs / client.seconds, curlRate = (double) mib * curl.runs / curl.seconds;
        std::printf ("  %3d MiB: client %7.0f MiB/s, libcurl %7.0f MiB/s, client / libcurl = %.2f; peak resident memory rise: client %.0f KiB, libcurl %.0f KiB\n",
                     mib, clientRate, curlRate, clientRate / curlRate,
                     (double) client.peakBytes / 1024.0, (double) curl.peakBytes / 1024.0);

        if (auto program = measured["curl -o/" + std::to_string (mib)]; program.runs > 0)
            std::printf ("           curl -o %7.0f MiB/s; time of the client / time of curl -o = %.2f (wall)\n",
                         (double) mib * program.runs / program.seconds,
                         (client.seconds / client.runs) / (program.seconds / program.runs));
    }

    sharedEnvironment = nullptr;
    env.reset();
    return 0;
}

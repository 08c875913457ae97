#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace olvane::bench
{
/** Runs the registered benchmarks with the console output, then prints each measured benchmark's
    time as a ratio of its baseline's time at the same argument ("Name/arg"), measured in the same
    run. A ratio of 1.10 means 10 % slower than the baseline. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    /** pairs: (benchmark name, baseline name), without the "/arg" suffix. With realTime the
        wall-clock times are compared (for benchmarks that time other processes). */
    explicit RatioReporter (std::vector<std::pair<std::string, std::string>> pairsToCompare, bool realTime = false)
        : pairs (std::move (pairsToCompare)), compareRealTime (realTime) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (auto& run : runs)
            if (! run.error_occurred && run.run_type == Run::RT_Iteration)
            {
                // In seconds: a benchmark and its baseline may report in different units.
                const double inUnit = compareRealTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
                times[run.benchmark_name()] = inUnit / benchmark::GetTimeUnitMultiplier (run.time_unit);
            }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printf ("\nRatios against the baseline (%s time, same run):\n", compareRealTime ? "wall-clock" : "CPU");

        for (auto& [name, baseline] : pairs)
        {
            for (auto& [full, time] : times)
            {
                if (full.rfind (name, 0) != 0 || (full.size() > name.size() && full[name.size()] != '/'))
                    continue;

                auto suffix = full.substr (name.size());
                auto base = times.find (baseline + suffix);

                if (base != times.end() && base->second > 0)
                    printf ("  %-45s / %-35s = %.3g\n", full.c_str(), (baseline + suffix).c_str(), time / base->second);
            }
        }
    }

    /** A main function body: parses the benchmark flags, runs everything, prints the ratios. */
    static int run (int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairsToCompare,
                    bool realTime = false)
    {
        benchmark::Initialize (&argc, argv);
        RatioReporter reporter (std::move (pairsToCompare), realTime);
        benchmark::RunSpecifiedBenchmarks (&reporter);
        benchmark::Shutdown();
        return 0;
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs;
    std::map<std::string, double> times;
    bool compareRealTime = false;
};

} // namespace olvane::bench

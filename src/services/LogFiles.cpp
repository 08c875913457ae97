/*
 * Names a new log, thins out old ones and builds the text lines that open a log. makeLogHeader
 * gathers facts from JUCE, sysconf and the user's locale, then appends what makeDisplayLines makes
 * of the current displays. Pruning orders files by modification time and falls back on their
 * names. The functions return or delete and write no log themselves; the one state kept between
 * calls is the cached display language.
 */
#include "services/LogFiles.h"

#include "services/CleanComputerName.h"

#include <algorithm>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olvane::logfiles
{
namespace
{
    // Returns 0 when the file cannot be examined, which makes pruneLogFolder treat it as older
    // than files with a normal date. Otherwise seconds and nanoseconds are joined: 5 s and
    // 123456789 ns give 5123.
    juce::int64 modificationTimeMs (const juce::File& file)
    {
        struct stat info;

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return 0;

        return (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
    }

    juce::String yesNo (bool value)
    {
        return value ? "true" : "false";
    }

    juce::int64 physicalMemoryMegabytes()
    {
        auto pages = ::sysconf (_SC_PHYS_PAGES);
        auto pageSize = ::sysconf (_SC_PAGESIZE);

        if (pages <= 0 || pageSize <= 0)
            return 0;

        // The cast widens the page count before multiplying. The division drops the fraction and 1
        // is added: 2,000,000 pages of 4096 bytes are 7812.5 MB, reported as 7813.
        return (juce::int64) pages * pageSize / (1024 * 1024) + 1;
    }
} // namespace

juce::String makeLogFileName (juce::Time startTime)
{
    return "Log" + startTime.formatted ("%Y-%m-%d_%H-%M-%S") + ".txt";
}

void pruneLogFolder (const juce::File& folder, int filesToKeep)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.txt");

    if (files.size() <= filesToKeep)
        return;

    struct Entry { juce::File file; juce::int64 time; };
    std::vector<Entry> entries;

    // Each time is read once, before sorting, so a log still being written cannot change the order
    // halfway through the sort.
    for (auto& f : files)
        entries.push_back ({ f, modificationTimeMs (f) });

    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
    {
        if (a.time != b.time)
            return a.time > b.time;

        // Names from makeLogFileName have fixed-width fields from year to second, so the greater
        // name is the later start.
        return a.file.getFileName() > b.file.getFileName();
    });

    // The newest come first, so deletion starts at index filesToKeep: with 5 files and 3 to keep,
    // entries 3 and 4 go. A negative count is taken as 0 and deletes them all.
    for (size_t i = (size_t) juce::jmax (0, filesToKeep); i < entries.size(); ++i)
        entries[i].file.deleteFile();
}

juce::String displayLanguage()
{
    // A function-local static is initialised once even when several threads arrive together; a
    // later change of the locale settings is not seen.
    static const auto language = []
    {
        auto user = ::newlocale (LC_ALL_MASK, "", (locale_t) nullptr);

        if (user == (locale_t) nullptr)
            return juce::String();

        // Both texts belong to the locale object, so they are copied into strings before it is
        // freed.
        auto result = juce::String::fromUTF8 (::nl_langinfo_l (_NL_IDENTIFICATION_LANGUAGE, user));
        auto region = juce::String::fromUTF8 (::nl_langinfo_l (_NL_IDENTIFICATION_TERRITORY, user));
        ::freelocale (user);

        return region.isNotEmpty() ? result + "-" + region : result;
    }();

    return language;
}

juce::StringArray makeLogHeader (const juce::String& fullProductName, const juce::String& version)
{
    using juce::SystemStats;
    juce::StringArray lines;

    lines.add (fullProductName + " version = " + version);
    lines.add ("O/S = " + SystemStats::getOperatingSystemName()
               + (sizeof (void*) == 8 ? " (64 bits)" : " ( 32 bits )"));
    lines.add ("Actual Computer Name = " + SystemStats::getComputerName());
    lines.add ("Clean Computer Name = " + GetCleanComputerName());
    lines.add ("Host Name = " + SystemStats::getComputerName());
    lines.add ("Display Language = " + displayLanguage());
    lines.add ("Num CPUS = " + juce::String (SystemStats::getNumCpus())
               + " # Physical CPUS = " + juce::String (SystemStats::getNumPhysicalCpus()));
    lines.add ("CPU Speed = " + juce::String (SystemStats::getCpuSpeedInMegahertz()) + " MegaHz");
    lines.add ("RAM = " + juce::String (physicalMemoryMegabytes()) + " MB");
    lines.add ("CPU Model = " + SystemStats::getCpuModel());
    lines.add ("CPU Vendor = " + SystemStats::getCpuVendor());
    lines.add ("SSE: " + yesNo (SystemStats::hasSSE())
               + ", SSE2: " + yesNo (SystemStats::hasSSE2())
               + ", SSE3: " + yesNo (SystemStats::hasSSE3())
               + ", SSE41: " + yesNo (SystemStats::hasSSE41())
               + ", SSE42: " + yesNo (SystemStats::hasSSE42())
               + ", MMX: " + yesNo (SystemStats::hasMMX()));
    lines.add ("Build = Linux");
    lines.addArray (makeDisplayLines (juce::Desktop::getInstance().getDisplays().displays));

    return lines;
}

juce::StringArray makeDisplayLines (const juce::Array<juce::Displays::Display>& displays)
{
    juce::StringArray lines;

    if (displays.isEmpty())
    {
        lines.add ("Display 0 DPI = none & scale = none");
        lines.add ("Display 0  Size = none");
        return lines;
    }

    for (int n = 0; n < displays.size(); ++n)
    {
        const auto& display = displays.getReference (n);
        // The total area includes space taken by taskbars and panels. A main 1920 by 1080 display
        // at the origin ends its line with "0 0 1920 1080 (MAIN)".
        const auto& area = display.totalArea;

        lines.add ("Display " + juce::String (n) + " DPI = " + juce::String (display.dpi)
                   + " & scale = " + juce::String (display.scale));
        lines.add ("Display " + juce::String (n) + "  Size = " + juce::String (area.getX()) + " "
                   + juce::String (area.getY()) + " " + juce::String (area.getWidth()) + " "
                   + juce::String (area.getHeight()) + (display.isMain ? " (MAIN)" : ""));
    }

    return lines;
}

} // namespace olvane::logfiles

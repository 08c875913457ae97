#include "platform/ThreadHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace
{
/** The "VmFlags" line of the mapping that holds the address, from /proc/self/smaps. */
std::string flagsOfMappingHolding (const void* address)
{
    std::ifstream smaps ("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t> (address);
    bool inside = false;

    for (std::string line; std::getline (smaps, line);)
    {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;

        if (std::istringstream range (line); line.find ('-') < line.find (' ') && (range >> std::hex >> start >> dash >> end) && dash == '-')
            inside = start <= at && at < end;
        else if (inside && line.rfind ("VmFlags:", 0) == 0)
            return line;
    }

    return {};
}
} // namespace

TEST (ThreadHeap, AThreadsOwnHeapIsAskedForHugePagesAndTheMainHeapIsLeftToTheStartUp)
{
    // The main thread is served by the main heap.
    EXPECT_FALSE (olvane::platform::AskHugePagesForThisThreadsHeap());

    // Whether a new thread's heap was asked, and the flags of the mapping its blocks come from.
    auto askOnANewThread = []
    {
        std::pair<bool, std::string> seen;

        std::thread reader ([&]
        {
            seen.first = olvane::platform::AskHugePagesForThisThreadsHeap();
            auto* block = std::malloc (4096);
            seen.second = flagsOfMappingHolding (block);
            std::free (block);
        });

        reader.join();
        return seen;
    };

    auto [advised, flags] = askOnANewThread();

    if (! advised)
        GTEST_SKIP() << "the allocator is not glibc's (a sanitizer build)";

    EXPECT_NE (flags.find (" hg"), std::string::npos) << flags;

    // A later thread, given that ended thread's heap, finds it asked already.
    auto [advisedAgain, flagsAgain] = askOnANewThread();
    EXPECT_TRUE (advisedAgain);
    EXPECT_NE (flagsAgain.find (" hg"), std::string::npos) << flagsAgain;
}

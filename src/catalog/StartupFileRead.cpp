#include "catalog/StartupFileRead.h"

#include "platform/ThreadPriority.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olvane::catalog
{
StartupFileRead::Identity StartupFileRead::IdentityOf (const struct stat& info)
{
    return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::int64) info.st_size,
             (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec };
}

StartupFileRead::StartupFileRead (const juce::File& fileToRead, juce::int64 maxBytes, std::function<void (const void*, size_t)> parse)
    : file (fileToRead)
{
    thread = std::thread ([this, maxBytes, parse = std::move (parse)]
    {
        // The message thread makes the window meanwhile, and what it does is what the start waits for.
        platform::LowerThisThreadsPriority();
        Read (maxBytes, parse);
    });
}

StartupFileRead::~StartupFileRead()
{
    Join();
}

void StartupFileRead::Join()
{
    if (thread.joinable())
        thread.join();
}

void StartupFileRead::Read (juce::int64 maxBytes, const std::function<void (const void*, size_t)>& parse)
{
    if (file == juce::File())
        return;

    auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return;

    struct stat info {};

    // The identity is that of the open file, so a file renamed over the path after the open is
    // told apart from the bytes read here.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes || info.st_size <= 0)
    {
        ::close (fd);
        return;
    }

    // Mapped with its pages filled in one go: no copy, and none of the page faults that reading
    // into fresh memory costs. The caches are only ever replaced by renaming a new file over them,
    // which leaves the mapped bytes as they are.
    auto size = (size_t) info.st_size;
    auto* mapped = ::mmap (nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close (fd);

    if (mapped == MAP_FAILED)
        return;

    identity = IdentityOf (info);
    parse (mapped, size);
    parsed = true;
    ::munmap (mapped, size);
}

bool StartupFileRead::TakeIfCurrent (const juce::File& asked)
{
    Join();

    if (taken || ! parsed || asked != file)
        return false;

    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    if (IdentityOf (info) != identity)
        return false;

    taken = true;
    return true;
}

} // namespace olvane::catalog

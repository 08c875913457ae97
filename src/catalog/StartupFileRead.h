#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <thread>

struct stat;

namespace olvane::catalog
{

/** Reads one file on a thread of its own and hands its bytes to a parser there, so that a start-up
    can read its caches while the window system starts. Whoever later reads the same file asks
    TakeIfCurrent: what the parser made stands for the file only while the file is still the one
    that was read (same path, device, inode, size and modification time). A file replaced by
    renaming another over it, or written in place, is read again by the caller, as is any file the
    read-ahead could not read whole: the caller's own path keeps its error handling and logging.

    Threads: the constructor starts the reading thread, which alone touches the bytes, the identity
    and whatever the parser fills until it ends. It runs at a lower priority than the thread that
    made it (platform::LowerThisThreadsPriority), as do the threads the parser starts.
    TakeIfCurrent and the destructor join it first, so the results pass to the owner's thread
    through the join and need no lock. The object is owned
    by one thread (the message thread at start-up). */
class StartupFileRead
{
public:
    /** parse gets the whole file on the reading thread; it is not called when the file is missing,
        unreadable, empty, not a regular file or larger than maxBytes. */
    StartupFileRead (const juce::File& file, juce::int64 maxBytes, std::function<void (const void*, size_t)> parse);
    ~StartupFileRead();

    /** Waits for the read, then true (once) when file is the file that was read and parsed and it
        has not changed since. */
    bool TakeIfCurrent (const juce::File& file);

private:
    struct Identity
    {
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = -1, modifiedNs = 0;
        bool operator== (const Identity&) const = default;
    };

    static Identity IdentityOf (const struct stat& info);

    void Read (juce::int64 maxBytes, const std::function<void (const void*, size_t)>& parse);
    void Join();

    const juce::File file;
    Identity identity;
    bool parsed = false, taken = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (StartupFileRead)
};

} // namespace olvane::catalog

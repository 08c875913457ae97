#pragma once

#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetFiles.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace olvane::test
{
/** A file whose read stalls until the test lets it go, as one on a stalled network mount does
    (a pipe or a device is refused before it is opened, so only a real read can hold the
    scanner). It is put in the database's reader; the file itself is a regular one, so the
    scanner lists it. Once let go, the read fails: a damaged file. */
class StallingFile
{
public:
    StallingFile (PresetDB& database, const juce::File& f)
        : gate (std::make_shared<Gate>()), file (f)
    {
        gate->path = f;

        if (! f.getFileName().endsWith (".xml"))
        {
            f.getParentDirectory().createDirectory();
            created = f.replaceWithText ("stall");
        }

        database.SetFileReader ([g = gate] (const juce::File& read, juce::MemoryBlock& data)
        {
            if (read != g->path)
                return olvane::presets::ReadWholeFile (read, data);

            std::unique_lock<std::mutex> guard (g->mutex);
            g->arrived = true;
            g->changed.notify_all();
            g->changed.wait (guard, [&] { return g->released; });
            return false;
        });
    }

    ~StallingFile()   { release(); }

    /** Waits until the scanner is inside the read, and keeps it there. */
    bool waitForReader (int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> guard (gate->mutex);
        return gate->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return gate->arrived; });
    }

    /** Takes the file away and lets the read go on: it fails, as a damaged file does. */
    void release()
    {
        file.deleteFile();
        const std::lock_guard<std::mutex> guard (gate->mutex);
        gate->released = true;
        gate->changed.notify_all();
    }

    bool created = true;

private:
    // Shared with the reader, which may run on after the database is gone.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        juce::File path;
        bool arrived = false, released = false;
    };

    std::shared_ptr<Gate> gate;
    juce::File file;
};

} // namespace olvane::test

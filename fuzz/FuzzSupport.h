#pragma once

// What every fuzz target shares: JUCE started once, the log kept quiet (a reader that logs each
// damaged input would spend the run writing to the terminal), and a folder of the target's own
// that stands for the user's home and the system root, for readers that take a file.
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace olvane::fuzz
{
struct QuietLogger final : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

/** The process's one set-up, made on first use: JUCE's message manager on this thread, the quiet
    log, and HOME and OLVANE_SYSTEM_ROOT below a fresh temporary folder. */
class Environment
{
public:
    static Environment& get()
    {
        // Never destroyed: at exit the readers' singletons would be shut down twice, once by their
        // owners and once by JUCE's own shutdown. Only the folder goes.
        static Environment* environment = []
        {
            auto* made = new Environment();
            std::atexit ([] { get().folder.deleteRecursively(); });
            return made;
        }();

        return *environment;
    }

    juce::File root() const { return folder; }

    /** Puts the bytes into a file below the root, making its folders, and returns it. */
    juce::File writeFile (const juce::String& relativePath, const uint8_t* data, size_t size) const
    {
        return writeFile (folder.getChildFile (relativePath), data, size);
    }

    /** Puts the bytes into that file, making its folders, and returns it. */
    static juce::File writeFile (const juce::File& file, const uint8_t* data, size_t size)
    {
        // Written in place: a temporary file renamed over it would cost more than most reads.
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        out.write (data, size);
        return file;
    }

private:
    /** Memory-backed when the system has such a folder: the readers' file operations are a large
        part of each input's time. */
    static juce::File temporaryFolder()
    {
        const juce::File shared ("/dev/shm");
        return shared.isDirectory() && shared.hasWriteAccess() ? shared : juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    Environment()
        : folder (temporaryFolder().getNonexistentChildFile ("olvane-fuzz", {}, false))
    {
        folder.createDirectory();
        ::setenv ("HOME", folder.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("OLVANE_SYSTEM_ROOT", folder.getChildFile ("system").getFullPathName().toRawUTF8(), 1);
        folder.getChildFile ("home").createDirectory();
        folder.getChildFile ("system").createDirectory();
        juce::Logger::setCurrentLogger (&logger);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger logger;
    juce::File folder;
};

} // namespace olvane::fuzz

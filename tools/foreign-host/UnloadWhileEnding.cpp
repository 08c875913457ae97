// The unload step of olvane-foreign-host (--unload-while-ending): rounds of a host that loads the
// VST3 library, makes an instance (which starts the preset scan and its disk threads), releases
// it, exits the module and closes the library, as hosts that unload their plug-ins do. The
// plug-in's disk threads are held for a while once their owner's end has woken them
// (OLVANE_TEST_DISK_WORKER_END_DELAY_MS, a busy machine that runs them late): a thread that the
// plug-in only woke and did not wait for would run on in a library that is gone, and the process
// ends with SIGSEGV. Every round waits until every thread the library started has ended, and
// checks that the library was then really unloaded (a library kept loaded would hide the fault).
// A library that says it keeps itself loaded (a disk call at the instance's end given up on a busy
// machine, by design) leaves that round unchecked, and the rounds after it go on in a fresh image
// of the process; the step fails only when no round could be checked.
//
// With --unload-after-stop, every thread of the library is also held at its very end
// (OLVANE_TEST_LIBRARY_THREAD_END_HOLD_MS), in the library's code after its owner stopped
// waiting for it, as a preempted thread is after juce::Thread::stopThread returned, and let go
// as soon as the library's unload begins: the library must stay mapped until such a thread has
// left, and unload at the next close. JUCE's own threads run no code of the plug-in's before
// their run(): the step also checks that its timer thread and the VST3 wrapper's message thread
// were among those held past the close.
#include "HostRun.h"
#include "Vst3Instance.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

using namespace Steinberg;

namespace
{
/** The threads of this process now. */
int unloadThreadCount()
{
    int count = 0;

    if (auto* tasks = ::opendir ("/proc/self/task"))
    {
        while (const auto* entry = ::readdir (tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;

        ::closedir (tasks);
    }

    return count;
}

/** The name the kernel keeps for a thread (its first 15 bytes), without the line's end. */
std::string unloadThreadName (const std::string& comm)
{
    char name[32] = {};

    if (auto* file = std::fopen (comm.c_str(), "r"))
    {
        if (std::fgets (name, sizeof (name), file) == nullptr)
            name[0] = 0;

        std::fclose (file);
    }

    return std::string (name, ::strcspn (name, "\n"));
}

/** The threads of this process now, by id, with their names. */
std::map<std::string, std::string> unloadThreadNames()
{
    std::map<std::string, std::string> names;

    if (auto* tasks = ::opendir ("/proc/self/task"))
    {
        while (const auto* entry = ::readdir (tasks))
            if (entry->d_name[0] != '.')
                names[entry->d_name] = unloadThreadName (std::string ("/proc/self/task/") + entry->d_name + "/comm");

        ::closedir (tasks);
    }

    return names;
}

/** The lines of the plug-in's logs in the home this host runs in that say the library keeps
    itself loaded for the rest of the process (a thread it gave up may still run in it), and the
    reason the last one gives. The library writes that line once per load, before the instance's
    release returns. */
int unloadKeptByLibraryLines (std::string& lastReason)
{
    static const std::string mark = "The library stays loaded: ";
    const auto* home = std::getenv ("HOME");
    int count = 0;

    if (home == nullptr)
        return 0;

    const auto folder = std::string (home) + "/.config/VaskelAudio/ZTPlugin/Logs";

    if (auto* logs = ::opendir (folder.c_str()))
    {
        while (const auto* entry = ::readdir (logs))
        {
            std::ifstream log (folder + "/" + entry->d_name);

            for (std::string line; entry->d_name[0] != '.' && std::getline (log, line);)
            {
                if (const auto at = line.find (mark); at != std::string::npos)
                {
                    ++count;
                    lastReason = line.substr (at + mark.size());
                }
            }
        }

        ::closedir (logs);
    }

    return count;
}

/** The rounds' counts, carried into a fresh image of this process (execv) when the library kept
    itself loaded: only there can the rounds after it unload it again. */
struct UnloadTallies
{
    int nextRound = 1, checked = 0, unchecked = 0, kept = 0, timerHeld = 0, messageThreadHeld = 0;

    static constexpr const char* variable = "OLVANE_FOREIGN_HOST_UNLOAD_ROUNDS";

    static UnloadTallies fromEnvironment()
    {
        UnloadTallies t;

        if (const auto* value = std::getenv (variable))
            if (std::sscanf (value, "%d %d %d %d %d %d", &t.nextRound, &t.checked, &t.unchecked, &t.kept, &t.timerHeld,
                             &t.messageThreadHeld) != 6)
                t = {};

        ::unsetenv (variable);
        return t;
    }

    void toEnvironment() const
    {
        const auto value = std::to_string (nextRound) + " " + std::to_string (checked) + " " + std::to_string (unchecked) + " "
                         + std::to_string (kept) + " " + std::to_string (timerHeld) + " " + std::to_string (messageThreadHeld);
        ::setenv (variable, value.c_str(), 1);
    }
};

/** What one round saw of JUCE's threads right after the host closed the library. */
struct JuceThreadsAtClose
{
    bool timer = false;           // "JUCE Timer"
    bool messageThread = false;   // the wrapper's message thread: see below
};

/** One round: load, one instance made and released, module exit, close. Empty when it passed,
    else what failed. With `play`, the instance is a host's whole one (component and controller,
    connected) and plays a note before it goes. With keptBy, a library that said in this round that
    it keeps itself loaded (a disk call given up on a busy machine, as designed) is no failure: the
    round could not be checked, keptBy holds the library's reason, and the library stays loaded
    for the rest of the process image. */
std::string unloadRound (const std::string& path, bool& keptAtClose, JuceThreadsAtClose& juceAtClose, bool play = false,
                         std::string* keptBy = nullptr)
{
    std::string keptReason;
    const auto keptLinesBefore = keptBy != nullptr ? unloadKeptByLibraryLines (keptReason) : 0;
    const auto threadsBefore = unloadThreadCount();
    const auto namesBefore = unloadThreadNames();
    void* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        return std::string ("load: ") + dlerror();

    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using GetFactory = IPluginFactory* (PLUGIN_API*)();
    const auto entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry"));
    const auto exitModule = reinterpret_cast<Exit> (dlsym (library, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
    IPluginFactory* factory = entry != nullptr && exitModule != nullptr && getFactory != nullptr && entry (library) ? getFactory() : nullptr;

    if (factory == nullptr)
        return "no factory";

    Vst::IComponent* component = nullptr;

    if (play)
    {
        foreign_host::Vst3Instance instance (*factory);

        if (! instance.isComplete())
            return "no instance";

        if (const auto loudest = instance.playNote(); ! (loudest > foreign_host::quietestNote && std::isfinite (loudest)))
            return "the instance played no note: loudest sample " + std::to_string (loudest);
    }

    for (int32 i = 0; i < factory->countClasses() && component == nullptr && ! play; ++i)
    {
        PClassInfo info {};
        void* made = nullptr;

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0
            && factory->createInstance (info.cid, Vst::IComponent::iid, &made) == kResultOk)
            component = static_cast<Vst::IComponent*> (made);
    }

    if (! play && (component == nullptr || component->initialize (nullptr) != kResultOk))
        return "no instance";

    // The last instance goes while its preset scan may still run, and the library with it.
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }

    factory->release();
    exitModule();
    dlclose (library);

    // The library's threads still alive after the close: each one was alive at it.
    for (const auto& [id, name] : unloadThreadNames())
    {
        if (namesBefore.count (id) != 0)
            continue;

        juceAtClose.timer = juceAtClose.timer || name == "JUCE Timer";

        // JUCE names it "JUCE Plugin Message Thread", longer than the kernel keeps, so it goes on
        // with the name of the thread that made it in createInstance: this one.
        juceAtClose.messageThread = juceAtClose.messageThread || name == unloadThreadName ("/proc/self/comm");
    }

    if (void* kept = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        keptAtClose = true;
        dlclose (kept);
    }

    // Every thread the library started ends: on its own, or it runs into unmapped code and the
    // process ends here. The threads end by themselves; this only waits for the last one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (unloadThreadCount() > threadsBefore && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    if (unloadThreadCount() > threadsBefore)
    {
        std::string stillRunning;

        for (const auto& [id, name] : unloadThreadNames())
            if (namesBefore.count (id) == 0)
                stillRunning += (stillRunning.empty() ? "" : ", ") + name;

        return std::to_string (unloadThreadCount() - threadsBefore) + " thread(s) of the library still run after it was unloaded: "
             + stillRunning;
    }

    // A thread of the library still on its way out at the close kept it mapped; with that thread
    // gone, the next close unloads it, as a host's next close of any library would.
    if (void* kept = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD))
        dlclose (kept);

    if (void* stillLoaded = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose (stillLoaded);

        if (keptBy != nullptr && unloadKeptByLibraryLines (keptReason) > keptLinesBefore)
        {
            *keptBy = keptReason;
            return {};
        }

        return "the library stayed loaded after it was closed: nothing was checked";
    }

    return {};
}
/** The heap this process holds now: what the sanitizer's allocator counts as live under it,
    the C library's count of bytes in use without. */
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define FOREIGN_HOST_SANITIZED_HEAP 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define FOREIGN_HOST_SANITIZED_HEAP 1
#endif
#ifdef FOREIGN_HOST_SANITIZED_HEAP
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

/** Set for the load cycles only: see __cxa_atexit below. */
std::atomic<bool> atexitPastTheSanitizer { false };

using CxaAtexit = int (*) (void (*) (void*), void*, void*);

CxaAtexit cLibraryCxaAtexit()
{
    void* c = dlopen ("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return reinterpret_cast<CxaAtexit> (c != nullptr ? dlsym (c, "__cxa_atexit") : nullptr);
}

size_t heapInUse()
{
#ifdef FOREIGN_HOST_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    // Blocks the C library maps on their own (large ones) are not in its arenas' count.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
} // namespace

/** Every static destructor a library registers while it loads comes here: the executable offers
    this name to the libraries it loads (CMakeLists.txt). AddressSanitizer's own __cxa_atexit
    registers a second entry with no library for each one, which the C library keeps after the
    library's close: about 38 KB in every load of the plug-in, in no host without the sanitizer.
    In the load cycles the registrations go to the C library directly, so that the heap counted is
    what the plug-in and its libraries leave; otherwise they take their usual way. */
extern "C" int __cxa_atexit (void (*function) (void*), void* argument, void* library)
{
    static const auto usual = reinterpret_cast<CxaAtexit> (dlsym (RTLD_NEXT, "__cxa_atexit"));

    if (atexitPastTheSanitizer)
    {
        static const auto direct = cLibraryCxaAtexit();

        if (direct != nullptr)
            return direct (function, argument, library);
    }

    return usual (function, argument, library);
}

namespace
{
/** Runs this host again from the start with the same arguments, in a fresh image of the process;
    returns only when that failed. */
int restartThisHost (const std::string& what)
{
    std::ifstream file ("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;

    for (std::string word; std::getline (file, word, '\0');)
        words.push_back (word);

    std::vector<char*> arguments;
    for (auto& word : words)
        arguments.push_back (word.data());
    arguments.push_back (nullptr);

    if (words.empty())
        errno = ENOENT;
    else
        ::execv ("/proc/self/exe", arguments.data());

    return foreign_host::step ("vst3", what, false, std::string ("the host could not start itself again: ") + std::strerror (errno)) ? 0 : 1;
}
} // namespace

namespace foreign_host
{
std::map<std::string, std::string> threadsNow()
{
    return unloadThreadNames();
}

int libraryKeptLines (std::string& lastReason)
{
    return unloadKeptByLibraryLines (lastReason);
}

std::string libraryGoneAfterClose (const std::string& path, const std::map<std::string, std::string>& before,
                                   int keptLinesBefore, std::string& keptBy)
{
    const auto newThreads = [&before]
    {
        std::string running;

        for (const auto& [id, name] : unloadThreadNames())
            if (before.count (id) == 0)
                running += (running.empty() ? "" : ", ") + name;

        return running;
    };

    // The threads end by themselves, or run into unmapped code and end the process here.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (! newThreads().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    if (const auto running = newThreads(); ! running.empty())
        return "thread(s) of the library still run 30 s after it was closed: " + running;

    // A thread still on its way out at the close kept the library mapped; with that thread gone,
    // the next close unloads it, as a host's next close of any library would.
    if (void* kept = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD))
        dlclose (kept);

    if (void* stillLoaded = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose (stillLoaded);

        if (std::string reason; libraryKeptLines (reason) > keptLinesBefore)
        {
            keptBy = reason;
            return {};
        }

        return "the library stayed loaded after it was closed";
    }

    return {};
}

int runVst3LoadCycles (const std::string& bundle, int rounds, int early)
{
    atexitPastTheSanitizer = true;

    for (const auto* system : { "libfontconfig.so.1", "libfreetype.so.6", "libX11.so.6" })
        dlopen (system, RTLD_NOW | RTLD_GLOBAL);

    std::thread ([] {}).join();

    const auto name = bundle.substr (bundle.find_last_of ('/') + 1);
    const auto path = bundle + "/Contents/x86_64-linux/" + name.substr (0, name.size() - 5) + ".so";
    size_t afterEarly = 0;

    for (int round = 1; round <= rounds; ++round)
    {
        bool keptAtClose = false;
        JuceThreadsAtClose juceAtClose;
        std::string keptBy;

        if (const auto failure = unloadRound (path, keptAtClose, juceAtClose, true, &keptBy); ! failure.empty())
            return step ("vst3", "load cycles: round " + std::to_string (round), false, failure) ? 0 : 1;

        // A busy machine may outlast the bound of a disk call at the instance's end: the library
        // then keeps itself loaded for good, and no later round of this image unloads it. The heap
        // is measured over whole runs of rounds, so the run starts again in a fresh image.
        if (! keptBy.empty())
        {
            static constexpr const char* attemptVariable = "OLVANE_FOREIGN_HOST_LOAD_CYCLES_ATTEMPT";
            const auto* attemptValue = std::getenv (attemptVariable);
            const auto attempt = attemptValue != nullptr ? std::max (1, std::atoi (attemptValue)) : 1;
            std::printf ("vst3: load cycles: round %d of attempt %d could not be checked: the library keeps itself loaded (%s)\n",
                         round, attempt, keptBy.c_str());

            if (attempt >= 3)
                return step ("vst3", "load cycles", false, "the library kept itself loaded in each of 3 attempts") ? 0 : 1;

            ::setenv (attemptVariable, std::to_string (attempt + 1).c_str(), 1);
            std::fflush (nullptr);
            return restartThisHost ("load cycles");
        }

        if (round == early)
            afterEarly = heapInUse();
    }

    const auto afterAll = heapInUse();
    const auto grown = afterAll > afterEarly ? afterAll - afterEarly : 0;
    std::printf ("vst3: load cycles: heap in use %zu bytes after %d cycles, %zu after %d: %zu bytes per cycle\n", afterEarly,
                 early, afterAll, rounds, grown / (size_t) (rounds - early));

    // Less than 1 MB over 90 cycles, in proportion for other counts.
    const auto bound = (size_t) 1024 * 1024 * (size_t) (rounds - early) / 90;
    return step ("vst3", "load cycles: " + std::to_string (rounds) + " cycles hold less than " + std::to_string (bound / 1024) + " KB more than "
                             + std::to_string (early),
                 grown < bound, std::to_string (grown) + " bytes more") ? 0 : 1;
}

int runVst3UnloadWhileEnding (const std::string& bundle, int rounds, bool holdAfterStop)
{
    // Read by the library once per load.
    ::setenv ("OLVANE_TEST_DISK_WORKER_END_DELAY_MS", "200", 1);

    if (holdAfterStop)
        ::setenv ("OLVANE_TEST_LIBRARY_THREAD_END_HOLD_MS", "3000", 1);

    // The system libraries the plug-in draws text and windows with stay loaded, as in a host with
    // a user interface: their caches, kept for the process, are then known to the leak check.
    for (const auto* system : { "libfontconfig.so.1", "libfreetype.so.6", "libX11.so.6" })
        dlopen (system, RTLD_NOW | RTLD_GLOBAL);

    // ThreadSanitizer starts a thread of its own with the process's first new thread, for good:
    // made here, it is no thread of the library's in the rounds' counts.
    std::thread ([] {}).join();

    const std::string what = holdAfterStop ? "unload after stop" : "unload while ending";
    const auto name = bundle.substr (bundle.find_last_of ('/') + 1);
    const auto path = bundle + "/Contents/x86_64-linux/" + name.substr (0, name.size() - 5) + ".so";

    auto tallies = UnloadTallies::fromEnvironment();

    for (int round = tallies.nextRound; round <= rounds; ++round)
    {
        bool keptAtClose = false;
        JuceThreadsAtClose juceAtClose;
        std::string keptBy;
        const auto failure = unloadRound (path, keptAtClose, juceAtClose, false, &keptBy);

        if (! failure.empty())
            return step ("vst3", what + ": round " + std::to_string (round), false, failure) ? 0 : 1;

        // A busy machine may outlast the bound of a disk call at the instance's end: the library
        // then keeps itself loaded for good, and this round cannot show that it unloads. The
        // rounds after it go on in a fresh image of this process, where it loads anew.
        if (! keptBy.empty())
        {
            std::printf ("%s: round %d could not be checked: the library keeps itself loaded (%s)\n", what.c_str(), round,
                         keptBy.c_str());
            ++tallies.unchecked;

            if (round == rounds)
                break;

            tallies.nextRound = round + 1;
            tallies.toEnvironment();
            std::fflush (nullptr);

            const std::string mode = holdAfterStop ? "--unload-after-stop" : "--unload-while-ending";
            char* const arguments[] = { const_cast<char*> ("olvane-foreign-host"), const_cast<char*> ("vst3"),
                                        const_cast<char*> (bundle.c_str()), const_cast<char*> (mode.c_str()), nullptr };
            ::execv ("/proc/self/exe", arguments);
            return step ("vst3", what, false, std::string ("the host could not start itself again: ") + std::strerror (errno)) ? 0 : 1;
        }

        ++tallies.checked;
        tallies.kept += keptAtClose ? 1 : 0;
        tallies.timerHeld += juceAtClose.timer ? 1 : 0;
        tallies.messageThreadHeld += juceAtClose.messageThread ? 1 : 0;
    }

    if (tallies.checked == 0)
        return step ("vst3", what, false, "no round could be checked: the library kept itself loaded in every one") ? 0 : 1;

    const auto roundsChecked = tallies.checked;
    const auto roundsKept = tallies.kept;
    const auto roundsTimerHeld = tallies.timerHeld;
    const auto roundsMessageThreadHeld = tallies.messageThreadHeld;

    // Held for seconds, a thread of the library is still at its end when the last instance goes
    // and the host closes the library: had no round found the library kept, nothing was held.
    if (holdAfterStop && roundsKept == 0)
        return step ("vst3", what, false, "no thread of the library was held at its end when the library was closed") ? 0 : 1;

    // JUCE's threads end after their owners stopped them in the instance's release and the
    // module's exit, as the plug-in's own do; held there, they too are still alive at the close.
    if (holdAfterStop && (roundsTimerHeld == 0 || roundsMessageThreadHeld == 0))
        return step ("vst3", what, false,
                     std::string ("JUCE's ") + (roundsTimerHeld == 0 ? "timer thread" : "message thread")
                         + " was never held at its end: it does not keep the library mapped") ? 0 : 1;

    std::printf ("%s: the library stayed mapped past the host's close in %d of %d rounds"
                 " (JUCE's timer thread held past it in %d, its message thread in %d)\n",
                 what.c_str(), roundsKept, roundsChecked, roundsTimerHeld, roundsMessageThreadHeld);

    return step ("vst3", what + ": " + std::to_string (roundsChecked) + " of " + std::to_string (rounds)
                             + " rounds checked, the library unloaded and no thread of it left", true) ? 0 : 1;
}
} // namespace foreign_host

// olvane-foreign-host: loads the framework's plug-in as hosts that are not JUCE's do, with none of
// JUCE in this program: the LV2 bundle through lilv, the VST3 bundle through the bare VST3
// interfaces. Everything runs on threads of the host's own, the plug-in's message thread apart.
//
//   olvane-foreign-host lv2 BUNDLE URI [--list | --exit-during-call | --restore-told]
//   olvane-foreign-host vst3 BUNDLE [--list | --preset-stall-unload | --first-block | --host-word | --unload-while-ending | --unload-after-stop]
//
// Without an option: parameter list, the first parameter read after the start (the module's knob,
// 0.5) and a write of 0 silencing the module, a note and its level, (LV2) a parameter set by the
// host reaching the module's control, the state saved and given to a second instance, damaged
// states refused, (VST3) a state restored and a value written between activation and the first
// block kept while the host hands the plug-in's output changes back to its controller, a mono
// input with stereo output playing, the instances released. With --list: only the parameter list of one instance,
// to compare across starts. With --exit-during-call: the process exits on one thread, as Xlib's
// I/O error handler makes it when the display goes away, while a host thread calls into a live
// instance; the plug-in's own entry must still serve that call. With --restore-told: states
// restored while the test module's take of the restored value is held (the library that
// OLVANE_FOREIGN_HOST_MODULE names), then let go; every block whose patch:Set tells the host a
// value plays it. The plug-in's module and home come from the environment (HOME). With --first-block (Vst3FirstBlock.cpp): a parameter
// written, and states restored, from the host's UI thread inside and just after the first blocks,
// with the transport stopped and playing and the output changes reaching the controller at once or
// late, each a few times; the host's last word holds. With --host-word (Vst3HostWord.cpp): a
// fresh instance shows what it plays without a sync, and a save holds the writes before it. With
// --unload-while-ending
// (UnloadWhileEnding.cpp): rounds of load, instance, release and unload while the plug-in's disk
// threads are held late in their ending (--unload-after-stop: and every thread of the library at
// its very end, after its owner stopped waiting); every thread of the library must be gone and the
// library unloaded. With --load-cycles: such rounds without holds, each instance playing a
// note; the heap the process holds after them grows by less than 1 MB over 90 rounds (10 and
// 100 rounds; 3 and 12 in a build with the address sanitizer, where each round loads a library
// of some 190 MB, with the bound in proportion; --load-cycles EARLY ROUNDS: other counts).
// With --ui-waits-for-restore,
// --ui-waits-for-create and --ui-waits-for-release (Vst3UiThread.cpp, on the display DISPLAY
// names): the editor attached to a window of the host's with its run loop, so the host's UI thread
// is the plug-in's message thread, then restores, an instance made, or one released, on a worker
// the UI thread waits for; after the releases the host unloads the library (module exit, close)
// and checks that it is gone before it exits.
// Exit status 0 when every step passed, 1 otherwise, 2 on misuse.
#include "HostRun.h"

#include <cstdlib>
#include <cstring>

namespace foreign_host
{
int runVst3PresetStallUnload (const std::string& bundle);
int runVst3UnloadWhileEnding (const std::string& bundle, int rounds, bool holdAfterStop);
int runVst3LoadCycles (const std::string& bundle, int rounds, int early);
int runVst3UiWaitsForRestore (const std::string& bundle);
int runVst3UiWaitsForCreate (const std::string& bundle);
int runVst3UiWaitsForRelease (const std::string& bundle);
}

int main (int argc, char* argv[])
{
    // A preset disk call held while the last instance closes and the library is closed
    // (PresetStallUnload.cpp).
    if (argc == 4 && std::strcmp (argv[1], "vst3") == 0 && std::strcmp (argv[3], "--preset-stall-unload") == 0)
        return foreign_host::runVst3PresetStallUnload (argv[2]);

    if (argc == 4 && std::strcmp (argv[1], "vst3") == 0 && std::strcmp (argv[3], "--unload-while-ending") == 0)
        return foreign_host::runVst3UnloadWhileEnding (argv[2], 20, false);

    if (argc == 4 && std::strcmp (argv[1], "vst3") == 0 && std::strcmp (argv[3], "--unload-after-stop") == 0)
        return foreign_host::runVst3UnloadWhileEnding (argv[2], 10, true);

    if (argc == 4 && std::strcmp (argv[1], "vst3") == 0 && std::strcmp (argv[3], "--load-cycles") == 0)
    {
#if defined(__SANITIZE_ADDRESS__)
        return foreign_host::runVst3LoadCycles (argv[2], 12, 3);
#else
        return foreign_host::runVst3LoadCycles (argv[2], 100, 10);
#endif
    }

    // The host's UI thread as the plug-in's message thread, waiting for a worker (Vst3UiThread.cpp).
    if (argc == 4 && std::strcmp (argv[1], "vst3") == 0 && std::strcmp (argv[3], "--ui-waits-for-restore") == 0)
        return foreign_host::runVst3UiWaitsForRestore (argv[2]);

    if (argc == 4 && std::strcmp (argv[1], "vst3") == 0 && std::strcmp (argv[3], "--ui-waits-for-create") == 0)
        return foreign_host::runVst3UiWaitsForCreate (argv[2]);

    if (argc == 4 && std::strcmp (argv[1], "vst3") == 0 && std::strcmp (argv[3], "--ui-waits-for-release") == 0)
        return foreign_host::runVst3UiWaitsForRelease (argv[2]);

    // The same with other counts, to look at a figure: --load-cycles EARLY ROUNDS.
    if (argc == 6 && std::strcmp (argv[1], "vst3") == 0 && std::strcmp (argv[3], "--load-cycles") == 0
        && std::atoi (argv[4]) > 0 && std::atoi (argv[5]) > std::atoi (argv[4]))
        return foreign_host::runVst3LoadCycles (argv[2], std::atoi (argv[5]), std::atoi (argv[4]));

    foreign_host::Options options;
    options.listOnly = argc > 1 && std::strcmp (argv[argc - 1], "--list") == 0;
    options.exitDuringCall = argc > 1 && std::strcmp (argv[argc - 1], "--exit-during-call") == 0;
    options.restoreTold = argc > 1 && std::strcmp (argv[argc - 1], "--restore-told") == 0;
    options.firstBlock = argc > 1 && std::strcmp (argv[argc - 1], "--first-block") == 0;
    options.hostWord = argc > 1 && std::strcmp (argv[argc - 1], "--host-word") == 0;
    const int args = options.listOnly || options.exitDuringCall || options.restoreTold || options.firstBlock || options.hostWord
                         ? argc - 1 : argc;

    if (args == 4 && std::strcmp (argv[1], "lv2") == 0 && ! options.firstBlock && ! options.hostWord)
    {
        options.bundle = argv[2];
        options.uri = argv[3];
        return foreign_host::runLv2 (options);
    }

    if (args == 3 && std::strcmp (argv[1], "vst3") == 0 && ! options.exitDuringCall && ! options.restoreTold)
    {
        options.bundle = argv[2];
        return foreign_host::runVst3 (options);
    }

    std::fprintf (stderr, "usage: olvane-foreign-host lv2 BUNDLE URI [--list | --exit-during-call | --restore-told]\n"
                          "       olvane-foreign-host vst3 BUNDLE [--list | --preset-stall-unload | --first-block | --host-word"
                          " | --unload-while-ending | --unload-after-stop | --load-cycles [EARLY ROUNDS]"
                          " | --ui-waits-for-restore | --ui-waits-for-create | --ui-waits-for-release]\n");
    return 2;
}

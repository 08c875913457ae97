// A host whose UI thread is the plug-in's message thread (--ui-waits-for-restore,
// --ui-waits-for-create). The host attaches the plug-in's editor to a window of its own on the
// display and offers its run loop with the frame; JUCE's VST3 wrapper then stops its own message
// thread and runs its messages on this host's UI thread, from the run loop this file pumps. Then a
// worker restores states, or makes and releases an instance, while the UI thread waits for it (as
// a host's UI thread joins the thread it handed a session load to) and pumps nothing meanwhile.
#include "Vst3Instance.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) must not meet the interface headers.
#include <X11/Xlib.h>

// The ids of the frame's interfaces, which no other file of this program uses.
namespace Steinberg
{
DEF_CLASS_IID (IPlugFrame)

namespace Linux
{
DEF_CLASS_IID (IRunLoop)
}

namespace Vst
{
DEF_CLASS_IID (IHostApplication)
}
} // namespace Steinberg

namespace foreign_host
{
namespace
{
using Clock = std::chrono::steady_clock;

/** The host's frame around the editor, with the host's run loop: the plug-in registers its file
    descriptors and timers here, and the UI thread serves them in pump(). The frame lives on the
    UI thread's stack for the whole run; its reference count is not used to free it.

    Threads: the plug-in may register and unregister from any thread, so the lists are guarded by
    `lock`, which is never held while a handler runs (a handler may register anew). pump() runs on
    the UI thread only. */
class HostFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPlugFrame::iid))
            *object = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            *object = static_cast<Linux::IRunLoop*> (this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }

        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        const std::lock_guard<std::mutex> held (lock);
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        const std::lock_guard<std::mutex> held (lock);
        std::erase_if (handlers, [handler] (const Watch& w) { return w.handler == handler; });
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        const std::lock_guard<std::mutex> held (lock);
        const auto every = std::chrono::milliseconds (std::max<Linux::TimerInterval> (milliseconds, 1));
        timers.push_back ({ handler, every, Clock::now() + every });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        const std::lock_guard<std::mutex> held (lock);
        std::erase_if (timers, [handler] (const Timer& t) { return t.handler == handler; });
        return kResultTrue;
    }

    /** One turn of the run loop: waits up to `milliseconds` for a registered descriptor, then
        hands every readable one to its handler and runs the timers that are due. */
    void pump (int milliseconds)
    {
        std::vector<Watch> watched;
        std::vector<Linux::ITimerHandler*> due;

        {
            const std::lock_guard<std::mutex> held (lock);
            watched = handlers;
        }

        std::vector<pollfd> fds;

        for (const auto& w : watched)
            fds.push_back ({ w.fd, POLLIN, 0 });

        ::poll (fds.data(), (nfds_t) fds.size(), milliseconds);

        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                watched[i].handler->onFDIsSet (watched[i].fd);

        {
            const std::lock_guard<std::mutex> held (lock);
            const auto now = Clock::now();

            for (auto& t : timers)
                if (t.next <= now)
                {
                    t.next = now + t.every;
                    due.push_back (t.handler);
                }
        }

        for (auto* handler : due)
            handler->onTimer();
    }

    /** Pumps until `done`, within `seconds`; whether it came. */
    template <typename Done>
    bool pumpUntil (Done&& done, int seconds = 60)
    {
        const auto end = Clock::now() + std::chrono::seconds (seconds);

        while (! done())
        {
            if (Clock::now() > end)
                return false;

            pump (5);
        }

        return true;
    }

    bool hasHandlers()
    {
        const std::lock_guard<std::mutex> held (lock);
        return ! handlers.empty();
    }

private:
    struct Watch
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds every;
        Clock::time_point next;
    };

    std::mutex lock;
    std::vector<Watch> handlers;
    std::vector<Timer> timers;
};

/** The host's application object a component is initialised with: the component keeps a reference
    to it for as long as it lives, so the host sees when the plug-in let go of it and on which
    thread. Lives on the UI thread's stack for the whole run.

    Threads: counted from any thread; `lastReleaseOn` is written by the thread whose release brought
    the count back to one (the host's own reference), under `lock`. */
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid))
        {
            addRef();
            *object = static_cast<Vst::IHostApplication*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;

        if (left == 1)
        {
            const std::lock_guard<std::mutex> held (lock);
            lastReleaseOn = std::this_thread::get_id();
        }

        return (uint32) left;
    }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "olvane-foreign-host";

        for (int i = 0; i < 128; ++i)
            if ((name[i] = (Vst::TChar) text[i]) == 0)
                break;

        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kResultFalse;
    }

    /** Whether only the host holds it (the plug-in let go of every reference). */
    bool onlyTheHostHoldsIt() const { return references.load() == 1; }

    int referenceCount() const { return references.load(); }

    std::thread::id releasedOn()
    {
        const std::lock_guard<std::mutex> held (lock);
        return lastReleaseOn;
    }

private:
    std::atomic<int> references { 1 };
    std::mutex lock;
    std::thread::id lastReleaseOn;
};

/** A window of the host's own with the first instance's editor in it, its frame offering the
    host's run loop. */
struct AttachedEditor
{
    AttachedEditor (Display* x, Vst3Instance& instance, HostFrame& frame) : display (x)
    {
        view.reset (instance.controller->createView (Vst::ViewType::kEditor));

        if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return;

        ViewRect size {};
        view->getSize (&size);
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) std::max (size.getWidth(), 100),
                                      (unsigned) std::max (size.getHeight(), 100), 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        view->setFrame (&frame);
        attached = view->attached ((void*) window, kPlatformTypeX11EmbedWindowID) == kResultTrue;
    }

    ~AttachedEditor()
    {
        if (attached)
            view->removed();

        if (view != nullptr)
            view->setFrame (nullptr);

        view.reset();

        if (window != 0)
        {
            XDestroyWindow (display, window);
            XSync (display, False);
        }
    }

    Display* display;
    Ptr<IPlugView> view;
    ::Window window = 0;
    bool attached = false;
};

/** Runs `work` on a worker while this thread (the host's UI thread) waits for it, pumping
    nothing; at most `seconds`, after which the worker is left where it hangs. Whether it ended. */
template <typename Work>
bool uiWaitsFor (Work&& work, int seconds)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };

    auto shared = std::make_shared<Shared>();
    std::thread worker ([shared, &work]
    {
        work();
        const std::lock_guard<std::mutex> held (shared->lock);
        shared->done = true;
        shared->ended.notify_all();
    });

    std::unique_lock<std::mutex> held (shared->lock);

    if (! shared->ended.wait_for (held, std::chrono::seconds (seconds), [&] { return shared->done; }))
    {
        // The worker is stuck in the plug-in: it can neither be joined nor left behind a return.
        worker.detach();
        return false;
    }

    held.unlock();
    worker.join();
    return true;
}

/** A worker asks the instance for its programs, which the plug-in answers with its message thread
    held, while this thread pumps: the UI thread serves the plug-in's messages, and every message
    posted before (a state handed over) has been handled once it returns. */
bool uiServesThePluginsMessages (Vst3Instance& instance, HostFrame& frame)
{
    std::atomic<bool> answered { false };
    std::thread worker ([&] { instance.askForPrograms(); answered = true; });
    const bool served = frame.pumpUntil ([&] { return answered.load(); });

    if (! served)
    {
        worker.detach();
        return false;
    }

    worker.join();
    return true;
}

bool uiSame (double a, double b)
{
    return std::fabs (a - b) < 1.0e-6;
}

/** Plays the host's input, pumping between blocks, until the module's output stands at that gain
    (within a limit); the last level. */
float uiLevelAt (Vst3Instance& instance, HostFrame& frame, double gain)
{
    const auto quiet = [] (int, NoteList&, ChangeList&) {};
    const auto end = Clock::now() + std::chrono::seconds (20);
    instance.activate (true);
    auto level = instance.run (1, quiet);

    while (std::fabs (level - inputLevel * (float) gain) >= 0.01f && Clock::now() < end)
    {
        frame.pump (10);
        level = instance.run (1, quiet);
    }

    instance.activate (false);
    return level;
}

/** The threads of this process before the plug-in's library is loaded. ThreadSanitizer starts a
    thread of its own with the process's first new thread, for good: made here, it is none of the
    library's. */
std::map<std::string, std::string> uiThreadsBeforeTheLibrary()
{
    std::thread ([] {}).join();
    return threadsNow();
}

int uiKeptLinesBefore()
{
    std::string reason;
    return libraryKeptLines (reason);
}

struct UiHost
{
    explicit UiHost (const std::string& bundle) : module (bundle) {}

    /** The display, the first instance and its editor attached: false (reported) when any fails. */
    bool start()
    {
        if (! step ("vst3", "module loads", module.error.empty(), module.error))
            return false;

        display = XOpenDisplay (nullptr);

        if (! step ("vst3", "the host's display opens", display != nullptr))
            return false;

        instances.push_back (std::make_unique<Vst3Instance> (*module.factory));

        if (! step ("vst3", "instance is made", instances.back()->isComplete()))
            return false;

        editor = std::make_unique<AttachedEditor> (display, *instances.front(), frame);

        if (! step ("vst3", "the editor is attached to the host's window", editor->attached))
            return false;

        return step ("vst3", "the host's UI thread serves the plug-in's messages",
                     frame.hasHandlers() && uiServesThePluginsMessages (*instances.front(), frame));
    }

    /** Unloads the plug-in as a host does at its end: the editor and every instance gone, the
        module exited and the library closed. Every thread of the library then ends and the library
        is gone from the process, so the host's exit runs none of its code. A library that keeps
        itself loaded (a disk call given up on a busy machine, by design) leaves that unchecked. */
    bool unload()
    {
        editor.reset();
        instances.clear();
        module.unload();

        std::string keptBy;
        const auto failure = libraryGoneAfterClose (module.path, threadsBefore, keptLinesBefore, keptBy);

        if (! keptBy.empty())
        {
            std::printf ("vst3: the unload could not be checked: the library keeps itself loaded (%s)\n", keptBy.c_str());
            return true;
        }

        return step ("vst3", "after the module's exit and the close, no thread of the library is left and it is unloaded",
                     failure.empty(), failure);
    }

    ~UiHost()
    {
        editor.reset();
        instances.clear();

        if (display != nullptr)
            XCloseDisplay (display);
    }

    const std::map<std::string, std::string> threadsBefore = uiThreadsBeforeTheLibrary();
    const int keptLinesBefore = uiKeptLinesBefore();
    Vst3Module module;
    HostFrame frame;
    Display* display = nullptr;
    std::vector<std::unique_ptr<Vst3Instance>> instances;
    std::unique_ptr<AttachedEditor> editor;
};
} // namespace

/** Restores on a worker while the UI thread waits for it: the host's wait is far below the
    plug-in's old bound of seconds per instance, the host reads the restored values as soon as the
    worker ended, a write of the host's after the restore stands once the plug-in's message thread
    applied the state late, and an instance the host did not write plays the state. */
int runVst3UiWaitsForRestore (const std::string& bundle)
{
    constexpr int instanceCount = 3;
    constexpr double saved = 0.2, before = 0.9, writtenAfter = 0.6;
    constexpr double longestWaitSeconds = 1.0;

    UiHost host (bundle);

    if (! host.start())
        return 1;

    while ((int) host.instances.size() < instanceCount)
        host.instances.push_back (std::make_unique<Vst3Instance> (*host.module.factory));

    std::vector<std::vector<char>> states;

    for (auto& instance : host.instances)
    {
        const auto gain = instance->parameterId (0);
        instance->syncController();
        instance->controller->setParamNormalized (gain, saved);
        states.push_back (instance->saveState());
        instance->controller->setParamNormalized (gain, before);
    }

    bool passed = true;
    std::vector<double> waits (instanceCount, 0.0);
    std::vector<bool> restored (instanceCount, false);

    // The worker restores every instance; the UI thread waits for it and pumps nothing.
    const bool ended = uiWaitsFor ([&]
    {
        for (int i = 0; i < instanceCount; ++i)
        {
            auto* stream = new MemoryStream();
            stream->bytes = states[(size_t) i];
            const auto start = Clock::now();
            restored[(size_t) i] = host.instances[(size_t) i]->component->setState (stream) == kResultOk;
            waits[(size_t) i] = std::chrono::duration<double> (Clock::now() - start).count();
            stream->release();
        }
    }, 120);

    if (! step ("vst3", "the restoring worker ends while the UI thread waits for it", ended))
        std::_Exit (1);

    for (int i = 0; i < instanceCount; ++i)
    {
        // Read at once: the UI thread has not turned its run loop since the worker began.
        const auto value = host.instances[(size_t) i]->processorValueOf (host.instances[(size_t) i]->parameterId (0));
        passed &= step ("vst3", "restore " + std::to_string (i + 1) + " returns at once and the host reads its value",
                        restored[(size_t) i] && waits[(size_t) i] < longestWaitSeconds && uiSame (value, saved),
                        "waited " + std::to_string (waits[(size_t) i]) + " s, value " + std::to_string (value));
    }

    // The host writes the first instance's gain after the restore, to the controller at once and
    // to the processor with a block, before the message thread came to the restored state.
    auto& first = *host.instances.front();
    const auto gain = first.parameterId (0);
    first.controller->setParamNormalized (gain, writtenAfter);
    first.activate (true);
    first.run (1, [gain] (int, NoteList&, ChangeList& automation)
    {
        int32 index = 0;
        automation.addParameterData (gain, index)->addPoint (0, writtenAfter, index);
    });
    first.activate (false);

    passed &= step ("vst3", "the UI thread turns again and the plug-in applies the restored states",
                    uiServesThePluginsMessages (first, host.frame));

    for (int i = 0; i < instanceCount; ++i)
    {
        auto& instance = *host.instances[(size_t) i];
        const auto expected = i == 0 ? writtenAfter : saved;
        const auto value = instance.processorValueOf (instance.parameterId (0));
        const auto level = uiLevelAt (instance, host.frame, expected);
        passed &= step ("vst3", i == 0 ? "the host's write after the restore stands" : "instance " + std::to_string (i + 1) + " plays the restored state",
                        uiSame (value, expected) && std::fabs (level - inputLevel * (float) expected) < 0.01f,
                        "value " + std::to_string (value) + ", output " + std::to_string (level));
    }

    return passed ? 0 : 1;
}

/** The class id of the plug-in's audio effect (its component): false when the factory has none. */
bool uiComponentClass (IPluginFactory& factory, TUID cid)
{
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};

        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (cid, info.cid, sizeof (TUID));
            return true;
        }
    }

    return false;
}

/** Whether a fresh instance plays: once the UI thread served its messages, a gain the host writes
    (to the controller, and to the processor with a block) is what it plays. */
bool uiPlays (Vst3Instance& instance, HostFrame& frame, std::string& detail)
{
    constexpr double written = 0.6;

    if (! uiServesThePluginsMessages (instance, frame))
    {
        detail = "the UI thread could not serve the instance's messages";
        return false;
    }

    const auto gain = instance.parameterId (0);
    instance.controller->setParamNormalized (gain, written);
    instance.activate (true);
    instance.run (1, [gain] (int, NoteList&, ChangeList& automation)
    {
        int32 index = 0;
        automation.addParameterData (gain, index)->addPoint (0, written, index);
    });
    instance.activate (false);

    const auto level = uiLevelAt (instance, frame, written);
    detail = "output " + std::to_string (level);
    return std::fabs (level - inputLevel * (float) written) < 0.01f;
}

/** Makes an instance on a worker while the UI thread waits for it, pumping nothing: the plug-in
    cannot have its message thread, so the worker ends within the plug-in's bound (5 s) plus a
    margin for a loaded machine, with the creation refused and nothing handed out; once the UI
    thread turns again, nothing of the refused instance is made late (the factory's host context,
    which every instance holds, is held no more than before). An instance made on a worker while
    the UI thread turns, and one made on the UI thread after, are made and play. A worker that
    hangs is reported and the process ends at once: the hung thread holds what an orderly end
    would wait for. */
int runVst3UiWaitsForCreate (const std::string& bundle)
{
    constexpr double longestWaitSeconds = 5.0 + 3.0;

    HostApplication context;
    UiHost host (bundle);

    if (! host.start())
        return 1;

    auto& factory = *host.module.factory;
    auto factory3 = queryOf<IPluginFactory3> (&factory);
    TUID cid {};

    if (! step ("vst3", "the factory takes the host's context and names its effect",
                factory3 != nullptr && factory3->setHostContext (&context) == kResultOk && uiComponentClass (factory, cid)))
        return 1;

    const auto heldBefore = context.referenceCount();
    tresult result = kResultOk;
    void* made = &context; // the plug-in must clear it
    double waited = 0.0;

    const bool ended = uiWaitsFor ([&]
    {
        const auto start = Clock::now();
        result = factory.createInstance (cid, Vst::IComponent::iid, &made);
        waited = std::chrono::duration<double> (Clock::now() - start).count();
    }, 60);

    if (! step ("vst3", "the worker making an instance ends while the UI thread waits for it", ended,
                ended ? "" : "the worker still hangs after 60 s"))
        std::_Exit (1);

    if (result == kResultOk && made != nullptr)
        static_cast<Vst::IComponent*> (made)->release();

    bool passed = step ("vst3", "the creation is refused within the bound, with nothing handed out",
                        result != kResultOk && made == nullptr && waited < longestWaitSeconds,
                        "result " + std::to_string (result) + ", waited " + std::to_string (waited) + " s");

    passed &= step ("vst3", "the UI thread turns again and nothing of the refused instance is made",
                    uiServesThePluginsMessages (*host.instances.front(), host.frame) && context.referenceCount() == heldBefore,
                    "the host's context held " + std::to_string (context.referenceCount()) + " times, before "
                        + std::to_string (heldBefore));

    // A worker makes an instance while the UI thread turns (busy, not waiting for it).
    std::unique_ptr<Vst3Instance> fromWorker;
    std::atomic<bool> workerDone { false };
    std::thread worker ([&] { fromWorker = std::make_unique<Vst3Instance> (factory); workerDone = true; });

    const bool workerEnded = host.frame.pumpUntil ([&] { return workerDone.load(); });

    if (! step ("vst3", "a worker makes an instance while the UI thread turns", workerEnded,
                workerEnded ? "" : "the worker still hangs after 60 s"))
    {
        worker.detach();
        std::_Exit (1);
    }

    worker.join();
    std::string detail;
    passed &= step ("vst3", "the instance the worker made plays", fromWorker->isComplete() && uiPlays (*fromWorker, host.frame, detail), detail);
    fromWorker.reset();

    Vst3Instance onUi (factory);
    passed &= step ("vst3", "an instance made on the UI thread after plays", onUi.isComplete() && uiPlays (onUi, host.frame, detail), detail);
    return passed ? 0 : 1;
}

/** Releases the component alone (disconnected first), as a host that releases the component
    and the controller apart does: the controller then holds the processor's last reference. */
void releaseComponentAlone (Vst3Instance& parts)
{
    parts.componentPoint->disconnect (parts.controllerPoint.get());
    parts.controllerPoint->disconnect (parts.componentPoint.get());
    parts.componentPoint.reset();
    parts.controllerPoint.reset();
    parts.component->terminate();
    parts.processor.reset();
    parts.component.reset();
}

/** Releases instances the UI thread made on a worker while the UI thread waits for it, pumping
    nothing: the whole instance, or (even rounds) its controller alone, whose terminate lets go of
    the processor's last reference after the UI thread released the component: the worker ends
    well within a second each time; the instance's parts go once the UI thread turns again, on that
    thread (the plug-in's message thread), which the host sees by the thread that let go of the
    component's last reference to the host's application object, and every release handed over
    has run once a worker's call that holds the message thread came through; the first instance
    still plays after. Then the host unloads the plug-in (module exit, close) and exits: no thread
    of the library is left and the library is gone, so the exit runs none of its code. */
int runVst3UiWaitsForRelease (const std::string& bundle)
{
    constexpr int rounds = 4;
    constexpr double longestWaitSeconds = 1.0;

    UiHost host (bundle);

    if (! host.start())
        return 1;

    bool passed = true;

    for (int round = 1; round <= rounds; ++round)
    {
        const bool controllerAlone = round % 2 == 0;
        const auto name = " (round " + std::to_string (round) + (controllerAlone ? ", the controller alone)" : ")");
        HostApplication application;
        auto other = std::make_unique<Vst3Instance> (*host.module.factory, &application);

        if (! step ("vst3", "an instance is made on the UI thread" + name, other->isComplete() && ! application.onlyTheHostHoldsIt()))
            return 1;

        if (controllerAlone)
            releaseComponentAlone (*other);

        double waited = 0.0;
        const bool ended = uiWaitsFor ([&]
        {
            const auto start = Clock::now();

            other.reset();

            waited = std::chrono::duration<double> (Clock::now() - start).count();
        }, 60);

        if (! step ("vst3", "the worker releasing an instance ends while the UI thread waits for it" + name, ended,
                    ended ? "" : "the worker still hangs after 60 s"))
            std::_Exit (1);

        passed &= step ("vst3", "the release returns within a second" + name, waited < longestWaitSeconds,
                        "waited " + std::to_string (waited) + " s");

        const bool letGo = host.frame.pumpUntil ([&] { return application.onlyTheHostHoldsIt(); }, 20);
        const bool onUi = letGo && application.releasedOn() == std::this_thread::get_id();
        passed &= step ("vst3", "the instance's parts go on the UI thread once it turns" + name, onUi,
                        onUi ? "" : letGo ? "released on another thread" : "the plug-in still holds the host's object after 20 s");
        passed &= step ("vst3", "the UI thread serves the plug-in's messages after" + name,
                        uiServesThePluginsMessages (*host.instances.front(), host.frame));
    }

    auto& first = *host.instances.front();

    const auto gain = first.processorValueOf (first.parameterId (0));
    const auto level = uiLevelAt (first, host.frame, gain);
    passed &= step ("vst3", "the first instance still plays", std::fabs (level - inputLevel * (float) gain) < 0.01f,
                    "value " + std::to_string (gain) + ", output " + std::to_string (level));

    // The host unloads the plug-in and exits, as hosts do: what kept JUCE up for the releases
    // handed over ends with the module's exit at the latest.
    passed &= host.unload();
    return passed ? 0 : 1;
}
} // namespace foreign_host

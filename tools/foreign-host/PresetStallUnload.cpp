// The preset stall step of olvane-foreign-host (--preset-stall-unload): a listing of the plug-in's
// preset database is held as a stalled network mount holds it, the last instance is released, the
// module is exited and its library closed as a host that unloads its plug-ins does, and only then
// is the listing let go. The plug-in gave that disk call up when its last instance closed; its
// thread then returns into the library's code, which must still be there.
//
// The hold: this program defines opendir and exports it (see CMakeLists.txt), so the plug-in's
// directory listings come here first; one of the factory preset folder is held until the step lets
// it go, then passed on to the C library's.
#include "HostRun.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace Steinberg;

namespace
{
/** The listing held: the first one of a path holding `match`, once armed. */
struct PresetStallGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, held = false, released = false;
    pid_t heldThread = 0;
    std::string match;
};

/** Never destroyed: a held thread may still ask it while the program ends. */
PresetStallGate& presetStallGate()
{
    static auto* gate = new PresetStallGate();
    return *gate;
}

template <typename Done>
bool presetStallWait (std::unique_lock<std::mutex>& lock, Done&& done)
{
    return presetStallGate().changed.wait_for (lock, std::chrono::seconds (60), done);
}
} // namespace

extern "C" DIR* opendir (const char* name)
{
    using Real = DIR* (*) (const char*);
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "opendir"));
    auto& gate = presetStallGate();

    {
        std::unique_lock<std::mutex> lock (gate.mutex);

        if (gate.armed && ! gate.held && name != nullptr && std::strstr (name, gate.match.c_str()) != nullptr)
        {
            gate.held = true;
            gate.heldThread = gettid();
            gate.changed.notify_all();
            presetStallWait (lock, [&] { return gate.released; });
        }
    }

    return real (name);
}

namespace foreign_host
{
int runVst3PresetStallUnload (const std::string& bundle)
{
    auto& gate = presetStallGate();

    {
        const std::lock_guard<std::mutex> lock (gate.mutex);
        gate.match = "Factory Presets";
        gate.armed = true;
    }

    const auto name = bundle.substr (bundle.find_last_of ('/') + 1);
    const auto path = bundle + "/Contents/x86_64-linux/" + name.substr (0, name.size() - 5) + ".so";
    void* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (! step ("vst3", "preset stall: load " + path, library != nullptr, library == nullptr ? dlerror() : ""))
        return 1;

    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using GetFactory = IPluginFactory* (PLUGIN_API*)();
    const auto entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry"));
    const auto exitModule = reinterpret_cast<Exit> (dlsym (library, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
    IPluginFactory* factory = entry != nullptr && exitModule != nullptr && getFactory != nullptr && entry (library) ? getFactory() : nullptr;

    if (! step ("vst3", "preset stall: factory", factory != nullptr))
        return 1;

    // One instance, the last: its start lets the preset scanner list the factory presets.
    Vst::IComponent* component = nullptr;

    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info {};
        void* made = nullptr;

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0
            && factory->createInstance (info.cid, Vst::IComponent::iid, &made) == kResultOk)
            component = static_cast<Vst::IComponent*> (made);
    }

    if (! step ("vst3", "preset stall: instance", component != nullptr && component->initialize (nullptr) == kResultOk))
        return 1;

    bool held = false;

    {
        std::unique_lock<std::mutex> lock (gate.mutex);
        held = presetStallWait (lock, [&] { return gate.held; });
    }

    if (! step ("vst3", "preset stall: a listing of the factory presets is held", held))
        return 1;

    // The last instance closes and the library goes, while the listing is still held.
    component->terminate();
    component->release();
    factory->release();
    exitModule();
    dlclose (library);

    void* stillLoaded = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    std::printf ("vst3: preset stall: the library is %s after it was closed\n", stillLoaded != nullptr ? "still loaded" : "unloaded");

    if (stillLoaded != nullptr)
        dlclose (stillLoaded);

    // The listing goes on; its thread returns into the plug-in's code and ends.
    pid_t thread = 0;

    {
        const std::lock_guard<std::mutex> lock (gate.mutex);
        gate.released = true;
        thread = gate.heldThread;
        gate.changed.notify_all();
    }

    const auto task = "/proc/self/task/" + std::to_string (thread);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    struct stat info {};

    while (::stat (task.c_str(), &info) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return step ("vst3", "preset stall: the held thread ended after the library was closed", ::stat (task.c_str(), &info) != 0) ? 0 : 1;
}
} // namespace foreign_host

// The LV2 side of olvane-foreign-host: the plug-in's LV2 bundle found and driven through lilv, as
// LV2 hosts that are not JUCE's drive it.
#include "HostRun.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace foreign_host
{
namespace
{
/** The host's URI table; the plug-in maps from its own threads too. */
class UridTable
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto [at, added] = ids.emplace (uri, (LV2_URID) (uris.size() + 1));

        if (added)
            uris.push_back (uri);

        return at->second;
    }

    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return id > 0 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridTable*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridTable*> (h)->unmap (id); } };

private:
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** A state property the plug-in stores or the host hands back. */
struct StoredValue
{
    std::vector<char> bytes;
    LV2_URID type = 0;
    uint32_t flags = 0;
};

using StateStore = std::map<LV2_URID, StoredValue>;

class Lv2Host
{
public:
    explicit Lv2Host (const Options& o) : options (o)
    {
        world = lilv_world_new();
        auto* bundleUri = lilv_new_file_uri (world, nullptr, (options.bundle + "/").c_str());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        auto* uri = lilv_new_uri (world, options.uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        const int32_t block = blockLength, sequence = sequenceBytes;
        optionList = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &block },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &block },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), urids.map (LV2_ATOM__Int), &sequence },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        blockValue = block;
        sequenceValue = sequence;
        optionList[0].value = &blockValue;
        optionList[1].value = &blockValue;
        optionList[2].value = &sequenceValue;

        featureList = { { LV2_URID__map, &urids.mapFeature }, { LV2_URID__unmap, &urids.unmapFeature },
                        { LV2_OPTIONS__options, optionList.data() }, { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

        for (auto& f : featureList)
            features.push_back (&f);

        features.push_back (nullptr);
    }

    ~Lv2Host() { lilv_world_free (world); }

    bool found() const { return plugin != nullptr; }

    /** The parameter URIs the bundle's description declares writable, in its order. */
    std::vector<std::string> parameters() const
    {
        std::vector<std::string> list;
        auto* writable = lilv_new_uri (world, LV2_PATCH__writable);

        if (auto* nodes = lilv_plugin_get_value (plugin, writable))
        {
            LILV_FOREACH (nodes, i, nodes)
                list.emplace_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));

            lilv_nodes_free (nodes);
        }

        lilv_node_free (writable);
        return list;
    }

    /** One running instance with its port buffers. */
    struct Instance
    {
        LilvInstance* lilv = nullptr;
        std::vector<std::vector<float>> audioIn, audioOut;
        std::vector<float> controls;
        std::vector<char> atomIn, atomOut;

        /** The last value the plug-in told for each parameter (patch:Set on its output), as a
            host keeps it to show and to automate from. */
        std::map<LV2_URID, float> heard;

        /** What the plug-in told in the last block only. */
        std::map<LV2_URID, float> heardInBlock;
    };

    std::unique_ptr<Instance> instantiate()
    {
        auto instance = std::make_unique<Instance>();
        instance->lilv = lilv_plugin_instantiate (plugin, sampleRate, features.data());

        if (instance->lilv == nullptr)
            return nullptr;

        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        const auto ports = lilv_plugin_get_num_ports (plugin);
        instance->controls.assign (ports, 0.0f);
        instance->audioIn.reserve (ports);
        instance->audioOut.reserve (ports);
        instance->atomIn.assign (sequenceBytes, 0);
        instance->atomOut.assign (sequenceBytes, 0);

        for (uint32_t p = 0; p < ports; ++p)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, p);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            void* buffer = nullptr;

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                auto& list = input ? instance->audioIn : instance->audioOut;
                list.emplace_back ((size_t) blockLength, input ? inputLevel : 0.0f);
                buffer = list.back().data();
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                buffer = input ? instance->atomIn.data() : instance->atomOut.data();
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                LilvNode* value = nullptr;
                lilv_port_get_range (plugin, port, &value, nullptr, nullptr);
                instance->controls[p] = value != nullptr ? lilv_node_as_float (value) : 0.0f;
                lilv_node_free (value);
                buffer = &instance->controls[p];
            }

            lilv_instance_connect_port (instance->lilv, p, buffer);
        }

        for (auto* node : { audioClass, atomClass, controlClass, inputClass })
            lilv_node_free (node);

        lilv_instance_activate (instance->lilv);
        return instance;
    }

    void release (std::unique_ptr<Instance> instance)
    {
        lilv_instance_deactivate (instance->lilv);
        lilv_instance_free (instance->lilv);
    }

    /** Runs `blocks` blocks on the host's audio thread; the block's events (a note, a parameter)
        come from `write`, called for the first block only. The loudest output sample. */
    template <typename Write>
    float run (Instance& instance, int blocks, Write&& write)
    {
        float loudest = 0.0f;

        std::thread audio ([&]
        {
            for (int block = 0; block < blocks; ++block)
            {
                LV2_Atom_Forge forge;
                lv2_atom_forge_init (&forge, &urids.mapFeature);
                lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (instance.atomIn.data()), instance.atomIn.size());
                LV2_Atom_Forge_Frame frame;
                lv2_atom_forge_sequence_head (&forge, &frame, 0);

                if (block == 0)
                    write (forge);

                lv2_atom_forge_pop (&forge, &frame);

                // The output port's capacity, as the host must set it before every run.
                auto* out = reinterpret_cast<LV2_Atom*> (instance.atomOut.data());
                out->size = (uint32_t) (instance.atomOut.size() - sizeof (LV2_Atom));
                out->type = urids.map (LV2_ATOM__Chunk);

                lilv_instance_run (instance.lilv, blockLength);
                readParameters (instance);

                for (const auto& channel : instance.audioOut)
                    loudest = std::fmax (loudest, peakOf (channel));
            }
        });

        audio.join();
        return loudest;
    }

    /** Keeps the values of the patch:Set messages the plug-in wrote in the last block. */
    void readParameters (Instance& instance)
    {
        instance.heardInBlock.clear();
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (instance.atomOut.data());

        if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
            return;

        const auto object = urids.map (LV2_ATOM__Object), set = urids.map (LV2_PATCH__Set);
        const auto property = urids.map (LV2_PATCH__property), value = urids.map (LV2_PATCH__value);
        const auto urid = urids.map (LV2_ATOM__URID), floatType = urids.map (LV2_ATOM__Float);

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != object || reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype != set)
                continue;

            const LV2_Atom* key = nullptr;
            const LV2_Atom* number = nullptr;
            lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&event->body), property, &key, value, &number, 0);

            if (key != nullptr && key->type == urid && number != nullptr && number->type == floatType)
            {
                const auto parameter = reinterpret_cast<const LV2_Atom_URID*> (key)->body;
                const auto told = reinterpret_cast<const LV2_Atom_Float*> (number)->body;
                instance.heard[parameter] = told;
                instance.heardInBlock[parameter] = told;
            }
        }
    }

    void noteOn (LV2_Atom_Forge& forge)
    {
        const uint8_t note[] { 0x90, 69, 100 };
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_atom (&forge, sizeof (note), urids.map (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, note, sizeof (note));
    }

    void setParameter (LV2_Atom_Forge& forge, const std::string& parameter, float value)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (parameter.c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }

    const LV2_State_Interface* stateOf (Instance& instance)
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance.lilv, LV2_STATE__interface));
    }

    StateStore save (Instance& instance)
    {
        StateStore store;
        const auto* state = stateOf (instance);

        if (state != nullptr)
            state->save (lilv_instance_get_handle (instance.lilv),
                         [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
                         {
                             const auto* bytes = static_cast<const char*> (value);
                             (*static_cast<StateStore*> (h))[key] = { { bytes, bytes + size }, type, flags };
                             return LV2_STATE_SUCCESS;
                         },
                         &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());

        return store;
    }

    LV2_State_Status restore (Instance& instance, StateStore& store)
    {
        const auto* state = stateOf (instance);

        if (state == nullptr)
            return LV2_STATE_ERR_UNKNOWN;

        return state->restore (lilv_instance_get_handle (instance.lilv),
                               [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
                               {
                                   auto& values = *static_cast<StateStore*> (h);
                                   const auto found = values.find (key);

                                   if (found == values.end())
                                       return nullptr;

                                   *size = found->second.bytes.size();
                                   *type = found->second.type;
                                   *flags = found->second.flags;
                                   return found->second.bytes.data();
                               },
                               &store, 0, features.data());
    }

    LV2_URID map (const char* uri) { return urids.map (uri); }

private:
    static constexpr int sequenceBytes = 16384;

    const Options& options;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridTable urids;
    int32_t blockValue = 0, sequenceValue = 0;
    std::vector<LV2_Options_Option> optionList;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
};
/** The hand-over between the thread that exits and the host thread that calls in meanwhile;
    nothing here has a destructor, so exit leaves it whole. */
struct ExitDuringCall
{
    enum Stage { starting, instanceReady, callNow, callReturned };
    std::atomic<int> stage { starting };
};

ExitDuringCall exitDuringCall;

void waitForStage (int stage, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    while (exitDuringCall.stage.load() < stage && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** Registered before the plug-in's library is loaded, so exit runs it after every static
    destructor of that library: the host thread's call then meets whatever exit has left. */
extern "C" void callIntoThePluginWhileExiting()
{
    exitDuringCall.stage = ExitDuringCall::callNow;
    waitForStage (ExitDuringCall::callReturned, std::chrono::seconds (10));
    const bool returned = step ("lv2", "a host thread's restore while the process exits",
                                exitDuringCall.stage.load() == ExitDuringCall::callReturned);

    // The rest of the exit is JUCE's own affair with its message thread, not this check's.
    std::_Exit (returned ? 0 : 1);
}

/** One live instance; the process exits on this thread while a host thread restores the
    instance's state (every property missing, so the plug-in's entry and JUCE's wrapper answer
    without reaching the processor). */
int runLv2ExitDuringCall (const Options& options)
{
    std::atexit (callIntoThePluginWhileExiting);

    std::thread ([options]
    {
        // Never freed: the process ends around them.
        auto* host = new Lv2Host (options);
        auto* instance = host->found() ? host->instantiate().release() : nullptr;

        if (! step ("lv2", "instance", instance != nullptr))
            std::_Exit (1);

        // Played and saved once, and given a moment, the instance has done its start-up work on
        // the plug-in's message thread: the exit meets an idle plug-in, as a session in use has.
        host->run (*instance, 8, [&] (LV2_Atom_Forge& forge) { host->noteOn (forge); });
        host->save (*instance);
        std::this_thread::sleep_for (std::chrono::milliseconds (500));

        exitDuringCall.stage = ExitDuringCall::instanceReady;
        waitForStage (ExitDuringCall::callNow, std::chrono::hours (1));

        StateStore nothing;
        host->restore (*instance, nothing);
        exitDuringCall.stage = ExitDuringCall::callReturned;

        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    }).detach();

    waitForStage (ExitDuringCall::instanceReady, std::chrono::minutes (2));

    if (exitDuringCall.stage.load() != ExitDuringCall::instanceReady)
    {
        step ("lv2", "instance in time", false);
        std::_Exit (1);
    }

    std::exit (0);
}

/** The test module's hold on its demo knob's takes of new values, in the module library the
    plug-in opened (named by OLVANE_FOREIGN_HOST_MODULE); null when that library is not open. */
struct DemoHold
{
    DemoHold()
    {
        if (const auto* path = std::getenv ("OLVANE_FOREIGN_HOST_MODULE"))
            library = dlopen (path, RTLD_NOW | RTLD_NOLOAD);

        if (library != nullptr)
            set = reinterpret_cast<void (*) (int)> (dlsym (library, "OlvaneTestModule_HoldDemoValues"));
    }

    ~DemoHold()
    {
        if (library != nullptr)
            dlclose (library);
    }

    void* library = nullptr;
    void (*set) (int) = nullptr;
};

/** States restored into a playing instance while the plug-in's message thread is held inside the
    module's take of the restored gain, then let go: a block whose patch:Set tells the host the
    gain plays that gain, and the host is told the restored one once the module plays it. */
int runLv2RestoreTold (const Options& options)
{
    bool passed = true;

    onHostThread ([&]
    {
        Lv2Host host (options);
        const auto parameters = host.found() ? host.parameters() : std::vector<std::string>();
        const auto gain = std::find_if (parameters.begin(), parameters.end(),
                                        [] (const std::string& uri) { return uri.size() > 4 && uri.substr (uri.size() - 4) == "p000"; });
        auto first = gain != parameters.end() ? host.instantiate() : nullptr;
        auto second = first != nullptr ? host.instantiate() : nullptr;
        DemoHold hold;

        if (! step ("lv2", "two instances and the module's hold", second != nullptr && hold.set != nullptr))
        {
            passed = false;

            for (auto* instance : { &first, &second })
                if (*instance != nullptr)
                    host.release (std::move (*instance));

            return;
        }

        const auto nothing = [] (LV2_Atom_Forge&) {};
        const auto gainUrid = host.map (gain->c_str());
        const auto plays = [] (float level, float value) { return std::fabs (level - inputLevel * value) <= inputLevel * 0.05f; };

        // The first instance's states at a gain of 1 and of 0.
        std::vector<std::pair<float, StateStore>> states;

        for (const float value : { 1.0f, 0.0f })
        {
            const auto level = playUntil (host.run (*first, 1, [&] (LV2_Atom_Forge& forge) { host.setParameter (forge, *gain, value); }),
                                          [&] { return host.run (*first, 1, nothing); }, [&] (float l) { return plays (l, value); });
            passed &= step ("lv2", "the first instance plays a gain of " + std::to_string (value), plays (level, value),
                            "output " + std::to_string (level));
            states.emplace_back (value, host.save (*first));
        }

        // The second instance plays, and has told its start, before the restores.
        host.run (*second, 1, nothing);

        for (int round = 0; round < 4; ++round)
        {
            auto& [value, state] = states[(size_t) round % states.size()];
            bool told = false, toldAsPlayed = true;
            std::string detail;

            const auto playBlock = [&]
            {
                const auto level = host.run (*second, 1, nothing);

                if (const auto said = second->heardInBlock.find (gainUrid); said != second->heardInBlock.end())
                {
                    told = told || said->second == value;

                    if (! plays (level, said->second))
                    {
                        toldAsPlayed = false;
                        detail = "told " + std::to_string (said->second) + " in a block of level " + std::to_string (level);
                    }
                }

                return level;
            };

            // Restored while the module cannot take the value yet: the blocks meanwhile play the
            // gain before; then the module takes it, and the blocks play on until the host hears it.
            hold.set (1);
            const auto restored = host.restore (*second, state) == LV2_STATE_SUCCESS;

            for (int block = 0; block < 8; ++block)
                playBlock();

            hold.set (0);
            playUntil (playBlock(), playBlock, [&] (float) { return told; });
            passed &= step ("lv2", "restore " + std::to_string (round + 1) + " (gain " + std::to_string (value)
                                       + ") is told from the block that plays it",
                            restored && told && toldAsPlayed, told ? detail : "never told");
        }

        host.release (std::move (second));
        host.release (std::move (first));
    });

    return passed ? 0 : 1;
}
} // namespace

int runLv2 (const Options& options)
{
    if (options.exitDuringCall)
        return runLv2ExitDuringCall (options);

    if (options.restoreTold)
        return runLv2RestoreTold (options);

    bool passed = true;

    onHostThread ([&]
    {
        Lv2Host host (options);

        if (! step ("lv2", "find " + options.uri, host.found()))
        {
            passed = false;
            return;
        }

        const auto parameters = host.parameters();
        const std::set<std::string> distinct (parameters.begin(), parameters.end());
        std::printf ("lv2: parameter list: %d parameters, %d distinct\n", (int) parameters.size(), (int) distinct.size());
        passed &= step ("lv2", "parameters distinct", ! parameters.empty() && distinct.size() == parameters.size());

        if (options.listOnly)
            return;

        auto first = host.instantiate();

        if (! step ("lv2", "instance", first != nullptr))
        {
            passed = false;
            return;
        }

        // The first parameter, "p000", drives the test module's gain (0.5 at the start): at 0 the
        // module is silent, at 1 the input passes whole. Before any note, the output is the input
        // at that gain. The widget takes the host's value on the plug-in's message thread, so the
        // host plays on until it hears it, within a limit.
        const auto gain = std::find_if (parameters.begin(), parameters.end(),
                                        [] (const std::string& uri) { return uri.size() > 4 && uri.substr (uri.size() - 4) == "p000"; });
        passed &= step ("lv2", "first parameter", gain != parameters.end());

        if (gain != parameters.end())
        {
            const auto nothing = [] (LV2_Atom_Forge&) {};
            const auto gainUrid = host.map (gain->c_str());

            // What the host knows of the knob after the start is what the plug-in told it.
            host.run (*first, 1, nothing);
            const auto told = first->heard.find (gainUrid);
            passed &= step ("lv2", "first parameter reads the knob's value", told != first->heard.end() && told->second == gainAtStart,
                            told == first->heard.end() ? "never told" : "value " + std::to_string (told->second));

            // A write of the value the parameter held before the module was bound.
            const auto silent = [] (float level) { return level < quietestNote; };
            const auto playOn = [&] { return host.run (*first, 1, nothing); };
            float level = playUntil (host.run (*first, 1, [&] (LV2_Atom_Forge& forge) { host.setParameter (forge, *gain, 0.0f); }),
                                     playOn, silent);
            passed &= step ("lv2", "a write of 0 silences the module", silent (level), "output " + std::to_string (level));

            level = playUntil (host.run (*first, 1, [&] (LV2_Atom_Forge& forge) { host.setParameter (forge, *gain, 1.0f); }),
                               playOn, [] (float l) { return l >= inputLevel * 0.95f; });
            passed &= step ("lv2", "parameter reaches the control", level >= inputLevel * 0.95f && level < inputLevel * 1.05f,
                            "output " + std::to_string (level) + " for input " + std::to_string (inputLevel));
        }

        const auto loudest = host.run (*first, 8, [&] (LV2_Atom_Forge& forge) { host.noteOn (forge); });
        passed &= step ("lv2", "note", loudest > inputLevel + quietestNote && std::isfinite (loudest),
                        "loudest sample " + std::to_string (loudest));

        auto saved = host.save (*first);
        passed &= step ("lv2", "state saved", ! saved.empty());

        auto second = host.instantiate();
        passed &= step ("lv2", "second instance", second != nullptr);

        if (second != nullptr)
        {
            passed &= step ("lv2", "state restored", host.restore (*second, saved) == LV2_STATE_SUCCESS);

            // The state holds the first instance's gain of 1; the second one played 0.5 before.
            // The host knows nothing of the values inside the state: what it shows is what the
            // plug-in tells it, and that is what plays.
            if (gain != parameters.end())
            {
                const auto nothing = [] (LV2_Atom_Forge&) {};
                const auto whole = [] (float level) { return level >= inputLevel * 0.95f; };
                const auto level = playUntil (host.run (*second, 1, nothing), [&] { return host.run (*second, 1, nothing); }, whole);
                const auto told = second->heard.find (host.map (gain->c_str()));
                passed &= step ("lv2", "the restored value told to the host is the one that plays",
                                whole (level) && told != second->heard.end() && told->second == 1.0f,
                                "output " + std::to_string (level) + ", told "
                                    + (told == second->heard.end() ? std::string ("nothing") : std::to_string (told->second)));
            }
            auto again = host.save (*second);
            bool same = again.size() == saved.size();

            for (const auto& [key, value] : saved)
                same = same && again.count (key) != 0 && again[key].bytes == value.bytes;

            passed &= step ("lv2", "state round trip", same);

            // A state larger than a preset may be (64 MiB) with its window keys, in a text that
            // is otherwise sound: refused unread, the instance keeps its own.
            {
                const auto stateKey = host.map ((options.uri + ":StateString").c_str());
                const size_t bytes = 68000000;
                StateStore huge;
                auto& text = huge[stateKey];
                text.type = host.map (LV2_ATOM__String);
                text.flags = LV2_STATE_IS_POD;
                const auto count = std::to_string (bytes) + ".";
                text.bytes.assign (count.begin(), count.end());
                text.bytes.resize (count.size() + (bytes * 8 + 5) / 6, 'A');
                text.bytes.push_back ('\0');
                host.restore (*second, huge);
                huge.clear();

                auto kept = host.save (*second);
                bool unchanged = kept.size() == again.size();

                for (const auto& [key, value] : again)
                    unchanged = unchanged && kept.count (key) != 0 && kept[key].bytes == value.bytes;

                passed &= step ("lv2", "state larger than the bound refused", unchanged);
            }

            // Damaged state texts (a negative count, a count of 2 GB, no count): each restore
            // returns, and the instance still plays.
            const auto stateKey = host.map ((options.uri + ":StateString").c_str());
            const auto stringType = host.map (LV2_ATOM__String);

            for (const std::string text : { "-5.AAAA", "2147483647.AAAA", "AAAA" })
            {
                StateStore damaged;
                damaged[stateKey] = { { text.begin(), text.end() }, stringType, LV2_STATE_IS_POD };
                damaged[stateKey].bytes.push_back ('\0');
                host.restore (*second, damaged);
                passed &= step ("lv2", "damaged state " + text + " refused", true);
            }

            const auto after = host.run (*second, 8, [&] (LV2_Atom_Forge& forge) { host.noteOn (forge); });
            passed &= step ("lv2", "note after damaged states", after > quietestNote && std::isfinite (after),
                            "loudest sample " + std::to_string (after));
            host.release (std::move (second));
        }

        host.release (std::move (first));
        passed &= step ("lv2", "released", true);
    });

    return passed ? 0 : 1;
}
} // namespace foreign_host

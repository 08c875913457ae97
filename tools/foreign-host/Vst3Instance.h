#pragma once

// The VST3 host's own objects (streams, event and change lists) and the module and instance it
// drives, shared by the steps of olvane-foreign-host's VST3 side. Only the interface headers
// JUCE ships; Vst3Host.cpp defines their ids.
#include "HostRun.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace foreign_host
{
using namespace Steinberg;

/** The reference counting and interface query of the host's own objects. */
template <typename Interface>
class HostObject : public Interface
{
public:
    virtual ~HostObject() = default;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Interface::iid))
        {
            this->addRef();
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override   { return (uint32) ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;

        if (left == 0)
            delete this;

        return (uint32) left;
    }

private:
    std::atomic<int> references { 1 };
};

/** A byte stream in memory: what the plug-in's state is saved into and read back from. */
class MemoryStream final : public HostObject<IBStream>
{
public:
    std::vector<char> bytes;

    /** Called on the reading thread the first time a read finds nothing left: the plug-in has
        the whole state and goes on to set it. */
    std::function<void()> atEnd;

    tresult PLUGIN_API read (void* buffer, int32 count, int32* done) override
    {
        const auto n = (int32) std::min<int64> (count, (int64) bytes.size() - position);

        if (n <= 0 && atEnd != nullptr)
            std::exchange (atEnd, nullptr)();

        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);

        position += std::max<int32> (n, 0);

        if (done != nullptr)
            *done = std::max<int32> (n, 0);

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 count, int32* done) override
    {
        if (count < 0)
            return kInvalidArgument;

        if ((size_t) (position + count) > bytes.size())
            bytes.resize ((size_t) (position + count));

        std::memcpy (bytes.data() + position, buffer, (size_t) count);
        position += count;

        if (done != nullptr)
            *done = count;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        position = std::clamp<int64> (base + pos, 0, (int64) bytes.size());

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return kResultOk;
    }

    void rewind() noexcept { position = 0; }

private:
    int64 position = 0;
};

/** The block's MIDI: one note-on at its start. */
class NoteList final : public HostObject<Vst::IEventList>
{
public:
    std::vector<Vst::Event> events;

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kInvalidArgument;

        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }
};

/** The value changes of one parameter in a block, each at a sample offset. */
class ValueQueue final : public HostObject<Vst::IParamValueQueue>
{
public:
    explicit ValueQueue (Vst::ParamID parameter) : id (parameter) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override         { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kInvalidArgument;

        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back (offset, value);
        return kResultTrue;
    }

    const Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

/** A block's parameter changes: the host's automation in, the plug-in's own changes out. */
class ChangeList final : public HostObject<Vst::IParameterChanges>
{
public:
    /** Called on the audio thread where the plug-in reads the host's changes (at the start of
        its process call) and where it adds a change of its own (at the end): the host's gates
        into a running process call. */
    std::function<void()> onRead;
    std::function<void (Vst::ParamID)> onAdd;

    int32 PLUGIN_API getParameterCount() override
    {
        if (onRead != nullptr)
            std::exchange (onRead, nullptr)();

        return (int32) queues.size();
    }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        if (onAdd != nullptr)
            onAdd (id);

        for (index = 0; index < (int32) queues.size(); ++index)
            if (queues[(size_t) index]->id == id)
                return queues[(size_t) index].get();

        queues.push_back (std::make_unique<ValueQueue> (id));
        return queues.back().get();
    }

    /** The last value of each parameter in the block. */
    void readInto (std::map<Vst::ParamID, double>& values) const
    {
        for (const auto& queue : queues)
            if (! queue->points.empty())
                values[queue->id] = queue->points.back().second;
    }

    std::vector<std::unique_ptr<ValueQueue>> queues;
};

template <typename Interface>
struct Releaser
{
    void operator() (Interface* p) const { if (p != nullptr) p->release(); }
};

template <typename Interface>
using Ptr = std::unique_ptr<Interface, Releaser<Interface>>;

template <typename Interface>
Ptr<Interface> queryOf (FUnknown* from)
{
    void* found = nullptr;

    if (from == nullptr || from->queryInterface (Interface::iid, &found) != kResultOk)
        return nullptr;

    return Ptr<Interface> (static_cast<Interface*> (found));
}

inline std::string toText (const Vst::String128 text)
{
    std::string result;

    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += text[i] < 128 ? (char) text[i] : '?';

    return result;
}

/** The module, loaded as a host loads it and kept until the program ends, unless the host
    unloads it. */
struct Vst3Module
{
    explicit Vst3Module (const std::string& bundle)
        : path (bundle + "/Contents/x86_64-linux/" + bundle.substr (bundle.find_last_of ('/') + 1, bundle.size() - bundle.find_last_of ('/') - 6) + ".so")
    {
        library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
        {
            error = dlerror();
            return;
        }

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (PLUGIN_API*)();

        if (auto entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry")); entry == nullptr || ! entry (library))
        {
            error = "ModuleEntry failed";
            return;
        }

        if (auto get = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory")))
            factory.reset (get());

        if (factory == nullptr)
            error = "no factory";
    }

    ~Vst3Module()
    {
        factory.reset();

        // The plug-in's library stays loaded: its statics must stay named for the sanitizers'
        // reports, as a host that keeps its plug-ins does.
        if (library != nullptr)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                exit();
    }

    /** Lets go of the factory, exits the module and closes the library, as a host that unloads
        its plug-ins does once their instances are gone. */
    void unload()
    {
        factory.reset();

        if (library == nullptr)
            return;

        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exit();

        dlclose (std::exchange (library, nullptr));
    }

    const std::string path;
    void* library = nullptr;
    Ptr<IPluginFactory> factory;
    std::string error;
};

/** One instance: its component, processor and controller, connected as hosts connect them. */
struct Vst3Instance
{
    /** `hostContext`, when given, is what the component is initialised with (the controller
        gets none). */
    explicit Vst3Instance (IPluginFactory& factory, FUnknown* hostContext = nullptr)
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory.getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;

            void* made = nullptr;

            if (factory.createInstance (info.cid, Vst::IComponent::iid, &made) == kResultOk)
                component.reset (static_cast<Vst::IComponent*> (made));

            break;
        }

        if (component == nullptr || component->initialize (hostContext) != kResultOk)
            return;

        processor = queryOf<Vst::IAudioProcessor> (component.get());
        TUID controllerId {};

        if (component->getControllerClassId (controllerId) == kResultOk)
        {
            void* made = nullptr;

            if (factory.createInstance (controllerId, Vst::IEditController::iid, &made) == kResultOk)
                controller.reset (static_cast<Vst::IEditController*> (made));
        }

        if (controller == nullptr || controller->initialize (nullptr) != kResultOk)
            return;

        componentPoint = queryOf<Vst::IConnectionPoint> (component.get());
        controllerPoint = queryOf<Vst::IConnectionPoint> (controller.get());

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint.get());
            controllerPoint->connect (componentPoint.get());
        }
    }

    ~Vst3Instance()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint.get());
            controllerPoint->disconnect (componentPoint.get());
        }

        componentPoint.reset();
        controllerPoint.reset();

        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();

        processor.reset();
        controller.reset();
        component.reset();
    }

    bool isComplete() const { return component != nullptr && processor != nullptr && controller != nullptr; }

    /** Every parameter as "id title" lines, in the controller's order. */
    std::string parameterList() const
    {
        std::string list;

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            list += std::to_string (info.id) + " " + toText (info.title) + "\n";
        }

        return list;
    }

    /** The id of the parameter at that place of the controller's list. */
    Vst::ParamID parameterId (int32 place) const
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (place, info);
        return info.id;
    }

    /** Brings the controller in line with the component, as hosts do once they made an instance
        (and after every restore). */
    void syncController()
    {
        auto* stream = new MemoryStream();
        component->getState (stream);
        stream->rewind();
        controller->setComponentState (stream);
        stream->release();
    }

    void activate (bool on)
    {
        if (on)
        {
            Vst::SpeakerArrangement inputArrangement = inputChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
            Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
            processor->setBusArrangements (&inputArrangement, 1, &stereo, 1);

            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, sampleRate };
            processor->setupProcessing (setup);
            component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
            component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
            component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
        }

        component->setActive (on);
    }

    /** A note through a few blocks on the host's audio thread; the loudest output sample. */
    float playNote()
    {
        activate (true);
        const auto loudest = run (8, [] (int block, NoteList& notes, ChangeList&)
        {
            if (block == 0)
            {
                Vst::Event note {};
                note.type = Vst::Event::kNoteOnEvent;
                note.noteOn = { 0, 69, 0.0f, 0.8f, 0, -1 };
                notes.events.push_back (note);
            }
        });
        activate (false);
        return loudest;
    }

    /** Runs `blocks` blocks of an active instance on the host's audio thread; `fill` gives each
        block its notes and automation. The plug-in's own parameter changes land in `heard`, and,
        once the blocks ran, this thread (the host's UI thread) hands them to the controller, as
        VST3 hosts do; JUCE's controller passes them on to the processor while the transport is
        stopped. The loudest sample of the output's first channel. */
    template <typename Fill>
    float run (int blocks, Fill&& fill)
    {
        float loudest = 0.0f;
        std::map<Vst::ParamID, double> told;

        std::thread audio ([&]
        {
            std::vector<float> in[2], out[2];
            float* inPointers[2];
            float* outPointers[2];

            for (int c = 0; c < 2; ++c)
            {
                in[c].assign (blockLength, c < inputChannels ? inputLevel : 0.0f);
                out[c].assign (blockLength, 0.0f);
                inPointers[c] = in[c].data();
                outPointers[c] = out[c].data();
            }

            Vst::AudioBusBuffers inputs, outputs;
            inputs.numChannels = 2;
            outputs.numChannels = 2;
            inputs.channelBuffers32 = inPointers;
            outputs.channelBuffers32 = outPointers;

            auto* notes = new NoteList();
            processor->setProcessing (true);

            for (int block = 0; block < blocks; ++block)
            {
                notes->events.clear();
                auto* automation = new ChangeList();
                auto* changes = new ChangeList();
                fill (block, *notes, *automation);

                Vst::ProcessData data;
                data.processMode = Vst::kRealtime;
                data.symbolicSampleSize = Vst::kSample32;
                data.numSamples = blockLength;
                data.numInputs = data.numOutputs = 1;
                data.inputs = &inputs;
                data.outputs = &outputs;
                data.inputEvents = notes;
                data.inputParameterChanges = automation;
                data.outputParameterChanges = changes;
                processor->process (data);
                changes->readInto (told);
                automation->release();
                changes->release();

                // The input passes at the module's gain; the note is what is left above it.
                loudest = std::fmax (loudest, peakOf (out[0]));
            }

            processor->setProcessing (false);
            notes->release();
        });

        audio.join();

        for (const auto& [id, value] : told)
        {
            heard[id] = value;
            controller->setParamNormalized (id, value);
        }

        return loudest;
    }

    /** What the processor's parameter holds now: JUCE's controller takes the processor's values
        when it is given the component's state. */
    double processorValueOf (Vst::ParamID id)
    {
        syncController();
        return controller->getParamNormalized (id);
    }

    /** Asks for the program list, as hosts do after a restore. The plug-in answers it with its
        message thread held, so a state handed to that thread before has been applied by then. */
    void askForPrograms()
    {
        if (auto units = queryOf<Vst::IUnitInfo> (controller.get()))
        {
            Vst::ProgramListInfo info {};
            units->getProgramListInfo (0, info);
        }
    }

    std::vector<char> saveState()
    {
        auto* stream = new MemoryStream();
        component->getState (stream);
        auto bytes = stream->bytes;
        stream->release();
        return bytes;
    }

    bool restoreState (const std::vector<char>& bytes)
    {
        auto* stream = new MemoryStream();
        stream->bytes = bytes;
        const bool restored = component->setState (stream) == kResultOk;
        stream->rewind();
        controller->setComponentState (stream);
        stream->release();
        return restored;
    }

    Ptr<Vst::IComponent> component;
    Ptr<Vst::IAudioProcessor> processor;
    Ptr<Vst::IEditController> controller;
    Ptr<Vst::IConnectionPoint> componentPoint, controllerPoint;

    /** The last value the plug-in told for each parameter, as a host keeps it. */
    std::map<Vst::ParamID, double> heard;

    /** The main input's channels asked for: 2, or 1 as Ardour asks on a mono track. Like Ardour,
        the host hands over the two channels the plug-in declared either way, the second one
        silent. */
    int32 inputChannels = 2;
};

/** A host's automation writes 0: the module falls silent (Vst3Host.cpp). */
bool silencedByWritingZero (Vst3Instance& instance);

/** The steps of the first blocks, where the host's threads meet the plug-in's first telling of
    its parameters (Vst3FirstBlock.cpp). */
int runVst3FirstBlock (IPluginFactory& factory);

/** What a host reads and what plays after an instance's start and a save (Vst3HostWord.cpp). */
int runVst3HostWord (IPluginFactory& factory);

/** The threads of this process now, by id, with their names (UnloadWhileEnding.cpp). */
std::map<std::string, std::string> threadsNow();

/** After the host closed the library at `path`: waits (within 30 s) for every thread not among
    `before` to end, then whether the library is gone from the process. Empty when it is; else what
    failed, or nothing with `keptBy` set when the library said since `before` that it keeps itself
    loaded (a disk call given up on a busy machine, as designed), which leaves it unchecked. */
std::string libraryGoneAfterClose (const std::string& path, const std::map<std::string, std::string>& before,
                                   int keptLinesBefore, std::string& keptBy);

/** How many times the plug-in's logs say it keeps its library loaded, and the last reason. */
int libraryKeptLines (std::string& lastReason);
} // namespace foreign_host

// The VST3 side of olvane-foreign-host: the plug-in's VST3 bundle driven through the bare VST3
// interfaces (the headers JUCE ships), as a host that is not JUCE's drives it.

// This file defines the interface ids it uses (one translation unit of the program).
#define INIT_CLASS_IID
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
#undef INIT_CLASS_IID

#include "Vst3Instance.h"

namespace foreign_host
{
namespace
{
/** The first parameter drives the test module's gain knob (0.5 at the start): what a host reads
    of it once the instance is made, synced and started. */
bool readsTheKnobAtStart (Vst3Instance& instance)
{
    const auto gain = instance.parameterId (0);
    instance.syncController();
    instance.activate (true);
    instance.run (1, [] (int, NoteList&, ChangeList&) {});
    instance.activate (false);

    const auto told = instance.heard.count (gain) != 0 ? instance.heard[gain] : instance.controller->getParamNormalized (gain);
    return step ("vst3", "first parameter reads the knob's value", told == gainAtStart, "value " + std::to_string (told));
}

/** A state restored between activation and the first block is kept: the values the plug-in
    tells with its first blocks, which this host hands back to the controller, are the state's.
    `state` holds the gain at 0. */
bool keepsAStateRestoredBeforeTheFirstBlock (IPluginFactory& factory, const std::vector<char>& state)
{
    Vst3Instance instance (factory);
    const auto gain = instance.parameterId (0);
    instance.syncController();
    instance.activate (true);
    const bool restored = instance.restoreState (state);
    instance.askForPrograms();
    instance.run (2, [] (int, NoteList&, ChangeList&) {});
    const auto kept = instance.processorValueOf (gain);
    instance.activate (false);
    return step ("vst3", "a state restored before the first block is kept", restored && kept == 0.0,
                 "gain " + std::to_string (kept));
}

/** A value written between activation and the first block, as hosts write it (to the controller
    at once and to the processor with the block), is kept. */
bool keepsAValueWrittenBeforeTheFirstBlock (IPluginFactory& factory)
{
    constexpr double written = 0.25;
    Vst3Instance instance (factory);
    const auto gain = instance.parameterId (0);
    instance.syncController();
    instance.activate (true);
    instance.controller->setParamNormalized (gain, written);
    instance.run (2, [&] (int block, NoteList&, ChangeList& automation)
    {
        if (block == 0)
        {
            int32 index = 0, point = 0;
            automation.addParameterData (gain, index)->addPoint (0, written, point);
        }
    });
    const auto kept = instance.processorValueOf (gain);
    instance.activate (false);
    return step ("vst3", "a value written before the first block is kept", kept == written, "gain " + std::to_string (kept));
}

/** On a mono track (one input channel, two output channels) as Ardour asks for it: a mono
    input arrangement, then the declared two input channels in every block. The input plays. */
bool playsOnAMonoTrack (IPluginFactory& factory)
{
    Vst3Instance instance (factory);
    instance.inputChannels = 1;
    instance.syncController();
    instance.activate (true);
    const auto level = playUntil (instance.run (1, [] (int, NoteList&, ChangeList&) {}),
                                  [&] { return instance.run (1, [] (int, NoteList&, ChangeList&) {}); },
                                  [] (float l) { return l > quietestNote; });
    instance.activate (false);
    return step ("vst3", "mono in, stereo out plays", level > quietestNote && std::isfinite (level), "output " + std::to_string (level));
}
} // namespace

/** A host's automation writes 0, the value the parameter held before the module was bound: the
    module falls silent (no note plays). */
bool silencedByWritingZero (Vst3Instance& instance)
{
    const auto gain = instance.parameterId (0);
    const auto silent = [] (float level) { return level < quietestNote; };

    instance.activate (true);
    const auto level = playUntil (instance.run (1, [&] (int, NoteList&, ChangeList& automation)
                                                {
                                                    int32 index = 0, point = 0;
                                                    automation.addParameterData (gain, index)->addPoint (0, 0.0, point);
                                                }),
                                  [&] { return instance.run (1, [] (int, NoteList&, ChangeList&) {}); }, silent);
    instance.activate (false);
    return step ("vst3", "a write of 0 silences the module", silent (level), "output " + std::to_string (level));
}

int runVst3 (const Options& options)
{
    bool passed = true;

    onHostThread ([&]
    {
        Vst3Module module (options.bundle);

        if (! step ("vst3", "load", module.factory != nullptr, module.error))
        {
            passed = false;
            return;
        }

        if (options.firstBlock)
        {
            passed = runVst3FirstBlock (*module.factory) == 0;
            return;
        }

        if (options.hostWord)
        {
            passed = runVst3HostWord (*module.factory) == 0;
            return;
        }

        auto first = std::make_unique<Vst3Instance> (*module.factory);

        if (! step ("vst3", "instance", first->isComplete()))
        {
            passed = false;
            return;
        }

        const auto list = first->parameterList();
        const auto count = first->controller->getParameterCount();
        std::printf ("vst3: parameter list: %d parameters, digest %016llx, program parameter %s\n", (int) count,
                     digestOf (list), list.find (" Program\n") != std::string::npos ? "yes" : "no");

        if (options.listOnly)
            return;

        passed &= readsTheKnobAtStart (*first);

        const auto loudest = first->playNote();
        passed &= step ("vst3", "note", loudest > inputLevel * 0.5f + quietestNote && std::isfinite (loudest),
                        "loudest sample " + std::to_string (loudest));

        const auto saved = first->saveState();
        passed &= step ("vst3", "state saved", ! saved.empty());

        auto second = std::make_unique<Vst3Instance> (*module.factory);
        passed &= step ("vst3", "second instance", second->isComplete());

        if (second->isComplete())
        {
            passed &= step ("vst3", "state restored", second->restoreState (saved));
            passed &= step ("vst3", "state round trip", second->saveState() == saved);

            // Damaged blocks: the instance takes them without harm and still plays.
            for (const std::vector<char> damaged : { std::vector<char> { 'V', 'C', '2', '!', '\xff', '\xff', '\xff', '\x7f' },
                                                     std::vector<char> (3, '\0'), std::vector<char>() })
                second->restoreState (damaged);

            const auto after = second->playNote();
            passed &= step ("vst3", "note after damaged states", after > quietestNote && std::isfinite (after),
                            "loudest sample " + std::to_string (after));
        }

        second.reset();
        passed &= silencedByWritingZero (*first);
        const auto silentState = first->saveState();
        first.reset();

        passed &= keepsAStateRestoredBeforeTheFirstBlock (*module.factory, silentState);
        passed &= keepsAValueWrittenBeforeTheFirstBlock (*module.factory);
        passed &= playsOnAMonoTrack (*module.factory);
        passed &= step ("vst3", "released", true);
    });

    return passed ? 0 : 1;
}
} // namespace foreign_host

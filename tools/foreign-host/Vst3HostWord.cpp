// The host's word against the plug-in's message thread (--host-word): what a VST3 host shows of
// a fresh instance without ever syncing its controller, and what a state saved right after the
// host's writes holds. Each step checks both what the host reads and what plays: the module's
// input at its gain.
#include "Vst3Instance.h"

#include <cmath>

namespace foreign_host
{
namespace
{
/** The plug-in's values are floats. */
bool hostWordSame (double a, double b)
{
    return std::fabs (a - b) < 1.0e-6;
}

/** Plays the host's input until the module's output stands at that gain; the last level. */
float hostWordLevelAt (Vst3Instance& instance, double gain)
{
    const auto atGain = [gain] (float level) { return std::fabs (level - inputLevel * (float) gain) < 0.01f; };
    const auto quiet = [] (int, NoteList&, ChangeList&) {};
    instance.activate (true);
    const auto level = playUntil (instance.run (1, quiet), [&] { return instance.run (1, quiet); }, atGain);
    instance.activate (false);
    return level;
}

std::string hostWordDetail (double value, float level)
{
    return "value " + std::to_string (value) + ", output " + std::to_string (level);
}

/** A host that never syncs its controller reads what the fresh instance plays. */
bool showsWhatPlaysWithoutASync (IPluginFactory& factory)
{
    Vst3Instance instance (factory);
    const auto gain = instance.parameterId (0);
    const auto shown = instance.controller->getParamNormalized (gain);
    const auto level = hostWordLevelAt (instance, shown);
    return step ("vst3", "an instance never synced shows what it plays",
                 hostWordSame (shown, gainAtStart) && std::fabs (level - inputLevel * (float) shown) < 0.01f, hostWordDetail (shown, level));
}

/** A state saved right after a write holds it: restored after a further write, it brings the
    written value back, in the host's controller and in the sound. */
bool aSaveHoldsTheWritesBeforeIt (IPluginFactory& factory)
{
    Vst3Instance instance (factory);
    const auto gain = instance.parameterId (0);
    instance.syncController();
    bool passed = true;

    for (const double written : { 0.2, 0.7, 0.35 })
    {
        instance.controller->setParamNormalized (gain, written);
        const auto saved = instance.saveState();
        instance.controller->setParamNormalized (gain, 0.9);
        instance.restoreState (saved);
        const auto value = instance.processorValueOf (gain);
        const auto level = hostWordLevelAt (instance, written);
        passed &= step ("vst3", "a state saved right after a write of " + std::to_string (written) + " holds it",
                        hostWordSame (value, written) && std::fabs (level - inputLevel * (float) written) < 0.01f, hostWordDetail (value, level));
    }

    return passed;
}

} // namespace

int runVst3HostWord (IPluginFactory& factory)
{
    bool passed = showsWhatPlaysWithoutASync (factory);
    passed &= aSaveHoldsTheWritesBeforeIt (factory);
    return passed ? 0 : 1;
}
} // namespace foreign_host

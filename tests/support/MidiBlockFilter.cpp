/*
 * Sends a block's MIDI events through the mapping service and keeps those it declines, at their
 * sample positions.
 */
#include "support/MidiBlockFilter.h"

#include "framework/component/ControlMappingService.h"

namespace olvane::test
{
int FilterMidiBlock (ControlMappingService& mapping, juce::MidiBuffer& block)
{
    juce::MidiBuffer passedOn;
    int taken = 0;

    for (const auto event : block)
    {
        const auto message = event.getMessage();

        if (mapping.ProcessMidiMessage (message))
            ++taken;
        else
            passedOn.addEvent (message, event.samplePosition);
    }

    // Swapped only now, because the loop above iterates over block.
    block.swapWith (passedOn);
    return taken;
}

} // namespace olvane::test

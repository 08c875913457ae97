/*
 * Compares a state's byte count with the fixed bound: exactly maxHostStateBytes passes, one byte
 * more is logged and refused.
 */
#include "framework/plugin/HostStateBound.h"

#include <juce_core/juce_core.h>

namespace olvane::plugin
{
bool AcceptHostStateSize (size_t size, const char* where)
{
    if (size <= maxHostStateBytes)
        return true;

    juce::Logger::writeToLog (juce::String (where) + " - host state of " + juce::String ((juce::uint64) size)
                              + " bytes refused: a state holds at most " + juce::String ((juce::uint64) maxHostStateBytes));
    return false;
}
} // namespace olvane::plugin

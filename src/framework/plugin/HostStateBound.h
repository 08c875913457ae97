#pragma once

#include "framework/presets/PresetFiles.h"

#include <cstddef>

/** The bound on the state a host hands an instance back. The state carries one preset (the
    window root's current sound) and a few keys of the window beside it, so it is bounded as a
    preset file is, with room for those keys. A larger block is damaged or not the plug-in's: it is
    refused before anything copies or decodes it, and the instance plays on with the state it has.
    Every host's state passes ZtpluginAudioProcessor::setStateInformation, which asks
    AcceptHostStateSize first; the LV2 entry bounds the state's text before JUCE's wrapper copies
    and decodes it. */
namespace olvane::plugin
{
constexpr size_t maxHostStateBytes = (size_t) olvane::presets::maxPresetFileBytes + 64 * 1024;

/** The longest text of a block within the bound in JUCE's base-64 form (the byte count, ".", six
    bits a character), with room for a terminating zero. */
constexpr size_t maxHostStateTextBytes = 12 + (maxHostStateBytes * 4 + 2) / 3;

/** Whether a host's state block of `size` bytes may be read; when not, a log line names `where`,
    the size and the bound. Any thread. */
bool AcceptHostStateSize (size_t size, const char* where);
} // namespace olvane::plugin

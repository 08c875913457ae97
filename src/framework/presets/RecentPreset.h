#pragma once

#include <juce_core/juce_core.h>

/** One entry of the recently used presets. */
struct RecentPreset
{
    juce::String presetID;
    juce::int64 timeUsed = 0;   ///< milliseconds since 1970
    juce::String collection;
    juce::String category;
    juce::String name;
};

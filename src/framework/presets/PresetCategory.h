#pragma once

#include "services/PresetInfo.h"

/** A category name with the presets listed under it. A plain value: copying copies the list. */
struct PresetCategory
{
    juce::String name;
    juce::Array<PresetInfo> presets;
};

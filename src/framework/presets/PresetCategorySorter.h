#pragma once

#include "framework/presets/PresetCategory.h"

/** Orders categories by name, ignoring case, for juce::sortArray. The preset manager sorts with
    equivalent items kept in order, so names that differ only in case keep their listing order. */
struct PresetCategorySorter
{
    static int compareElements (const PresetCategory& first, const PresetCategory& second)
    {
        return first.name.compareIgnoreCase (second.name);
    }
};

#pragma once

#include <juce_core/juce_core.h>

/** The record of one preset, as far as the preferences keep it (the last preset loaded).
    The preset database of the plugin framework uses the same record. */
struct PresetInfo
{
    juce::String collection;
    juce::String category;
    juce::String name;
    juce::String displayName;
    juce::String location;
    juce::String keywords;
    juce::String presetID;
    int presetType = 0;
    bool isEditedFactoryPreset = false;
    bool isDeletedFactoryPreset = false;
};

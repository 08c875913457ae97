#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** One collection of the preset database. A value whose tree is shared: copies refer to the same
    tree, so a change through one copy is seen through all of them (under the database's lock).

    The tree has the type "Collection_PresetTree"; its children are the categories (type = the
    category folder's name), theirs the presets (type = the file name without extension). */
struct PresetCollection
{
    juce::ValueTree tree;
    juce::String folderName;   ///< the legal file name of name: the collection's folder below each root
    juce::String name;
    juce::String dbFilePath;   ///< the ".presetdb" file, directly in the user preset folder
    juce::String id;           ///< 32 lower-case hexadecimal digits
    bool isNew = false;        ///< made in memory rather than read from its file; never stored
};

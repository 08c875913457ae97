#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** What the image sets and the resource registry need of a framework skin.

    A skin is a set of named sections, each holding named items with the properties "Type", "ID"
    and "Data". The framework's skin class implements this. Message thread only.
*/
class ZTSkinInterface
{
public:
    /** Item types, as GetSectionType reports them. */
    enum ItemType
    {
        noType    = 0,
        imageType = 1,
        colourType = 2,
        dataType  = 3,
        audioType = 4
    };

    virtual ~ZTSkinInterface() = default;

    /** The index of the section with that name, or -1 when there is none. */
    virtual int FindSection (const juce::String& sectionName) const = 0;

    /** The item's "Type" as an ItemType; noType for a missing item. */
    virtual int GetSectionType (const juce::String& sectionName, const juce::String& itemName) const = 0;

    /** The item's "ID" as a resource id; the null id when the item or the property is missing. */
    virtual juce::Uuid GetSectionId (const juce::String& sectionName, const juce::String& itemName) const = 0;

    /** The item's "Data"; image items that are not in the resource registry hold the file name of
        their picture there. */
    virtual juce::var GetSectionData (const juce::String& sectionName, const juce::String& itemName) const = 0;

    /** Replaces the skin by a tree of type "skin", moving its resource uses from the old skin to
        the new one; true when the new skin has an id. */
    virtual bool LoadFromValueTree (const juce::ValueTree& tree) = 0;
};

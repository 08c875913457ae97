#pragma once

#include "ui/ZTSkinInterface.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class DrovResource;

/** A widget's skin: a "skin" value tree naming the images, colours, data and sounds of the
    widget, grouped in sections of named items, each item pointing at a registered resource.

    While a skin is loaded it holds one use of its own resource and of every item resource the
    registry had, so they stay registered; ReleaseResources gives exactly those uses back.

    Message thread only, like the resource registry it uses. */
class ZTSkin : public ZTSkinInterface
{
public:
    ZTSkin();
    ~ZTSkin() override;

    //==============================================================================
    /** Gives back the uses of the skin held before, then takes the tree: its id, name, default
        size and sections, and one use of each registered resource it names. True when the tree
        has an id; a tree without one is read but holds no uses. */
    bool LoadFromValueTree (const juce::ValueTree& tree) override;

    /** Loads the registered skin resource with that id; false when there is none. */
    bool LoadFromResourceId (const juce::Uuid& id);

    /** Gives back every use the loaded skin holds and forgets its id, tree and sections; name and
        default size stay. A second call changes nothing. */
    void ReleaseResources();

    /** Adds the skin's resource and then every item resource to `list`, each once, in the order
        of first addition. Nothing when no skin is loaded. */
    void CollectResources (juce::Array<DrovResource*>& list) const;

    //==============================================================================
    /** Whether the last load gave an id, so the sections are those of a loaded skin. */
    bool HoldsTree() const noexcept                 { return HasId(); }
    bool HasId() const noexcept                     { return ! skinId.isNull(); }
    juce::Uuid GetId() const noexcept               { return skinId; }
    const juce::String& GetName() const noexcept    { return name; }
    int GetDefaultWidth() const noexcept            { return defaultWidth; }
    int GetDefaultHeight() const noexcept           { return defaultHeight; }

    /** The tree's property, void when absent. */
    juce::var GetProperty (const juce::String& propertyName) const;

    //==============================================================================
    int GetNumSections() const;
    juce::String GetSectionName (int section) const;

    /** The index of the first section with exactly that name (letter case counts), -1 if none. */
    int FindSection (const juce::String& sectionName) const override;
    int GetNumSectionItems (int section) const;

    /** The item of the section, both found by exact name; invalid when either is missing. */
    juce::ValueTree FindSectionItem (const juce::String& sectionName, const juce::String& itemName) const;

    /** The item's "ID"; the null id for indexes out of range or an item without one. */
    juce::Uuid GetSectionItemId (int section, int item) const;
    juce::Uuid GetSectionId (const juce::String& sectionName, const juce::String& itemName) const override;

    /** The item's kind from its "Type" text: one of the names "", "image", "color", "data",
        "audio" in any letter case, else its leading number when that is 0 to 4, else 0. */
    int GetSectionType (const juce::String& sectionName, const juce::String& itemName) const override;
    juce::var GetSectionData (const juce::String& sectionName, const juce::String& itemName) const override;
    juce::var GetSectionProperty (const juce::String& sectionName, const juce::String& itemName,
                                  const juce::String& propertyName) const;

    /** The kind a "Type" text names. */
    static int ParseItemType (const juce::String& typeText);

private:
    void readDefaultSize();
    void takeUses();

    juce::ValueTree tree;
    juce::Uuid skinId = juce::Uuid::null();
    juce::String name;
    int defaultWidth = 0, defaultHeight = 0;
    juce::ValueTree sections;

    // The ids whose use this skin took, skin first: released one for one, whatever the registry
    // held or gained since.
    std::vector<juce::Uuid> heldUses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSkin)
};

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace olvane::test
{
/** Writes "skin" value trees and the resources they name, and registers them with the process's
    ResourceManager the way a module's resource list would. Ids are juce::Uuid hexadecimal text.

    Folders under resources/test-skins/ describe skins in a "skin.xml": the tree itself, where an
    item with a "file" attribute brings that file as its resource. */
class SkinBuilder
{
public:
    /** An empty skin with a new id, or without one when withId is false. */
    explicit SkinBuilder (const juce::String& name, bool withId = true);

    /** The skin described by a folder's "skin.xml". */
    static SkinBuilder fromFolder (const juce::File& folder);

    /** The folder of a project test skin, e.g. "flat-button". */
    static juce::File testSkinFolder (const juce::String& skinName);

    /** Sets a property of the skin tree, e.g. "defaultSize". */
    SkinBuilder& setProperty (const juce::String& property, const juce::var& value);

    /** Adds an item backed by a resource holding `bytes`; returns the resource's id. */
    juce::Uuid addItem (const juce::String& section, const juce::String& item, const juce::String& type,
                        const juce::MemoryBlock& bytes, int resourceType = 1);

    /** Adds an item with a "Data" value and no resource. */
    void addPlainItem (const juce::String& section, const juce::String& item, const juce::String& type,
                       const juce::var& data);

    /** Adds an item whose "ID" names a resource that is never registered. */
    juce::Uuid addUnregisteredItem (const juce::String& section, const juce::String& item);

    juce::Uuid getId() const                   { return id; }
    juce::ValueTree getTree() const            { return tree; }

    /** The skin tree in JUCE's binary format: the data of the skin's own resource. */
    juce::MemoryBlock getSkinBytes() const;

    /** A module resource list: the skin resource (type 4) first, then the item resources. */
    juce::ValueTree makeResourceList() const;

    /** Registers the list with the ResourceManager; returns the skin's id. */
    juce::Uuid registerResources() const;

    /** Every resource id the builder made, the skin's first. */
    std::vector<juce::Uuid> getResourceIds() const;

private:
    juce::ValueTree sectionNamed (const juce::String& section);

    struct Resource
    {
        juce::Uuid id;
        int type;
        juce::MemoryBlock bytes;
    };

    juce::ValueTree tree;
    juce::Uuid id;
    std::vector<Resource> resources;
};

} // namespace olvane::test

#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A binary resource of the plugin framework: a picture, a skin description or a font, identified
    by a 16-byte id.

    Reference-counted: the ResourceManager holds one reference while it is registered and each use
    handed out adds one. Framework widgets may hold a juce::WeakReference to it, which turns null
    when it goes. Message thread only; the count itself is atomic.
*/
class DrovResource : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DrovResource>;

    enum Type
    {
        emptyType = 0,      ///< a resource that failed to load
        imageType = 1,
        skinType  = 4,
        fontType  = 6
    };

    /** Reads the whole file. Only a file read completely gives the resource its id, type and name;
        otherwise it stays empty with type 0. */
    DrovResource (const juce::Uuid& id, int type, const juce::File& file);

    /** A resource described by a tree with the properties "id", "type" and "data". */
    explicit DrovResource (const juce::ValueTree& tree);

    /** An empty resource under an id, type 0. */
    explicit DrovResource (const juce::Uuid& id);

    /** Empties the bytes, then reads "id" (text), "type" (int) and "data" (binary); a tree without
        a valid id leaves the resource empty. */
    void LoadFromValueTree (const juce::ValueTree& tree);

    juce::MemoryBlock& GetData() noexcept               { return mData; }
    const juce::MemoryBlock& GetData() const noexcept   { return mData; }
    const juce::Uuid& GetId() const noexcept            { return mId; }
    int GetType() const noexcept                        { return mType; }

    /** The full path of the file the bytes came from; empty for resources from a tree. */
    const juce::String& GetName() const noexcept        { return mName; }

private:
    juce::Uuid mId = juce::Uuid::null();
    int mType = emptyType;
    juce::MemoryBlock mData;
    juce::String mName;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DrovResource)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrovResource)
};

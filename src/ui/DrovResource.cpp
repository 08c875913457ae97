/*
 * Fills a resource either from a whole file or from a value tree, leaving the bytes empty when the
 * source cannot be used.
 */
#include "ui/DrovResource.h"

DrovResource::DrovResource (const juce::Uuid& id, int type, const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return;

    const auto length = stream.getTotalLength() - stream.getPosition();

    // The read below takes an int count, so a file of 2147483648 bytes or more is refused.
    if (length <= 0 || (juce::uint64) length > (juce::uint64) std::numeric_limits<int>::max())
        return;

    mData.setSize ((size_t) length);

    if (stream.read (mData.getData(), (int) length) != (int) length)
    {
        mData.reset();
        return;
    }

    mId = id;
    mType = type;
    mName = file.getFullPathName();
}

DrovResource::DrovResource (const juce::ValueTree& tree)
{
    LoadFromValueTree (tree);
}

DrovResource::DrovResource (const juce::Uuid& id) : mId (id)
{
}

void DrovResource::LoadFromValueTree (const juce::ValueTree& tree)
{
    mData.reset();
    mId = juce::Uuid (tree.getProperty ("id").toString());

    if (mId.isNull())
        return;

    mType = (int) tree.getProperty ("type");

    // Null when the property is not binary; the bytes then stay empty.
    if (auto* bytes = tree.getProperty ("data").getBinaryData())
        mData = *bytes;
}

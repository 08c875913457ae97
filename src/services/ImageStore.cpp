/*
 * Keeps decoded images in one process-wide list, made by the first Add of a valid picture.
 * FromMemory tries Find, decodes on a miss and passes the result to Add, which also sweeps out
 * unused entries. The mutex is not recursive, so none of these functions may be called while
 * holding it.
 */
#include "services/ImageStore.h"

#include <mutex>
#include <utility>
#include <vector>

namespace olvane::services
{
namespace
{
struct StoredPicture
{
    juce::int64 key;
    juce::Image picture;
};

/** The entries, deleted with JUCE's singletons at its shutdown; made again when asked later. */
struct Pictures : private juce::DeletedAtShutdown
{
    std::vector<StoredPicture> entries;   // imageStoreLock

    ~Pictures() override;
};

std::mutex imageStoreLock;
Pictures* imageStore = nullptr;   // imageStoreLock

Pictures::~Pictures()
{
    // Outlives the guarded block, so the pictures are released after the mutex.
    std::vector<StoredPicture> gone;

    {
        const std::lock_guard<std::mutex> guard (imageStoreLock);
        gone.swap (entries);

        if (imageStore == this)
            imageStore = nullptr;
    }
}

/** Call under imageStoreLock. */
Pictures& pictures()
{
    if (imageStore == nullptr)
        imageStore = new Pictures();

    return *imageStore;
}
} // namespace

juce::Image ImageStore::Find (juce::int64 key)
{
    const std::lock_guard<std::mutex> guard (imageStoreLock);

    if (imageStore != nullptr)
        for (const auto& entry : imageStore->entries)
            if (entry.key == key)
                return entry.picture;

    return {};
}

void ImageStore::Add (const juce::Image& picture, juce::int64 key)
{
    if (! picture.isValid())
        return;

    std::vector<StoredPicture> dropped;   // released after the lock
    const std::lock_guard<std::mutex> guard (imageStoreLock);
    auto& entries = pictures().entries;

    // What nobody but the store holds any more goes now, rather than on a timer.
    for (auto it = entries.begin(); it != entries.end();)
    {
        // A count of 1 is the store's own reference; a picture a caller also holds counts at least
        // 2 and stays. An entry under the new key goes regardless, which keeps keys unique.
        if (it->key == key || it->picture.getReferenceCount() <= 1)
        {
            dropped.push_back (std::move (*it));
            it = entries.erase (it);
        }
        else
        {
            ++it;
        }
    }

    entries.push_back ({ key, picture });
}

juce::Image ImageStore::FromMemory (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    const auto key = (juce::int64) (juce::pointer_sized_int) data;
    auto picture = Find (key);

    if (picture.isNull())
    {
        // Decoding runs outside the lock, so two threads may both decode the same data; the later
        // Add replaces the earlier entry. A failed decode yields a null picture, which Add
        // ignores.
        picture = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        Add (picture, key);
    }

    return picture;
}

int ImageStore::Size()
{
    const std::lock_guard<std::mutex> guard (imageStoreLock);
    return imageStore != nullptr ? (int) imageStore->entries.size() : 0;
}
} // namespace olvane::services

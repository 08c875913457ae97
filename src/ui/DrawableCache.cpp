/*
 * Keeps parsed drawings in a vector of counted entries and hands out plain pointers to them.
 * GetDrawable and AddUse each add a use that a Release must give back. The static calls work on a
 * single process-wide instance, which is either made here on demand or is the first one a caller
 * constructs. A separate count of users decides when that instance is emptied.
 */
#include "ui/DrawableCache.h"

#include "services/svg/OutsideSvg.h"

DrawableCache* DrawableCache::instance = nullptr;
std::unique_ptr<DrawableCache> DrawableCache::ownedInstance;
int DrawableCache::userCount = 0;

DrawableCache::DrawableCache()
{
    // A second cache made while one is installed works on its own and does not replace it.
    if (instance == nullptr)
        instance = this;
}

DrawableCache::~DrawableCache()
{
    DeleteAll();
}

DrawableCache* DrawableCache::GetInstance (bool create)
{
    if (instance == nullptr && create)
    {
        ownedInstance = std::make_unique<DrawableCache>();
        instance = ownedInstance.get();
    }

    return instance;
}

juce::Drawable* DrawableCache::GetDrawable (const void* data, int size)
{
    // Only the address is compared, so it must keep holding the same text for as long as the entry
    // lives.
    for (auto& entry : mEntries)
    {
        if (entry.kind != 0 || entry.data != data)
            continue;

        if (entry.drawable == nullptr)
            break;

        ++entry.useCount;
        return entry.drawable.get();
    }

    if (data == nullptr || size <= 0)
        return nullptr;

    // Skins and module resources are user files: JUCE's XML and SVG parsers see only what the
    // shared checks let through (and never decode raster bytes that merely look like a drawing).
    juce::String problem;
    auto parsed = olvane::services::DrawingFromOutsideSvg (data, (size_t) size, problem);

    if (problem.isNotEmpty())
        juce::Logger::writeToLog ("DrawableCache: skipping a drawing: " + problem);

    // `parsed` keeps ownership until the cast has succeeded, so a drawing of another type is
    // deleted on return. A failed parse leaves by the same way, and as nothing is stored, the next
    // call parses again.
    auto* composite = dynamic_cast<juce::DrawableComposite*> (parsed.get());

    if (composite == nullptr)
        return nullptr;

    parsed.release();

    Entry entry;
    entry.drawable.reset (composite);
    entry.data = data;
    entry.size = size;
    entry.useCount = 1;
    // The vector may move its entries, but each drawing stays where it is on the heap, so pointers
    // handed out earlier remain valid.
    mEntries.push_back (std::move (entry));
    return composite;
}

juce::Drawable* DrawableCache::GetDrawableFor (const void* data, int size)
{
    return GetInstance (true)->GetDrawable (data, size);
}

juce::Drawable* DrawableCache::AddUse (juce::Drawable* drawing)
{
    auto* cache = GetInstance (true);
    juce::Drawable* found = nullptr;

    if (drawing == nullptr)
        return nullptr;

    for (auto& entry : cache->mEntries)
    {
        if (entry.drawable.get() == drawing)
        {
            ++entry.useCount;
            found = drawing;
        }
    }

    return found;
}

void DrawableCache::Release (juce::Drawable* drawing)
{
    if (instance == nullptr || drawing == nullptr)
        return;

    auto& entries = instance->mEntries;

    for (auto i = entries.size(); i-- > 0;)
    {
        if (entries[i].drawable.get() != drawing)
            continue;

        // With two uses the first call leaves 1 and keeps the drawing; the second reaches 0 and
        // deletes it, and pointers to it must not be used after that.
        if (--entries[i].useCount <= 0)
            entries.erase (entries.begin() + (std::ptrdiff_t) i);

        return;
    }
}

void DrawableCache::DeleteAll()
{
    mEntries.clear();

    if (instance == this)
        instance = nullptr;
}

void DrawableCache::AddUser()
{
    GetInstance (true);
    ++userCount;
}

void DrawableCache::RemoveUser()
{
    if (--userCount > 0)
        return;

    // Put back to 0 so that one call too many cannot leave a negative count behind.
    userCount = 0;

    if (instance != nullptr)
        instance->DeleteAll();

    // Only the instance this class made is destroyed here; one that a caller constructed stays the
    // caller's, emptied.
    ownedInstance.reset();
}

int DrawableCache::GetUseCount (const juce::Drawable* drawing) const
{
    for (auto& entry : mEntries)
        if (entry.drawable.get() == drawing)
            return entry.useCount;

    return 0;
}

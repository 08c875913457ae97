/*
 * Keeps resources in an array sorted by id, finds them by binary search, and uses each resource's
 * own reference count as its use count. Module loading and file loading both end in Insert;
 * lookups go through FindResource, and ReleaseResource takes back one use or removes the entry.
 * The static functions share one instance, which GetInstance makes on demand and the last
 * RemoveUser destroys if it owns it. Font resources stay only long enough to fill the font list.
 */
#include "ui/ResourceManager.h"

#include "services/CheckedValueTree.h"
#include "ui/ZTSkinInterface.h"

ResourceManager* ResourceManager::instance = nullptr;
std::unique_ptr<ResourceManager> ResourceManager::ownedInstance;
int ResourceManager::userCount = 0;

namespace
{
    // juce::Uuid orders its 16 bytes as unsigned numbers, first byte first.
    bool idLess (const juce::Uuid& a, const juce::Uuid& b) noexcept    { return a < b; }
} // namespace

ResourceManager::ResourceManager()
{
    if (instance == nullptr)
        instance = this;
}

ResourceManager::~ResourceManager()
{
    mFonts.clear();

    // Unhooked before the resources go, so a ReleaseResource made from here on finds no registry.
    // A second registry leaves the shared pointer alone.
    if (instance == this)
        instance = nullptr;

    // Uses still out can never be given back once the registry is gone (releases find none), so
    // they would keep their resources alive for ever: the registry takes every resource with it.
    for (auto& resource : mResources)
        while (resource->getReferenceCount() > 1)
            resource->decReferenceCountWithoutDeleting();

    mResources.clear();
}

ResourceManager* ResourceManager::GetInstance()
{
    if (instance == nullptr)
    {
        ownedInstance = std::make_unique<ResourceManager>();
        instance = ownedInstance.get();
    }

    return instance;
}

ResourceManager* ResourceManager::GetInstanceWithoutCreating() noexcept
{
    return instance;
}

void ResourceManager::AddUser()
{
    GetInstance();
    ++userCount;
}

void ResourceManager::RemoveUser()
{
    if (--userCount > 0)
        return;

    // An unmatched call takes the count to -1; putting it back to 0 lets the next AddUser start at
    // 1.
    userCount = 0;

    // A registry constructed outside GetInstance is not in ownedInstance, so it stays the shared
    // one when the users leave.
    if (instance == ownedInstance.get())
        instance = nullptr;

    ownedInstance.reset();
}

//==============================================================================
int ResourceManager::IndexOf (const juce::Uuid& id) const
{
    int low = 0, high = mResources.size();

    // Ends at the first resource whose id is not less than the wanted one. For B among A, B, C:
    // mid 1 gives high 1, mid 0 gives low 1, and index 1 is then compared for equality.
    while (low < high)
    {
        const int mid = (low + high) / 2;

        if (idLess (mResources.getUnchecked (mid)->GetId(), id))
            low = mid + 1;
        else
            high = mid;
    }

    if (low < mResources.size() && mResources.getUnchecked (low)->GetId() == id)
        return low;

    return -1;
}

void ResourceManager::Insert (DrovResource* resource)
{
    // After every resource whose id is not greater, so equal ids keep their order of arrival.
    int low = 0, high = mResources.size();

    while (low < high)
    {
        const int mid = (low + high) / 2;

        if (idLess (resource->GetId(), mResources.getUnchecked (mid)->GetId()))
            high = mid;
        else
            low = mid + 1;
    }

    mResources.insert (low, resource);
}

DrovResource* ResourceManager::FindResource (const juce::Uuid& id, bool addUse)
{
    auto* registry = GetInstance();
    const int index = registry->IndexOf (id);

    if (index < 0)
        return nullptr;

    auto* resource = registry->mResources.getUnchecked (index).get();

    if (addUse)
        resource->incReferenceCount();

    return resource;
}

void ResourceManager::ReleaseResource (const juce::Uuid& id)
{
    // Image sets that outlive the registry give their uses back to nothing.
    auto* registry = instance;

    if (registry == nullptr)
        return;

    const int index = registry->IndexOf (id);

    if (index < 0)
        return;

    auto* resource = registry->mResources.getUnchecked (index).get();

    // A count of 1 is the array's own reference, so removing the entry deletes the resource. With
    // one added use the count is 2: the first release makes it 1, the second removes it.
    if (resource->getReferenceCount() == 1)
    {
        registry->mResources.remove (index);
        registry->mResources.minimiseStorageOverheads();
    }
    else
    {
        resource->decReferenceCountWithoutDeleting();
    }
}

void ResourceManager::LoadModuleResources (const juce::ValueTree& resources)
{
    auto* registry = GetInstance();

    for (const auto& child : resources)
    {
        const juce::Uuid id (child.getProperty ("id").toString());

        if (FindResource (id, true) != nullptr)
            continue;

        auto* resource = new DrovResource (child);
        registry->Insert (resource);

        if (resource->GetType() == DrovResource::fontType)
        {
            // The font must be read before the release: the new resource has only the registry's
            // reference, so the release deletes it.
            LoadFonts (resource);
            ReleaseResource (resource->GetId());
        }
    }
}

void ResourceManager::LoadFonts (DrovResource* fontResource)
{
    if (fontResource == nullptr)
        return;

    const auto& bytes = fontResource->GetData();
    const auto tree = olvane::services::ReadCheckedValueTree (bytes.getData(), bytes.getSize(), "font resource");
    // Points into the tree's own property, so the tree must live until the typeface is made. An
    // invalid tree has no such property and ends at the next check.
    auto* fontData = tree.getProperty ("extra font.windowsBuffer").getBinaryData();

    if (fontData == nullptr || fontData->getSize() == 0)
        return;

    auto typeface = juce::Typeface::createSystemTypefaceFor (fontData->getData(), fontData->getSize());

    if (typeface == nullptr)
        return;

    ResourceFont record;
    // Held by pointer, so a font returned by FindFont stays where it is when the vector grows.
    record.font = std::make_unique<juce::Font> (typeface);
    record.name = tree.getProperty ("extra font.fileName").toString();
    GetInstance()->mFonts.push_back (std::move (record));
}

juce::Font* ResourceManager::FindFont (const juce::String& name)
{
    if (name.isEmpty())
        return nullptr;

    for (auto& record : GetInstance()->mFonts)
        if (record.font != nullptr && record.name.equalsIgnoreCase (name))
            return record.font.get();

    return nullptr;
}

DrovResource* ResourceManager::LoadImageFile (const juce::String& fileName, const juce::Uuid& id)
{
    const int dot = fileName.lastIndexOfChar ('.');
    const int separator = juce::jmax (fileName.lastIndexOfChar ('/'), fileName.lastIndexOfChar ('\\'));

    // A dot before the last separator belongs to a folder: "skins.v2/knob" has its dot at 5 and
    // its separator at 8, so it has no extension.
    if (dot < 0 || dot < separator)
        return nullptr;

    static const juce::StringArray pictureExtensions { ".svg", ".png", ".jpg", ".gif", ".bmp" };

    if (! pictureExtensions.contains (fileName.substring (dot).toLowerCase()))
        return nullptr;

    return LoadFile (id, DrovResource::imageType, fileName);
}

DrovResource* ResourceManager::LoadFile (const juce::Uuid& id, int type, const juce::String& fileName)
{
    // The id alone decides: a registered resource is returned even if the type or file name
    // differs.
    if (auto* existing = FindResource (id, true))
        return existing;

    if (fileName.isEmpty())
        return nullptr;

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (fileName);
    DrovResource::Ptr resource (new DrovResource (id, type, file));

    if (resource->GetType() == DrovResource::emptyType)
        return nullptr;

    // The array's reference outlives the local one, so the count is 1 on return. That single
    // reference is the caller's use, and one ReleaseResource removes the resource.
    GetInstance()->Insert (resource.get());
    return resource.get();
}

bool LoadSkinFromResource (DrovResource* resource, ZTSkinInterface* skin)
{
    if (resource == nullptr || skin == nullptr)
        return false;

    // A module's resources are outside bytes: a damaged skin is refused like a missing one.
    const auto& bytes = resource->GetData();
    const auto tree = olvane::services::ReadCheckedValueTree (bytes.getData(), bytes.getSize(), "skin resource");
    // The skin is not touched unless the tree could be read.
    return tree.isValid() && skin->LoadFromValueTree (tree);
}

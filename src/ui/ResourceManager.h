#pragma once

#include "ui/DrovResource.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

class ZTSkinInterface;

/** The process-wide registry of the plugin framework's binary resources.

    Resources are kept sorted by id and handed out with use counting: every FindResource that adds
    a use is matched by one ReleaseResource, and the registry's own reference goes with one more
    release. Font resources become fonts that labels find by name. Long-lived owners count
    themselves as users; the last user to leave destroys the registry.

    Message thread only; no lock.
*/
class ResourceManager
{
public:
    /** A font made from a font resource, under the file name it came with. */
    struct ResourceFont
    {
        std::unique_ptr<juce::Font> font;
        juce::String name;
    };

    /** An empty registry; it becomes the process-wide instance when there is none. */
    ResourceManager();
    virtual ~ResourceManager();

    /** The process-wide registry, made empty on first use. */
    static ResourceManager* GetInstance();
    static ResourceManager* GetInstanceWithoutCreating() noexcept;

    static void AddUser();
    static void RemoveUser();

    /** The registered resource with exactly this id, or null; with `addUse` it gains one use. */
    static DrovResource* FindResource (const juce::Uuid& id, bool addUse);

    /** Gives one use back; the registry's own reference, when it is the last, removes the
        resource. Unknown ids are ignored. */
    static void ReleaseResource (const juce::Uuid& id);

    /** Registers the resources a module brings, one child of the tree each; a resource already
        registered gains a use instead. Fonts go to the font list and leave the registry. */
    static void LoadModuleResources (const juce::ValueTree& resources);

    /** Adds the font carried by a font resource to the font list. */
    static void LoadFonts (DrovResource* fontResource);

    /** The first loaded font of that name, in any letter case, or null. */
    static juce::Font* FindFont (const juce::String& name);

    /** LoadFile for picture files (.svg, .png, .jpg, .gif, .bmp in any letter case); any other
        name gives null without touching the disk. */
    static DrovResource* LoadImageFile (const juce::String& fileName, const juce::Uuid& id);

    /** The registered resource with the id (gaining a use), else the file's bytes registered under
        it; null when the file cannot be read whole. */
    static DrovResource* LoadFile (const juce::Uuid& id, int type, const juce::String& fileName);

    int GetNumResources() const noexcept                 { return mResources.size(); }
    DrovResource* GetResource (int index) const noexcept { return mResources[index].get(); }
    int GetNumFonts() const noexcept                     { return (int) mFonts.size(); }

private:
    int IndexOf (const juce::Uuid& id) const;
    void Insert (DrovResource* resource);

    juce::ReferenceCountedArray<DrovResource> mResources;
    std::vector<ResourceFont> mFonts;

    static ResourceManager* instance;
    static std::unique_ptr<ResourceManager> ownedInstance;
    static int userCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResourceManager)
};

/** Reads a resource's bytes as a binary value tree and loads the skin from it. */
bool LoadSkinFromResource (DrovResource* resource, ZTSkinInterface* skin);

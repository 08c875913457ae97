// A skin resource (a module's resource of type 4: the skin's tree in JUCE's binary form) loaded as
// a widget loads its skin, and every section and item of it read as the widgets read them.
#include "FuzzSupport.h"

#include "framework/component/ZTSkin.h"
#include "ui/ResourceManager.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    olvane::fuzz::Environment::get();
    static const bool registryHeld = [] { ResourceManager::AddUser(); return true; }();
    juce::ignoreUnused (registryHeld);

    static const juce::Uuid id ("12345678123412341234123456789abc");
    juce::ValueTree list ("resources");
    juce::ValueTree resource ("resource");
    resource.setProperty ("id", id.toString(), nullptr);
    resource.setProperty ("type", 4, nullptr);
    resource.setProperty ("data", juce::MemoryBlock (data, size), nullptr);
    list.appendChild (resource, nullptr);
    ResourceManager::LoadModuleResources (list);

    {
        ZTSkin skin;

        if (skin.LoadFromResourceId (id))
        {
            for (int s = 0; s < skin.GetNumSections(); ++s)
            {
                const auto section = skin.GetSectionName (s);

                for (int i = 0; i < skin.GetNumSectionItems (s); ++i)
                    skin.GetSectionItemId (s, i);

                // The item names the widgets ask for.
                for (const auto* item : { "normal", "over", "down", "frames", "text" })
                {
                    skin.GetSectionType (section, item);
                    skin.GetSectionData (section, item);
                    skin.GetSectionId (section, item);
                }
            }
        }
    }

    // The registry's own reference: the resource goes.
    ResourceManager::ReleaseResource (id);
    return 0;
}

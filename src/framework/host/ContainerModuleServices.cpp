/*
 * Wires a container's module resources, state and plugin properties together and answers the
 * questions they ask back. The answers are looked up through the container at the time of asking,
 * and a missing core, module, GUI manager or preset service reads as null or false.
 */
#include "framework/host/ContainerModuleServices.h"

#include "catalog/Catalog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ZTModuleLink.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

// The properties call back for their folder, so a source set after construction is used, and an
// empty source yields an empty file.
ContainerModuleServices::ContainerModuleServices (ZTContainer& owner)
    : container (owner),
      resources (owner, [&owner] (int apiLevel)
      {
          auto* core = owner.GetCore();
          return core != nullptr && core->CreateHost (apiLevel);
      }),
      state (owner, resources, *this),
      properties ([this] { return settingsFolder != nullptr ? settingsFolder() : juce::File(); },
                  [this] { return GetModule(); })
{
}

ContainerModuleServices::~ContainerModuleServices() = default;

juce::File ContainerModuleServices::DefaultSettingsFolder()
{
    // Only a plugin instance holds the preferences and the store client; a headless container
    // keeps its properties nowhere rather than create either.
    if (ZTPrefs::GetUserCount() < 1)
        return {};

    // Checking the reference count first keeps getInstance from creating the store client; an
    // empty catalog folder falls through to the preferences' folder.
    if (ZTInternet::getReferenceCount() > 0)
        if (const auto folder = ZTInternet::getInstance()->GetCatalog().GetProductFolder ("Settings", false);
            folder != juce::File())
            return folder;

    return juce::File (ZTPrefs::getInstance()->GetProductFolder ("Settings", false));
}

juce::Array<juce::WeakReference<ZTComponent>> ContainerModuleServices::GetRegisteredComponents()
{
    return container.GetRegisteredComponents();
}

ZTModule* ContainerModuleServices::GetModule()
{
    auto* core = container.GetCore();
    return core != nullptr ? ZTModuleLink::ModuleOf (core->GetModule()) : nullptr;
}

bool ContainerModuleServices::IsRestoringLastSession()
{
    auto* gui = container.GetGuiManager();
    auto* presets = gui != nullptr ? gui->GetPresetService() : nullptr;
    return presets != nullptr && presets->IsRestoringLastSession();
}

#include "framework/component/ZTCore.h"

#include "framework/component/ModuleContainerLink.h"
#include "ui/ZTComponentInterface.h"

ZTCore::ZTCore()
    : guiManager (std::make_unique<GuiManager> (*this))
{
}

ZTCore::~ZTCore()
{
    guiManager.reset();
}

DrovixGLManager* ZTCore::GetGLManager() const
{
    return nullptr;
}

juce::Component* ZTCore::GetGuiRoot() const
{
    return guiManager.get();
}

ZTComponentInterface* ZTCore::GetModuleContainer() const
{
    return guiManager != nullptr ? dynamic_cast<ZTComponentInterface*> (guiManager->GetContainer()) : nullptr;
}

#include "framework/component/GuiManager.h"

GuiManager::GuiManager (ZTCore& owningCore)
    : core (owningCore)
{
}

GuiManager::~GuiManager() = default;

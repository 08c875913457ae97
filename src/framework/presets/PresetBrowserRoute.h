#pragma once

#include "framework/component/ZTCore.h"
#include "framework/presets/PresetManager.h"

namespace olvane::presets
{
/** The instance's preset manager, looked up afresh: the browser's models keep no pointer to it,
    since the window root may replace its preset service. */
inline PresetManager* BrowserPresetManager (ZTCore* core)
{
    return core != nullptr ? dynamic_cast<PresetManager*> (core->GetPresetManager()) : nullptr;
}
} // namespace olvane::presets

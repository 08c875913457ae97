#pragma once

#include "framework/component/GuiManager.h"
#include "ui/ZTCoreInterface.h"

#include <memory>

/** The framework's side of one plugin instance. The audio processor makes it while it
    initialises and deletes it when it goes; the instance's widgets reach their GUI manager, and
    through it their update queue, undo manager and module container, from here.

    Threads: made, used and deleted on the message thread; the GUI manager it returns lives as
    long as the core, so other threads may queue widget changes through it. */
class ZTCore : public ZTCoreInterface
{
public:
    ZTCore();
    ~ZTCore() override;

    GuiManager* GetGuiManager() const noexcept { return guiManager.get(); }

    DrovixGLManager* GetGLManager() const override;
    juce::Component* GetGuiRoot() const override;
    ZTComponentInterface* GetModuleContainer() const override;

private:
    std::unique_ptr<GuiManager> guiManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTCore)
};

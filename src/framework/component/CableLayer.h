#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTCore;

/** The cable layer of a module container: a component over the whole container that draws the
    patch cables. The patching subsystem implements it. Message thread. */
class CableLayer : public juce::Component
{
public:
    ~CableLayer() override = default;

    /** Moves over the container's empty area. */
    virtual void HandleMouseMove (const juce::MouseEvent& e) = 0;
    virtual void SetShowCables (bool show) = 0;
    virtual bool IsShowingCables() const = 0;
};

/** Makes the cable layer of an instance's container. Without a factory a container has none,
    whatever the preferences say. */
class CableLayerFactory
{
public:
    virtual ~CableLayerFactory() = default;
    virtual std::unique_ptr<CableLayer> CreateCableLayer (ZTCore& core) = 0;
};

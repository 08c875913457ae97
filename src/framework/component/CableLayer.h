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

    /** Detaches and deletes every cable, each giving its control back to the module: called
        before a module goes, while it can still take them. */
    virtual void RemoveAllCables() {}

    //==============================================================================
    // The cables' look, as the toolbar's transparency and cable colour items set it. A layer
    // that draws cables overrides the setters to redraw them (and, in the standalone
    // application, to keep the values in the shared cable settings).

    /** 0 opaque to 1 invisible. */
    virtual float GetTransparency() const                        { return transparency; }
    virtual void SetTransparency (float newTransparency)         { transparency = newTransparency; repaint(); }

    /** The colour the next cable gets, unless new cables take random colours. */
    virtual juce::Colour GetNewCableColour() const               { return newCableColour; }
    virtual bool IsRandomCableColour() const                     { return randomCableColour; }
    virtual void SetGlobalCableColour (bool random, juce::Colour colour) { randomCableColour = random; newCableColour = colour; }

    static constexpr float defaultTransparency = 0.8f;

protected:
    float transparency = defaultTransparency;
    juce::Colour newCableColour { 0xFFFF0000 };
    bool randomCableColour = false;
};

/** Makes the cable layer of an instance's container. Without a factory a container has none,
    whatever the preferences say. */
class CableLayerFactory
{
public:
    virtual ~CableLayerFactory() = default;
    virtual std::unique_ptr<CableLayer> CreateCableLayer (ZTCore& core) = 0;
};

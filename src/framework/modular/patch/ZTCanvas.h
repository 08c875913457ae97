#pragma once

#include "framework/component/ZTComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A panel area whose pixels the module draws: at paint time the module hands over a picture of
    the area asked for, and every mouse event goes to the module. At high resolution the canvas
    is laid out at twice its size and shown at half scale, so the module's picture carries twice
    the pixels.

    Threads: message thread, except that its repaints may be asked for from any thread (they go
    through RepaintThreadSafe) and its creation size is atomic for them. */
class ZTCanvas : public juce::Component,
                 public ZTComponent
{
public:
    ZTCanvas (ZTCore* core, int width, int height);

    /** Changes the scale, not the bounds (until the next SetSize or SetPosition). */
    void SetHighResolution (bool on);
    bool IsHighResolution() const noexcept                   { return highResolution; }

    int GetCanvasWidth() const noexcept                      { return width.load(); }
    int GetCanvasHeight() const noexcept                     { return height.load(); }

    void SetSize (int newWidth, int newHeight) override;
    void SetPosition (int x, int y) override;
    void Destroy() override;

    /** The pictures a module may hand over: larger ones are refused. */
    static constexpr int maxImageSide = 16384;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override         { ForwardMouseMove (e); }
    void mouseExit (const juce::MouseEvent& e) override         { ForwardMouseModifiers (e); }
    void mouseDown (const juce::MouseEvent& e) override         { ForwardMouseDown (e); }
    void mouseDrag (const juce::MouseEvent& e) override         { ForwardMouseDrag (e); }
    void mouseUp (const juce::MouseEvent& e) override           { ForwardMouseUp (e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override  { ForwardMouseDoubleClick (e); }
    void mouseEnter (const juce::MouseEvent&) override          {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

private:
    std::atomic<int> width, height;
    bool highResolution = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTCanvas)
};

#pragma once

#include "framework/component/CableLayer.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ControlRecorder.h"
#include "support/EventRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace olvane::test
{
/** A cable layer that only remembers whether it shows its cables, and the factory the core's
    seams take to make one. */
struct CableDouble : CableLayer
{
    void HandleMouseMove (const juce::MouseEvent&) override {}
    void SetShowCables (bool show) override                 { showing = show; }
    bool IsShowingCables() const override                   { return showing; }
    bool showing = true;
};

struct CableFactory : CableLayerFactory
{
    std::unique_ptr<CableLayer> CreateCableLayer (ZTCore&) override { return std::make_unique<CableDouble>(); }
};

/** Counts the change messages of a broadcaster, delivered by pumping the message loop (they
    come asynchronously and several sent before one delivery arrive as one). */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override                                        { broadcaster.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }

    /** Delivers what is pending and returns how many arrived since the last call. */
    int take()
    {
        EventRecorder::pump (10);
        return std::exchange (count, 0);
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

/** The seams of a headless core whose tooltip window is a plain component: the real one listens
    to the desktop's mouse events itself, which would hide whether a popup still does. */
inline ZTCore::Seams quietCoreSeams()
{
    ZTCore::Seams seams;
    seams.createTooltipWindow = [] { return std::make_unique<juce::Component>(); };
    return seams;
}

/** Whether any desktop mouse listener is registered: the desktop runs its timer exactly while
    it has one (the timer is a private base, reachable only through a C-style cast). */
inline bool desktopHasMouseListeners()
{
    return ((juce::Timer&) juce::Desktop::getInstance()).isTimerRunning();
}

/** A left press at `at` on `c` that also reaches `listener` as the desktop would deliver it to
    a global mouse listener, after the component's own handler. */
inline void pressSeenBy (juce::MouseListener& listener, juce::Component& c, juce::Point<int> at)
{
    const auto e = mouseAt (c, at, leftButton);
    c.mouseDown (e);
    listener.mouseDown (e);
}

} // namespace olvane::test

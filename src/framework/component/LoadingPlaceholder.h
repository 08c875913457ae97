#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The animated placeholder a module container shows until a module's resources load. The main
    window's views implement it; a container without one shows its background alone.
    Message thread. */
class LoadingPlaceholder : public juce::Component
{
public:
    ~LoadingPlaceholder() override = default;

    /** Runs the animation for good; false when its drawings could not be read (it stays still). */
    virtual bool StartAnimation() = 0;

    /** Animates while busy; stops afterwards unless started for good. */
    virtual void SetBusy (bool busy) = 0;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTComponent;

/** The instance's MPE assignments as the framework sees them. The MPE subsystem implements it;
    the core owns it, null until then, and controls then have no MPE rows.

    Threads: HandleMPEValue may come from the audio thread; the implementation guards its rows
    with its own lock. Everything else on the message thread. */
class MPEMappingService
{
public:
    virtual ~MPEMappingService() = default;

    virtual void AssignControl (ZTComponent* control, int dimension, int polarity, int relativeMode) = 0;
    virtual void RemoveMapping (ZTComponent* control, bool withUndo) = 0;
    virtual bool HasMapping (ZTComponent* control) = 0;

    /** Dimension 0 pitch, 1 timbre, 2 pressure, 3 clear; channel 0 to 15. */
    virtual void HandleMPEValue (int dimension, int channel, double value, double secondValue, bool force) = 0;

    virtual void PaintMPEOverlay (juce::Graphics& g, juce::Component& component) = 0;
};

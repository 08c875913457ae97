#pragma once

#include "framework/component/MPEControlMapping.h"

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

    /** Creates or changes the control's row, as one undoable step. */
    virtual void AssignControl (ZTComponent* control, int dimension, int polarity, int relativeMode) = 0;
    virtual void RemoveMapping (ZTComponent* control, bool withUndo) = 0;
    virtual bool HasMapping (ZTComponent* control) = 0;

    /** Copies the control's row into `row`; false, leaving `row` alone, when it has none. */
    virtual bool GetMappingForControl (ZTComponent* control, MPEControlMapping& row) = 0;

    /** Dimension 0 pitch, 1 timbre, 2 pressure, 3 clear; channel 0 to 15. */
    virtual void HandleMPEValue (int dimension, int channel, double value, double secondValue, bool force) = 0;

    virtual void PaintMPEOverlay (juce::Graphics& g, juce::Component& component) = 0;

    /** Tells a loaded module the MPE mode, the pitch-bend range and that the assignments
        changed (events 44, 45 and 46). */
    virtual void SendMPESettingsToModule() {}

    /** "X", "Y" or "Z"; the long form adds what the dimension carries, e.g. "X (Pitch)". */
    static juce::String GetDimensionName (int dimension, bool longForm)
    {
        static const char* const names[] = { "X", "Y", "Z" };
        static const char* const meanings[] = { " (Pitch)", " (Timbre)", " (Pressure)" };

        if (dimension < 0 || dimension > 2)
            return {};

        return juce::String (names[dimension]) + (longForm ? meanings[dimension] : "");
    }
};

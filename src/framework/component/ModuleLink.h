#pragma once

#include <juce_core/juce_core.h>

struct ZTControlDescriptor;

/** The loaded module object's entries that the core, the GUI manager and the widgets call. The
    module host adapts the module's own table to it and sets it in the core while a module is
    loaded. Message thread. */
class ModuleLink
{
public:
    virtual ~ModuleLink() = default;

    /** The module's GUI timer entry. */
    virtual void TimerFired (int timerId) = 0;

    /** A framework event for the module: its code, a value and a pointer argument that is valid
        only during the call. */
    virtual void SendEvent (int eventCode, double value, void* argument) = 0;

    /** An event about one control (the module's event entry with the control's descriptor): the
        meaning of the value, the three integers and the pointer is the event's. */
    virtual void SendControlEvent (ZTControlDescriptor* /*descriptor*/, int /*eventCode*/, double /*value*/,
                                   int /*a*/, int /*b*/, int /*c*/, void* /*argument*/) {}

    /** The text the control shows for its current value; empty when the module gives none. */
    virtual juce::String GetControlText (ZTControlDescriptor* /*descriptor*/) { return {}; }

    /** A value the user typed for the control, with the text as typed. */
    virtual void SetValueFromText (ZTControlDescriptor* /*descriptor*/, const juce::String& /*text*/, double /*value*/) {}
};

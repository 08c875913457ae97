#pragma once

/** The loaded module object's entries that the core and the GUI manager call. The module host
    adapts the module's own table to it and sets it in the core while a module is loaded.
    Message thread. */
class ModuleLink
{
public:
    virtual ~ModuleLink() = default;

    /** The module's GUI timer entry. */
    virtual void TimerFired (int timerId) = 0;

    /** A framework event for the module: its code, a value and a pointer argument that is valid
        only during the call. */
    virtual void SendEvent (int eventCode, double value, void* argument) = 0;
};

#pragma once

#include <cstdint>

class ZTHost;
struct ZTControlDescriptor;

/** The module object: what the framework calls in a loaded module. The module implements it;
    both sides compile this header and the declaration order is the contract: slot 0 is the
    destructor and the comments give each entry's slot. Entries with no caller in the framework
    keep their place under a reserved name.

    Threads: ProcessSample comes on the audio thread; HandleEvent with the transport jump (55)
    comes there too, between two samples; SetSampleRate comes on whichever thread changed the
    rate, never during ProcessSample; every other entry on the message thread. */
class ZTModule
{
public:
    /** 0 */
    virtual ~ZTModule() = default;

    /** 1: once, after GetModule returned this object and its widgets exist. */
    virtual void Initialise() {}
    /** 2: once, before the framework frees the module object; no other entry follows. */
    virtual void Shutdown() {}

    /** 3: a framework event. The descriptor is null for host events; the meaning of the value,
        the three integers and the pointer is the event's. */
    virtual void HandleEvent (ZTControlDescriptor* /*descriptor*/, int /*code*/, double /*value*/,
                              int /*a*/, int /*b*/, int /*c*/, void* /*pointer*/) {}

    /** 4: the text a control shows, zero-terminated UTF-8 owned by the module (may be null). */
    virtual const char* GetControlText (ZTControlDescriptor* /*descriptor*/) { return nullptr; }

    /** 5: the module's own state bytes, owned by the module; their count goes to *size. */
    virtual const void* GetStateData (int* size)              { if (size != nullptr) *size = 0; return nullptr; }
    /** 6: state bytes to restore; the framework owns them and frees them after the call. */
    virtual void SetStateData (const void* /*data*/, int /*size*/) {}

    /** 7: one sample of audio processing. */
    virtual void ProcessSample() {}
    /** 8: the rate the module now runs at (the host's times the oversampling factor) and the
        most samples one block may ask of it. Comes while no sample is being processed. */
    virtual void SetSampleRate (double /*sampleRate*/, int /*maximumBlockSize*/) {}

    /** 9: an undo or redo of a change the module recorded through the host. */
    virtual void ApplyUndo (const char* /*name*/, double /*value*/, const void* /*data*/) {}

    /** 10: a cable reached a jack (modules of API version 2 and above); `cable` is the cable's
        control, null for a MIDI cable. */
    virtual void JackConnected (ZTControlDescriptor* /*jack*/, ZTControlDescriptor* /*cable*/) {}
    /** 11: a jack's cable left (modules of API version 2 and above). */
    virtual void JackDisconnected (ZTControlDescriptor* /*jack*/) {}
    /** 12: the control of a new mono (0) or poly (2) cable, owned by the module; null for none. */
    virtual ZTControlDescriptor* CreateCableControl (int /*cableType*/) { return nullptr; }
    /** 13: a cable whose control CreateCableControl made is gone. */
    virtual void ReleaseCableControl (ZTControlDescriptor* /*cable*/) {}

    /** 14 to 17 */
    virtual void Reserved14() {}
    virtual void Reserved15() {}
    virtual void Reserved16() {}
    virtual void Reserved17() {}

    /** 18: one of the module's GUI timers fired. */
    virtual void TimerCallback (int /*timerId*/) {}

    /** 19: called once at load with 2 when the module reports API version 3 or more. */
    virtual void HostNotice (int /*value*/) {}

    /** 20: a value the user typed for a control, with the text as typed. */
    virtual void SetValueFromText (ZTControlDescriptor* /*descriptor*/, const char* /*text*/, double /*value*/) {}
};

/** What a module library exports, unmangled. */
extern "C"
{
    using ZTGetModuleFunction = ZTModule* (*) (ZTHost* host);
    using ZTGetAPIVersionFunction = int (*)();
}

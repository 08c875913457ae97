#pragma once

/** The second, two-slot table handed to a module beside its host: a way to write to the host's
    log. Both sides compile this header; the slot order is the contract. */
class ZTResources
{
public:
    /** Slot 0: holds nothing, so does nothing. */
    virtual ~ZTResources() = default;

    /** Slot 1: writes a zero-terminated UTF-8 text as one log line; nothing for null. */
    virtual void WriteToLog (const char* text);
};

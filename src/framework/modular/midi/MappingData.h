#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** The control side of a controller mapping: which control it drives (found by name at each use;
    the id is only a cache) and how the source's sweep lands on the control's normalised range. */
struct MappingTarget
{
    juce::String controlName;
    int controlId = 0;
    double controller_min = 0.0;
    double controller_max = 1.0;
    double curve = 0.0;

    bool operator== (const MappingTarget& other) const noexcept;
    bool operator!= (const MappingTarget& other) const noexcept   { return ! (*this == other); }
};

/** The value record of one controller mapping: what the undo records keep and the table edits
    copy. The message is held by value, so copies never share it, and two records compare their
    messages byte by byte. */
struct MappingData
{
    enum Type
    {
        none = 0,
        midi = 1,
        keyboard = 2,
        perform = 3,
        param = 4
    };

    int type = none;
    std::optional<juce::MidiMessage> midiMessage;
    int keycode = 0;
    juce::String perfControllerName;
    bool isGlobal = true;
    MappingTarget target;

    bool operator== (const MappingData& other) const noexcept;
    bool operator!= (const MappingData& other) const noexcept     { return ! (*this == other); }

    /** Whether stored bytes form one whole message a mapping can hold: a channel message whose
        length is the one its status byte implies, or a machine-control message from F0 7F to F7
        of at least 6 bytes. Anything else (a cut-off block, stray status bytes) is refused. */
    static bool IsCompleteMessage (const void* data, size_t size) noexcept;
};

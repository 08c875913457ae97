#pragma once

#include <juce_core/juce_core.h>

namespace olvane::platform
{
/** The name of a key of a PC keyboard from its scan code (set 1), as the system's key-name
    function gives it: "Esc", "A", "Enter", "Num 7", ... Bit 8 of the code (0x100) marks the
    extended keys ("Right Ctrl", "Home", ...). Unknown codes give the empty text. */
juce::String getScanCodeName (juce::uint32 scanCode);

} // namespace olvane::platform

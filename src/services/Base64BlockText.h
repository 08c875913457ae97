#pragma once

#include <juce_core/juce_core.h>

namespace olvane::services
{
/** Whether a text in JUCE's base-64 form of a memory block (juce::MemoryBlock::toBase64Encoding:
    the byte count, ".", then the characters) can be decoded safely. JUCE sizes the block from the
    count before it looks at a character, so a damaged text with a negative or huge count makes it
    throw or allocate gigabytes; no genuine text counts more bytes than its characters carry. */
bool IsDecodableBase64BlockText (const juce::String& text);
} // namespace olvane::services

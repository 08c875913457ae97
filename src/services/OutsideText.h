#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace olvane::services
{
/** Bytes from outside (a file, another process) as text, when they are valid UTF-8 up to their end
    or their first zero byte; nothing otherwise. juce::String::fromUTF8 copies whatever it is given,
    and a sequence cut short at the end of the bytes then makes every walk of the text (the XML
    parser's among them) read past the text's end. */
std::optional<juce::String> TextFromUTF8 (const void* data, size_t size);

} // namespace olvane::services

#include "services/OutsideText.h"

#include <limits>

namespace olvane::services
{
std::optional<juce::String> TextFromUTF8 (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return juce::String();

    if (size > (size_t) std::numeric_limits<int>::max())
        return std::nullopt;

    auto* text = static_cast<const char*> (data);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return std::nullopt;

    return juce::String::fromUTF8 (text, (int) size);
}

} // namespace olvane::services

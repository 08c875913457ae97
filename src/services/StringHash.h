#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace olvane::services
{
/** Lets juce::String key the standard hashed containers. */
struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept   { return (size_t) s.hash(); }
};

} // namespace olvane::services

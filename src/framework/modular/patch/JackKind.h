#pragma once

#include <juce_core/juce_core.h>

/** The six jack kinds in complementary pairs: 0 and 1 mono audio, 2 and 3 MIDI, 4 and 5
    polyphonic. A cable joins two jacks of complementary kinds; which member of a pair is an input
    is the module's choice. */
using JackKind = juce::uint32;

namespace jackkind
{
/** The kind a cable from this kind must reach. Values outside 0..5 answer 2, as modules built
    against the framework expect. */
inline JackKind Complement (JackKind kind) noexcept
{
    return kind <= 5 ? (kind ^ 1u) : 2u;
}

/** The type name skin look-ups are qualified by. */
inline juce::String TypeName (JackKind kind)
{
    if (kind == 2 || kind == 3)  return "midijack";
    if (kind == 4 || kind == 5)  return "polyjack";
    return "jack";
}

/** The signal a cable between jacks of this kind carries: 0 mono, 1 MIDI, 2 poly. */
inline int CableType (JackKind kind) noexcept
{
    if (kind == 2 || kind == 3)  return 1;
    if (kind == 4 || kind == 5)  return 2;
    return 0;
}

/** The kind no jack has: nothing pending. */
constexpr JackKind none = 6;
} // namespace jackkind

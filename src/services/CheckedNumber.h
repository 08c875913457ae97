#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace olvane::services
{
/** Numbers from outside (a preferences file, a module's call, a host, a server reply) pass here
    before anything sizes, divides or loops by them: a NaN, an infinity or a value beyond what the
    receiver can take reads as the caller's default instead. */

/** True for a finite value within [minimum, maximum]. NaN fails every comparison, so it is out. */
template <typename Number>
constexpr bool IsFiniteInRange (Number value, Number minimum, Number maximum) noexcept
{
    if constexpr (std::is_floating_point_v<Number>)
        if (! std::isfinite (value))
            return false;

    return value >= minimum && value <= maximum;
}

/** The value when it is finite and within [minimum, maximum], else the fallback. */
template <typename Number>
constexpr Number FiniteInRangeOr (Number value, Number minimum, Number maximum, Number fallback) noexcept
{
    return IsFiniteInRange (value, minimum, maximum) ? value : fallback;
}

/** A finite value clamped to [minimum, maximum]; the fallback for NaN or an infinity. For setters
    that take a value just past a bound as that bound, where a non-finite one would pass through
    a plain clamp (NaN fails both comparisons) and reach a cast to an integer. */
template <typename Number>
constexpr Number ClampedIfFinite (Number value, Number minimum, Number maximum, Number fallback) noexcept
{
    if (! IsFiniteInRange (value, std::numeric_limits<Number>::lowest(), std::numeric_limits<Number>::max()))
        return fallback;

    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

/** A double turned into an integer type only when it fits (truncated towards zero); nothing for
    NaN, an infinity or a value beyond the type, whose plain cast would be undefined. */
template <typename Integer>
std::optional<Integer> TruncatedIfItFits (double value) noexcept
{
    static_assert (std::is_integral_v<Integer>);
    constexpr auto low = (double) std::numeric_limits<Integer>::min();
    constexpr auto high = (double) std::numeric_limits<Integer>::max();

    // high rounds up to a power of two for 64-bit types, so it is excluded itself.
    if (! std::isfinite (value) || value < low || value >= high)
        return std::nullopt;

    return (Integer) value;
}

/** The leading decimal digits of a text as a number ("0b" is 0, "" is 0), leading zeros allowed;
    nothing when the digits' value passes maximum. Never overflows, however long the text. */
inline std::optional<juce::int64> LeadingDigitsValue (const juce::String& text, juce::int64 maximum) noexcept
{
    juce::int64 value = 0;

    for (auto p = text.getCharPointer(); p.isDigit(); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');

        if (value > (maximum - digit) / 10)
            return std::nullopt;

        value = value * 10 + digit;
    }

    return value;
}

} // namespace olvane::services

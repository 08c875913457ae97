#pragma once

#include <cmath>

/** A number from outside (a preferences file, a host's state, a module's call) as the program may
    use it: the value itself when it is finite and within minimum..maximum, else the fallback.
    The one check for such numbers, so that a "nan" or "inf" never reaches a clamp (which lets
    NaN through) or a cast to int. */
template <typename Number>
constexpr Number FiniteInRange (Number value, Number minimum, Number maximum, Number fallback) noexcept
{
    return std::isfinite (value) && value >= minimum && value <= maximum ? value : fallback;
}

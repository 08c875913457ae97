#pragma once

#include <cmath>

/** Turns a coordinate computed from outside values (a module's level, point or thickness, a
    skin's size) into whole pixels without the undefined behaviour of a plain cast: it truncates
    like the cast, saturates a little inside the int range (so sums and differences of two
    results still fit), and gives 0 for NaN. */
template <typename Float>
int PixelCast (Float value) noexcept
{
    constexpr double limit = 1 << 29;

    if (std::isnan (value))
        return 0;

    return (int) std::trunc (value < -limit ? -limit : (value > limit ? limit : (double) value));
}

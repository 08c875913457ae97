#pragma once

/** One direct-form-I second-order filter section: the anti-alias filter of one output bus channel
    while the instance oversamples. The audio processor owns and sets up one per bus and channel.
    Its states are held scaled by 0.2, the level at which module output reaches the buffer.

    Threads: audio thread only once set up. */
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    /** Runs one sample: the input scaled by 0.2, one filter step, the result scaled by 5.0. */
    double Process (double input) noexcept
    {
        const double x = input * 0.2;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y * 5.0;
    }
};

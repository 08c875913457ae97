#pragma once

/** One MPE assignment of a control: which expressive dimension drives it and how. The MPE
    mapping manager keeps the rows; a component keeps a copy of its own. */
struct MPEControlMapping
{
    int paramType = 0;        ///< dimension: 0 pitch (X), 1 timbre (Y), 2 pressure (Z)
    int polarity = 0;         ///< 1 = bipolar
    int relativeMode = 0;     ///< 1 = relative
    double minimum = 0.0;
    double maximum = 1.0;
    double amount = 1.0;
};

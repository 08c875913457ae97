#pragma once

#include <juce_core/juce_core.h>

class ZTComponent;

/** One MPE assignment of a control: which expressive dimension drives it and how. The MPE
    mapping manager keeps the rows; a component keeps a copy of its own. A row finds its control
    again by name (then id) after a module reload; the control reference itself goes null when
    the control is deleted. */
struct MPEControlMapping
{
    int paramType = 0;        ///< dimension: 0 pitch (X), 1 timbre (Y), 2 pressure (Z)
    int polarity = 0;         ///< 1 = bipolar
    int relativeMode = 0;     ///< 1 = absolute (placed between minimum and maximum), 0 = relative (scaled by amount)
    double minimum = 0.0;
    double maximum = 1.0;
    double amount = 1.0;
    float curve = 0.0f;       ///< response curve, -1 to 1, 0 = linear
    int mpeControlID = 0;
    juce::String mpeControlName;
    juce::WeakReference<ZTComponent> control;   ///< not owned; null while unbound

    /** Whether every setting is the same; the control reference is not compared. */
    bool HasSameSettings (const MPEControlMapping& other) const
    {
        return mpeControlID == other.mpeControlID && mpeControlName == other.mpeControlName
            && paramType == other.paramType && polarity == other.polarity && relativeMode == other.relativeMode
            && minimum == other.minimum && maximum == other.maximum && amount == other.amount
            && curve == other.curve;
    }
};

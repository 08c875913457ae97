#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** One piece of an envelope: where it starts and ends on screen, the time and level that put its
    end there, their ranges and skews, and its share of the envelope's width.

    Plain data the envelope lays out; message thread only, no lock. */
class SegmentBase
{
public:
    /** A closed interval of pixels; empty when the maximum is not above the minimum. */
    struct Span
    {
        float minimum = 0.0f, maximum = 0.0f;

        bool IsEmpty() const noexcept                 { return maximum <= minimum; }
        float Clamp (float v) const noexcept          { return v < minimum ? minimum : (v > maximum ? maximum : v); }
        bool operator== (const Span& other) const noexcept { return minimum == other.minimum && maximum == other.maximum; }
    };

    explicit SegmentBase (const juce::Uuid& segmentId) : id (segmentId) {}
    virtual ~SegmentBase() = default;

    /** Draws the segment alone in the colour and thickness of a state. */
    virtual void Draw (juce::Graphics& g, int state) = 0;

    /** Whether a time and a level can be mapped: both ranges span something. */
    bool HasRanges() const noexcept   { return timeMaximum - timeMinimum > 0.0 && levelMaximum - levelMinimum > 0.0; }

    juce::Point<float> start, end;
    std::array<juce::Colour, 5> colours {};
    std::array<float, 5> thicknesses { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    double timeMinimum = 0.0, timeMaximum = 1.0;
    double levelMinimum = 0.0, levelMaximum = 1.0;
    double time = 0.0, level = 0.0;

    /** A holding segment stays flat at the level it starts at. */
    bool hold = false;

    /** The segment's share of the usable width, in percent. */
    int widthPercent = 0;

    /** Where the segment's end node may be dragged, from the last layout. */
    Span xRange, yRange;

    /** 1.0 is linear; the layout raises the normalised value to 1 / skew. */
    double timeSkew = 1.0, levelSkew = 1.0;

    juce::Uuid id;

private:
    JUCE_DECLARE_NON_COPYABLE (SegmentBase)
};

#pragma once

#include "framework/widgets/SegmentBase.h"

/** A segment drawn as a straight line from its start to its end. Message thread only. */
class LineSegment final : public SegmentBase
{
public:
    using SegmentBase::SegmentBase;

    void Draw (juce::Graphics& g, int state) override;
};

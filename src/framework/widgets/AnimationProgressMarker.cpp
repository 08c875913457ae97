/*
 * Paints the normal-state drawing of its own image set and sizes itself to it.
 */
#include "framework/widgets/AnimationProgressMarker.h"

#include "framework/widgets/SegmentNode.h"

AnimationProgressMarker::AnimationProgressMarker()
    : images (this, {})
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void AnimationProgressMarker::TakeImages (const StateImageSet& source)
{
    // Copied first, because the size is then measured from the marker's own images.
    images.CopyFrom (source);
    const auto size = SegmentNode::NormalSizeOf (images);
    setSize (size.x, size.y);
}

void AnimationProgressMarker::paint (juce::Graphics& g)
{
    if (auto* d = SegmentNode::DrawableOf (images, StateImageSet::normalState))
        d->draw (g, 1.0f);
}

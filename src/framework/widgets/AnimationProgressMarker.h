#pragma once

#include "ui/StateImageSet.h"

/** The picture an envelope shows where playback is. It takes no clicks; the envelope places it.
    Message thread only. */
class AnimationProgressMarker final : public juce::Component
{
public:
    AnimationProgressMarker();

    StateImageSet& GetImages() noexcept              { return images; }

    /** Takes the pictures and the size of their "normal" drawing (1 x 1 without), keeping the
        position. */
    void TakeImages (const StateImageSet& source);

    void paint (juce::Graphics& g) override;

private:
    StateImageSet images;

    JUCE_DECLARE_NON_COPYABLE (AnimationProgressMarker)
};

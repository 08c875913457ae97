#pragma once

#include "framework/toolbar/ColorSquare.h"
#include "ui/StateImageSet.h"

/** A round colour swatch; a random choice shows coloured wedges. Message thread. */
class ColorCircle : public ColorSquare
{
public:
    ColorCircle();

    void paint (juce::Graphics& g) override;

    StateImageSet& GetRandomImage() noexcept             { return randomImage; }

private:
    StateImageSet randomImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorCircle)
};

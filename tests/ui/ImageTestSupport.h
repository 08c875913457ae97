#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/DrawableCache.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
/** PNG file bytes of a picture filled with one colour, with optional opaque pixels of another. */
juce::MemoryBlock makePng (int width, int height, juce::Colour fill,
                           const juce::Array<juce::Point<int>>& marks = {},
                           juce::Colour markColour = juce::Colours::white);

/** An SVG document of one filled square, as text held at a stable address. */
juce::String makeSquareSvg (int size, juce::Colour fill);

/** A blank ARGB image to paint into. */
juce::Image makeCanvas (int width, int height);

/** Counts the test as a user of the drawable cache and the resource registry, as the program's
    long-lived owners do, so each test starts and ends with both empty. */
class ImageServicesFixture : public ::testing::Test
{
protected:
    ImageServicesFixture()
    {
        DrawableCache::AddUser();
        ResourceManager::AddUser();
    }

    ~ImageServicesFixture() override
    {
        ResourceManager::RemoveUser();
        DrawableCache::RemoveUser();
    }
};

} // namespace olvane::test

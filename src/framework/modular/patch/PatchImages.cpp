/*
 * Builds the small pictures for cable plugs and signal dots in code, without loading any image.
 * The plain plug is a composite of vector shapes, while the MIDI plug and the dot are painted into
 * transparent ARGB images.
 */
#include "framework/modular/patch/PatchImages.h"

namespace patchimages
{
std::unique_ptr<juce::Drawable> CreatePlug()
{
    auto plug = std::make_unique<juce::DrawableComposite>();

    auto disc = std::make_unique<juce::DrawablePath>();
    juce::Path outer;
    outer.addEllipse (0.0f, 0.0f, 17.0f, 17.0f);
    disc->setPath (outer);
    disc->setFill (juce::ColourGradient (juce::Colour (0xFFD8D8D8), 3.0f, 2.0f,
                                         juce::Colour (0xFF5A5A5A), 14.0f, 16.0f, false));
    // The composite deletes its children, so the unique_ptr gives the shape up here.
    plug->addAndMakeVisible (disc.release());

    auto hole = std::make_unique<juce::DrawablePath>();
    juce::Path inner;
    inner.addEllipse (2.0f, 2.0f, 13.0f, 13.0f);
    hole->setPath (inner);
    hole->setFill (juce::Colours::black);
    // Added after the disc, the hole is drawn over it and leaves a ring 2 wide.
    plug->addAndMakeVisible (hole.release());

    plug->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, 17.0f, 17.0f));
    return plug;
}

std::unique_ptr<juce::Drawable> CreateMidiPlug()
{
    // The image starts cleared, so the corners outside the circle stay transparent.
    juce::Image image (juce::Image::ARGB, 49, 49, true);
    juce::Graphics g (image);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFC8C8C8), 8.0f, 6.0f,
                                             juce::Colour (0xFF4A4A4A), 42.0f, 46.0f, false));
    g.fillEllipse (0.5f, 0.5f, 48.0f, 48.0f);
    g.setColour (juce::Colour (0xFF151515));
    g.fillEllipse (6.0f, 6.0f, 37.0f, 37.0f);

    // Five pins on a half circle above a key notch.
    g.setColour (juce::Colour (0xFFB0B0B0));
    const juce::Point<float> centre (24.5f, 24.5f);

    for (int pin = 0; pin < 5; ++pin)
    {
        // The angle runs from pi to two pi, and y grows downwards: pin 0 lies at (12.5, 24.5), pin
        // 2 at the top at (24.5, 12.5) and pin 4 at (36.5, 24.5).
        const float angle = juce::MathConstants<float>::pi * (1.0f + (float) pin / 4.0f);
        const auto p = centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * 12.0f;
        g.fillEllipse (p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f);
    }

    g.fillRect (22.0f, 36.0f, 5.0f, 4.0f);

    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}

juce::Image CreateDot()
{
    juce::Image image (juce::Image::ARGB, 5, 5, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xFFFFF6C0));
    g.fillEllipse (0.0f, 0.0f, 5.0f, 5.0f);
    g.setColour (juce::Colours::white);
    // The bright core is centred: 1.5 + 2 + 1.5 makes 5.
    g.fillEllipse (1.5f, 1.5f, 2.0f, 2.0f);
    return image;
}
} // namespace patchimages

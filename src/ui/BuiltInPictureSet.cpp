/*
 * Parses SVG text into one drawing per visual state and draws the one asked for, stretched over a
 * given area. SetStateFromMemory fills a state and updates the bounds that all states share. Draw
 * scales from those bounds, so nothing appears until a first picture is set.
 */
#include "ui/BuiltInPictureSet.h"

bool BuiltInPictureSet::SetStateFromMemory (const void* data, int size, int state)
{
    if (! juce::isPositiveAndBelow (state, (int) numStates))
        return false;

    pictures[(size_t) state].reset();

    if (data == nullptr || size <= 0)
        return false;

    auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);

    // Only a parsed SVG document knows its view box; a raster picture has no place here.
    auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());

    if (composite == nullptr)
        return false;

    bounds = composite->getContentArea().toNearestInt();
    pictures[(size_t) state] = std::move (drawable);
    return true;
}

void BuiltInPictureSet::Draw (juce::Graphics& g, int state, juce::Rectangle<int> area) const
{
    if (bounds.isEmpty())
        return;

    if (! juce::isPositiveAndBelow (state, (int) numStates))
        state = normal;

    auto* picture = pictures[(size_t) state].get();
    // Decided before the fallback below replaces the null pointer, which would hide that the
    // picture is missing.
    const bool veil = state == disabled && picture == nullptr;

    if (picture == nullptr)
        picture = pictures[normal].get();

    if (picture != nullptr)
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        // Width and height scale separately. A view box of 20 by 10 at the origin, drawn into 40
        // by 40 at (5, 5), is scaled by 2 and 4, so its far corner lands on (45, 45).
        const auto transform = juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY())
                                   .scaled ((float) area.getWidth() / (float) bounds.getWidth(),
                                            (float) area.getHeight() / (float) bounds.getHeight())
                                   .translated ((float) area.getX(), (float) area.getY());
        picture->draw (g, 1.0f, transform);
    }

    if (veil)
    {
        g.setColour (juce::Colours::black.withAlpha (disabledOverlayAlpha));
        g.fillRect (area);
    }
}

bool BuiltInPictureSet::HasPicture (int state) const noexcept
{
    return juce::isPositiveAndBelow (state, (int) numStates) && pictures[(size_t) state] != nullptr;
}

void BuiltInPictureSet::Clear()
{
    for (auto& picture : pictures)
        picture.reset();

    bounds = {};
}

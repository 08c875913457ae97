#pragma once

#include "framework/component/ZTComponent.h"
#include "support/SkinBuilder.h"

#include <juce_graphics/juce_graphics.h>

namespace olvane::test
{
/** PNG file bytes of a picture: a grid of `columns` x `rows` cells of the given size, each cell
    filled with the next colour (row by row). One colour and 1 x 1 gives a plain picture. */
inline juce::MemoryBlock pngCells (const std::vector<juce::Colour>& colours, int cellWidth, int cellHeight,
                                   int columns = 1, int rows = 1)
{
    juce::Image image (juce::Image::ARGB, cellWidth * columns, cellHeight * rows, true);
    juce::Graphics g (image);

    for (int i = 0; i < columns * rows && i < (int) colours.size(); ++i)
    {
        g.setColour (colours[(size_t) i]);
        g.fillRect ((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight);
    }

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock pngOf (juce::Colour colour, int width = 8, int height = 8)
{
    return pngCells ({ colour }, width, height);
}

/** Registers a skin whose sections each hold one plain "normal" picture, and applies it. */
inline juce::Uuid applySkin (ZTComponent& widget, const std::vector<std::pair<juce::String, juce::Colour>>& sections,
                             std::function<void (SkinBuilder&)> extra = {})
{
    SkinBuilder builder ("skin-" + juce::Uuid().toString());

    for (auto& [section, colour] : sections)
        builder.addItem (section, "normal", "image", pngOf (colour, 40, 40));

    if (extra)
        extra (builder);

    const auto id = builder.registerResources();
    widget.SetSkinId (id);
    return id;
}

} // namespace olvane::test

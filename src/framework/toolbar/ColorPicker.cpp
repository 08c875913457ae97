/*
 * Lets the user choose a colour by reading the picture's pixel under the mouse. A click on the
 * palette and a press of the random button both store their result in the two choice fields and
 * end in close(), which sends the change message; listeners get no value with it and read the
 * fields back through the getters.
 */
#include "framework/toolbar/ColorPicker.h"

#include "PickerArtwork.h"
#include "framework/toolbar/PopupPlacement.h"
#include "services/ImageStore.h"
#include "ui/DrawableCache.h"

namespace
{
/** A copy of the cached drawing of built-in SVG text; the cache keeps it only while it is used. */
std::unique_ptr<juce::Drawable> drawingOf (const char* data, int size)
{
    auto* cached = DrawableCache::GetDrawableFor (data, size);

    if (cached == nullptr)
        return {};

    auto copy = cached->createCopy();
    DrawableCache::Release (cached);
    return copy;
}
} // namespace

ColorPicker::ColorPicker()
{
    using namespace PickerArtwork;
    const auto palette = olvane::services::ImageStore::FromMemory (colourpalette_png, colourpalette_pngSize);
    setImage (palette, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop
                       | juce::RectanglePlacement::doNotResize);
    // The component takes the picture's exact size and shows it unscaled from the top left, so a
    // mouse position is also a pixel position.
    setSize (palette.getWidth(), palette.getHeight());

    const auto normal = drawingOf (randomnormal_svg, randomnormal_svgSize);
    const auto over = drawingOf (randomover_svg, randomover_svgSize);
    const auto down = drawingOf (randomdown_svg, randomdown_svgSize);
    // The button keeps its own copies, so these three may go at the end of the constructor.
    randomButton.setImages (normal.get(), over.get(), down.get());
    randomButton.setBounds (5, getHeight() - 19 - 5, 77, 19);
    randomButton.addListener (this);
    addAndMakeVisible (randomButton);
}

ColorPicker::~ColorPicker()
{
    // Destroyed while open (its owner went first), it must not be called for the next click.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    randomButton.removeListener (this);
}

void ColorPicker::ShowAt (juce::Component& target, juce::Point<int> point)
{
    shownAsPopup = true;
    PopupPlacement::Open (*this, target, point);
}

void ColorPicker::UseCompactSize()
{
    setSize (getWidth(), 100);
}

void ColorPicker::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();

    // The button hears its own click.
    if (randomButton.getBounds().contains (p))
        return;

    const auto palette = getImage();

    if (PopupPlacement::Contains (*this, e) && palette.getBounds().contains (p))
    {
        const auto pixel = palette.getPixelAt (p.x, p.y);

        if (pixel.getAlpha() == 255)
        {
            colour = pixel;
            isRandom = false;
        }
    }

    close();
}

void ColorPicker::buttonClicked (juce::Button*)
{
    // The last picked colour stays stored beside the flag.
    isRandom = true;
    close();
}

void ColorPicker::close()
{
    // Inside a menu the flag was never set, so only the message is sent. It is delivered
    // asynchronously, after this click has been handled.
    if (std::exchange (shownAsPopup, false))
        PopupPlacement::Close (*this);

    sendChangeMessage();
}

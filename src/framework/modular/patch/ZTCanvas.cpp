/*
 * Shows a picture supplied by the module as a panel area. paint asks the descriptor's callbacks
 * for pixels, checks them, copies them into a JUCE image and draws that at the origin.
 */
#include "framework/modular/patch/ZTCanvas.h"

ZTCanvas::ZTCanvas (ZTCore* instanceCore, int w, int h)
    : ZTComponent (instanceCore, this), width (w), height (h)
{
    setBounds (getX(), getY(), w, h);
    setTransform (juce::AffineTransform::scale (1.0f));
    SetMouseForwarded (true);
}

void ZTCanvas::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

void ZTCanvas::SetHighResolution (bool on)
{
    highResolution = on;
    setTransform (juce::AffineTransform::scale (on ? 0.5f : 1.0f));
}

void ZTCanvas::SetSize (int newWidth, int newHeight)
{
    setBounds (getX(), getY(), newWidth, newHeight);
    setTransform (juce::AffineTransform::scale (highResolution ? 0.5f : 1.0f));

    // A size of 100 x 50 becomes bounds of 200 x 100, shown at half scale as 100 x 50 again.
    if (highResolution)
        setBounds (getX(), getY(), 2 * newWidth, 2 * newHeight);
}

void ZTCanvas::SetPosition (int x, int y)
{
    // The transform scales the position too: x = 10 is stored as 20 and shown at 10.
    const double scale = highResolution ? 2.0 : 1.0;
    setBounds ((int) (x * scale), (int) (y * scale), getWidth(), getHeight());
}

void ZTCanvas::paint (juce::Graphics& g)
{
    auto* control = GetDescriptor();

    if (control == nullptr || control->callbacks == nullptr)
        return;

    // The request starts at 0, 0 rather than at the clip's corner, which is why the picture can be
    // drawn at 0, 0.
    const auto clip = g.getClipBounds();
    ZTCanvasImage picture;

    if (! control->callbacks->GetCanvasImage (*control, 0, 0, clip.getRight(), clip.getBottom(), picture))
        return;

    // The module's pixels are outside input: only a plausible picture is read.
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0
        || picture.width > maxImageSide || picture.height > maxImageSide || picture.lineStride < picture.width
        || clip.isEmpty())
        return;

    const int w = juce::jmin (picture.width, clip.getRight());
    const int h = juce::jmin (picture.height, clip.getBottom());

    if (w <= 0 || h <= 0)
        return;

    // Left uncleared, as the row copies below fill every pixel.
    juce::Image image (juce::Image::ARGB, w, h, false);

    {
        // The inner scope ends the pixel access before the image is drawn.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
            std::memcpy (pixels.getLinePointer (y), picture.pixels + (size_t) y * (size_t) picture.lineStride,
                         (size_t) w * sizeof (juce::uint32));
    }

    g.drawImageAt (image, 0, 0);
}

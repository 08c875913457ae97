/*
 * Turns two end points in the parent's coordinates into component bounds and a drawing. Moving an
 * end, or changing thickness, arrow or arrow width, ends in UpdateBounds, which works out the
 * margin, then position and size, and copies them to the descriptor. paint subtracts the
 * component's position from the points, so it relies on those bounds being current.
 */
#include "framework/widgets/ZTLine.h"

#include "framework/widgets/PixelCast.h"

#include "framework/component/GuiManager.h"

ZTLine::ZTLine (ZTCore* instanceCore)
    : ZTComponent (instanceCore, this)
{
    setInterceptsMouseClicks (false, false);
}

// The object deletes itself, so it must come from new, and nothing may touch it after this call.
void ZTLine::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

//==============================================================================
void ZTLine::UpdateMargin()
{
    // Half the stroke lies on each side of the line: thickness 6 with a minimum of 1 gives 3, and
    // an arrow 10 wide then raises it to 5.
    margin = juce::jmax (GetMinimumMargin(), GetThickness() * 0.5f);

    if (HasArrow())
        margin = juce::jmax (GetArrowWidth() * 0.5f, margin);
}

void ZTLine::UpdatePosition()
{
    UpdateMargin();
    setTopLeftPosition (PixelCast ((float) juce::jmin (GetX1(), GetX2()) - margin),
                        PixelCast ((float) juce::jmin (GetY1(), GetY2()) - margin));
}

void ZTLine::UpdateSize()
{
    UpdateMargin();
    const int edge = PixelCast (2.0f * margin);
    setSize (PixelCast ((double) std::abs ((double) GetX1() - GetX2()) + edge),
             PixelCast ((double) std::abs ((double) GetY1() - GetY2()) + edge));
}

void ZTLine::UpdateBounds()
{
    UpdateMargin();
    UpdatePosition();
    UpdateSize();

    if (auto* d = GetDescriptor())
    {
        d->bounds[0] = getX();
        d->bounds[1] = getY();
        d->bounds[2] = getWidth();
        d->bounds[3] = getHeight();
    }

    repaint();
}

void ZTLine::repaintWindow (juce::Rectangle<int> area)
{
    auto* gui = GetGuiManager();

    if (gui == nullptr)
        return;

    // An empty area stands for the whole window; any other is in the parent's coordinates and
    // needs converting.
    if (area.isEmpty())
        gui->repaint();
    else if (auto* parent = getParentComponent())
        gui->repaint (gui->getLocalArea (parent, area));
}

void ZTLine::SetStart (int x, int y)
{
    x1 = x;
    y1 = y;
    UpdateBounds();
    repaintWindow ({});
}

void ZTLine::SetEnd (int x, int y)
{
    x2 = x;
    y2 = y;
    UpdateBounds();
    repaintWindow ({});
}

void ZTLine::SetPoints (int newX1, int newY1, int newX2, int newY2)
{
    // Must come before the points change, while the bounds are still the old ones. The extra pixel
    // also keeps the area from being empty, which would repaint the whole window.
    repaintWindow (getBoundsInParent().expanded (1));
    x1 = newX1;
    y1 = newY1;
    x2 = newX2;
    y2 = newY2;
    UpdateBounds();
}

//==============================================================================
void ZTLine::paint (juce::Graphics& g)
{
    const float t = GetThickness();

    // The negated test turns away a NaN thickness as well.
    if (! (t > 0.0f) || GetColour().getAlpha() == 0)
        return;

    g.setColour (GetColour());

    const juce::Point<float> start ((float) (GetX1() - getX()), (float) (GetY1() - getY()));
    const juce::Point<float> end ((float) (GetX2() - getX()), (float) (GetY2() - getY()));
    const bool withArrow = HasArrow() && GetArrowWidth() > 0.0f && GetArrowLength() > 0.0f;

    if (withArrow)
    {
        g.drawArrow ({ start, end }, t, GetArrowWidth(), GetArrowLength());
        return;
    }

    // Axis-aligned lines are filled as rectangles, which keeps them crisp.
    if (GetX1() == GetX2())
        g.fillRect (margin - t / 2.0f, margin, t, (float) std::abs (GetY1() - GetY2()));
    else if (GetY1() == GetY2())
        g.fillRect (margin, margin - t / 2.0f, (float) std::abs (GetX1() - GetX2()), t);
    else
        g.drawLine ({ start, end }, t);
}

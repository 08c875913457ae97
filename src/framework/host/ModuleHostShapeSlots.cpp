// The host slots of the rectangle, the ellipse, the line and the scroll bar. Part of ModuleHost.

#include "framework/host/ModuleHost.h"

#include "framework/widgets/ZTEllipse.h"
#include "framework/widgets/ZTLine.h"
#include "framework/widgets/ZTRectangle.h"
#include "framework/widgets/ZTScrollbar.h"

namespace
{
// Channels go to juce::Colour in its own red, green, blue, alpha order, where alpha 0 is fully
// transparent and 255 opaque. For example, 255, 0, 0, 128 gives a red at about half strength. The
// colour setters below build their colours here, so the byte order is decided in one place.
juce::Colour shapeColourOf (juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    return juce::Colour (red, green, blue, alpha);
}
} // namespace

// The new widget's ownership moves into adoptWidget, and the id that comes back is what the
// setters below take. SliderCreate and SwitchCreate treat an id of 0 as "no widget", so a caller
// should test for it before using the id.
int ModuleHost::EllipseCreate (ZTControlDescriptor* descriptor)
{
    return adoptWidget (std::make_unique<ZTEllipse> (widgetCore()), descriptor);
}

// The id is looked up again on every call, so no widget pointer is kept between calls. When
// findWidget gives null, the call does nothing and reports nothing back; the other setters in this
// group follow the same pattern.
void ModuleHost::EllipseSetFillColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* ellipse = findWidget<ZTEllipse> (id))
        ellipse->SetFillColour (shapeColourOf (red, green, blue, alpha));
}

void ModuleHost::EllipseSetOutlineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* ellipse = findWidget<ZTEllipse> (id))
        ellipse->SetOutlineColour (shapeColourOf (red, green, blue, alpha));
}

// The thickness is a whole number here, while LineSetThickness takes a float. It is passed on as
// it comes, so any limit on it is the widget's business.
void ModuleHost::EllipseSetOutlineThickness (int id, int thickness)
{
    if (auto* ellipse = findWidget<ZTEllipse> (id))
        ellipse->SetOutlineThickness (thickness);
}

//==============================================================================
int ModuleHost::LineCreate (ZTControlDescriptor* descriptor)
{
    return adoptWidget (std::make_unique<ZTLine> (widgetCore()), descriptor);
}

void ModuleHost::LineSetColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* line = findWidget<ZTLine> (id))
        line->SetColour (shapeColourOf (red, green, blue, alpha));
}

// A float, so fractional widths such as 1.5 reach the line without rounding.
void ModuleHost::LineSetThickness (int id, float thickness)
{
    if (auto* line = findWidget<ZTLine> (id))
        line->SetThickness (thickness);
}

void ModuleHost::LineSetStart (int id, int x, int y)
{
    if (auto* line = findWidget<ZTLine> (id))
        line->SetStart (x, y);
}

void ModuleHost::LineSetEnd (int id, int x, int y)
{
    if (auto* line = findWidget<ZTLine> (id))
        line->SetEnd (x, y);
}

// Hands both ends over in one call, first x1, y1 and then x2, y2. LineSetStart and LineSetEnd pass
// one end each, so moving the whole line through them takes two calls.
void ModuleHost::LineSetPoints (int id, int x1, int y1, int x2, int y2)
{
    if (auto* line = findWidget<ZTLine> (id))
        line->SetPoints (x1, y1, x2, y2);
}

// Carries the on/off flag alone; the arrow's width and length travel through the two slots below
// and are not touched here.
void ModuleHost::LineSetArrow (int id, bool on)
{
    if (auto* line = findWidget<ZTLine> (id))
        line->SetArrow (on);
}

void ModuleHost::LineSetArrowWidth (int id, float width)
{
    if (auto* line = findWidget<ZTLine> (id))
        line->SetArrowWidth (width);
}

void ModuleHost::LineSetArrowLength (int id, float length)
{
    if (auto* line = findWidget<ZTLine> (id))
        line->SetArrowLength (length);
}

//==============================================================================
int ModuleHost::RectangleCreate (ZTControlDescriptor* descriptor)
{
    return adoptWidget (std::make_unique<ZTRectangle> (widgetCore()), descriptor);
}

void ModuleHost::RectangleSetFillColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* rectangle = findWidget<ZTRectangle> (id))
        rectangle->SetFillColour (shapeColourOf (red, green, blue, alpha));
}

void ModuleHost::RectangleSetOutlineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* rectangle = findWidget<ZTRectangle> (id))
        rectangle->SetOutlineColour (shapeColourOf (red, green, blue, alpha));
}

void ModuleHost::RectangleSetOutlineThickness (int id, int thickness)
{
    if (auto* rectangle = findWidget<ZTRectangle> (id))
        rectangle->SetOutlineThickness (thickness);
}

// The radius is an int, unlike the scroll bar's thumb corner size, which is a double.
void ModuleHost::RectangleSetCornerRadius (int id, int radius)
{
    if (auto* rectangle = findWidget<ZTRectangle> (id))
        rectangle->SetCornerRadius (radius);
}

//==============================================================================
int ModuleHost::ScrollbarCreate (ZTControlDescriptor* descriptor, bool vertical, bool autoHide)
{
    // Orientation and auto-hide are constructor arguments, so the bar already has both when
    // adoptWidget receives it.
    return adoptWidget (std::make_unique<ZTScrollbar> (widgetCore(), vertical, autoHide), descriptor);
}

// Limits, range size, step and position reach the bar through four separate calls. Nothing here
// stores, combines or reorders them, so the bar sees them in exactly the order the caller makes
// them.
void ModuleHost::ScrollbarSetRangeLimits (int id, int minimum, int maximum)
{
    if (auto* bar = findWidget<ZTScrollbar> (id))
        bar->SetRangeLimits (minimum, maximum);
}

void ModuleHost::ScrollbarSetRangeSize (int id, int size)
{
    if (auto* bar = findWidget<ZTScrollbar> (id))
        bar->SetRangeSize (size);
}

void ModuleHost::ScrollbarSetStepSize (int id, int step)
{
    if (auto* bar = findWidget<ZTScrollbar> (id))
        bar->SetStepSize (step);
}

// Takes the start of the range; its length comes separately through ScrollbarSetRangeSize.
void ModuleHost::ScrollbarSetPosition (int id, int start)
{
    if (auto* bar = findWidget<ZTScrollbar> (id))
        bar->SetPosition (start);
}

void ModuleHost::ScrollbarSetThumbColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* bar = findWidget<ZTScrollbar> (id))
        bar->SetThumbColour (shapeColourOf (red, green, blue, alpha));
}

void ModuleHost::ScrollbarSetBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* bar = findWidget<ZTScrollbar> (id))
        bar->SetBackgroundColour (shapeColourOf (red, green, blue, alpha));
}

void ModuleHost::ScrollbarSetThumbCornerSize (int id, double size)
{
    if (auto* bar = findWidget<ZTScrollbar> (id))
        bar->SetThumbCornerSize (size);
}

/*
 * Lays out and paints a toolbar item according to the toolbar's style. resized works out the
 * content area, stores it and reports it through contentAreaChanged; paintButton later uses the
 * stored area to place the label and to set up paintButtonArea. A new contentIndent therefore
 * takes effect at the next resized.
 */
#include "framework/toolbar/MyBorderToolbarItem.h"

MyBorderToolbarItem::MyBorderToolbarItem (int id, const juce::String& name)
    : juce::ToolbarItemComponent (id, name, true)
{
}

MyBorderToolbarItem::~MyBorderToolbarItem() = default;

void MyBorderToolbarItem::resized()
{
    const int indent = contentIndent;

    switch (getStyle())
    {
        case juce::Toolbar::textOnly:
            // The empty area also makes paintButton skip paintButtonArea.
            itemContentArea = {};
            break;

        case juce::Toolbar::iconsWithText:
            // The content gets 55 percent of the height: 22 of 40 pixels, which without an indent
            // leaves the label 18 pixels from y = 22.
            itemContentArea = { indent, indent, getWidth() - 2 * indent, juce::roundToInt (getHeight() * 0.55) };
            break;

        default:
            itemContentArea = { indent, indent, getWidth() - 2 * indent, getHeight() - 2 * indent };
            break;
    }

    contentAreaChanged (itemContentArea);
}

void MyBorderToolbarItem::paintButton (juce::Graphics& g, bool mouseOver, bool mouseDown)
{
    auto& lf = getLookAndFeel();

    if (drawButtonBackground)
        lf.paintToolbarButtonBackground (g, getWidth(), getHeight(), mouseOver, mouseDown, *this);

    const auto area = itemContentArea;

    if (getStyle() != juce::Toolbar::iconsOnly)
    {
        // In the text-only style the area is empty and its x is 0, so the label gets the whole
        // item whatever the indent.
        const int margin = area.getX();
        juce::Rectangle<int> label;

        if (getStyle() == juce::Toolbar::iconsWithText)
            label = { margin, area.getBottom() + margin / 2, getWidth() - 2 * margin,
                      getHeight() - 2 * margin - area.getHeight() };
        else
            label = { margin, margin, getWidth() - 2 * margin, getHeight() - 2 * margin };

        lf.paintToolbarButtonLabel (g, label.getX(), label.getY(), label.getWidth(), label.getHeight(),
                                    getButtonText(), *this);
    }

    if (area.getWidth() >= 1 && area.getHeight() >= 1)
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Clipping comes before the origin moves, since the area is in item coordinates and would
        // be shifted twice afterwards. The saved state undoes both at the end of the block.
        g.reduceClipRegion (area);
        g.setOrigin (area.getPosition());
        paintButtonArea (g, area.getWidth(), area.getHeight(), mouseOver, mouseDown);
    }
}

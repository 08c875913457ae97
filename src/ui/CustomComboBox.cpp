/*
 * Draws a drop-down box from SVG pictures: a field and an arrow for each of three mouse states.
 * The constructor parses them and installs the object as its own look and feel, so the box's
 * drawing and layout calls come back to the methods here. Arrow, label and placeholder are placed
 * from the same margin and arrow size, which keeps the text clear of the arrow.
 */
#include "ui/CustomComboBox.h"

#include "UiArtwork.h"

namespace
{
    std::unique_ptr<juce::Drawable> picture (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }

    // The picture keeps its proportions and is centred in the area; one that could not be parsed
    // is skipped.
    void drawFitted (juce::Graphics& g, juce::Drawable* drawable, juce::Rectangle<int> area)
    {
        if (drawable != nullptr)
            drawable->drawWithin (g, area.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
} // namespace

CustomComboBox::CustomComboBox()
{
    using namespace UiArtwork;
    mArrowNormal = picture (dropdownarrownormal_svg, dropdownarrownormal_svgSize);
    mArrowOver   = picture (dropdownarrowover_svg,   dropdownarrowover_svgSize);
    mArrowDown   = picture (dropdownarrowdown_svg,   dropdownarrowdown_svgSize);
    mBackground  = picture (fieldbackground_svg,     fieldbackground_svgSize);

    setLookAndFeel (this);
    setEditableText (false);
    setJustificationType (juce::Justification::centredLeft);

    // Only the pictures show the field.
    juce::ComboBox::setColour (juce::ComboBox::backgroundColourId, juce::Colour());
    juce::ComboBox::setColour (juce::ComboBox::outlineColourId, juce::Colour());
    juce::ComboBox::setColour (juce::ComboBox::textColourId, juce::Colours::white);
}

CustomComboBox::~CustomComboBox()
{
    // The look-and-feel base goes before the box: the box must let go of it first.
    setLookAndFeel (nullptr);
}

juce::Rectangle<int> CustomComboBox::getArrowArea (int width, int height) const noexcept
{
    // A box of 200 by 30 gives x = 200 - 4 - 12 = 184 and y = 15 - 6 = 9, leaving the margin of 4
    // on the right.
    return { width - mArrowMargin - mArrowSize, height / 2 - mArrowSize / 2, mArrowSize, mArrowSize };
}

void CustomComboBox::drawComboBox (juce::Graphics& g, int width, int height, bool buttonDown,
                                   int, int, int, int, juce::ComboBox& box)
{
    drawFitted (g, mBackground.get(), { 0, 0, width, height });

    // Pressed wins over mouse-over.
    auto* arrow = buttonDown ? mArrowDown.get() : box.isMouseOver (false) ? mArrowOver.get() : mArrowNormal.get();
    drawFitted (g, arrow, getArrowArea (width, height));
}

juce::Font CustomComboBox::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (14.0f, juce::Font::plain);
}

void CustomComboBox::positionComboBoxText (juce::ComboBox& box, juce::Label& textLabel)
{
    // The label ends where the arrow begins, at 184 in a box 200 wide.
    textLabel.setBounds (0, 0, box.getWidth() - mArrowMargin - mArrowSize, box.getHeight());
}

void CustomComboBox::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label&)
{
    g.setColour (juce::Colour (0xffd3d3d3));
    g.setFont (box.getLookAndFeel().getComboBoxFont (box));
    // Starts one margin in and is 200 - 8 - 12 = 180 wide in such a box, so it also ends at 184.
    g.drawFittedText (box.getTextWhenNothingSelected(),
                      mArrowMargin, 0, box.getWidth() - 2 * mArrowMargin - mArrowSize, box.getHeight(),
                      juce::Justification::centredLeft, 1);
}

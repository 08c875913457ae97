/*
 * A combo box that serves as its own look and feel, so JUCE calls back into the same object for
 * its fonts, text label, popup options and drawing. The mouse handlers set one hover flag and
 * repaint, and drawComboBox reads that flag to decide whether to draw anything. The constructor
 * installs the object as look and feel, and the destructor must take it out again.
 */
#include "framework/modular/midi/MyComboBox.h"

MyComboBox::MyComboBox (const juce::String& name, juce::Component* parentOfPopup, int columns)
    : juce::ComboBox (name),
      comboFont (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain),
      popupFont (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain),
      popupParent (parentOfPopup),
      popupColumns (columns)
{
    // The popup list takes its colours from the look and feel, which is this box.
    const std::pair<int, juce::uint32> popupColours[] = {
        { juce::PopupMenu::backgroundColourId, 0xFF323232 },
        { juce::PopupMenu::textColourId, 0xFFFFFFFF },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF896AA8 },
        { juce::PopupMenu::highlightedTextColourId, 0xFFFFFFFF },
        { juce::PopupMenu::headerTextColourId, 0xFF7A7A7A },
    };

    for (auto [id, argb] : popupColours)
    {
        // Both bases have a setColour with a colour table of its own, so the calls are qualified
        // and fill both tables.
        juce::ComboBox::setColour (id, juce::Colour (argb));
        juce::LookAndFeel_V4::setColour (id, juce::Colour (argb));
    }

    // Needs the fonts already built: the change makes JUCE create the text label anew through
    // createComboBoxTextBox, which reads comboFont.
    setLookAndFeel (this);
}

MyComboBox::~MyComboBox()
{
    // The look and feel base is destroyed before the combo box base, which would otherwise still
    // refer to it.
    setLookAndFeel (nullptr);
}

//==============================================================================
void MyComboBox::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    juce::ComboBox::mouseEnter (e);
    repaint();
}

void MyComboBox::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    juce::ComboBox::mouseExit (e);
    repaint();
}

void MyComboBox::mouseUp (const juce::MouseEvent& e)
{
    // The frame disappears on release even with the mouse still over the box, and returns at the
    // next mouseEnter.
    hovered = false;
    juce::ComboBox::mouseUp (e);
    repaint();
}

//==============================================================================
void MyComboBox::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    if (! hovered)
        return;

    g.setColour (juce::Colour (0xFFFFFFFF));
    g.drawRect (0, 0, width, height, 1);

    // In a box 100 wide and 20 high the arrow runs down x = 94 from y = 6 to its tip at y = 15.
    const auto x = (float) (width - arrowWidth + 1);
    const int half = height / 2;
    g.drawArrow ({ x, (float) (half - 4), x, (float) (half + 5) }, 1.0f, 5.0f, 5.0f);
}

juce::Font MyComboBox::getComboBoxFont (juce::ComboBox&)
{
    return comboFont;
}

juce::Font MyComboBox::getPopupMenuFont()
{
    return popupFont;
}

juce::Label* MyComboBox::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* text = new juce::Label ("comboLabel", {});
    text->setBounds (0, 0, box.getWidth() - arrowWidth, box.getHeight());
    text->setFont (comboFont);
    return text;
}

void MyComboBox::positionComboBoxText (juce::ComboBox& box, juce::Label& text)
{
    // The clamp gives a box narrower than the arrow a label of width 0 instead of a negative one.
    text.setBounds (0, 0, box.getWidth() - juce::jmin (box.getWidth(), arrowWidth), box.getHeight());
}

juce::PopupMenu::Options MyComboBox::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& text)
{
    juce::String longest;

    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemId (i) != 0 && box.getItemText (i).length() > longest.length())
            longest = box.getItemText (i);

    const int textWidth = (int) std::ceil (text.getFont().getStringWidthFloat (longest));

    // The wider of box and text sets the minimum: a box of 80 gives 96 with text of 96, but 78
    // with text of 50. If the popup's parent has been deleted, the SafePointer yields null here.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withParentComponent (popupParent.getComponent())
        .withMinimumNumColumns (popupColumns)
        .withMinimumWidth (juce::jmax (box.getWidth() - 2, textWidth))
        .withStandardItemHeight (text.getHeight());
}

void MyComboBox::drawLabel (juce::Graphics& g, juce::Label& text)
{
    g.fillAll (text.findColour (juce::Label::backgroundColourId));
    // Stays transparent for a disabled label under edit, so the rectangle below leaves no mark.
    juce::Colour outline;

    if (! text.isBeingEdited())
    {
        const float alpha = text.isEnabled() ? 1.0f : 0.5f;
        g.setColour (text.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (text.getFont());

        const auto area = text.getBorderSize().subtractedFrom (text.getLocalBounds());
        g.drawFittedText (text.getText(), area, text.getJustificationType(), 1, 1.0f);
        outline = text.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha);
    }
    else if (text.isEnabled())
    {
        outline = text.findColour (juce::Label::outlineColourId);
    }

    g.setColour (outline);
    g.drawRect (text.getLocalBounds());
}

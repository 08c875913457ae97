/*
 * Draws the button's text in paintOverChildren because DrawableButton shows its pictures as child
 * components, which would cover text drawn in paint.
 */
#include "views/MyTextDrawableButton.h"

MyTextDrawableButton::MyTextDrawableButton (const juce::String& name, ButtonStyle buttonStyle)
    : juce::DrawableButton (name, buttonStyle),
      font (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::bold)
{
}

MyTextDrawableButton::~MyTextDrawableButton() = default;

void MyTextDrawableButton::paintOverChildren (juce::Graphics& g)
{
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

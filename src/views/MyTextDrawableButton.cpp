#include "views/MyTextDrawableButton.h"

MyTextDrawableButton::MyTextDrawableButton (const juce::String& name, ButtonStyle style)
    : juce::DrawableButton (name, style),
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

/*
 * Builds the search field's pictures and icon button, then switches that button between two looks
 * as the text changes. The button's enabled flag doubles as the state: disabled goes with the
 * magnifier, enabled with the three clear pictures. The control listens both to its own editor and
 * to the button, so typing and clicking the icon end in the same state change. As it is also its
 * own look and feel, the order of the steps in the destructor matters.
 */
#include "ui/CustomSearchControl.h"

#include "UiArtwork.h"
#include "ui/QuietCaret.h"

namespace
{
    std::unique_ptr<juce::Drawable> searchPicture (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }
} // namespace

CustomSearchControl::CustomSearchControl()
    : juce::TextEditor ("Search")
{
    setTextToShowWhenEmpty ("Search...", juce::Colour (0xffd3d3d3));

    using namespace UiArtwork;
    mBackground  = searchPicture (fieldbackground_svg,     fieldbackground_svgSize);
    mClearNormal = searchPicture (searchclearnormal_svg,   searchclearnormal_svgSize);
    mClearOver   = searchPicture (searchclearover_svg,     searchclearover_svgSize);
    mClearDown   = searchPicture (searchcleardown_svg,     searchcleardown_svgSize);
    mSearchIcon  = searchPicture (searchmagnifier_svg,     searchmagnifier_svgSize);

    mClearButton = std::make_unique<juce::DrawableButton> ("Clear Search", juce::DrawableButton::ImageFitted);
    showMagnifier();
    mClearButton->addListener (this);
    addAndMakeVisible (*mClearButton);
    // The width is still 0 here, so x is -16 until resized() places the button; at a width of 200
    // it goes to x 184.
    mClearButton->setBounds (getWidth() - mIconSize, 4, mIconSize, mIconSize);

    // The right border keeps the text clear of the icon.
    setBorder ({ 1, 2, 1, mIconSize });
    setLookAndFeel (this);

    juce::TextEditor::setColour (juce::TextEditor::textColourId, juce::Colours::white);
    juce::TextEditor::setColour (juce::TextEditor::highlightColourId, juce::Colours::yellow);
    juce::TextEditor::setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    juce::TextEditor::setColour (juce::TextEditor::backgroundColourId, juce::Colour());

    setScrollbarsShown (false);
    setMultiLine (false, false);
    addListener (this);
}

CustomSearchControl::~CustomSearchControl()
{
    removeListener (this);
    mClearButton->removeListener (this);

    // The look-and-feel base goes before the editor and its children: they must let go of it first.
    mClearButton.reset();
    setLookAndFeel (nullptr);
}

void CustomSearchControl::resized()
{
    juce::TextEditor::resized();

    // The pointer is null before the constructor makes the button and after the destructor resets
    // it.
    if (mClearButton != nullptr)
        mClearButton->setBounds (getWidth() - mIconSize, 4, mIconSize, mIconSize);
}

void CustomSearchControl::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    if (mBackground != nullptr)
        mBackground->drawWithin (g, { 0.0f, 0.0f, (float) width, (float) height },
                                 juce::RectanglePlacement::stretchToFit, 1.0f);
}

void CustomSearchControl::showMagnifier()
{
    // The button takes copies of the pictures.
    mClearButton->setEnabled (false);
    mClearButton->setImages (mSearchIcon.get());
}

void CustomSearchControl::textEditorTextChanged (juce::TextEditor&)
{
    const bool empty = getText().isEmpty();

    // Acts only when the state flips: going from "a" to "ab" finds the button already enabled, so
    // the pictures are not set again.
    if (! empty && ! mClearButton->isEnabled())
    {
        mClearButton->setEnabled (true);
        mClearButton->setImages (mClearNormal.get(), mClearOver.get(), mClearDown.get());
    }
    else if (empty && mClearButton->isEnabled())
    {
        showMagnifier();
    }
}

void CustomSearchControl::buttonClicked (juce::Button* button)
{
    if (button != mClearButton.get())
        return;

    // The magnifier comes first, so the notification from setText finds an empty field with a
    // disabled button and textEditorTextChanged has nothing left to do.
    showMagnifier();
    setText ({}, true);
}

juce::CaretComponent* CustomSearchControl::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The editor that asks for the caret takes ownership of it.
    return new QuietCaret (keyFocusOwner);
}

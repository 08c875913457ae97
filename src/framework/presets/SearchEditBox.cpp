/*
 * Runs a small search field in which a label serves as the placeholder and an image button empties
 * the text. Each change the editor reports, typed or made by the button, comes back through the
 * listener and decides which of the two overlays shows. Other listeners sit on the same editor and
 * hear the same changes.
 */
#include "framework/presets/SearchEditBox.h"

#include "UiArtwork.h"

namespace
{
/** The look's clear-search drawing, rendered at the field's 15 pixels. */
juce::Image searchEditBoxClearImage (const char* svg, int size)
{
    // Cleared to transparent, so data that yields no drawable gives an invisible image of the same
    // size.
    juce::Image image (juce::Image::ARGB, 15, 15, true);

    if (auto drawable = juce::Drawable::createFromImageData (svg, (size_t) size))
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, { 0.0f, 0.0f, 15.0f, 15.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    return image;
}
} // namespace

SearchEditBox::SearchEditBox()
{
    editor.setMultiLine (false);
    editor.setReadOnly (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setScrollbarsShown (true);
    editor.setCaretVisible (true);
    editor.setPopupMenuEnabled (true);
    editor.setSelectAllWhenFocused (true);
    editor.setWantsKeyboardFocus (true);
    editor.setMouseCursor (juce::MouseCursor::IBeamCursor);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFFBCBCBC));
    editor.setBounds (0, 0, 150, 24);
    addAndMakeVisible (editor);

    hint.setText (juce::translate ("Search..."), juce::dontSendNotification);
    hint.setFont (juce::Font (15.0f, juce::Font::italic));
    hint.setJustificationType (juce::Justification::centredLeft);
    hint.setEditable (false, false, false);
    hint.setWantsKeyboardFocus (false);
    hint.setInterceptsMouseClicks (false, false);
    hint.setColour (juce::Label::textColourId, juce::Colour (0xFF7A7A7A));
    hint.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    hint.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    hint.setBounds (0, 0, 150, 24);
    // Added after the editor, so it is drawn over it; it takes no clicks, so they reach the editor
    // beneath.
    addAndMakeVisible (hint);

    clearButton.setImages (false, false, true,
                           searchEditBoxClearImage (UiArtwork::searchclearnormal_svg, UiArtwork::searchclearnormal_svgSize), 1.0f, {},
                           searchEditBoxClearImage (UiArtwork::searchclearover_svg, UiArtwork::searchclearover_svgSize), 1.0f, {},
                           searchEditBoxClearImage (UiArtwork::searchcleardown_svg, UiArtwork::searchcleardown_svgSize), 1.0f, {});
    clearButton.setTooltip ("Clear Search");
    clearButton.setBounds (130, 4, 15, 15);
    // Added hidden, because the editor starts empty.
    addChildComponent (clearButton);

    // This runs resized(), whose layout replaces the bounds given above: the button ends at x =
    // 150 - 4 - 15 = 131 with the full height of 24.
    setSize (150, 24);
    editor.addListener (this);
    clearButton.addListener (this);
}

SearchEditBox::~SearchEditBox()
{
    clearButton.removeListener (this);
    editor.removeListener (this);
}

void SearchEditBox::AddTextListener (juce::TextEditor::Listener* listener)
{
    if (listener == nullptr || textListeners.contains (listener))
        return;

    textListeners.add (listener);
    editor.addListener (listener);
}

void SearchEditBox::showTextState()
{
    // Reached only from the editor's change callback, so text set without a notification leaves
    // both overlays as they were.
    const bool empty = editor.isEmpty();
    hint.setVisible (empty);
    clearButton.setVisible (! empty);
}

void SearchEditBox::textEditorTextChanged (juce::TextEditor&)
{
    showTextState();
}

void SearchEditBox::buttonClicked (juce::Button*)
{
    // The notification is what brings the hint back and hides this button.
    editor.setText ({}, juce::sendNotification);
}

void SearchEditBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF323E44));
}

void SearchEditBox::resized()
{
    editor.setBounds (getLocalBounds());
    hint.setBounds (getLocalBounds());

    // Both limits keep the button's width from going negative: a width of 10 leaves 6 pixels at x
    // = 0, a width of 3 leaves none.
    const int m = juce::jmin (getWidth(), 4);
    const int w15 = juce::jmin (getWidth() - m, 15);
    clearButton.setBounds (getWidth() - m - w15, 0, w15, getHeight());
}

/*
 * Builds a fixed-size licence screen and turns a click on one of its two buttons into a yes or no
 * answer. The constructor makes the labels and buttons through two small factory functions, fills
 * the editor from the text in ProductDialogsArtwork and listens to both buttons. A click runs
 * through buttonClicked, which records an acceptance and ends the modal state of the enclosing
 * window. The answer is carried by the accepted flag, not by the modal result.
 */
#include "dialogs/product/EULA.h"

#include "ProductDialogsArtwork.h"

namespace
{
    // The English text is also the key that juce::translate looks up, so rewording it at a call
    // loses the existing translation and shows the new English text instead.
    std::unique_ptr<juce::Label> makeEulaLabel (const juce::String& text, juce::Font::FontStyleFlags style,
                                            juce::Justification justification, juce::Rectangle<int> bounds)
    {
        auto label = std::make_unique<juce::Label> ("new label", juce::translate (text));
        label->setFont (juce::Font (15.0f, style));
        label->setJustificationType (justification);
        label->setEditable (false, false, false);
        label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colour());
        label->setBounds (bounds);
        return label;
    }

    std::unique_ptr<juce::TextButton> makeEulaButton (const juce::String& name, const juce::String& text,
                                                  juce::uint32 colour, juce::Rectangle<int> bounds)
    {
        auto button = std::make_unique<juce::TextButton> (name);
        button->setButtonText (juce::translate (text));
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
        button->setBounds (bounds);
        return button;
    }
} // namespace

EULA::EULA()
{
    agreement = std::make_unique<juce::TextEditor> ("new text editor");
    agreement->setMultiLine (true, true);
    agreement->setReturnKeyStartsNewLine (true);
    agreement->setReadOnly (true);
    agreement->setScrollbarsShown (true);
    agreement->setCaretVisible (false);
    agreement->setPopupMenuEnabled (false);
    agreement->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    agreement->setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    agreement->setText (GetAgreementText(), false);
    agreement->setBounds (32, 80, 584, 456);
    addAndMakeVisible (*agreement);

    titleLabel = makeEulaLabel ("License Agreement", juce::Font::bold, juce::Justification::centredLeft, { 32, 24, 160, 24 });
    reviewLabel = makeEulaLabel ("Please review the End User License Agreement before using Vaskel Audio Olvane.",
                             juce::Font::plain, juce::Justification::centredLeft, { 32, 48, 624, 24 });
    // This box runs from 544 to 568 and so overlaps the next label, which starts at 560; topLeft
    // keeps its single 15-high line in the upper part.
    acceptHintLabel = makeEulaLabel ("If you accept the terms of the agreement, click the Accept button.  ",
                                 juce::Font::plain, juce::Justification::topLeft, { 32, 544, 584, 24 });
    mustAcceptLabel = makeEulaLabel ("You must accept the agreement to use Vaskel Audio Olvane.",
                                 juce::Font::plain, juce::Justification::centredLeft, { 32, 560, 552, 24 });

    for (auto* label : { titleLabel.get(), reviewLabel.get(), acceptHintLabel.get(), mustAcceptLabel.get() })
        addAndMakeVisible (label);

    acceptButton = makeEulaButton ("accept", "Accept", 0xff008000, { 464, 608, 150, 24 });
    declineButton = makeEulaButton ("decline", "Decline", 0xff403f3f, { 296, 608, 150, 24 });

    for (auto* button : { acceptButton.get(), declineButton.get() })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setSize (640, 645);
}

EULA::~EULA() = default;

juce::String EULA::GetAgreementText()
{
    // The size counts bytes, not characters, and because it is passed the data needs no
    // terminating zero.
    return juce::String::fromUTF8 (ProductDialogsArtwork::eula_txt, ProductDialogsArtwork::eula_txtSize);
}

void EULA::buttonClicked (juce::Button* button)
{
    if (button != acceptButton.get() && button != declineButton.get())
        return;

    // Set before the modal state ends, so the flag is ready when the caller resumes. Nothing here
    // sets it back to false, so asking again takes a new object.
    if (button == acceptButton.get())
        accepted = true;

    // Both buttons pass 0, so the modal result cannot tell them apart. Without an enclosing
    // DialogWindow the search gives null and a click changes the flag at most.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void EULA::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

/*
 * Shows the tempo in an editable label over a field picture and lets it be changed by dragging or
 * typing. Mouse events on the label reach the same handlers as those on the button: a press stores
 * the starting tempo, drag steps derive new values from it, and the release either opens the
 * editor or ends the drag. Both ways of entry pass through SetTempo, which keeps the range and
 * rewrites the label, and then broadcast.
 */
#include "framework/toolbar/ToolbarTempoControl.h"

#include "framework/toolbar/ToolbarArtwork.h"

ToolbarTempoControl::ToolbarTempoControl (int id, const juce::String& name)
    : MyBorderToolbarItem (id, name),
      images (this, {})
{
    addAndMakeVisible (tempoLabel);
    tempoLabel.addListener (this);
    tempoLabel.addMouseListener (this, false);
    tempoLabel.setEditable (true, false, false);
    tempoLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF000000));
    tempoLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0x00000000));
    tempoLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00000000));
    tempoLabel.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    images.mStretchToArea = false;
    images.SetCacheScaledImages (true);
    ToolbarArtwork::LoadItemImages (images, id);
    const int w = images.GetNormalBounds().getWidth(), h = images.GetNormalBounds().getHeight();
    // Puts the label in the right half, inset from the edges. A 134 by 37 picture gives x 71,
    // width 59 and height 21; jmax keeps the size from going negative when there is no picture.
    tempoLabel.setBounds (w - w / 2 + 4, 8, juce::jmax (w / 2 - 8, 0), juce::jmax (h - 16, 0));

    SetTempo (tempo);
}

ToolbarTempoControl::~ToolbarTempoControl()
{
    tempoLabel.removeMouseListener (this);
    tempoLabel.removeListener (this);
}

void ToolbarTempoControl::SetTempo (float value)
{
    // Written as a negated range test so that NaN, which fails such comparisons, is refused as
    // well.
    if (! (minTempo <= value && value <= maxTempo))
        return;

    tempo = value;
    tempoLabel.setText (juce::String (tempo, 2), juce::dontSendNotification);
}

void ToolbarTempoControl::updateCursor()
{
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}

//==============================================================================
void ToolbarTempoControl::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent != &tempoLabel)
    {
        juce::Button::mouseEnter (e);
        return;
    }

    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    labelHovered = true;
    repaint();
    updateCursor();
}

void ToolbarTempoControl::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != &tempoLabel)
    {
        juce::Button::mouseExit (e);
        return;
    }

    labelHovered = false;
    repaint();
}

void ToolbarTempoControl::mouseDown (const juce::MouseEvent& e)
{
    dragStartTempo = tempo;
    juce::Button::mouseDown (e);
}

void ToolbarTempoControl::mouseDrag (const juce::MouseEvent& e)
{
    // Stays set until the release, so a drag that returns to its starting point still does not
    // open the editor.
    if (e.getDistanceFromDragStart() != 0)
        dragged = true;

    // One beat per minute per pixel; up is faster.
    const auto dy = e.getDistanceFromDragStartY();
    // Measured from the tempo at the press, so successive drag events do not add up: from 120, 15
    // pixels up gives 135, and 130 pixels down stops at 1.
    const auto newTempo = juce::jlimit (minTempo, maxTempo, dragStartTempo - (float) dy);

    if (newTempo != tempo)
    {
        SetTempo (newTempo);
        sendChangeMessage();
    }

    setMouseCursor (juce::MouseCursor::NoCursor);
    updateCursor();
    juce::Button::mouseDrag (e);
}

void ToolbarTempoControl::mouseUp (const juce::MouseEvent& e)
{
    if (! dragged)
        tempoLabel.showEditor();
    else
        sendChangeMessage();

    dragged = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateCursor();
    juce::Button::mouseUp (e);
}

bool ToolbarTempoControl::getToolbarItemSizes (int, bool isVertical, int& preferred, int& minimum, int& maximum)
{
    if (isVertical)
        return false;

    preferred = minimum = maximum = images.GetNormalBounds().getWidth() + 5;
    return true;
}

void ToolbarTempoControl::paintButtonArea (juce::Graphics& g, int, int, bool mouseOver, bool mouseDown)
{
    const int state = ! mouseOver && ! mouseDown && ! labelHovered ? StateImageSet::normalState
                    : mouseDown ? StateImageSet::pushedState
                                : StateImageSet::hoverState;
    const auto natural = images.GetNormalBounds().withZeroOrigin();
    images.Draw (g, state, false, 0.0f, &natural);
}

//==============================================================================
void ToolbarTempoControl::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    editor.setIndents (0, 0);
    editor.setBorder (label->getBorderSize());
    editor.setJustification (label->getJustificationType());
    // Starts from the stored value, not the label's rounded text: 133.456 shows as 133.46 but is
    // edited as 133.456, and 120 appears without decimals.
    editor.setText (juce::String::formatted ("%g", (double) tempo), false);
    editor.selectAll();
}

void ToolbarTempoControl::labelTextChanged (juce::Label* label)
{
    if (label != &tempoLabel)
        return;

    // Text that is not a number reads as 0, below minTempo, so it is refused like a number out of
    // range and the label returns to the stored tempo.
    const auto value = (float) tempoLabel.getText().getDoubleValue();

    if (minTempo <= value && value <= maxTempo)
    {
        SetTempo (value);
        sendChangeMessage();
    }
    else
    {
        SetTempo (tempo);
    }

    repaint();
}

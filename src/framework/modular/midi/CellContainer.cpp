/*
 * Keeps one owned widget centred in a table cell.
 */
#include "framework/modular/midi/CellContainer.h"

CellContainer::CellContainer (std::unique_ptr<juce::Component> contentToHold, bool shouldStretch, int minWidth)
    : content (std::move (contentToHold)), stretch (shouldStretch), minimumWidth (minWidth)
{
    if (content != nullptr)
        addAndMakeVisible (*content);
}

void CellContainer::resized()
{
    if (content == nullptr)
        return;

    // With a minimum of 60, a 100-pixel cell gives 96.
    if (stretch)
        content->setSize (juce::jmax (minimumWidth, getWidth() - 4), content->getHeight());

    // Follows the sizing, because centring uses the current size.
    content->setCentrePosition (getLocalBounds().getCentre());
}

#include "framework/presets/PresetSearchHeader.h"

PresetSearchHeader::PresetSearchHeader()
{
    for (auto* child : std::initializer_list<juce::Component*> { &allButton, &fxButton, &instButton,
                                                                 &textSearch, &pinButton })
        addAndMakeVisible (child);

    pinButton.setClickingTogglesState (true);
}

void PresetSearchHeader::HideTypeButtons()
{
    if (allButton.isVisible())
    {
        const auto top = allButton.getY();

        allButton.setVisible (false);
        fxButton.setVisible (false);
        instButton.setVisible (false);

        textSearch.setTopLeftPosition (textSearch.getX(), top);
        pinButton.setTopLeftPosition (pinButton.getX(), top);

        setSize (getWidth(), textSearch.getBottom() + 1);
    }

    resized();
}

void PresetSearchHeader::resized()
{
    // The browser sets the children's bounds; the header keeps them where they were put.
}

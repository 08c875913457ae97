#include "framework/presets/SavePresetWindow.h"

SavePresetWindow::SavePresetWindow (ZTCore* instanceCore) : core (instanceCore)
{
    juce::ignoreUnused (core);

    for (auto* child : std::initializer_list<juce::Component*> { &typeLabel, &effectButton, &instrumentButton })
        addAndMakeVisible (child);
}

void SavePresetWindow::HidePresetTypeControls()
{
    for (auto* child : std::initializer_list<juce::Component*> { &typeLabel, &effectButton, &instrumentButton })
        child->setVisible (false);
}

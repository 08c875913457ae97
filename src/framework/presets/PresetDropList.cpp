#include "framework/presets/PresetDropList.h"

PresetDropList::PresetDropList (ZTCore* instanceCore) : core (instanceCore)
{
    addAndMakeVisible (searchHeader);
    setSize (600, 400);
}

PresetDropList::~PresetDropList()
{
    HideDropList (false);
}

void PresetDropList::ShowDropList (juce::Component* parent, juce::Point<int> position)
{
    if (parent == nullptr || getParentComponent() != nullptr)
        return;

    setTopLeftPosition (position);
    parent->addAndMakeVisible (this);
    sendActionMessage ("preset-drop-showing");
}

void PresetDropList::HideDropList (bool clearSearch)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    parent->removeChildComponent (this);

    if (clearSearch)
        searchHeader.textSearch.clear();

    sendActionMessage ("preset-drop-hiding");
}

void PresetDropList::actionListenerCallback (const juce::String&)
{
    juce::ignoreUnused (core);
}

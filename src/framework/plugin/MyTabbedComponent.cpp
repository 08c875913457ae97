#include "framework/plugin/MyTabbedComponent.h"

MyTabbedComponent::MyTabbedComponent()
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
}

MyTabbedComponent::~MyTabbedComponent() = default;

void MyTabbedComponent::resized()
{
    juce::TabbedComponent::resized();

    auto& bar = getTabbedButtonBar();
    bar.setTopLeftPosition (bar.getX() + 6, bar.getY());
}

void MyTabbedComponent::currentTabChanged (int, const juce::String&)
{
    // A switch made before anyone listens (while the pages are built) is no news.
    sendChangeMessage();
}

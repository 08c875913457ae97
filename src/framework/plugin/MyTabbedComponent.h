#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The MIDI side panel's tabbed component: tabs along the top, the tab bar 6 pixels in from the
    left, and a change message on every switch of the current tab while anyone listens.
    Message thread. */
class MyTabbedComponent : public juce::TabbedComponent,
                          public juce::ChangeBroadcaster
{
public:
    MyTabbedComponent();
    ~MyTabbedComponent() override;

    void resized() override;
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyTabbedComponent)
};

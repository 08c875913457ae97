#pragma once

#include "app/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's one top-level window; its content is the MainComponent, which builds the running
    system as the window is made. The close button goes through the main component's quit guard,
    and becoming the active window asks the store for the cart while the user is signed in.
    Message thread only. */
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);

    /** A window whose main component takes these options (tests). */
    MainWindow (const juce::String& name, MainComponent::Options options);

    void activeWindowStatusChanged() override;
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

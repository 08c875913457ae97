#pragma once

#include "app/MainComponent.h"
#include "framework/plugin/XSizeLimitsWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's one top-level window; its content is the MainComponent, which builds the running
    system as the window is made. The close button goes through the main component's quit guard,
    and becoming the active window asks the store for the cart while the user is signed in.
    Its size limits reach the window manager and hold, whoever rewrites the window's size hints
    (JUCE does at its own moments), short of a fight with a client that takes them out after every
    write (see XSizeLimitsWatch); a size from outside them (a window manager that ignores the
    limits, another program's request) is taken back to the nearest size within.
    Message thread only. */
class MainWindow : public juce::DocumentWindow,
                   private juce::AsyncUpdater
{
public:
    explicit MainWindow (const juce::String& name);

    /** A window whose main component takes these options (tests). */
    MainWindow (const juce::String& name, MainComponent::Options options);

    void activeWindowStatusChanged() override;
    void closeButtonPressed() override;

    /** Hands the current size limits to the window manager, and takes a size outside them back
        within; the main component calls it after it changes the limits. */
    void SizeLimitsChanged();

    void resized() override;
    void moved() override;

    /** Whether the size hints were left to another client that kept taking the limits out. */
    bool SizeLimitsGivenUp() const noexcept                 { return sizeLimits.HasGivenUp(); }

    /** How often the size limits were written into the hints. */
    int SizeLimitsWrites() const noexcept                   { return sizeLimits.GetWriteCount(); }

private:
    void handleAsyncUpdate() override;
    juce::Rectangle<int> withinLimits (juce::Rectangle<int> bounds);

    XSizeLimitsWatch sizeLimits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

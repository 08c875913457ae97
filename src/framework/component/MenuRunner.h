#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a popup menu and waits for the user's choice. Every modal menu of the framework goes
    through the one runner its GUI manager holds, so tests (and a shell with menus of its own)
    replace how menus are shown without touching the code that builds them.

    Threads: message thread only. */
class MenuRunner
{
public:
    virtual ~MenuRunner() = default;

    /** Shows the menu at the screen area and returns the chosen item's id, 0 when dismissed. */
    virtual int Show (const juce::PopupMenu& menu, juce::Rectangle<int> targetArea) = 0;
};

/** The runner of the running program: the menu in its own modal loop. */
class ModalMenuRunner : public MenuRunner
{
public:
    int Show (const juce::PopupMenu& menu, juce::Rectangle<int> targetArea) override;
};

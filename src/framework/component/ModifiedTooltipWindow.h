#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The process's tooltip window. Value widgets get no text tooltip from it: it tells their
    instance's bubble manager that the mouse is over them instead, which shows the value bubble
    once the mouse rests. Every other component, and a widget that asks for its ordinary
    tooltip, gets its usual tip. Made by the first plugin instance of a process. Message thread. */
class ModifiedTooltipWindow : public juce::TooltipWindow
{
public:
    ModifiedTooltipWindow() : juce::TooltipWindow (nullptr, 700) {}

    juce::String getTipFor (juce::Component& component) override;
};

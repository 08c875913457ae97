#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The pictures the cable manager draws cables with, drawn by the program itself. */
namespace patchimages
{
/** 17 x 17: a grey gradient disc of radius 8.5 under a black disc of radius 6.5. The plug of
    mono and poly cables. */
std::unique_ptr<juce::Drawable> CreatePlug();

/** 49 x 49: a round five-pin connector, the plug of MIDI cables. */
std::unique_ptr<juce::Drawable> CreateMidiPlug();

/** 5 x 5: one signal dot. */
juce::Image CreateDot();
} // namespace patchimages

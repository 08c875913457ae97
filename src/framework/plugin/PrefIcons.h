#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The page-button icons of the framework's own preference pages: 29 x 29 drawings held as SVG
    text, a round backdrop with the page's symbol over it. The backdrop is grey in the normal
    state and lilac under the mouse and while pressed. */
class PrefIcons
{
public:
    enum State { normal = 0, over = 1, down = 2 };

    /** The drawing's text for a framework page ("General", "Interface", "Account", "Cables",
        "Audio/MIDI"); empty for any other page. */
    static juce::String GetSvg (const juce::String& page, int state);

    /** The drawing made from that text; null for a page without one. */
    static std::unique_ptr<juce::Drawable> Create (const juce::String& page, int state);

    static constexpr const char* normalBackdrop = "#79797a";
    static constexpr const char* highlightBackdrop = "#a188b9";
};

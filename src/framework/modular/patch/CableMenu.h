#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTComponent;
class ZTCore;

/** The right-click menu of a jack or a group: a colour palette under "Set Cable Color" (or, with
    no cable, "Set Global Cable Color", the colour of new cables) and "Disconnect Cable" (a group:
    "Disconnect Cables"), enabled only with a cable. It is shown through the GUI manager's menu
    runner; the jack or group applies the choice itself.

    Message thread only. */
class CableMenu
{
public:
    enum Item { colourItem = 1, disconnectItem = 2 };

    /** What the user picked: the item (0 when dismissed) and the palette's choice. */
    struct Choice
    {
        int result = 0;
        juce::Colour colour;
        bool random = false;
    };

    /** Shows the menu at a point of the owner's component and waits for the choice. */
    static Choice Show (ZTComponent& owner, juce::Point<int> point, bool hasCable, bool forGroup);

    /** New cables take the colour, and the toolbar's colour item follows. Never an undo step. */
    static void ApplyGlobalColour (ZTCore* core, bool random, juce::Colour colour);
};

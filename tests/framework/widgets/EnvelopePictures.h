#pragma once

#include "ControlRecorder.h"
#include "support/SkinBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace olvane::test
{
/** SVG text of a plain box: envelope nodes and markers draw drawings only. */
inline juce::MemoryBlock svgBox (int width, int height, const juce::String& fill)
{
    const auto text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (width) + "\" height=\""
                    + juce::String (height) + "\"><rect x=\"0\" y=\"0\" width=\"" + juce::String (width) + "\" height=\""
                    + juce::String (height) + "\" fill=\"" + fill + "\"/></svg>";
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Registers a skin whose "node" item draws a box for "normal" (and a second colour for
    "pushed" when given); returns the skin's id. */
inline juce::Uuid registerNodeSkin (int width, int height, const juce::String& fill, const juce::String& pushedFill = {})
{
    SkinBuilder builder ("envelope-node-" + juce::Uuid().toString());
    builder.addItem ("node", "normal", "image", svgBox (width, height, fill));

    if (pushedFill.isNotEmpty())
        builder.addItem ("node", "pushed", "image", svgBox (width, height, pushedFill));

    return builder.registerResources();
}

/** Presses a node, moves the mouse by each offset in turn (in screen pixels from where it was
    pressed) and releases at the last. Positions are made relative to the node where it is at
    each event, as JUCE does while the node moves under the mouse. */
inline void dragNode (juce::Component& node, std::initializer_list<juce::Point<int>> offsets)
{
    const auto downScreen = node.localPointToGlobal (juce::Point<int>());
    auto event = [&] (juce::Point<int> screen, bool dragged)
    {
        return mouseAt (node, node.getLocalPoint (nullptr, screen), leftButton, node.getLocalPoint (nullptr, downScreen), dragged);
    };

    node.mouseDown (event (downScreen, false));
    auto at = downScreen;

    for (auto offset : offsets)
    {
        at = downScreen + offset;
        node.mouseDrag (event (at, true));
    }

    node.mouseUp (event (at, at != downScreen));
}

} // namespace olvane::test

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olvane
{
/** The pictures of the dialogs, drawn on demand so that no image files need to ship. */
namespace DialogImages
{
    enum class CloseButtonState { normal, over, down };

    /** A 29 x 29 close-button picture: a black cross on nothing, a yellow cross on black when
        the mouse is over it, a grey cross on black while pressed. */
    juce::Image createCloseButtonImage (CloseButtonState state);

    /** The 46 x 46 icon of a message: 1 question, 2 warning, 3 information; an invalid image for
        any other kind. */
    juce::Image createMessageIcon (int kind);
}

} // namespace olvane

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olvane
{
/** A component that hosts dialogs in place of its window.

    Dialogs are laid out over, kept inside and veiled within a host. Normally the host is the
    top-level window; a component that lives inside someone else's window (the plug-in shell's
    root, inside a plug-in host's editor window) derives from this marker so that its dialogs stay
    within its own area.
*/
class DialogHost
{
public:
    virtual ~DialogHost() = default;
};

/** The host of dialogs shown over `component`: the nearest DialogHost above it, else the
    component itself when it is one, else its top-level ancestor. Null only for a null component. */
juce::Component* findDialogHost (juce::Component* component);

/** The mean of the absolute horizontal and vertical scale factors of a component's own
    transform: 1 without a transform. */
float getComponentScale (const juce::Component& component);

} // namespace olvane

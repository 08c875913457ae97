#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DrovixGLManager;
class ZTComponentInterface;

/** What the image sets and the GL manager need of a plugin-framework instance core.

    The framework's instance core implements it; the look and feel below the framework reaches the
    core only through this, so it never depends on the framework itself. Every getter may return
    null: a core without OpenGL has no GL manager, and a core whose user interface is not built yet
    has no GUI root. Message thread only.
*/
class ZTCoreInterface
{
public:
    virtual ~ZTCoreInterface() = default;

    /** The core's OpenGL renderer, or null when the core draws without OpenGL. */
    virtual DrovixGLManager* GetGLManager() const = 0;

    /** The component at the root of the core's user interface, or null before it exists. */
    virtual juce::Component* GetGuiRoot() const = 0;

    /** The framework component of the GUI root's module container, or null when no module's user
        interface is loaded. */
    virtual ZTComponentInterface* GetModuleContainer() const = 0;
};

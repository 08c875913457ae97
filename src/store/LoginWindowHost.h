#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The login window as the store client sees it. The window itself belongs to the user
    interface, which sits above the store client; it hands the client a factory for it
    (ZTInternet::SetLoginWindowFactory), and the client creates the window when it first needs it
    and owns it from then on. */
class LoginWindowHost
{
public:
    virtual ~LoginWindowHost() = default;

    /** Whether the window is on screen now. */
    virtual bool IsShowing() const = 0;

    /** Fills in the window's fields and instructions and shows it over the given component. */
    virtual void SetInstructions (juce::Component* parent) = 0;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** JUCE's popup menu that can be told, by action message, that a drop-down belonging to it is
    active or inactive, and that passes this state on to the window it has open.

    Register it as an action listener of the broadcaster that owns the drop-down and send
    "dropdownActive" or "dropdownInactive" (exact, case-sensitive texts; others are ignored).

    The open menu window and its mouse-source trackers take the state (the build's patch of JUCE's
    menu, juce::PopupMenu::setDropdownState): while active, the trackers' timers leave the menu
    alone, so a press held on the drop-down and dragged over the items neither highlights nor picks;
    once inactive, they wait for the buttons to come up, forget that press and follow the mouse as
    usual. What the window hears as the desktop's mouse listener about a pointer pressed elsewhere
    follows the state as the timers do; the pointer's events on the window itself are handled as
    JUCE does in every state.

    The open window is held through a SafePointer, so a state change after the window has closed
    and been deleted touches nothing.

    A copy takes the items and the look and feel, and starts with a fresh broadcaster, the normal
    state and no window. Message thread only, as JUCE's menus are.
*/
class ZTPopupMenu : public juce::PopupMenu,
                    public juce::ActionBroadcaster,
                    public juce::ActionListener
{
public:
    enum DropdownState
    {
        dropdownActiveState   = 0,   ///< a drop-down of the menu is active
        dropdownNormalState   = 1,   ///< nothing said, or the inactive state has been taken in
        dropdownInactiveState = 2    ///< a drop-down of the menu has become inactive
    };

    ZTPopupMenu() = default;
    ZTPopupMenu (const ZTPopupMenu&);
    ZTPopupMenu (ZTPopupMenu&&) noexcept;
    ZTPopupMenu& operator= (const ZTPopupMenu&);
    ZTPopupMenu& operator= (ZTPopupMenu&&) noexcept;
    ~ZTPopupMenu() override;

    /** "dropdownActive" and "dropdownInactive"; anything else is ignored. */
    void actionListenerCallback (const juce::String& message) override;

    /** Records the state and pushes it to the open window, when there is one. */
    void SetDropdownActive (bool active);

    int GetDropdownState() const noexcept                   { return dropdownState; }

    /** The window of the last show while it exists; null before any show and once it has gone. */
    juce::Component* GetMenuWindow() const noexcept         { return menuWindow.getComponent(); }

    /** The state the open window carries, or -1 without a window. */
    int GetWindowDropdownState() const                      { return juce::PopupMenu::getDropdownState (GetMenuWindow()); }

    /** JUCE's show operations, remembering the window they open. A modal show forgets it again
        when it returns. */
    int showMenu (const Options&);
    void showMenuAsync (const Options&);
    void showMenuAsync (const Options&, std::function<void (int)> userCallback);

private:
    void rememberOpenWindow();
    void pushStateToWindow();

    int dropdownState = dropdownNormalState;
    juce::Component::SafePointer<juce::Component> menuWindow;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTPopupMenu)
    JUCE_LEAK_DETECTOR (ZTPopupMenu)
};

#include "ui/ZTPopupMenu.h"

// Copies and moves take JUCE's part only: the broadcaster's listeners, the state and the window
// belong to the menu that was shown.
ZTPopupMenu::ZTPopupMenu (const ZTPopupMenu& other)
    : juce::PopupMenu (other)
{
}

ZTPopupMenu::ZTPopupMenu (ZTPopupMenu&& other) noexcept
    : juce::PopupMenu (std::move (other))
{
}

ZTPopupMenu& ZTPopupMenu::operator= (const ZTPopupMenu& other)
{
    juce::PopupMenu::operator= (other);
    dropdownState = dropdownNormalState;
    menuWindow = nullptr;
    return *this;
}

ZTPopupMenu& ZTPopupMenu::operator= (ZTPopupMenu&& other) noexcept
{
    juce::PopupMenu::operator= (std::move (other));
    dropdownState = dropdownNormalState;
    menuWindow = nullptr;
    return *this;
}

ZTPopupMenu::~ZTPopupMenu()
{
    masterReference.clear();
}

void ZTPopupMenu::actionListenerCallback (const juce::String& message)
{
    if (message == "dropdownActive")
        SetDropdownActive (true);
    else if (message == "dropdownInactive")
        SetDropdownActive (false);
}

void ZTPopupMenu::SetDropdownActive (bool active)
{
    dropdownState = active ? dropdownActiveState : dropdownInactiveState;
    pushStateToWindow();
}

void ZTPopupMenu::pushStateToWindow()
{
    juce::PopupMenu::setDropdownState (menuWindow.getComponent(), dropdownState);
}

int ZTPopupMenu::showMenu (const Options& options)
{
    // The window exists only inside the modal loop: take it once the loop runs.
    juce::WeakReference<ZTPopupMenu> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (auto* menu = self.get())
            menu->rememberOpenWindow();
    });

    const int result = juce::PopupMenu::showMenu (options);
    menuWindow = nullptr;
    return result;
}

void ZTPopupMenu::showMenuAsync (const Options& options)
{
    juce::PopupMenu::showMenuAsync (options);
    rememberOpenWindow();
}

void ZTPopupMenu::showMenuAsync (const Options& options, std::function<void (int)> userCallback)
{
    juce::PopupMenu::showMenuAsync (options, std::move (userCallback));
    rememberOpenWindow();
}

void ZTPopupMenu::rememberOpenWindow()
{
    // A shown menu's window is the topmost modal component; a menu without items opens none.
    menuWindow = nullptr;

    if (getNumItems() == 0)
        return;

    if (auto* modal = juce::Component::getCurrentlyModalComponent(); juce::PopupMenu::getDropdownState (modal) >= 0)
        menuWindow = modal;
}

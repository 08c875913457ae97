#pragma once

#include "dialogs/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DMPrefsDialog;
class ProductsManager;
class SafeMsgDialog;

/** The bar across the top of the main window: the program's emblem and wordmark, the signed-in
    account's address, marks for a developer account and the test server, the cart's item count,
    and the Preferences, Help, cart, account and self-update buttons.

    Threads: message thread only. The broadcasters of the store client and the products manager
    deliver on it; the cart list and the account record are copies the store client makes under
    its own lock, used here without it.
*/
class ControlToolbar : public juce::Component,
                       public juce::ActionListener,
                       public juce::Button::Listener,
                       public SafeDialogListener
{
public:
    ControlToolbar (int width, ProductsManager* productsManager);

    /** Leaves the store client (while it exists) and the products manager it is still attached
        to. An owner that deletes the manager first calls DetachProductsManager before. */
    ~ControlToolbar() override;

    /** Stops listening to the manager and forgets it, before the manager goes. */
    void DetachProductsManager();

    /** Refreshes enabling, visibility and the developer mark from the manager and the store.
        The cart button goes only with a cart read empty: one that could not be read is not. */
    void UpdateAccountControls();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button*) override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;

    /** The program's own catalog item, whose help address the Help button opens. */
    static inline const juce::String ownProductID { "6647" };

    juce::DrawableButton& GetUpdateButton() noexcept        { return *updateButton; }
    juce::DrawableButton& GetPreferencesButton() noexcept   { return *preferencesButton; }
    juce::DrawableButton& GetUserButton() noexcept          { return *userButton; }
    juce::DrawableButton& GetHelpButton() noexcept          { return *helpButton; }
    juce::DrawableButton& GetCartButton() noexcept          { return *cartButton; }
    juce::Label& GetUserNameLabel() noexcept                { return *userNameLabel; }
    SafeMsgDialog& GetMessageDialog() noexcept              { return *messageDialog; }
    DMPrefsDialog* GetPreferencesDialog() const noexcept    { return preferencesDialog.get(); }
    bool IsDeveloperAccount() const noexcept                { return isDeveloperAccount; }

private:
    std::unique_ptr<juce::Drawable> logoDrawable, logotypeDrawable;
    std::unique_ptr<juce::DrawableButton> updateButton, preferencesButton, userButton, helpButton;
    std::unique_ptr<juce::Label> userNameLabel;
    std::unique_ptr<juce::DrawableButton> cartButton;
    std::unique_ptr<SafeMsgDialog> messageDialog;
    std::unique_ptr<DMPrefsDialog> preferencesDialog;
    ProductsManager* productsManager;
    bool isDeveloperAccount = false;
    bool cartRead = false;      // a cart reply came: until then the cart is unknown, not empty

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlToolbar)
};

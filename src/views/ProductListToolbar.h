#pragma once

#include "dialogs/SafeDialogListener.h"
#include "ui/ZTPopupMenu.h"
#include "views/MyTextDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CustomComboBox;
class CustomSearchControl;
class ProductsManager;
class SafeMsgDialog;

/** The bar above the product list: refresh, search, sort order, the bulk install/update button
    and a menu with the refresh and bulk uninstall commands. While the manager runs a batch the
    bar grows from 45 to 82 pixels and shows the batch's progress and a cancel button in the added
    strip; the main component lays the list out again at every step.

    Threads: message thread only. The manager's messages arrive through its broadcaster, the
    timers are message timers, and the menu answers through a callback; the counts it shows
    are read from the manager, which takes its lists' locks itself.
*/
class ProductListToolbar : public juce::Component,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public juce::TextEditor::Listener,
                           public juce::MultiTimer,
                           public SafeDialogListener,
                           public juce::ActionListener
{
public:
    enum TimerIds
    {
        progressTimer = 0,
        growTimer = 1,
        shrinkTimer = 2
    };

    enum MenuIds
    {
        refreshFromServerItem = 1,
        uninstallUnownedItem = 2,
        uninstallAllItem = 4
    };

    static constexpr int idleHeight = 45;
    static constexpr int batchHeight = 82;

    explicit ProductListToolbar (ProductsManager& productsManager);
    ~ProductListToolbar() override;

    /** Refreshes the bulk button, the search text and the sort orders from the manager. */
    void UpdateControls();

    /** Shows the refresh and uninstall menu at the menu button and carries out the choice. A press
        on the button opens it; the menu is told "dropdownActive" while that press lasts and
        "dropdownInactive" at its release, so the press never picks from it and the next click does. */
    void ShowUninstallMenu();

    /** The menu of the last show, or null before the first. */
    ZTPopupMenu* GetOpenMenu() noexcept                     { return openMenu.get(); }

    /** The menu as it would show now, and what a choice from it does. */
    ZTPopupMenu BuildUninstallMenu() const;
    void HandleMenuResult (int itemID);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void timerCallback (int timerID) override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;
    void actionListenerCallback (const juce::String& message) override;
    void mouseUp (const juce::MouseEvent&) override;

    //==============================================================================
    juce::DrawableButton& GetRefreshButton() noexcept       { return *refreshButton; }
    CustomSearchControl& GetSearchBox() noexcept            { return *searchBox; }
    CustomComboBox& GetSortCombo() noexcept                 { return *sortCombo; }
    MyTextDrawableButton& GetBulkButton() noexcept          { return *bulkButton; }
    juce::DrawableButton& GetMenuButton() noexcept          { return *menuButton; }
    juce::DrawableButton& GetCancelButton() noexcept        { return *cancelButton; }
    SafeMsgDialog& GetMessageDialog() noexcept              { return *msgDialog; }
    double GetBatchProgress() const noexcept                { return batchProgress; }
    bool WasSortPicked() const noexcept                     { return sortPicked; }

    /** What the bar reads every 200 ms while a batch runs, in per cent: the manager's overall
        progress unless replaced. */
    void SetProgressSource (std::function<double()> source)     { progressSource = std::move (source); }

    /** The text drawn beside the progress bar at full height; empty while nothing runs. */
    juce::String GetProgressText() const;

private:
    void ClearSearch();
    void SetHeight (int newHeight);

    ProductsManager& productsManager;
    std::unique_ptr<juce::DrawableButton> refreshButton;
    std::unique_ptr<CustomSearchControl> searchBox;
    std::unique_ptr<CustomComboBox> sortCombo;
    std::unique_ptr<MyTextDrawableButton> bulkButton;
    std::unique_ptr<juce::DrawableButton> menuButton;
    double batchProgress = 0.0;
    std::unique_ptr<juce::DrawableButton> cancelButton;
    std::unique_ptr<SafeMsgDialog> msgDialog;
    bool sortPicked = false;
    std::function<double()> progressSource;
    std::unique_ptr<ZTPopupMenu> openMenu;
    juce::ActionBroadcaster menuDropdown;
    bool menuPressHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductListToolbar)
};

/*
 * Turns the products manager's counts and state into button texts, sort choices and a progress
 * bar, and sends the user's choices back to the manager. The manager holds the search text and
 * sort order; UpdateControls copies them into the controls, so a change must reach the manager or
 * the next update undoes it. Manager messages start and stop three timers that poll progress and
 * animate the bar's height. Uninstalling everything in the view goes from the menu to a question
 * to DialogResult, while the other commands act at once.
 */
#include "views/ProductListToolbar.h"

#include "dialogs/SafeMsgDialog.h"
#include "TileArtwork.h"
#include "products/ProductsManager.h"
#include "store/ZTInternet.h"
#include "ui/CustomComboBox.h"
#include "ui/CustomSearchControl.h"
#include "ui/ZTLookAndFeel.h"
#include "views/ChromeArtwork.h"

namespace
{
const juce::Colour listGrey (0xff999a9b), listWhite (0xfffdfeff), listPurple (0xffaa00ff), dotsGrey (0xff808182);

// These views also offer sorting by Installed and Updates; UpdateControls replaces such an order
// when it finds another view.
bool isLibraryView (int view)
{
    return view == 1 || view == 3 || view == 4 || view == 5;
}

// Calls art once per state colour. DrawableButton copies the images, so the parsed drawings need
// not outlive this call; the size is left to the caller.
std::unique_ptr<juce::DrawableButton> makeButton (const juce::String& name, juce::DrawableButton::ButtonStyle style,
                                                  const std::function<juce::String (juce::Colour)>& art,
                                                  juce::Colour normal, juce::Colour over, juce::Colour down)
{
    auto button = std::make_unique<juce::DrawableButton> (name, style);
    auto n = ChromeArtwork::parse (art (normal)), o = ChromeArtwork::parse (art (over)), d = ChromeArtwork::parse (art (down));
    button->setImages (n.get(), o.get(), d.get());
    return button;
}
} // namespace

ProductListToolbar::ProductListToolbar (ProductsManager& manager)
    : productsManager (manager)
{
    refreshButton = makeButton ("Refresh", juce::DrawableButton::ImageOnButtonBackground, ChromeArtwork::refresh, listGrey, listWhite, listPurple);
    refreshButton->setBounds (5, 6, 30, 30);
    refreshButton->setTooltip ("Refresh");
    refreshButton->addListener (this);
    addAndMakeVisible (*refreshButton);

    searchBox = std::make_unique<CustomSearchControl>();
    // Each control is placed from the right edge of the one before, so they have to be created in
    // this order: the search box covers x 40 to 190 and the sort box 200 to 350.
    searchBox->setBounds (refreshButton->getRight() + 5, 10, 150, 24);
    searchBox->addListener (this);
    addAndMakeVisible (*searchBox);

    sortCombo = std::make_unique<CustomComboBox>();
    sortCombo->setBounds (searchBox->getRight() + 10, 10, 150, 24);
    sortCombo->setTextWhenNothingSelected ("Sort By...");
    sortCombo->addListener (this);
    addAndMakeVisible (*sortCombo);

    bulkButton = std::make_unique<MyTextDrawableButton> ("Install All", juce::DrawableButton::ImageStretched);
    {
        auto n = ChromeArtwork::parse (ChromeArtwork::bulkPlate (listWhite));
        auto o = ChromeArtwork::parse (ChromeArtwork::bulkPlate (juce::Colour (0xff4c984c)));
        auto d = ChromeArtwork::parse (ChromeArtwork::bulkPlate (juce::Colour (0xff0d6912)));
        bulkButton->setImages (n.get(), o.get(), d.get());
        // The width comes from the normal plate's own drawing, so the button is as wide as its
        // artwork.
        bulkButton->setBounds (sortCombo->getRight() + 5, 10, juce::roundToInt (n->getDrawableBounds().getWidth()), 24);
    }
    bulkButton->addListener (this);
    addAndMakeVisible (*bulkButton);

    menuButton = makeButton ("Other Crap", juce::DrawableButton::ImageStretched, ChromeArtwork::menuDots, dotsGrey, listWhite, listPurple);
    menuButton->setBounds (bulkButton->getRight() + 5, 10, 24, 24);
    // The menu opens on the press, so the release is still to come; ShowUninstallMenu and mouseUp
    // deal with it.
    menuButton->setTriggeredOnMouseDown (true);
    menuButton->addListener (this);
    // A release is delivered to the button that was pressed, so this component must listen to the
    // button to get it in mouseUp.
    menuButton->addMouseListener (this, false);
    addAndMakeVisible (*menuButton);

    // The same pictures as a tile's cancel button: one way to stop work throughout the window.
    cancelButton = std::make_unique<juce::DrawableButton> ("Cancel", juce::DrawableButton::ImageFitted);
    {
        auto n = juce::Drawable::createFromImageData (TileArtwork::cancelnormal_svg, (size_t) TileArtwork::cancelnormal_svgSize);
        auto o = juce::Drawable::createFromImageData (TileArtwork::cancelhover_svg, (size_t) TileArtwork::cancelhover_svgSize);
        auto d = juce::Drawable::createFromImageData (TileArtwork::cancelpressed_svg, (size_t) TileArtwork::cancelpressed_svgSize);
        cancelButton->setImages (n.get(), o.get(), d.get());
    }
    cancelButton->setBounds (800 - 5 - 31, 48, 31, 31);
    cancelButton->addListener (this);
    // Added hidden; the messages for the start and end of a batch show and hide it.
    addChildComponent (*cancelButton);

    msgDialog = std::make_unique<SafeMsgDialog> (this, this);

    productsManager.addActionListener (this);
    // Fills the controls while the width is still 0; setSize then triggers the layout at the real
    // width.
    UpdateControls();
    setSize (800, idleHeight);
}

ProductListToolbar::~ProductListToolbar()
{
    // The timers and the manager are let go first, since their callbacks use the controls released
    // below.
    stopTimer (progressTimer);
    stopTimer (growTimer);
    stopTimer (shrinkTimer);
    productsManager.removeActionListener (this);

    // The broadcaster keeps a plain pointer to the menu, which must be taken out before the menu
    // is destroyed.
    if (openMenu != nullptr)
        menuDropdown.removeActionListener (openMenu.get());

    msgDialog.reset();
    cancelButton.reset();
    menuButton.reset();
    bulkButton.reset();
    sortCombo.reset();
    searchBox.reset();
    refreshButton.reset();
}

//==============================================================================
void ProductListToolbar::UpdateControls()
{
    const int view = productsManager.GetView();
    const auto [installable, updatable, awaiting] = productsManager.CountBulkProducts (view);

    // Until detection has answered for every product the button would queue, the count is not
    // known: the button is not offered (the end of the scanner's pass updates it).
    const int n = awaiting > 0 ? 0 : installable + updatable;

    // The first true case decides. Two installable and three updatable products give
    // "Install/Update (5)", and such counts take priority over the texts for work in progress.
    juce::String text;

    if (awaiting > 0)                           text = "Scanning...";
    else if (installable > 0 && updatable > 0)  text = "Install/Update (" + juce::String (n) + ")";
    else if (installable > 0)                   text = "Install All (" + juce::String (n) + ")";
    else if (updatable > 0)                     text = "Update All (" + juce::String (n) + ")";
    else if (productsManager.IsInstalling())    text = "Installing...";
    else if (productsManager.IsUninstalling())  text = "Uninstalling...";
    else                                        text = "Up To Date!";

    bulkButton->setButtonText (text);
    // n is 0 while detection is incomplete, which disables the button then too. A running
    // uninstall also disables it, a running install does not.
    bulkButton->setEnabled (ZTInternet::getInstance()->IsLoggedIn() && ! productsManager.IsUninstalling() && n >= 1);

    searchBox->setText (productsManager.GetSearchText(), true);

    sortCombo->clear (juce::dontSendNotification);
    // The item IDs are the manager's sort order values, handed to SetSortOrder unchanged, so the
    // two must agree.
    sortCombo->addItem ("Name", 1);
    sortCombo->addItem ("Price", 3);
    sortCombo->addItem ("Newest", 5);
    sortCombo->addItem ("In Cart", 7);

    if (isLibraryView (view))
    {
        sortCombo->addSeparator();
        sortCombo->addItem ("Installed", 12);
        sortCombo->addItem ("Updates", 10);
    }
    else if (const int order = productsManager.GetSortOrder(); order >= 9 && order <= 13)
    {
        // Orders 10 and 12 are offered in library views alone, so elsewhere an order from 9 to 13
        // falls back to Newest, before the selection below reads it.
        productsManager.SetSortOrder (5);
    }

    // Until the user has picked an order, the box keeps showing its "Sort By..." text.
    if (sortPicked)
        sortCombo->setSelectedId (productsManager.GetSortOrder(), juce::sendNotificationAsync);

    repaint();
    resized();
}

// The texts and enabled states are fixed when the menu is built, so ShowUninstallMenu builds a new
// one for each opening. A running install blocks both uninstall items, a running uninstall just
// Uninstall All.
ZTPopupMenu ProductListToolbar::BuildUninstallMenu() const
{
    const bool busy = productsManager.IsInstalling() || productsManager.IsUninstalling();
    const bool installing = productsManager.IsInstalling();
    const int unowned = productsManager.CountInstalledUnownedProducts();
    const int installedInView = productsManager.CountInstalledProducts (true);

    ZTPopupMenu menu;
    menu.addItem (refreshFromServerItem, "Refresh Everything From The Server", true);
    menu.addSeparator();
    menu.addItem (uninstallUnownedItem, "Uninstall Unowned", unowned > 0 && ! installing);
    menu.addSeparator();
    // Three installed products give "Uninstall All (3)"; with none the count is left out and the
    // item is disabled.
    menu.addItem (uninstallAllItem,
                  installedInView == 0 ? juce::String ("Uninstall All") : "Uninstall All (" + juce::String (installedInView) + ")",
                  ! busy && installedInView > 0);
    return menu;
}

void ProductListToolbar::ShowUninstallMenu()
{
    // Assigning the new menu below destroys the old one, so the old one leaves the broadcaster
    // first.
    if (openMenu != nullptr)
        menuDropdown.removeActionListener (openMenu.get());

    openMenu = std::make_unique<ZTPopupMenu> (BuildUninstallMenu());
    menuDropdown.addActionListener (openMenu.get());

    // The answer arrives later, when the toolbar may be gone; the pointer is then null and the
    // answer is dropped.
    juce::Component::SafePointer<ProductListToolbar> self (this);
    openMenu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menuButton.get()),
                             [self] (int itemID)
                             {
                                 if (self != nullptr)
                                     self->HandleMenuResult (itemID);
                             });

    // The press that opened the menu is still held on the button: it must not pick from the menu.
    menuPressHeld = menuButton->isMouseButtonDown();

    // Sent after the menu was registered above, or the menu would miss it; mouseUp sends the
    // counterpart.
    if (menuPressHeld)
        menuDropdown.sendActionMessage ("dropdownActive");
}

void ProductListToolbar::mouseUp (const juce::MouseEvent& e)
{
    // exchange clears the flag, so one held press sends one message. The button is tested first,
    // so a release elsewhere leaves the flag as it is.
    if (e.eventComponent == menuButton.get() && std::exchange (menuPressHeld, false))
        menuDropdown.sendActionMessage ("dropdownInactive");
}

void ProductListToolbar::HandleMenuResult (int itemID)
{
    // A dismissed menu reports 0, which JUCE does not allow as an item ID, so it matches no
    // branch.
    if (itemID == refreshFromServerItem)
    {
        // The products are marked before the client starts, the same two steps as for the Refresh
        // button.
        productsManager.MarkAllProductsForRescan();
        ZTInternet::getInstance()->Start (getParentComponent(), true, true, true);
    }
    else if (itemID == uninstallUnownedItem)
    {
        ClearSearch();
        productsManager.AddAllProductsToUninstall (true);
        productsManager.ShowFirstInstallOptionsIfNeeded();
    }
    else if (itemID == uninstallAllItem)
    {
        // Counted again rather than taken from the menu, as the number may have changed while the
        // menu was open.
        const int installedInView = productsManager.CountInstalledProducts (true);
        const auto message = installedInView == 1
                                 ? juce::String ("Are you sure you want to uninstall this product?")
                                 : "Are you sure you want to uninstall these " + juce::String (installedInView) + " products?";
        // Nothing is queued yet; DialogResult does that after a Yes, matching the ID "uninstall".
        msgDialog->AskYesNo ("uninstall", SafeMsgDialog::questionIcon, "Uninstall", message, "Yes", "No");
    }
}

// Both copies have to be emptied: UpdateControls refills the box from the manager, so text left
// there would come back.
void ProductListToolbar::ClearSearch()
{
    searchBox->setText ({}, true);
    productsManager.SetSearchText ({});
}

//==============================================================================
void ProductListToolbar::buttonClicked (juce::Button* button)
{
    if (button == bulkButton.get())
    {
        productsManager.AddOwnedProductsToInstall();

        // The search is cleared here only when this returns true; otherwise the user's search text
        // stays.
        if (productsManager.ShowFirstInstallOptionsIfNeeded())
        {
            ClearSearch();
            UpdateControls();
        }
    }
    else if (button == menuButton.get())
    {
        ShowUninstallMenu();
    }
    else if (button == cancelButton.get())
    {
        productsManager.StopAllActions();
    }
    else if (button == refreshButton.get())
    {
        productsManager.MarkAllProductsForRescan();
        ZTInternet::getInstance()->Start (getParentComponent(), true, true, true);
    }
}

void ProductListToolbar::comboBoxChanged (juce::ComboBox* box)
{
    if (box != sortCombo.get())
        return;

    // Clearing and refilling the box reports "nothing selected", which is no choice.
    if (const int id = sortCombo->getSelectedId(); id != 0)
    {
        // The selection made by UpdateControls also ends up here, through its asynchronous
        // notification, and passes the order back to the manager.
        productsManager.SetSortOrder (id);
        sortPicked = true;
    }
}

void ProductListToolbar::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == searchBox.get())
        productsManager.SetSearchText (searchBox->getText());
}

bool ProductListToolbar::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    if (dialogId == "uninstall" && result == SafeMsgDialog::yesResult)
    {
        // The search is cleared before the current view's products are queued.
        ClearSearch();
        productsManager.AddAllProductsToUninstallFromCurrentView();
        productsManager.ShowFirstInstallOptionsIfNeeded();
        resized();
    }

    return true;
}

void ProductListToolbar::actionListenerCallback (const juce::String& message)
{
    if (message == "PM_STARTING_INSTALLATION_OR_UNINSTALLATION")
    {
        // Growing and shrinking must not run together, or the height would go back and forth, so
        // each message stops the other's timer. A batch that starts during shrinking grows again
        // from the current height.
        stopTimer (shrinkTimer);
        startTimer (progressTimer, 200);
        startTimer (growTimer, 10);
        // Shown before the layout, since resized places this button only while it is visible.
        cancelButton->setVisible (true);
        UpdateControls();
        resized();
    }
    else if (message == "PM_DONE_INSTALLING")
    {
        stopTimer (growTimer);
        startTimer (shrinkTimer, 10);
        stopTimer (progressTimer);
        cancelButton->setVisible (false);
        UpdateControls();
        resized();
    }
    else if (message == "PM_FINISHED_ALL_MY_PRODUCT_SCAN")
    {
        // With the scan finished, the bulk button can change from "Scanning..." to a count.
        UpdateControls();
    }
}

void ProductListToolbar::timerCallback (int timerID)
{
    if (timerID == progressTimer)
    {
        // A percentage becomes a fraction here: 42 is stored as 0.42. progressSource, when set,
        // replaces the manager's figure.
        batchProgress = (progressSource ? progressSource() : productsManager.GetOverallProgress()) / 100.0;
        repaint();
    }
    else if (timerID == growTimer)
    {
        // Grows one pixel per tick. Testing the next height makes the bar land exactly on
        // batchHeight, which paint requires before it draws the progress text.
        if (getHeight() + 1 >= batchHeight)
        {
            stopTimer (growTimer);
            SetHeight (batchHeight);
        }
        else
        {
            SetHeight (getHeight() + 1);
        }
    }
    else if (timerID == shrinkTimer)
    {
        if (getHeight() - 1 <= idleHeight)
        {
            stopTimer (shrinkTimer);
            SetHeight (idleHeight);
        }
        else
        {
            SetHeight (getHeight() - 1);
        }
    }
}

void ProductListToolbar::SetHeight (int newHeight)
{
    setSize (getWidth(), newHeight);

    // The list below follows the bar, so its owner lays everything out again.
    if (auto* parent = getParentComponent())
        parent->resized();
}

//==============================================================================
void ProductListToolbar::resized()
{
    if (refreshButton == nullptr)
        return;

    const int width = getWidth();

    if (cancelButton->isVisible())
        cancelButton->setTopLeftPosition (width - cancelButton->getWidth() - 5, cancelButton->getY());

    // At a width of 800 the menu button starts at 766. The bulk button ends 10 pixels before it,
    // or 5 while Cancel is visible; both keep their y.
    menuButton->setTopLeftPosition (width - menuButton->getWidth() - 10, menuButton->getY());
    bulkButton->setTopLeftPosition (menuButton->getX() - bulkButton->getWidth() - (cancelButton->isVisible() ? 5 : 10),
                                    bulkButton->getY());
}

juce::String ProductListToolbar::GetProgressText() const
{
    // Cuts rather than rounds: 0.426 gives 42%.
    const int percent = (int) (batchProgress * 100.0);

    if (productsManager.IsInstalling())
        return "Installing (" + juce::String (percent) + "%)";

    if (productsManager.IsUninstalling())
        return "Uninstalling (" + juce::String (percent) + "%)";

    return {};
}

void ProductListToolbar::paint (juce::Graphics& g)
{
    auto* theme = ZTLookAndFeel::getInstanceWithoutCreating();

    // Painting does not create the theme; without one the bar stays unpainted.
    if (theme == nullptr)
        return;

    const int width = getWidth();
    // top is the permanent part, and rest is the progress area uncovered below it as the bar
    // grows.
    const int top = juce::jmin (getHeight(), idleHeight);
    const int rest = getHeight() - top;

    g.setColour (theme->GetColour ("product_toolbar_bg_color"));
    g.fillRect (0, 0, width, top);

    if (width > 0)
    {
        g.setColour (theme->GetColour ("product_toolbar_sep_color"));
        g.fillRect (0, top - 1, width, 1);
    }

    if (width < 1 || rest < 1)
        return;

    g.setColour (theme->GetColour ("product_toolbar_progress_area_bg_color"));
    g.fillRect (0, top, width, rest);

    // With the 31-pixel cancel button, a width of 800 gives 800 - 31 - 2 - 14 = 753, so the track
    // runs from x 7 to 760 and stops short of the button at 764.
    const int barW = juce::jmax (juce::jmax (width - cancelButton->getWidth() - 2, 0) - 14, 0);
    const int barH = juce::jmax (rest - 12, 0);
    const int barY = top + 6;

    if (barW < 1 || barH < 1)
        return;

    g.setColour (theme->GetColour ("product_toolbar_back_progress_control_bg_color"));
    g.fillRoundedRectangle (7.0f, (float) barY, (float) barW, (float) barH, 5.0f);

    const auto fill = theme->GetColour ("product_toolbar_back_progress_control_fill_color");
    // The fill sits 5 pixels inside the track at each end, hence the 10: for a 753-pixel track,
    // half done gives 376 - 10 = 366 and complete gives 743. Very small progress gives no fill
    // instead of a negative width.
    const int fillW = juce::jmax (juce::jmax ((int) (barW * batchProgress), 0) - 10, 0);
    g.setColour (fill);
    g.fillRoundedRectangle (12.0f, (float) barY + 5.0f, (float) fillW, (float) juce::jmax (barH - 10, 0), 5.0f);

    // The text waits until the bar has finished growing. It starts 6 pixels right of the fill's
    // end and moves along with it.
    if (rest == batchHeight - idleHeight)
    {
        g.setFont (g.getCurrentFont().boldened());
        g.drawText (GetProgressText(), juce::Rectangle<int> (fillW + 18, barY, barW - fillW - 14, barH),
                    juce::Justification::centredLeft, false);
    }
}

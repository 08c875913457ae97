/*
 * Builds a column of six icon buttons and keeps their pictures and selected state in line with the
 * products manager. A click passes through buttonClicked to the manager, and UpdateSalesButton
 * then reads the view back to choose the Sales pictures and mark one button. The names, the views,
 * the buttons and the gaps in resized share one index order, so a change to one needs the same
 * change in the others.
 */
#include "views/SideNav.h"

#include "products/ProductsManager.h"
#include "services/ZTPrefs.h"
#include "views/ChromeArtwork.h"

#include <optional>

namespace
{
const juce::Colour navGrey (0xff636465), navWhite (0xfffdfeff), navPurple (0xffaa00ff), alertPurple (0xff724c99);
const char* const buttonNames[] { "All", "Instruments", "Effects", "Updates", "Store", "Sales" };

/** Normal, hover and pressed pictures, and the white picture for all three of the on state. */
void setImageSet (juce::DrawableButton& button, int view, juce::Colour normal, juce::Colour over,
                  std::optional<juce::Colour> down, juce::Colour on)
{
    auto n = ChromeArtwork::parse (ChromeArtwork::viewIcon (view, normal));
    auto o = ChromeArtwork::parse (ChromeArtwork::viewIcon (view, over));
    // With no pressed colour the picture stays null, and DrawableButton then shows the hover
    // picture while pressed.
    auto d = down ? ChromeArtwork::parse (ChromeArtwork::viewIcon (view, *down)) : nullptr;
    auto selected = ChromeArtwork::parse (ChromeArtwork::viewIcon (view, on));
    // setImages copies the drawables, so the local ones may be deleted on return.
    button.setImages (n.get(), o.get(), d.get(), nullptr, selected.get(), selected.get(), selected.get());
}
} // namespace

SideNav::SideNav (ProductsManager& manager)
    : productsManager (manager)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto button = std::make_unique<juce::DrawableButton> (buttonNames[i], juce::DrawableButton::ImageFitted);
        // A click does not flip the on state by itself; UpdateSalesButton sets it from the
        // manager's view.
        button->setToggleable (true);
        // Otherwise the on state would paint a coloured box behind the icon.
        button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        setImageSet (*button, views[i], navGrey, navWhite, navPurple, navWhite);

        const auto box = ChromeArtwork::viewIconBox (views[i]);
        button->setSize (juce::roundToInt (box.getWidth()), juce::roundToInt (box.getHeight()));
        button->addListener (this);
        addAndMakeVisible (*button);
        buttons[i] = std::move (button);
    }
}

SideNav::~SideNav()
{
    for (auto& button : buttons)
        button.reset();
}

juce::DrawableButton* SideNav::GetButtonForView (int view) noexcept
{
    // A view without a button, such as 2 or 6, gives nullptr, and UpdateSalesButton then leaves no
    // button selected.
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i] == view)
            return buttons[i].get();

    return nullptr;
}

//==============================================================================
void SideNav::buttonClicked (juce::Button* button)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // The position of the clicked button picks the view: the third button, index 2, gives view
        // 4.
        if (buttons[i].get() == button)
        {
            productsManager.SetSearchText ({});
            productsManager.SetView (views[i]);
            UpdateSalesButton();
            return;
        }
    }
}

bool SideNav::HasSalesAlert() const
{
    // Asked at every refresh of the list, of thousands of products: one flag each, no record copy.
    for (auto& product : productsManager.GetProducts())
        if (product->IsOnSaleUnowned())
            return true;

    return false;
}

void SideNav::SetSalesImages (bool alert)
{
    showingAlert = alert;
    // Sales must stay the last button, and the 8 used below must stay equal to the last entry of
    // views.
    auto& sales = *buttons.back();

    if (alert)
        setImageSet (sales, 8, alertPurple, navPurple, std::nullopt, navPurple);
    else
        setImageSet (sales, 8, navGrey, navWhite, navPurple, navWhite);
}

void SideNav::UpdateSalesButton()
{
    SetSalesImages (HasSalesAlert());

    // All buttons are switched off first, so at most one ends up on. No notification is sent, so
    // setting the state does not come back as a click.
    for (auto& button : buttons)
        button->setToggleState (false, juce::dontSendNotification);

    if (auto* current = GetButtonForView (productsManager.GetView()))
        current->setToggleState (true, juce::dontSendNotification);
}

//==============================================================================
void SideNav::resized()
{
    auto& all = *buttons[0];
    // Only the first icon is centred, and the others share its left edge: in a column 80 wide, an
    // icon 30 wide puts x at 25.
    const int x = getWidth() / 2 - all.getWidth() / 2;
    // The gaps of 20, above the second and fifth buttons, leave room for the lines that paint
    // draws 10 pixels below the button before. With a first icon 30 high, it spans 15 to 45, the
    // line is at 55 and the next icon starts at 65.
    const int gaps[] { 15, 20, 15, 15, 20, 15 };
    int y = 0;

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        y += gaps[i];
        buttons[i]->setTopLeftPosition (x, y);
        y += buttons[i]->getHeight();
    }
}

void SideNav::paint (juce::Graphics& g)
{
    // With no user the column paints no background and no lines, but the buttons are child
    // components and still draw themselves.
    if (ZTPrefs::GetUserCount() <= 0)
        return;

    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0xff808080));

    auto& all = *buttons[0];
    g.fillRect (all.getX(), all.getBottom() + 10, all.getWidth(), 1);
    g.fillRect (all.getX(), buttons[3]->getBottom() + 10, all.getWidth(), 1);
}

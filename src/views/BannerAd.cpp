/*
 * Shows the store's notifications one at a time as a picture with a link button, a cart button and
 * prices, stepped by arrows or a timer. The list comes from the store client or from a cache file;
 * later action messages replace it, bring pictures or report cart changes. The notifications and
 * their pictures sit in two arrays matched by index, and currentIndex says which entry the buttons
 * and paint use. ShowNotification sets the controls for one entry, then has resized stack them and
 * fit the picture above. The list goes back to the cache file when a new one arrives and on
 * destruction.
 */
#include "views/BannerAd.h"

#include "platform/DesktopOpener.h"
#include "platform/UserFiles.h"
#include "services/CheckedValueTree.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"
#include "views/ChromeArtwork.h"

namespace
{
const juce::Colour plateGrey (0xff808182), plateOver (0xff4d4d4d), purple (0xffaa00ff), white (0xfffdfeff);

// Every notification is written under this type: an id as the type would be an empty type for
// an empty id, at which the reader stops. The reader takes the id from the properties, so files
// written with the id as the type still load.
const juce::Identifier notificationType ("Notification");

// The cache is read on the message thread at every start: far more than any list the server
// sends, and little enough that a damaged file costs nothing.
constexpr juce::int64 maxNotificationsFileBytes = 1 << 20;

std::unique_ptr<juce::DrawableButton> makeButton (const juce::String& name, const juce::String& normal,
                                                  const juce::String& over, const juce::String& down, int w, int h)
{
    auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageFitted);
    // setImages keeps copies of the drawables, so these three may go when the function returns.
    auto n = ChromeArtwork::parse (normal), o = ChromeArtwork::parse (over), d = ChromeArtwork::parse (down);
    button->setImages (n.get(), o.get(), d.get());
    button->setSize (w, h);
    return button;
}

std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (name, text);
    // The width matters to resized, which centres controls on x = 165: a label 300 wide starts at
    // 15.
    label->setSize (300, 20);
    label->setJustificationType (juce::Justification::centred);
    return label;
}

ZTInternet& storeClient()
{
    return *ZTInternet::getInstance();
}
} // namespace

BannerAd::BannerAd (bool takeFromStoreClient)
{
    // The controls must all exist before the ShowNotification call further down, which uses the
    // buttons and labels without a null check.
    closeButton = makeButton ("Close", ChromeArtwork::bannerClose (plateGrey), ChromeArtwork::bannerClose (white),
                              ChromeArtwork::bannerClose (purple), 25, 25);
    closeButton->setTopLeftPosition (280, 5);
    learnMoreButton = makeButton ("LearnMore", ChromeArtwork::textPlate ("Learn More", plateGrey, white),
                                  ChromeArtwork::textPlate ("Learn More", plateOver, white),
                                  ChromeArtwork::textPlate ("Learn More", purple, white), 160, 32);
    // Made without makeButton because its pictures change with the cart; SetCartImages supplies
    // them now and at each later change.
    addToCartButton = std::make_unique<juce::DrawableButton> ("AddToCart", juce::DrawableButton::ImageFitted);
    addToCartButton->setSize (160, 32);
    SetCartImages (false);
    leftArrowButton = makeButton ("LeftArrow", ChromeArtwork::arrow (true, juce::Colour (0xff636465)),
                                  ChromeArtwork::arrow (true, white), ChromeArtwork::arrow (true, purple), 25, 25);
    leftArrowButton->setTopLeftPosition (230, 5);
    rightArrowButton = makeButton ("RightArrow", ChromeArtwork::arrow (false, juce::Colour (0xff636465)),
                                   ChromeArtwork::arrow (false, white), ChromeArtwork::arrow (false, purple), 25, 25);
    rightArrowButton->setTopLeftPosition (255, 5);

    for (auto* button : { closeButton.get(), learnMoreButton.get(), addToCartButton.get(), leftArrowButton.get(), rightArrowButton.get() })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    priceLabel = makeLabel ("Price", "Price");
    salePriceLabel = makeLabel ("SalePrice", "Sale Price");
    saleEndsLabel = makeLabel ("SaleEnds", "Sale Ends");

    for (auto* label : { priceLabel.get(), salePriceLabel.get(), saleEndsLabel.get() })
        addAndMakeVisible (label);

    storeClient().addActionListener (this);
    // Set before either branch below, since both the cache reader and the destructor's save go
    // through this file.
    notificationsFile = juce::File (ZTPrefs::getInstance()->GetProductFolder ("Cache", false)).getChildFile (fileName);
    // The list is still empty here, so this hides the link, cart and price controls, which
    // addAndMakeVisible has just made visible, and disables both arrows.
    ShowNotification (-1);

    if (! takeFromStoreClient)
    {
        ReadNotifications();
    }
    else
    {
        notifications = storeClient().GetNotifications();

        if (notifications.isEmpty())
        {
            notificationImages.clear();
        }
        else
        {
            // Gives each notification a slot, null at first, so that both arrays have the same
            // length before the pictures are filled in.
            notificationImages.resize (notifications.size());
            LoadNotificationImages();

            // The pictures kept from an earlier fetch are loaded at once, and no download comes
            // to show the first notification: without this the banner held the picture alone,
            // without its link, cart button and prices, after every Refresh.
            ShowNotification (0);

            if (notifications.size() > 1)
                startTimer (carouselIntervalMs);
        }
    }
}

BannerAd::~BannerAd()
{
    stopTimer();

    // storeClient() dereferences the instance unchecked, so the count is asked first in case the
    // client has gone before the banner.
    if (ZTInternet::getReferenceCount() > 0)
        storeClient().removeActionListener (this);

    // False is needed here: the banner's own list is written without asking the store client,
    // which may no longer exist.
    SaveNotifications (false);
}

juce::DrawableButton& BannerAd::GetButton (const juce::String& name)
{
    for (auto* button : { closeButton.get(), learnMoreButton.get(), addToCartButton.get(), leftArrowButton.get(), rightArrowButton.get() })
        if (button->getName() == name)
            return *button;

    // A name other than those given in the constructor stops a debug build; a release build gets
    // the close button, because a reference must name something.
    jassertfalse;
    return *closeButton;
}

void BannerAd::SetCartImages (bool inCart)
{
    const juce::String text = inCart ? "Remove from Cart" : "Add to Cart";
    const auto letters = inCart ? white : juce::Colours::white;
    auto n = ChromeArtwork::parse (ChromeArtwork::textPlate (text, plateGrey, letters));
    auto o = ChromeArtwork::parse (ChromeArtwork::textPlate (text, plateOver, letters));
    auto d = ChromeArtwork::parse (ChromeArtwork::textPlate (text, purple, letters));
    addToCartButton->setImages (n.get(), o.get(), d.get());
    // The ImageFitted style paints no button text. The words on screen are part of the three
    // pictures, so both have to be set from the same text.
    addToCartButton->setButtonText (text);
}

//==============================================================================
juce::String BannerAd::SaleEndsText (juce::Time saleEnd, juce::Time now)
{
    // The cast drops the fraction, so days are spans of 24 hours rather than calendar days: 23
    // hours left gives 0 and "TODAY", 36 hours gives 1.5, cut to 1, and "TOMORROW", and 60 hours
    // gives 2.
    const auto days = (int) ((double) (saleEnd - now).inMilliseconds() * 0.001 / 86400.0);

    if (days == 0)
        return "Sale ends TODAY!";

    if (days == 1)
        return "Sale ends TOMORROW!";

    return "Sale ends in " + juce::String (days) + " days.";
}

void BannerAd::ShowNotification (int index)
{
    // Hidden first, so that an index outside the list leaves it hidden; only a notification with a
    // link brings it back.
    learnMoreButton->setVisible (false);

    const auto hideProductControls = [this]
    {
        for (juce::Component* c : { (juce::Component*) addToCartButton.get(), (juce::Component*) priceLabel.get(),
                                    (juce::Component*) salePriceLabel.get(), (juce::Component*) saleEndsLabel.get() })
            c->setVisible (false);
    };

    // An index outside the list, such as -1, leaves currentIndex as it was; a caller that needs it
    // moved must set it itself, as the handler for a new list does.
    if (index < 0 || index >= notifications.size())
    {
        hideProductControls();
    }
    else
    {
        // Asked for on every call, which is why showing the same index again is enough to bring
        // the cart button up to date.
        const auto cart = storeClient().GetCartProductIDs();
        const auto& n = notifications.getReference (index);
        learnMoreButton->setVisible (n.link.isNotEmpty());

        ProductRecord r;

        if (storeClient().GetCatalog().FindProduct (n.product_id, r) < 0)
        {
            // A notification whose product the catalogue lacks is still shown, with its picture
            // and link. The index must move here too, or the link button would open the previous
            // notification's address.
            currentIndex = index;
            hideProductControls();
        }
        else
        {
            addToCartButton->setVisible (r.productID.isNotEmpty());
            learnMoreButton->setEnabled (true);
            SetCartImages (cart.contains (r.productID));

            // A price of 0 counts as known only once the store view is complete. Until then the
            // label stays hidden, so "FREE" is not shown for a product whose price may simply not
            // have arrived.
            const bool priceVisible = r.priceInUSCents >= 1 || storeClient().GetCatalog().IsStoreViewComplete();
            priceLabel->setVisible (priceVisible);
            priceLabel->setText (r.priceInUSCents != 0 ? "Your Price: " + r.price : juce::String ("FREE"), juce::dontSendNotification);

            if (! r.bIsOnSale)
            {
                salePriceLabel->setVisible (false);
                saleEndsLabel->setVisible (false);
            }
            else
            {
                // Both sale labels get the same visibility here, as in the other branches; resized
                // relies on that and tests only one of them.
                salePriceLabel->setVisible (priceVisible);
                saleEndsLabel->setVisible (priceVisible);
                salePriceLabel->setText (r.saleName + ": On sale for " + r.price, juce::dontSendNotification);
                // Replaces the "Your Price" text set above, so it has to come after it: in a sale
                // this label carries the base price and the sale label the current one.
                priceLabel->setText ("Normal price: " + r.basePrice, juce::dontSendNotification);
                saleEndsLabel->setText (SaleEndsText (r.saleEndDate, juce::Time::getCurrentTime()), juce::dontSendNotification);
            }

            currentIndex = index;
        }
    }

    // Must follow the change of currentIndex, from which the search counts. One direction will do
    // for both arrows, because the search tries every other entry before giving up.
    const bool canStep = NextWithPicture (1) >= 0;
    leftArrowButton->setEnabled (canStep);
    rightArrowButton->setEnabled (canStep);

    // Changing a child's visibility does not lay out its parent, and the stack and the picture's
    // height depend on which controls are visible.
    resized();
    repaint();
}

int BannerAd::NextWithPicture (int direction) const
{
    // Steps run from 1 to count - 1, so the current entry is not tried, and a list of none or one
    // gives -1.
    const int count = notifications.size();

    for (int step = 1; step < count; ++step)
    {
        // In C++ the remainder of a negative number is negative, hence the added count and second
        // remainder. With 4 entries, index 0 and direction -1, the first step gives -1, then 3,
        // the last entry.
        const auto next = ((juce::jmax (0, currentIndex) + direction * step) % count + count) % count;

        if (juce::isPositiveAndBelow (next, notificationImages.size()) && notificationImages.getReference (next).isValid())
            return next;
    }

    return -1;
}

void BannerAd::LoadNotificationImages()
{
    auto& catalog = storeClient().GetCatalog();

    for (int i = 0; i < notifications.size(); ++i)
    {
        // A new null image each round, so that one the catalogue leaves unfilled is stored as
        // null, which the search and paint pass over, and not as the previous entry's picture.
        juce::Image image;
        catalog.GetProductImage (notifications.getReference (i).image_id, image, true, false);

        // After a cache read the picture array is still empty and grows here one by one; elsewhere
        // it has been sized beforehand and its slots are replaced.
        if (i < notificationImages.size())
            notificationImages.set (i, image);
        else
            notificationImages.add (image);
    }
}

//==============================================================================
juce::ValueTree BannerAd::ToValueTree (const juce::Array<ServerNotification>& list)
{
    juce::ValueTree root ("Notifications");

    for (auto& n : list)
    {
        juce::ValueTree child (notificationType);
        // The property names must match those in FromValueTree, where a missing property reads as
        // an empty string without any error. Note that link is stored as "link_url".
        child.setProperty ("id", n.id, nullptr);
        child.setProperty ("image_id", n.image_id, nullptr);
        child.setProperty ("title", n.title, nullptr);
        child.setProperty ("description", n.description, nullptr);
        child.setProperty ("link_url", n.link, nullptr);
        child.setProperty ("product_id", n.product_id, nullptr);
        child.setProperty ("manufacturer_id", n.manufacturer_id, nullptr);
        root.appendChild (child, nullptr);
    }

    return root;
}

juce::Array<ServerNotification> BannerAd::FromValueTree (const juce::ValueTree& tree)
{
    // An invalid tree has no children and so gives an empty list, which callers treat as having
    // nothing to show.
    juce::Array<ServerNotification> list;

    for (const auto& child : tree)
    {
        ServerNotification n;
        n.id = child.getProperty ("id").toString();
        n.image_id = child.getProperty ("image_id").toString();
        n.title = child.getProperty ("title").toString();
        n.description = child.getProperty ("description").toString();
        n.link = child.getProperty ("link_url").toString();
        n.product_id = child.getProperty ("product_id").toString();
        n.manufacturer_id = child.getProperty ("manufacturer_id").toString();
        list.add (n);
    }

    return list;
}

void BannerAd::SaveNotifications (bool takeFromStoreClient)
{
    if (takeFromStoreClient)
    {
        notifications = storeClient().GetNotifications();
        notificationImages.resize (notifications.size());
    }

    const auto tree = ToValueTree (notifications);
    // JUCE's FileOutputStream appends to an existing file, so without the deletion the new tree
    // would land behind the old one and the reader would find the old list. It also means that an
    // empty list leaves no cache file.
    notificationsFile.deleteFile();

    if (notifications.isEmpty())
        return;

    notificationsFile.getParentDirectory().createDirectory();
    juce::FileOutputStream out (notificationsFile, 16384);

    // When the file cannot be opened the list is simply not cached; the old file is already gone
    // by then.
    if (out.openedOk())
        tree.writeToStream (out);
}

void BannerAd::ReadNotifications()
{
    // JUCE's reader believes the counts in the bytes: only a tree the bounded walk accepts is read.
    auto read = olvane::platform::readUserFile (notificationsFile, maxNotificationsFileBytes);

    // A status other than these two, such as that of a file that could not be read, is passed over
    // without a log line, and the list stays empty.
    if (read.status == olvane::platform::UserFileStatus::loaded)
        notifications.addArray (FromValueTree (olvane::services::ReadCheckedValueTree (read.bytes.getData(), read.bytes.getSize(),
                                                                                        notificationsFile.getFullPathName(),
                                                                                        olvane::services::defaultMaxTreeDepth)));
    else if (read.status == olvane::platform::UserFileStatus::tooLarge)
        juce::Logger::writeToLog ("BannerAd::ReadNotifications() - the cache " + notificationsFile.getFullPathName() + " is too large to be read");

    if (notifications.isEmpty())
        return;

    // The pictures come first, because ShowNotification decides from them whether the arrows are
    // enabled.
    LoadNotificationImages();
    ShowNotification (0);

    // A cached list of several is a carousel from the start, as a fresh list from the server is.
    if (notifications.size() > 1)
        startTimer (carouselIntervalMs);
}

//==============================================================================
void BannerAd::actionListenerCallback (const juce::String& message)
{
    if (message == "notifications_received")
    {
        // A banner showing a notification shows it again from the new list, or the list's first
        // when it is gone: the index alone would now name another notification than the one whose
        // price and cart button are in sight.
        const bool wasShowing = juce::isPositiveAndBelow (currentIndex, notifications.size());
        // Taken as a copy, since the next assignment replaces the list it comes from.
        const auto shownId = wasShowing ? notifications.getReference (currentIndex).id : juce::String();

        notifications = storeClient().GetNotifications();
        notificationImages.resize (notifications.size());
        LoadNotificationImages();
        SaveNotifications (false);

        if (wasShowing)
        {
            // The id is looked up in the new list: a notification that moved from index 2 to 0 is
            // shown at 0. When the id is gone index 0 stands, and an empty list gives -1.
            int index = notifications.isEmpty() ? -1 : 0;

            for (int i = 0; i < notifications.size(); ++i)
                if (notifications.getReference (i).id == shownId)
                    index = i;

            // Set here because ShowNotification does not touch currentIndex when given -1, and the
            // old value may lie beyond the end of a shorter list.
            currentIndex = juce::jmax (0, index);
            ShowNotification (index);
        }
    }
    else if (message == "cart_contents")
    {
        ShowNotification (currentIndex);
    }
    else if (message.contains ("downloaded_image_"))
    {
        // The number at the end of the message is turned back into text for the comparison:
        // "downloaded_image_42" matches the image_id "42" but would not match "042".
        const auto id = juce::String (message.getTrailingIntValue());

        for (int i = 0; i < notifications.size(); ++i)
        {
            if (notifications.getReference (i).image_id == id)
            {
                juce::Image image;
                storeClient().GetCatalog().GetProductImage (id, image, true, false);

                if (i < notificationImages.size())
                    notificationImages.set (i, image);

                // An arriving picture brings up the first notification, whichever entry the
                // picture belongs to. Starting the timer afterwards begins a new interval, so the
                // first one stays for its full time.
                ShowNotification (0);

                if (notificationImages.size() > 1)
                    startTimer (carouselIntervalMs);

                return;
            }
        }
    }
}

void BannerAd::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get())
    {
        // The banner does not close itself; whoever listens for this message has to do it.
        sendActionMessage ("BANNER_CLOSE");
    }
    else if (button == learnMoreButton.get())
    {
        // The link comes from the store, so only a web address is ever opened.
        if (juce::isPositiveAndBelow (currentIndex, notifications.size()))
            olvane::platform::openWebAddress (notifications.getReference (currentIndex).link);
    }
    else if (button == addToCartButton.get())
    {
        if (! juce::isPositiveAndBelow (currentIndex, notifications.size()))
            return;

        const auto productID = notifications.getReference (currentIndex).product_id;
        const bool inCart = storeClient().GetCartProductIDs().contains (productID);
        // The request code follows the cart as it is at the click: 3 for a product already in it,
        // 2 otherwise. The button's pictures are left alone here and change when "cart_contents"
        // arrives.
        storeClient().CartRequest (this, inCart ? 3 : 2, { productID });
    }
    else if (button == rightArrowButton.get() || button == leftArrowButton.get())
    {
        // As the carousel does: a notification without its picture would show a black banner
        // whose buttons act on it.
        if (const auto next = NextWithPicture (button == rightArrowButton.get() ? 1 : -1); next >= 0)
            ShowNotification (next);
    }
}

void BannerAd::mouseEnter (const juce::MouseEvent&)
{
    stopTimer();
}

void BannerAd::mouseExit (const juce::MouseEvent&)
{
    // Starts a full new interval rather than resuming the old one. With fewer than two pictures
    // there is nothing to step to.
    if (notificationImages.size() >= 2)
        startTimer (carouselIntervalMs);
}

void BannerAd::timerCallback()
{
    // The carousel moves on to the next notification whose picture has come, and shows it whole:
    // the index the buttons act on is only ever the one on screen. With no other picture the
    // banner stays where it is.
    if (const auto next = NextWithPicture (1); next >= 0)
        ShowNotification (next);
}

//==============================================================================
void BannerAd::resized()
{
    if (learnMoreButton == nullptr)
        return;

    // Controls are stacked from the bottom up, and edge is the lowest free line. At height 600 it
    // starts at 595; a label 20 high goes to y = 575 and moves edge to 570. With all five controls
    // visible it ends at 446.
    int edge = getHeight() - 5;
    const auto place = [&edge] (juce::Component& c)
    {
        c.setTopLeftPosition (165 - c.getWidth() / 2, edge - c.getHeight());
        edge = c.getY() - 5;
    };

    if (saleEndsLabel->isVisible())
    {
        place (*saleEndsLabel);
        place (*salePriceLabel);
    }

    for (juce::Component* c : { (juce::Component*) priceLabel.get(), (juce::Component*) addToCartButton.get(),
                                (juce::Component*) learnMoreButton.get() })
        if (c->isVisible())
            place (*c);

    // The picture is laid out with the controls: a banner made shorter (the list toolbar's
    // progress strip pushes it down) shrinks the picture rather than sliding it over them.
    const juce::Rectangle<int> full (10, 30, 300, 500);
    // The height left above the controls, at most 500 and never negative. With edge at 446 it is
    // 416, and the picture shrinks from 300 by 500 to about 250 by 416, keeping its proportions.
    const juce::Rectangle<int> room (full.getX(), full.getY(), full.getWidth(), juce::jmax (0, juce::jmin (full.getHeight(), edge - full.getY())));
    pictureBounds = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop
                                              | juce::RectanglePlacement::onlyReduceInSize).appliedTo (full, room);
}

void BannerAd::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    // The picture fills pictureBounds whatever its own proportions are. An entry without a valid
    // picture leaves the background black.
    if (juce::isPositiveAndBelow (currentIndex, notificationImages.size()) && notificationImages.getReference (currentIndex).isValid())
        g.drawImage (notificationImages.getReference (currentIndex), pictureBounds.toFloat(), juce::RectanglePlacement::stretchToFit);
}

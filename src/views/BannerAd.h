#pragma once

#include "store/UserInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ProductRecord;

/** The column at the right of the product list that shows the maker's notifications one at a
    time: each one's picture, a Learn More button for its link and, when it names a catalog
    product, that product's price, sale texts and a cart button. Arrows step through the list; the
    carousel, once started, moves on every 30 seconds unless the mouse is over the banner. Close
    asks the owner, through the banner's own broadcaster, to remove it ("BANNER_CLOSE").

    The last list is kept in "notifications.xml" in the product's cache folder (a binary value
    tree despite the name), so a banner can show before the server answers.

    Threads: message thread only. The store client's events arrive through its broadcaster; the
    cart and notification lists are copies the client makes under its own lock.
*/
class BannerAd : public juce::Component,
                 public juce::ActionListener,
                 public juce::Button::Listener,
                 public juce::ActionBroadcaster,
                 public juce::Timer
{
public:
    static constexpr int carouselIntervalMs = 30000;

    /** Takes the store client's list, or reads the cache file, and shows the first notification. */
    explicit BannerAd (bool takeFromStoreClient);

    /** Leaves the store client while it exists and writes the cache file. */
    ~BannerAd() override;

    /** Shows one notification; an index out of range hides the product controls. */
    void ShowNotification (int index);
    void LoadNotificationImages();
    void ReadNotifications();
    void SaveNotifications (bool takeFromStoreClient);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    /** The sale's end as the label says it, counted in whole days from now. */
    static juce::String SaleEndsText (juce::Time saleEnd, juce::Time now);

    /** The cache file's tree for a list of notifications, and the list a tree gives back. */
    static juce::ValueTree ToValueTree (const juce::Array<ServerNotification>& list);
    static juce::Array<ServerNotification> FromValueTree (const juce::ValueTree& tree);

    const juce::Array<ServerNotification>& GetNotifications() const noexcept  { return notifications; }
    int GetNumImages() const noexcept                       { return notificationImages.size(); }
    int GetCurrentIndex() const noexcept                    { return currentIndex; }
    const juce::File& GetNotificationsFile() const noexcept { return notificationsFile; }
    juce::DrawableButton& GetButton (const juce::String& name);
    juce::Label& GetPriceLabel() noexcept                   { return *priceLabel; }
    juce::Label& GetSalePriceLabel() noexcept               { return *salePriceLabel; }
    juce::Label& GetSaleEndsLabel() noexcept                { return *saleEndsLabel; }

    /** Where the picture is drawn: above the buttons and labels, never under them. */
    juce::Rectangle<int> GetPictureBounds() const noexcept  { return pictureBounds; }

    /** The file name, in the product's "Cache" folder. */
    static inline const juce::String fileName { "notifications.xml" };

private:
    void TakeStoreClientList();
    void SetCartImages (bool inCart);

    /** The nearest notification in a direction (+1 or -1) from the one shown whose picture has
        come, wrapping around; -1 when there is none but the one shown. */
    int NextWithPicture (int direction) const;

    juce::Array<ServerNotification> notifications;
    juce::Array<juce::Image> notificationImages;
    juce::File notificationsFile;
    int currentIndex = 0;
    juce::Rectangle<int> pictureBounds { 10, 30, 300, 500 };
    std::unique_ptr<juce::DrawableButton> closeButton, learnMoreButton, addToCartButton, leftArrowButton, rightArrowButton;
    std::unique_ptr<juce::Label> priceLabel, salePriceLabel, saleEndsLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BannerAd)
};

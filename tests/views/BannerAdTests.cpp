// The notifications banner: its cache file, the carousel, prices and sale texts, the cart button,
// and the notifications and cart of the store stand-in.
#include "ViewsFixture.h"

#include "support/HostileValueTrees.h"
#include "support/PictureBytes.h"
#include "views/BannerAd.h"

using namespace olvane::test;

namespace
{
// Derives the texts and the link from the ids, so that records with different ids differ in
// several fields and a mix-up shows in a comparison.
ServerNotification notification (const juce::String& id, const juce::String& productID, const juce::String& imageID = "9101")
{
    ServerNotification n;
    n.id = id;
    n.title = "Title " + id;
    n.description = "About " + id;
    n.image_id = imageID;
    n.image_url = "https://images.example/" + imageID;
    n.link = "https://vaskel.audio/n/" + id;
    n.manufacturer_id = "1";
    n.product_id = productID;
    return n;
}

/** What the cache keeps of a notification. */
juce::String cached (const ServerNotification& n)
{
    // image_url is left out, because it does not come back from the cache file. Empty fields keep
    // their place between the bars: a notification without an id starts with "|".
    return juce::StringArray { n.id, n.title, n.description, n.image_id, n.link, n.manufacturer_id, n.product_id }.joinIntoString ("|");
}

// Keeps the order of the list, so comparing two results checks the order of the notifications as
// well as their contents.
juce::StringArray cached (const juce::Array<ServerNotification>& list)
{
    juce::StringArray result;

    for (auto& n : list)
        result.add (cached (n));

    return result;
}

// The fixture of the banner tests. While it lives, the environment variable makes opened links
// land in openLog, where a test can read them, and the destructor unsets it so that later tests do
// not inherit the path.
struct Banner : ViewsTest
{
    Banner()
    {
        openLog = root.home().getChildFile ("opened.txt");
        ::setenv ("OLVANE_OPEN_LOG", openLog.getFullPathName().toRawUTF8(), 1);
    }

    ~Banner() override
    {
        ::unsetenv ("OLVANE_OPEN_LOG");
    }

    juce::File cacheFile() const
    {
        return juce::File (ZTPrefs::getInstance()->GetProductFolder ("Cache", false)).getChildFile (BannerAd::fileName);
    }

    /** Writes the cache as the banner would and makes a banner that reads it. */
    std::unique_ptr<BannerAd> fromCache (const juce::Array<ServerNotification>& list)
    {
        cacheFile().getParentDirectory().createDirectory();
        juce::FileOutputStream out (cacheFile());
        // A FileOutputStream on an existing file starts at its end, so without the rewind and the
        // truncation an older cache would stay in front of the new one.
        out.setPosition (0);
        out.truncate();
        BannerAd::ToValueTree (list).writeToStream (out);
        // The stream is still open when the banner is made on the next line, so the bytes must be
        // on disk before the banner reads them.
        out.flush();
        auto banner = std::make_unique<BannerAd> (false);
        banner->setSize (310, 700);
        return banner;
    }

    ProductRecord product (const juce::String& id, int cents, const juce::String& price)
    {
        // The record goes into the catalog and a copy comes back. A test that changes the copy,
        // for instance to put it on sale, must call add again for the catalog to see it. The cents
        // and the price text are set separately: with 0 cents the banner says "FREE" whatever the
        // text is.
        auto r = makeRecord (id, "plugins", "Product " + id);
        r.priceInUSCents = cents;
        r.price = price;
        r.basePrice = "$99.00";
        add (r);
        return r;
    }

    /** A notification's picture, as a download leaves it in the catalog's images folder. */
    void pictureCame (const juce::String& imageID)
    {
        // 300 by 500 is the size of the picture area when the banner has room for all of it.
        const auto png = PictureBytes::png (300, 500);
        // ASSERT_TRUE only leaves this helper when it fails; the calling test records the failure
        // and runs on.
        ASSERT_TRUE (catalog().SaveImageData (imageID, png.getData(), png.getSize()));
    }

    juce::File openLog;
};
} // namespace

TEST_F (Banner, TheCacheFileMatchesItsGoldenCopyAndReadsBackEveryNotification)
{
    // The second has no id and the third no product, so empty fields go through the file format
    // too.
    const juce::Array<ServerNotification> three { notification ("501", "1001"), notification ("", "1103", "9102"),
                                                  notification ("503", "", "9103") };
    juce::MemoryOutputStream written;
    BannerAd::ToValueTree (three).writeToStream (written);

    const auto golden = juce::File (OLVANE_VIEWS_TEST_DATA).getChildFile ("notifications-three.bin");

    // With the variable set, the golden file is rewritten before it is read, so such a run
    // compares the new bytes with themselves and cannot find a change in the layout.
    if (juce::SystemStats::getEnvironmentVariable ("OLVANE_UPDATE_GOLDEN", {}).isNotEmpty())
        golden.replaceWithData (written.getData(), written.getDataSize());

    juce::MemoryBlock expected;
    ASSERT_TRUE (golden.loadFileAsData (expected)) << golden.getFullPathName();
    EXPECT_TRUE (written.getMemoryBlock() == expected) << "the cache file's layout changed";

    // The empty id does not cut the list short.
    juce::MemoryInputStream in (expected, false);
    EXPECT_EQ (cached (BannerAd::FromValueTree (juce::ValueTree::readFromStream (in))), cached (three));

    // A file of the earlier layout, with each id as the child's type, still loads.
    juce::ValueTree old ("Notifications");

    for (auto& n : { notification ("501", "1001"), notification ("502", "1103") })
    {
        juce::ValueTree child (n.id);
        child.setProperty ("id", n.id, nullptr).setProperty ("image_id", n.image_id, nullptr).setProperty ("title", n.title, nullptr)
             .setProperty ("description", n.description, nullptr).setProperty ("link_url", n.link, nullptr)
             .setProperty ("product_id", n.product_id, nullptr).setProperty ("manufacturer_id", n.manufacturer_id, nullptr);
        old.appendChild (child, nullptr);
    }

    EXPECT_EQ (cached (BannerAd::FromValueTree (old)), juce::StringArray (cached (notification ("501", "1001")), cached (notification ("502", "1103"))));
}

TEST_F (Banner, ABannerWritesItsListWhenItGoesAndAnEmptyListDeletesTheFile)
{
    const juce::Array<ServerNotification> three { notification ("501", "1001"), notification ("", "1103", "9102"),
                                                  notification ("503", "", "9103") };
    {
        auto banner = fromCache (three);
        EXPECT_EQ (cached (banner->GetNotifications()), cached (three));
        // The banner has read its list by now. With the file gone, the one found after this block
        // can only have been written by the banner's destructor.
        cacheFile().deleteFile();
    }

    ASSERT_TRUE (cacheFile().existsAsFile()) << "written again when the banner went";
    // This temporary banner holds the three notifications too, so it writes the file once more
    // when the statement ends.
    EXPECT_EQ (cached (BannerAd (false).GetNotifications()), cached (three));

    // The store client, signed out, has no notifications: taking its list empties the cache.
    {
        BannerAd banner (true);
        EXPECT_TRUE (banner.GetNotifications().isEmpty());
        banner.SaveNotifications (true);
        EXPECT_FALSE (cacheFile().exists());
    }

    // Checked again after the block, because the banner's destructor also saves: with an empty
    // list it must not bring the file back.
    EXPECT_FALSE (cacheFile().exists());
    EXPECT_TRUE (BannerAd (false).GetNotifications().isEmpty()) << "a missing file gives no notifications";
}

TEST_F (Banner, ADamagedCacheReadsAsNoNotifications)
{
    juce::MemoryOutputStream good;
    BannerAd::ToValueTree ({ notification ("501", "1001"), notification ("502", "1103") }).writeToStream (good);

    auto shapes = hostileValueTrees ("Notifications");

    // Seventeen bytes: a type of eleven letters and two billion properties.
    juce::MemoryOutputStream seventeen;
    // The string takes 11 letters and a closing zero, 12 bytes. The compressed number takes one
    // length byte and four value bytes, 5 more, which makes the 17 asserted below.
    seventeen.writeString ("Notificatio");
    seventeen.writeCompressedInt (0x7fffffff);
    ASSERT_EQ (seventeen.getDataSize(), 17u);
    shapes.push_back ({ "17 bytes claiming 2^31-1 properties", seventeen.getMemoryBlock() });

    shapes.push_back ({ "cut in half", juce::MemoryBlock (good.getData(), good.getDataSize() / 2) });
    shapes.push_back ({ "empty", {} });

    juce::MemoryBlock garbage (4096);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random (7).fillBitsRandomly (garbage.getData(), garbage.getSize());
    shapes.push_back ({ "random bytes", garbage });

    // Well formed, but larger than any list the server sends.
    auto huge = notification ("503", "1001");
    // 2 << 20 is 2,097,152 characters of one byte each, so this one description makes the file
    // larger than 2 MiB.
    huge.description = juce::String::repeatedString ("x", 2 << 20);
    juce::MemoryOutputStream large;
    BannerAd::ToValueTree ({ huge }).writeToStream (large);
    shapes.push_back ({ "over the size cap", large.getMemoryBlock() });

    for (auto& shape : shapes)
    {
        SCOPED_TRACE (shape.shape);
        cacheFile().getParentDirectory().createDirectory();
        // The file is written anew for each shape, since a banner that ends with an empty list
        // deletes it.
        ASSERT_TRUE (cacheFile().replaceWithData (shape.bytes.getData(), shape.bytes.getSize()));
        EXPECT_TRUE (BannerAd (false).GetNotifications().isEmpty());
    }

    // A folder where the file should be.
    cacheFile().deleteFile();
    ASSERT_TRUE (cacheFile().createDirectory());
    EXPECT_TRUE (BannerAd (false).GetNotifications().isEmpty());
    // The folder has to go before the next step can put a file at the same path.
    cacheFile().deleteRecursively();

    // An intact file still reads.
    cacheFile().replaceWithData (good.getData(), good.getDataSize());
    EXPECT_EQ (BannerAd (false).GetNotifications().size(), 2);
}

TEST_F (Banner, ArrowsWrapAroundAndTheCarouselRunsForACachedList)
{
    product ("1001", 1900, "$19.00");

    // The pictures are stored before the banner is made, because the arrows and the carousel take
    // account of which pictures are there.
    for (auto id : { "9101", "9102", "9103" })
        pictureCame (id);

    auto banner = fromCache ({ notification ("501", "1001", "9101"), notification ("502", "1001", "9102"),
                               notification ("503", "1001", "9103") });
    EXPECT_EQ (banner->GetCurrentIndex(), 0);
    EXPECT_TRUE (banner->GetButton ("RightArrow").isEnabled());
    EXPECT_EQ (banner->getTimerInterval(), BannerAd::carouselIntervalMs);

    struct Step { const char* button; int index; };
    // From 0, left wraps to the last index, 2, and then goes to 1; right goes to 2 and wraps to 0.
    const Step steps[] = { { "LeftArrow", 2 }, { "LeftArrow", 1 }, { "RightArrow", 2 }, { "RightArrow", 0 } };

    for (auto& s : steps)
    {
        // The handler is called directly rather than through a simulated click, so the new index
        // can be read at once without running the message loop.
        banner->buttonClicked (&banner->GetButton (s.button));
        EXPECT_EQ (banner->GetCurrentIndex(), s.index) << s.button;
    }

    // The mouse over the banner holds the carousel; a tick moves it on.
    juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, banner.get(), banner.get(), juce::Time(), {}, juce::Time(), 0, false);
    banner->mouseEnter (event);
    EXPECT_FALSE (banner->isTimerRunning());
    banner->mouseExit (event);
    EXPECT_TRUE (banner->isTimerRunning());
    banner->timerCallback();
    EXPECT_EQ (banner->GetCurrentIndex(), 1);

    // One notification: both arrows off.
    auto single = fromCache ({ notification ("501", "1001") });
    EXPECT_FALSE (single->GetButton ("LeftArrow").isEnabled());
    EXPECT_FALSE (single->GetButton ("RightArrow").isEnabled());
    EXPECT_FALSE (single->isTimerRunning());
}

TEST_F (Banner, TheArrowsPassOverANotificationWhosePictureHasNotCome)
{
    // 9102 never came. The free product would show "FREE" under a black picture.
    product ("1001", 1900, "$19.00");
    product ("1103", 0, "$0.00");
    pictureCame ("9101");
    pictureCame ("9103");

    struct Step { const char* button; int index; };
    struct Case { const char* name; juce::Array<ServerNotification> list; bool arrowsOn; std::vector<Step> steps; };
    // In the first list, right from 0 passes over 1 and lands on 2, then wraps to 0; left from 0
    // wraps to 2, then passes over 1 to reach 0. In the second list the only other notification
    // has no picture, so each step stays at 0.
    const Case cases[] = {
        { "another picture beyond it", { notification ("501", "1001", "9101"), notification ("502", "1103", "9102"), notification ("503", "1001", "9103") },
          true, { { "RightArrow", 2 }, { "RightArrow", 0 }, { "LeftArrow", 2 }, { "LeftArrow", 0 } } },
        { "no other picture", { notification ("501", "1001", "9101"), notification ("502", "1103", "9102") },
          false, { { "RightArrow", 0 }, { "LeftArrow", 0 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto banner = fromCache (c.list);
        ASSERT_EQ (banner->GetCurrentIndex(), 0);
        EXPECT_EQ (banner->GetButton ("RightArrow").isEnabled(), c.arrowsOn);
        EXPECT_EQ (banner->GetButton ("LeftArrow").isEnabled(), c.arrowsOn);

        for (auto& s : c.steps)
        {
            // Calling the handler directly also reaches a disabled arrow, so the second case shows
            // that the index holds by itself and not just because the button is off.
            banner->buttonClicked (&banner->GetButton (s.button));
            EXPECT_EQ (banner->GetCurrentIndex(), s.index) << s.button;
            // Notifications 501 and 503 both advertise product 1001, so this text is right at
            // every stop; "FREE" would mean that 502 is showing.
            EXPECT_EQ (banner->GetPriceLabel().getText(), "Your Price: $19.00") << s.button;
            EXPECT_NE (paintToImage (*banner).getPixelAt (160, 100), juce::Colour (0xff000000)) << s.button;
        }
    }
}

TEST_F (Banner, ThePictureStaysAboveTheControlsWhateverTheBannersHeight)
{
    auto r = product ("1001", 1900, "$19.00");
    r.bIsOnSale = true;
    r.saleName = "Spring";
    r.saleEndDate = juce::Time::getCurrentTime() + juce::RelativeTime::days (3);
    // Puts the product back with its sale fields, so that the sale labels take up room below the
    // picture as well and leave it the least space.
    add (r);
    auto banner = fromCache ({ notification ("501", "1001") });
    ASSERT_TRUE (banner->GetButton ("LearnMore").isVisible());

    // The list toolbar's progress strip makes the banner 37 pixels shorter; the window's least
    // height leaves it far shorter still.
    for (int height : { 760, 700, 663, 560, 400 })
    {
        SCOPED_TRACE (height);
        banner->setSize (310, height);
        auto picture = banner->GetPictureBounds();
        EXPECT_TRUE (banner->getLocalBounds().contains (picture));
        EXPECT_EQ (picture.getY(), 30);

        // Looks only at visible controls that start below the picture's top edge at y = 30.
        // Whatever starts at that height or above it is not compared.
        for (auto* control : banner->getChildren())
            if (control->isVisible() && control->getY() > 30)
                EXPECT_FALSE (picture.intersects (control->getBounds())) << control->getName() << " at " << control->getY();
    }

    // The full picture ends at 30 + 500 = 530, which leaves 230 pixels of this height for the
    // controls.
    banner->setSize (310, 760);
    EXPECT_EQ (banner->GetPictureBounds(), juce::Rectangle<int> (10, 30, 300, 500)) << "full size where it fits";
}

TEST_F (Banner, PricesAndSaleTextsFollowTheCatalogItem)
{
    // Taken once, so that the sale ends of all the cases are measured from the same moment.
    const auto now = juce::Time::getCurrentTime();
    struct Case
    {
        const char* name;
        int cents;
        bool onSale;
        juce::RelativeTime saleEndsIn;
        const char* price;
        bool priceShown;
        // Null in this field or the next means that the label must be hidden.
        const char* salePrice;
        const char* saleEnds;
    };

    // The sale text goes by the time left and not by the calendar date: 20 hours from noon falls
    // on the next day and still reads TODAY. The price text is set even where the label is hidden,
    // as in both free rows, so text and visibility are checked separately.
    const Case cases[] = {
        { "priced", 1900, false, juce::RelativeTime(), "Your Price: $19.00", true, nullptr, nullptr },
        { "free before the store view", 0, false, juce::RelativeTime(), "FREE", false, nullptr, nullptr },
        { "on sale 30 hours", 1900, true, juce::RelativeTime::hours (30), "Normal price: $99.00", true, "Spring: On sale for $19.00", "Sale ends TOMORROW!" },
        { "on sale 20 hours", 1900, true, juce::RelativeTime::hours (20), "Normal price: $99.00", true, "Spring: On sale for $19.00", "Sale ends TODAY!" },
        { "ended 3 days ago", 1900, true, juce::RelativeTime::days (-3), "Normal price: $99.00", true, "Spring: On sale for $19.00", "Sale ends in -3 days." },
        { "free on sale", 0, true, juce::RelativeTime::days (10), "Normal price: $99.00", false, nullptr, nullptr },
    };

    // The banner is made before its product is in the catalog; the loop adds it and then shows the
    // notification again.
    auto banner = fromCache ({ notification ("501", "1001") });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto r = product ("1001", c.cents, "$19.00");
        r.bIsOnSale = c.onSale;
        r.saleName = "Spring";
        r.saleEndDate = now + c.saleEndsIn;
        add (r);

        // Shows the same notification again so that the labels take up the changed catalog item.
        banner->ShowNotification (0);
        EXPECT_TRUE (banner->GetButton ("AddToCart").isVisible());
        EXPECT_EQ (banner->GetPriceLabel().getText(), c.price);
        EXPECT_EQ (banner->GetPriceLabel().isVisible(), c.priceShown);
        EXPECT_EQ (banner->GetSalePriceLabel().isVisible(), c.salePrice != nullptr);
        EXPECT_EQ (banner->GetSaleEndsLabel().isVisible(), c.saleEnds != nullptr);

        // The texts and the layout of the sale labels are compared only where they are shown.
        if (c.salePrice != nullptr)
        {
            EXPECT_EQ (banner->GetSalePriceLabel().getText(), c.salePrice);
            EXPECT_EQ (banner->GetSaleEndsLabel().getText(), c.saleEnds);

            // Stacked from the bottom, centred on x = 165.
            EXPECT_EQ (banner->GetSaleEndsLabel().getBounds(), juce::Rectangle<int> (15, 700 - 5 - 20, 300, 20));
            // The lowest label starts at 700 - 5 - 20 = 675, so the sale price ends at 670. The
            // price stands above that with the same gap of 5.
            EXPECT_EQ (banner->GetSalePriceLabel().getBottom(), banner->GetSaleEndsLabel().getY() - 5);
            EXPECT_EQ (banner->GetPriceLabel().getBottom(), banner->GetSalePriceLabel().getY() - 5);
        }
    }

    // A notification without a catalog product shows its picture and Learn More only.
    auto other = fromCache ({ notification ("509", "424242") });
    EXPECT_FALSE (other->GetButton ("AddToCart").isVisible());
    EXPECT_FALSE (other->GetPriceLabel().isVisible());
    EXPECT_TRUE (other->GetButton ("LearnMore").isVisible());
}

TEST_F (Banner, APictureDownloadMatchesItsDecimalIdAndStartsTheCarousel)
{
    // "42" and "0042" differ as text but are the same decimal number.
    auto banner = fromCache ({ notification ("501", "", "42"), notification ("502", "", "0042") });
    // Stopping the timer and moving to index 1 sets up a state in which both effects of an
    // arriving picture can be seen.
    banner->stopTimer();
    banner->ShowNotification (1);

    banner->actionListenerCallback ("downloaded_image_0042");
    EXPECT_EQ (banner->GetCurrentIndex(), 0) << "image 42 is the first notification's";
    EXPECT_TRUE (banner->isTimerRunning());

    banner->stopTimer();
    banner->ShowNotification (1);
    // No notification uses image 7, so neither the index nor the stopped timer may change.
    banner->actionListenerCallback ("downloaded_image_7");
    EXPECT_EQ (banner->GetCurrentIndex(), 1);
    EXPECT_FALSE (banner->isTimerRunning());
}

TEST_F (Banner, CloseAsksTheOwnerAndLearnMoreOpensOnlyWebAddresses)
{
    auto unsafe = notification ("502", "");
    // A link that is not a web address; Learn More must leave it unopened.
    unsafe.link = "file:///etc/passwd";
    auto banner = fromCache ({ notification ("501", ""), unsafe });
    EventRecorder closes;
    banner->addActionListener (&closes);

    banner->buttonClicked (&banner->GetButton ("Close"));
    // JUCE delivers action messages through the message loop, so the test has to wait for this
    // one.
    EXPECT_TRUE (closes.waitFor ("BANNER_CLOSE"));

    banner->buttonClicked (&banner->GetButton ("LearnMore"));
    banner->ShowNotification (1);
    banner->buttonClicked (&banner->GetButton ("LearnMore"));
    // Learn More was clicked on both notifications, but only the first link may be in the log. The
    // trailing newline is trimmed so that it does not count as an empty second line.
    EXPECT_EQ (juce::StringArray::fromLines (openLog.loadFileAsString().trimEnd()), juce::StringArray ("https://vaskel.audio/n/501"));
    // closes is declared after the banner and so is destroyed before it; without this the banner
    // would be left with a dangling listener.
    banner->removeActionListener (&closes);
}

TEST_F (Banner, NotificationsAndTheCartComeFromTheStore)
{
    // Made before the login, so that the banner is already listening when the store's
    // notifications arrive.
    BannerAd banner (false);
    banner.setSize (310, 700);
    logIn();
    ASSERT_TRUE (events.waitFor ("notifications_received", 10000));
    // The later steps need both the complete store view, for the price, and the first cart
    // contents, for the cart button.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return catalog().IsStoreViewComplete() && events.count ("cart_contents") > 0; }, 10000));

    // The demo store's two unread notifications, kept in the cache at once. The file is read as
    // it is: a second banner would ask for the pictures still on their way once more, and a
    // picture's second arrival shows the first notification again in the middle of the test.
    EXPECT_EQ (banner.GetNotifications().size(), 2);
    EXPECT_EQ (banner.GetNumImages(), 2);
    juce::MemoryBlock cacheBytes;
    ASSERT_TRUE (cacheFile().loadFileAsData (cacheBytes));
    // The stream does not copy the bytes, so cacheBytes has to outlive it.
    juce::MemoryInputStream cacheStream (cacheBytes, false);
    EXPECT_EQ (cached (BannerAd::FromValueTree (juce::ValueTree::readFromStream (cacheStream))), cached (banner.GetNotifications()));

    // The pictures arrive; each arrival shows the first notification again.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return events.count ("downloaded_image_9101") > 0 && events.count ("downloaded_image_9102") > 0; }, 10000));
    // The recorder and the banner each get the message for themselves, so a count in the recorder
    // does not prove that the banner has handled it. This gives the banner time to do so.
    EventRecorder::pump (100);
    EXPECT_EQ (banner.GetCurrentIndex(), 0);
    EXPECT_TRUE (banner.isTimerRunning());
    // (160, 280) is the middle of a full-size picture: 10 + 300 / 2 across and 30 + 500 / 2 down.
    EXPECT_NE (paintToImage (banner).getPixelAt (160, 280), juce::Colour (0xff000000)) << "the picture is drawn";

    // Lumen Keys is free: with the store view in, its price shows as FREE.
    banner.ShowNotification (1);
    EXPECT_EQ (banner.GetNotifications()[1].product_id, "1103");
    EXPECT_TRUE (banner.GetPriceLabel().isVisible());
    EXPECT_EQ (banner.GetPriceLabel().getText(), "FREE");
    EXPECT_EQ (banner.GetButton ("AddToCart").getButtonText(), "Add to Cart");

    // Add to Cart asks the store; the text changes once the new cart has come. The pointer is
    // over the banner to click, which holds the carousel: a tick would show another notification.
    juce::MouseEvent over (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                           0.0f, 0.0f, &banner, &banner, juce::Time(), {}, juce::Time(), 0, false);
    banner.mouseEnter (over);
    ASSERT_FALSE (banner.isTimerRunning());
    events.clear();
    // Drops the requests of the login, so that the counts below cover only the two clicks.
    server.clearRequests();
    banner.buttonClicked (&banner.GetButton ("AddToCart"));
    // The message loop has not run since the click, so no answer can have changed the text yet.
    EXPECT_EQ (banner.GetButton ("AddToCart").getButtonText(), "Add to Cart");
    const auto buttonSays = [&] (const char* text)
    {
        return EventRecorder::pumpUntil ([&] { return banner.GetButton ("AddToCart").getButtonText() == text; });
    };

    EXPECT_TRUE (buttonSays ("Remove from Cart"));
    EXPECT_EQ (server.requestsTo ("POST", "/api/cart/1103").size(), 1u);

    // The same button now takes the product out again, which the store sees as a POST to a path
    // ending in "delete".
    banner.buttonClicked (&banner.GetButton ("AddToCart"));
    EXPECT_TRUE (buttonSays ("Add to Cart"));
    EXPECT_EQ (server.requestsTo ("POST", "/api/cart/1103/delete").size(), 1u);
}

TEST_F (Banner, TheCarouselPassesOverANotificationWhosePictureHasNotComeAndTheCartButtonActsOnWhatIsShown)
{
    // The second notification's picture (Lumen Keys, product 1103) never comes; the first's
    // (Glasswing Reverb, 1001) does.
    server.forceStatus ("GET", "/api/images/9102", 500);
    BannerAd banner (false);
    banner.setSize (310, 700);
    logIn();
    ASSERT_TRUE (events.waitFor ("notifications_received", 10000));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return catalog().IsStoreViewComplete() && events.count ("cart_contents") > 0
                                                        && events.count ("downloaded_image_9101") > 0; }, 10000));
    ASSERT_EQ (banner.GetNotifications().size(), 2);
    ASSERT_EQ (banner.GetNotifications()[0].product_id, "1001");
    ASSERT_EQ (banner.GetCurrentIndex(), 0);
    ASSERT_TRUE (banner.isTimerRunning());
    // Read from the banner rather than written out here, so the test does not depend on what the
    // demo store charges. The check that follows makes sure it is a real, visible text worth
    // comparing.
    const auto price = banner.GetPriceLabel().getText();
    ASSERT_TRUE (banner.GetPriceLabel().isVisible() && price.isNotEmpty());

    // Each tick passes over the second: the picture, the price and what the buttons act on all
    // stay with the first.
    for (int tick = 0; tick < 3; ++tick)
    {
        // With two notifications, a plain step would go to 1 on the first tick and back to 0 on
        // the second, so the index is checked after each one.
        banner.timerCallback();
        EXPECT_EQ (banner.GetCurrentIndex(), 0);
        EXPECT_EQ (banner.GetPriceLabel().getText(), price);
        EXPECT_NE (paintToImage (banner).getPixelAt (160, 280), juce::Colour (0xff000000)) << "the first picture is drawn";
    }

    server.clearRequests();
    banner.buttonClicked (&banner.GetButton ("AddToCart"));
    banner.buttonClicked (&banner.GetButton ("LearnMore"));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return server.requestsTo ("POST", "/api/cart/1001").size() == 1; }))
        << "the cart holds what the banner shows";
    // Checked after the wait for the right request; any earlier, the list could be empty merely
    // because nothing had been sent yet.
    EXPECT_TRUE (server.requestsTo ("POST", "/api/cart/1103").empty());
    EXPECT_EQ (juce::StringArray::fromLines (openLog.loadFileAsString().trimEnd()), juce::StringArray ("https://vaskel.audio/sale"));
}

TEST_F (Banner, ANewListShowsTheNotificationInSightAgainOrElseItsFirst)
{
    // The demo store's list is 501 (product 1001), then 502 (1103).
    const auto labelFor = [this] (const juce::String& productID)
    {
        ProductRecord r;
        EXPECT_GE (catalog().FindProduct (productID, r), 0) << productID;
        // Works out the expected label from the catalog record: a sale comes first and shows the
        // base price, then a price other than 0 cents, and what remains is free.
        return r.bIsOnSale ? "Normal price: " + r.basePrice : r.priceInUSCents != 0 ? "Your Price: " + r.price : juce::String ("FREE");
    };

    // shownIndex is where the banner stands in its cached list; index and product say where it
    // must stand in the store's list afterwards.
    struct Case { const char* name; juce::Array<ServerNotification> cached; int shownIndex, index; const char* product; };
    // In the first row 502 is shown from index 0 and is found again at index 1 of the new list. In
    // the second row 509 is shown and has gone, so the banner falls back to index 0. 509 has the
    // same product as 502, so matching by product would wrongly give 1.
    const Case cases[] = {
        { "still in the list", { notification ("502", "1103"), notification ("509", "1103") }, 0, 1, "1103" },
        { "gone from it", { notification ("508", "1001"), notification ("509", "1103") }, 1, 0, "1001" },
    };

    logIn();
    ASSERT_TRUE (events.waitFor ("notifications_received", 10000));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return catalog().IsStoreViewComplete(); }, 10000));

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto banner = fromCache (c.cached);
        banner->ShowNotification (c.shownIndex);
        // The real message came before this banner was made, so the test passes it on by hand to
        // make the banner take the store's list.
        banner->actionListenerCallback ("notifications_received");
        ASSERT_EQ (banner->GetNotifications().size(), 2);
        EXPECT_EQ (banner->GetCurrentIndex(), c.index);
        EXPECT_EQ (banner->GetNotifications()[c.index].product_id, c.product);
        EXPECT_EQ (banner->GetPriceLabel().getText(), labelFor (c.product));
    }
}

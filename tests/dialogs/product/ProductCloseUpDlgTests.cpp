#include "StoreLinkDouble.h"
#include "dialogs/SafeDialogManager.h"
#include "dialogs/product/ProductCloseUpDlg.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "ui/DMLookAndFeel.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace olvane::test;

namespace
{
    const juce::Colour pictureColour (0xff20c040);

    struct CloseUpTest : ::testing::Test
    {
        CloseUpTest()
        {
            SafeDialogManager::Acquire();
            ::setenv ("OLVANE_OPEN_LOG", openLog.getFile().getFullPathName().toRawUTF8(), 1);

            // TemporaryFile only picks a path, so the folder has to be made before pictures can be
            // written into it.
            cache.getFile().createDirectory();
            catalog.SetCacheFolder (cache.getFile());
            catalog.SetStoreLink (&link);

            host.setBounds (0, 0, 1024, 830);
            host.setVisible (true);
            main.setBounds (host.getLocalBounds());
            host.addAndMakeVisible (main);
        }

        ~CloseUpTest() override
        {
            // The dialog goes first, while the dialog manager and the catalog's link are still
            // there; left to the member destructors it would go only after Release.
            dialog.reset();
            catalog.SetStoreLink (nullptr);
            ::unsetenv ("OLVANE_OPEN_LOG");
            SafeDialogManager::Release();
            // TemporaryFile's own clean-up cannot remove a folder that still holds pictures.
            cache.getFile().deleteRecursively();
        }

        /** Puts a one-colour picture of that size in the image cache under the id. */
        void cachePicture (const juce::String& imageID, int w, int h)
        {
            juce::Image image (juce::Image::ARGB, w, h, false);
            image.clear (image.getBounds(), pictureColour);
            savePng (image, catalog.GetImagesFolder().getChildFile (imageID + ".png"));
        }

        static ProductRecord product (const juce::String& name, const juce::String& imageID)
        {
            ProductRecord r;
            r.name = name;
            r.shortDescription = "The tag line of " + name;
            r.imageID = imageID;
            r.url = "https://store.vaskel.audio/products/" + name.toLowerCase();
            return r;
        }

        /** The bounds of the picture's colour in the painted dialog. */
        juce::Rectangle<int> paintedPicture()
        {
            const auto image = paintToImage (*dialog);
            juce::Rectangle<int> found;

            // Builds a bounding box: the first match starts it and later ones widen it. It stays
            // empty when the colour is nowhere, which the tests read as no picture, so nothing
            // else in the dialog may be painted in that colour.
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (coloursMatch (image.getPixelAt (x, y), pictureColour, 4))
                        found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                : found.getUnion ({ x, y, 1, 1 });

            return found;
        }

        juce::TemporaryFile cache, openLog;
        StoreLinkDouble link;
        Catalog catalog;
        juce::ActionBroadcaster storeEvents;
        juce::Component host, main;
        // Declared last because it is built from the catalog and the broadcaster above. It exists
        // before the constructor body runs, so before the cache folder is set.
        std::unique_ptr<ProductCloseUpDlg> dialog = std::make_unique<ProductCloseUpDlg> (catalog, &storeEvents);
    };
} // namespace

TEST (ProductCloseUpDlgLayout, PicturesFitThePanelKeepingTheirProportions)
{
    struct Case { float w, h; juce::Rectangle<int> expected; };
    // The panel is 690 x 394 at (25, 25). Smaller pictures keep their size and are centred: 500 x
    // 300 starts at x = 25 + (690 - 500) / 2 = 120. Larger ones shrink to fit: 1380 x 394 is
    // halved to 690 x 197, and centring gives y = 25 + 98.5, cut to 123.
    const Case cases[] = {
        { 500.0f,  300.0f, { 120,  72, 500, 300 } },
        { 1380.0f, 394.0f, {  25, 123, 690, 197 } },
        { 600.0f,  788.0f, { 220,  25, 300, 394 } },
        { 690.0f,  394.0f, {  25,  25, 690, 394 } },
        { 2000.0f, 2000.0f, { 173, 25, 394, 394 } },
    };

    for (auto& c : cases)
    {
        const auto r = ProductCloseUpDlg::PictureBounds (c.w, c.h);
        EXPECT_EQ (juce::Rectangle<int> ((int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight()), c.expected)
            << c.w << " x " << c.h;
    }
}

TEST_F (CloseUpTest, ShowsTheProductAndItsPictureWhereItBelongs)
{
    cachePicture ("501", 500, 300);
    dialog->Show (&main, product ("Spectra", "501"));

    ASSERT_NE (dialog->GetHostingDialog(), nullptr);
    EXPECT_EQ (dialog->GetHostingDialog()->GetTitle(), "Spectra");
    EXPECT_EQ (dialog->GetHostingDialog()->GetDialogId(), "product_close_up");
    EXPECT_EQ (dialog->GetTagLine().getText(), "The tag line of Spectra");
    EXPECT_EQ (paintedPicture(), juce::Rectangle<int> (120, 72, 500, 300));

    {
        DMLookAndFeel lf;
        host.setLookAndFeel (&lf);
        EXPECT_TRUE (savePng (paintToImage (host), juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/product-close-up.png")));
        // Detached before lf goes out of scope, since the host does not own it.
        host.setLookAndFeel (nullptr);
    }

    // Another product without a cached picture: an empty panel, and its picture asked for.
    cachePicture ("602", 600, 788);
    dialog->Show (&main, product ("Orbit", "999"));
    EXPECT_EQ (dialog->GetHostingDialog()->GetTitle(), "Orbit");
    EXPECT_TRUE (paintedPicture().isEmpty());
    EXPECT_TRUE (link.GetRequests().contains ("image 999"));

    dialog->Show (&main, product ("Tall", "602"));
    EXPECT_EQ (paintedPicture(), juce::Rectangle<int> (220, 25, 300, 394));
}

TEST_F (CloseUpTest, APictureThatArrivesWhileShownIsDrawn)
{
    dialog->Show (&main, product ("Late", "777"));
    EXPECT_TRUE (paintedPicture().isEmpty());

    cachePicture ("777", 1380, 394);
    // 7771 begins with 777, so a dialog that matched ids by prefix would load the picture, which
    // is already in the cache by now.
    storeEvents.sendActionMessage ("downloaded_image_7771");   // another picture: nothing
    // Action messages are delivered asynchronously; without this wait the check below would pass
    // before the message had arrived.
    EventRecorder::pump (50);
    EXPECT_FALSE (dialog->GetPicture().isValid());

    storeEvents.sendActionMessage ("downloaded_image_777");
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return dialog->GetPicture().isValid(); }));
    EXPECT_EQ (paintedPicture(), juce::Rectangle<int> (25, 123, 690, 197));
}

TEST_F (CloseUpTest, LearnMoreOpensOnlyWebAddresses)
{
    auto record = product ("Spectra", "501");
    dialog->Show (&main, record);
    dialog->GetLearnMoreButton().triggerClick();
    EventRecorder::pump (30);

    // The click that follows has to leave no line in the log, so only the first address is
    // expected at the end.
    record.url = "file:///usr/bin/xterm";
    dialog->Show (&main, record);
    dialog->GetLearnMoreButton().triggerClick();
    EventRecorder::pump (30);

    juce::StringArray opened;
    opened.addLines (openLog.getFile().loadFileAsString());
    opened.removeEmptyStrings();
    EXPECT_EQ (opened, juce::StringArray ("https://store.vaskel.audio/products/spectra"));
}

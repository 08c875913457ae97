#pragma once

#include "app/MainComponent.h"
#include "StandInViewKit.h"
#include "products/ProductsManager.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

namespace olvane::test
{
/** The stand-in views, with the calls the main component makes written down and a banner whose
    number of notifications the test chooses. */
struct RecordingViews : StandInViewKit
{
    /** Paints its lowest pixel row red: the last line of text a banner shows. */
    struct Banner : juce::Component, juce::ActionBroadcaster
    {
        explicit Banner (int n) : notifications (n) {}
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); g.setColour (juce::Colours::red); g.fillRect (0, getHeight() - 1, getWidth(), 1); }
        const int notifications;
    };

    struct Record
    {
        juce::StringArray calls;
        int bannerNotifications = 0;
        int bannerSaves = 0;
        juce::Rectangle<int> tile;      // what FindItemBounds answers for every product
        int listHeight = 0;             // when set, the height every UpdateItems gives the list
    };

    explicit RecordingViews (Record& r) : record (r) {}

    void UpdateItems (juce::Component* list) override
    {
        record.calls.add ("items");
        StandInViewKit::UpdateItems (list);

        if (record.listHeight > 0)
            list->setSize (list->getWidth(), record.listHeight);
    }

    void UpdateListToolbar (juce::Component*) override        { record.calls.add ("listToolbar"); }
    void UpdateSalesButton (juce::Component*) override        { record.calls.add ("sales"); }
    void SetAnimating (juce::Component*, bool on) override    { record.calls.add (on ? "animate" : "still"); }

    juce::Rectangle<int> FindItemBounds (juce::Component*, const juce::String&) override { return record.tile; }

    std::unique_ptr<juce::Component> MakeBanner (bool) override   { return std::make_unique<Banner> (record.bannerNotifications); }
    int GetNumNotifications (juce::Component* b) override         { return b != nullptr ? static_cast<Banner*> (b)->notifications : 0; }
    void SaveNotifications (juce::Component*, bool) override      { ++record.bannerSaves; }
    void AddBannerListener (juce::Component* b, juce::ActionListener* l) override { static_cast<Banner*> (b)->addActionListener (l); }

    Record& record;
};

/** The main component in a window of its own, in a temporary machine, with the store client
    pointed at the store stand-in. The licence answer and the quit request are the test's. */
struct MainComponentTest : ::testing::Test
{
    MainComponentTest()
    {
        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
    }

    ~MainComponentTest() override
    {
        stop();
        ::unsetenv ("OLVANE_STORE_URL");
    }

    void start()
    {
        MainComponent::Options options;
        options.views = std::make_unique<RecordingViews> (views);
        options.askForLicence = [this] { ++licenceAsks; return acceptLicence; };
        options.requestQuit = [this] { ++quitRequests; };

        window = std::make_unique<juce::DocumentWindow> ("Vaskel Audio Olvane", juce::Colours::black,
                                                         juce::DocumentWindow::allButtons);
        main = new MainComponent (std::move (options));
        window->setContentOwned (main, true);
        window->setResizeLimits (1024, 830, 2000, 2000);
        window->setBounds (0, 0, 1024, 830);
        window->setVisible (true);
    }

    void stop()
    {
        window.reset();
        main = nullptr;
    }

    juce::File makerFolder() const  { return root.applicationData().getChildFile ("VaskelAudio").getChildFile ("Olvane"); }
    juce::File settingsFile() const { return makerFolder().getChildFile ("Settings/OlvanePrefs.xml"); }
    juce::File prefsFile() const    { return makerFolder().getChildFile ("Settings/Vaskel Audio Olvane.settings"); }
    juce::File productsFile() const { return makerFolder().getChildFile ("Cache/VaskelProducts.xml"); }
    juce::File catalogFile() const  { return makerFolder().getChildFile ("Cache/Catalog.db"); }

    ZTInternet& client() const      { return *ZTInternet::getInstance(); }
    ProductsManager& manager() const { return *main->GetProductsManager(); }

    /** Puts an owned record into the client's catalog, as an earlier run would have saved it. */
    ProductRecord addOwnedRecord (const juce::String& id, const juce::String& type, const juce::String& name) const
    {
        ProductRecord record;
        record.productID = id;
        record.productType = type;
        record.name = name;
        record.bOwnedByUser = true;
        client().GetCatalog().AddOrUpdateProduct (record);
        return record;
    }

    /** Signs the demo account in through the running client and waits for the catalog. */
    void signIn()
    {
        EventRecorder recorder;
        client().addActionListener (&recorder);
        client().GetCatalog().addActionListener (&recorder);
        client().Login (main, StoreServerFixture::demoEmail, StoreServerFixture::demoPassword);
        auto ok = recorder.waitFor ("logged_in", 15000) && recorder.waitFor ("full_user_catalog_received", 30000);
        client().removeActionListener (&recorder);
        client().GetCatalog().removeActionListener (&recorder);

        if (! ok)
            throw std::runtime_error ("the demo account did not sign in");
    }

    TemporarySystemRoot root;
    StoreServerFixture server;
    CapturingLogger log;
    RecordingViews::Record views;
    bool acceptLicence = true;
    int licenceAsks = 0, quitRequests = 0;
    std::unique_ptr<juce::DocumentWindow> window;
    MainComponent* main = nullptr;
};

} // namespace olvane::test

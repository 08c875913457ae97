#pragma once

#include "ManagerFixture.h"
#include "dialogs/SafeDialogManager.h"
#include "support/ComponentImage.h"
#include "ui/DMLookAndFeel.h"
#include "views/ProductListView.h"
#include "views/SingleProductItem.h"

namespace olvane::test
{
/** What a test product is: owned or for sale, installed or not, with an update or not, its
    prices and sale. */
struct TileProduct
{
    juce::String id, name;
    bool owned = true;
    juce::String installedVersion;          // empty: not installed
    juce::String serverVersion = "2.0.0";
    juce::String price = "29.00", basePrice = "29.00";
    bool onSale = false;
    juce::Time saleEnd;
    bool notSoldIndividually = false;
    juce::String helpUrl;
    juce::String description = "A short description.";
    juce::String category = "Effects";
    int plugins = 1;                        // "<name> Plugin", "<name> Plugin 2", ...
};

/** The product tiles on the real products manager and store client (signed out unless a test
    signs in, the store stand-in behind it), with the product manager's look and feel installed
    and the dialog registry in use. Products are made in the client's catalog and, when asked,
    installed below the temporary system root, so detection finds them as it would. */
struct TileTest : ManagerTest
{
    TileTest()
    {
        SafeDialogManager::Acquire();
        ZTLookAndFeel::getInstance (&lookAndFeel);
        host.setBounds (0, 0, 1024, 830);
        host.setVisible (true);
    }

    ~TileTest() override
    {
        list.reset();
        EventRecorder::pump (20);
        SafeDialogManager::Release();
    }

    VaskelProduct* make (const TileProduct& p)
    {
        auto installerID = juce::String (p.id.getIntValue() + 100000);
        auto pluginID = juce::String (p.id.getIntValue() + 200000);

        auto installer = makeRecord (installerID, "software", p.name + " Installer (Windows)");
        installer.release_build = p.serverVersion;
        add (installer);
        juce::StringArray related { installerID };

        for (int i = 0; i < p.plugins; ++i)
        {
            auto id = juce::String (pluginID.getIntValue() + i);
            add (makeRecord (id, "plugins", pluginName (p, i)));
            related.add (id);
        }

        auto own = makeRecord (p.id, "bundles", p.name, related);
        own.category = p.category;
        own.bOwnedByUser = p.owned;
        own.shortDescription = p.description;
        own.help_url = p.helpUrl;
        own.price = p.price;
        own.basePrice = p.basePrice;
        own.priceInUSCents = (int) (p.price.getDoubleValue() * 100);
        own.bIsOnSale = p.onSale;
        own.saleEndDate = p.saleEnd;
        own.not_sold_individually = p.notSoldIndividually;
        add (own);

        auto* product = create (own);

        if (product != nullptr && p.installedVersion.isNotEmpty())
        {
            for (int i = p.plugins; --i >= 0;)
                installFile (exePath (p, i), p.installedVersion);

            product->CheckInstallation();
            auto plugin = installFile ("Common Files/VST3/Vaskel Audio/" + p.name + " Plugin.vst3", {});
            product->SetPluginFile (0, plugin.getFullPathName());
        }

        return product;
    }

    static juce::String pluginName (const TileProduct& p, int index)
    {
        return p.name + " Plugin" + (index > 0 ? " " + juce::String (index + 1) : juce::String());
    }

    /** Where a product's standalone program of a plug-in is installed, below the system root. */
    static juce::String exePath (const TileProduct& p, int index)
    {
        return "Program Files/Vaskel Audio/" + p.name + "/" + pluginName (p, index) + ".exe";
    }

    /** A list 600 wide on the manager, built but not yet filled. */
    ProductListView& makeList (int width = 600)
    {
        list = std::make_unique<ProductListView> (*manager);
        list->setSize (width, 0);
        return *list;
    }

    /** The list filled from the manager's view (All, by name unless told otherwise). */
    ProductListView& showList (int view = 1, int width = 600)
    {
        auto& l = list != nullptr ? *list : makeList (width);
        manager->SetSortOrder (1);
        manager->SetView (view);
        manager->BuildCurrentView();
        manager->SortCurrentView();
        l.UpdateItems();
        return l;
    }

    SingleProductItem& tileOf (VaskelProduct* product)
    {
        auto* tile = list->FindTile (product);

        if (tile == nullptr)
            throw std::runtime_error ("no tile for " + product->GetName().toStdString());

        return *tile;
    }

    /** Changes a product's stage and lets its tile hear of it. */
    static void setStage (VaskelProduct* product, int stage)
    {
        product->SetNewStage (stage);
        EventRecorder::pump (20);
    }

    DMLookAndFeel lookAndFeel;
    juce::Component host;
    std::unique_ptr<ProductListView> list;
};

} // namespace olvane::test

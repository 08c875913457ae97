#pragma once

#include "dialogs/SafeDialogManager.h"
#include "products/ManagerFixture.h"
#include "support/ComponentImage.h"
#include "ui/DMLookAndFeel.h"

namespace olvane::test
{
/** The products manager on the real store client (see ManagerTest), with the product manager's
    look and feel installed and the dialogs' registry held, and helpers that make products in the states the views count. */
struct ViewsTest : ManagerTest
{
    ViewsTest()
    {
        SafeDialogManager::Acquire();
        ZTLookAndFeel::getInstance (lookAndFeel.get());
    }

    ~ViewsTest() override
    {
        EventRecorder::pump (20);
        SafeDialogManager::Release();
    }

    /** Owned and bound, not installed: something to install. */
    VaskelProduct* installable (const juce::String& id, const juce::String& name, const juce::String& category = {})
    {
        return create (addProduct (id, name, category));
    }

    /** Owned and installed, its plug-in file missing: something to update. */
    VaskelProduct* updatable (const juce::String& id, const juce::String& name, const juce::String& category = {})
    {
        auto* product = create (addProduct (id, name, category));
        installFile ("Program Files/Vaskel Audio/" + name + "/" + name + " Plugin.exe", "1.0.0");
        product->CheckInstallation();
        return product;
    }

    /** A catalog product the user does not own. */
    VaskelProduct* forSale (const juce::String& id, const juce::String& name, bool onSale, bool owned = false)
    {
        auto record = makeRecord (id, "bundles", name, { juce::String (id.getIntValue() + 100000) });
        record.bOwnedByUser = owned;
        record.bIsOnSale = onSale;
        record.priceInUSCents = 1900;
        add (record);
        return create (record);
    }

    /** Lets the options dialog count as chosen, so queued work starts at once. */
    void optionsChosen()
    {
        auto settings = manager->GetSettingsCopy();
        settings.ShowedFirstInstallOptionsDialog = true;
        manager->SetSettings (settings);
    }

    /** The made-up products are not in the store, which refuses their prepare request and so
        ends their downloads at once: held back, a batch stays running while a test looks at it. */
    void holdDownloadsBack()
    {
        server.forceDelay ("GET", "/api/products/*/prepare", 20000);
    }

    std::unique_ptr<DMLookAndFeel> lookAndFeel = std::make_unique<DMLookAndFeel>();
};

} // namespace olvane::test

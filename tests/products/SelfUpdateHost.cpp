// products_self_update_host: plays the application's part in a self-update, in a process of its own
// so that the program's installer has a real parent to outlive. It signs in to the store stand-in
// named by OLVANE_STORE_URL, scans the library once it is in and, when the products manager has the
// installer ready, starts it and quits the way the application does: by ending its message loop.
//
//   products_self_update_host <e-mail> <password>
//
// Exit codes: 0 quit after starting the installer, 3 no update offered, 4 the installer did not
// start, 5 nothing happened in time, 64 bad command line.
#include "products/ProductsManager.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int quitAfterStartingInstaller = 0, noUpdate = 3, installerNotStarted = 4, timedOut = 5, usage = 64;

/** Drives the manager from the store's events, as the application's main window does. */
class Host : public juce::ActionListener,
             private juce::Timer
{
public:
    Host (ZTInternet& storeClient, ProductsManager& productsManager)
        : client (storeClient), manager (productsManager)
    {
        client.addActionListener (this);
        client.GetCatalog().addActionListener (this);
        manager.addActionListener (this);
        manager.SetQuitRequest ([this] { finish (quitAfterStartingInstaller); });
        startTimer (60000);
    }

    ~Host() override
    {
        manager.removeActionListener (this);
        client.GetCatalog().removeActionListener (this);
        client.removeActionListener (this);
    }

    void actionListenerCallback (const juce::String& message) override
    {
        if (message == "catalog_and_library_received" && ! scanned)
        {
            scanned = true;
            manager.ScanProducts();

            if (! manager.GetHasUpdateForOlvane())
                finish (noUpdate);
        }
        else if (message == "PM_DM_READY_TO_INSTALL" && ! manager.RunOlvaneInstaller())
        {
            finish (installerNotStarted);
        }
    }

    int exitCode = timedOut;

private:
    void timerCallback() override { finish (timedOut); }

    void finish (int code)
    {
        stopTimer();
        exitCode = code;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    ZTInternet& client;
    ProductsManager& manager;
    bool scanned = false;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: products_self_update_host <e-mail> <password>\n";
        return usage;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ZTPrefs::Retain();
    StoreConfig::RegisterApplicationIdentity();
    ZTPrefs::getInstance()->SetStorageOptions();
    ZTInternet::addReference();
    int exitCode;

    {
        auto& client = *ZTInternet::getInstance();
        client.SetAllProductTypes (true);
        ProductsManager manager (client);
        Host host (client, manager);
        juce::Component parent;

        client.Login (&parent, argv[1], argv[2]);
        juce::MessageManager::getInstance()->runDispatchLoop();
        exitCode = host.exitCode;
    }

    ZTInternet::releaseReference();
    ZTPrefs::Release();
    return exitCode;
}

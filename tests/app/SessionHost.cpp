// app_session_host: the program's main window in a process of its own, so that a test can end it
// the hard way (SIGKILL) at a chosen moment and see what the next start makes of what it left. It
// starts as the program does, with the session and the licence an earlier run left in the user's
// folder, against the store named by OLVANE_STORE_URL; once its products are scanned it queues the
// products named on its command line for install, as the tiles' Install buttons do.
//
//   app_session_host <events file> <product id>...
//
// Every event of the products manager is appended to the events file, one per line, as it
// arrives on the message thread ("queued" once the installs are queued). The host never quits by
// itself: the test ends it.
#include "app/MainWindow.h"
#include "products/ProductsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{
class SessionHost : public juce::ActionListener
{
public:
    SessionHost (ProductsManager& productsManager, const juce::File& eventsFile, juce::StringArray ids)
        : manager (productsManager), toInstall (std::move (ids)),
          events (::open (eventsFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600))
    {
        manager.addActionListener (this);
    }

    ~SessionHost() override
    {
        manager.removeActionListener (this);

        if (events >= 0)
            ::close (events);
    }

    void actionListenerCallback (const juce::String& message) override
    {
        // One write per line: a line is in the file before the next event is handled, and a kill
        // never leaves half of one.
        note (message);

        if (message == "PM_FINISHED_ALL_MY_PRODUCT_SCAN" && ! queued)
        {
            queued = true;

            for (auto& id : toInstall)
                manager.AddProductToInstall (manager.FindProduct (id), -1);

            manager.ShowFirstInstallOptionsIfNeeded();
            note ("queued");
        }
    }

private:
    void note (const juce::String& line)
    {
        auto text = (line + "\n").toStdString();

        if (events >= 0)
            [[maybe_unused]] auto written = ::write (events, text.data(), text.size());
    }

    ProductsManager& manager;
    const juce::StringArray toInstall;
    const int events;
    bool queued = false;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: app_session_host <events file> <product id>...\n";
        return 64;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray ids;

    for (int i = 2; i < argc; ++i)
        ids.add (juce::String::fromUTF8 (argv[i]));

    MainComponent::Options options;
    options.askForLicence = [] { return true; };
    options.requestQuit = [] {};

    {
        MainWindow window ("Vaskel Audio Olvane", std::move (options));
        auto* main = dynamic_cast<MainComponent*> (window.getContentComponent());

        if (main == nullptr || main->GetProductsManager() == nullptr)
            return 70;

        SessionHost host (*main->GetProductsManager(), juce::File (juce::String::fromUTF8 (argv[1])), ids);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    return 0;
}

// olvane-publish-module [--user EMAIL --pass PASSWORD] [--name NAME] [--product-id ID] [--build N]
//                       [--account-url URL]
// Signs in (the login window asks when no account is given), loads the account's manufacturers
// and shows the publishing dialog; closing the window ends the program.
#include "framework/plugin/PublishDialog.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <memory>

namespace
{
juce::String optionValue (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {})
{
    const int index = args.indexOf (name);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
}

/** The window: signs in, then shows the dialog once the account's manufacturers are known. */
class PublishWindow : public juce::DocumentWindow,
                      private juce::ActionListener
{
public:
    PublishWindow (const juce::StringArray& args)
        : juce::DocumentWindow ("Publish Module", juce::Colour (0xFF282828), juce::DocumentWindow::closeButton)
    {
        info.name = optionValue (args, "--name", "New Module");
        info.productID = optionValue (args, "--product-id");
        info.build = optionValue (args, "--build", "1").getIntValue();
        info.accountURL = optionValue (args, "--account-url", StoreConfig::GetMakerWebSiteUrl() + "/account");

        host.setSize (820, 600);
        setContentNonOwned (&host, true);
        setUsingNativeTitleBar (true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);

        auto* store = ZTInternet::getInstance();
        store->addActionListener (this);
        juce::Logger::writeToLog ("Publishing to " + store->getServerUrl());
        store->Login (&host, optionValue (args, "--user"), optionValue (args, "--pass"));
    }

    ~PublishWindow() override
    {
        ZTInternet::getInstance()->removeActionListener (this);
        dialog.reset();
        clearContentComponent();
    }

    void closeButtonPressed() override
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

private:
    void actionListenerCallback (const juce::String& message) override
    {
        if (message == Events::loggedIn)
        {
            ZTInternet::getInstance()->RequestUserInfo (&host);
        }
        else if (message == Events::gotUserInfo && dialog == nullptr)
        {
            const auto user = ZTInternet::getInstance()->GetUserInfo();

            if (info.manufacturerID.isEmpty() && ! user.manufacturers.isEmpty())
                info.manufacturerID = user.manufacturers.getReference (0).id;

            dialog = std::make_unique<PublishDialog> (&host, info);
            dialog->Show (&host);
        }
    }

    juce::Component host;
    PublishInfo info;
    std::unique_ptr<PublishDialog> dialog;
};
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // The store client takes the program's identity when it is made.
    ZTPrefs::Retain();
    StoreConfig::RegisterApplicationIdentity();
    ZTInternet::addReference();

    {
        PublishWindow window (args);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    ZTInternet::releaseReference();
    ZTPrefs::Release();
    return 0;
}

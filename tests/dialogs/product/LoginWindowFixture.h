#pragma once

// The sign-in window against the store stand-in: the store client, the preferences, the dialog
// registry and a host component, in a temporary system root.
#include "dialogs/SafeBackground.h"
#include "dialogs/SafeDialogManager.h"
#include "dialogs/product/LoginWindow.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"
#include "support/CapturingLogger.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"
#include "support/TemporarySystemRoot.h"
#include "ui/DMLookAndFeel.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace olvane::test
{
inline const juce::String windowPassword = "demo-password";   // the rule wants five characters or more

/** The demo store with a password the window accepts. */
inline juce::File storeWithLongPassword (const juce::File& folder)
{
    StoreServerFixture::demoStoreFolder().copyDirectoryTo (folder);
    auto accounts = folder.getChildFile ("accounts.json");
    accounts.replaceWithText (accounts.loadFileAsString().replace ("\"password\": \"demo\"",
                                                                   "\"password\": \"" + windowPassword + "\""));
    return folder;
}

/** The store client with the real login window registered, a host to show it over, and
    $OLVANE_OPEN_LOG collecting the addresses it opens. */
struct LoginWindowTest : ::testing::Test
{
    LoginWindowTest()
    {
        ZTPrefs::Retain();
        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();
        SafeDialogManager::Acquire();
        ZTLookAndFeel::getInstance (lookAndFeel.get());

        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        ::setenv ("OLVANE_TEST_STORE_URL", testServerUrl.toRawUTF8(), 1);
        ::setenv ("OLVANE_OPEN_LOG", openLog.getFullPathName().toRawUTF8(), 1);

        ZTInternet::addReference();
        client = ZTInternet::getInstance();
        client->addActionListener (&events);
        LoginWindow::RegisterWith (*client);

        host.setBounds (0, 0, 1024, 830);
        host.setVisible (true);
        main.setBounds (host.getLocalBounds());
        host.addAndMakeVisible (main);
    }

    ~LoginWindowTest() override
    {
        EventRecorder::pump (20);
        client->removeActionListener (&events);
        ZTInternet::releaseReference();
        SafeDialogManager::Release();
        ::unsetenv ("OLVANE_STORE_URL");
        ::unsetenv ("OLVANE_TEST_STORE_URL");
        ::unsetenv ("OLVANE_OPEN_LOG");
        lookAndFeel.reset();
        ZTPrefs::Release();
    }

    /** Shows the window as the store client does when it needs credentials. */
    LoginWindow& show()
    {
        client->ShowLoginWindow (&main, true);
        auto* window = findLoginWindow();
        EXPECT_NE (window, nullptr);
        return *window;
    }

    /** The window the store client made through the registered factory, wherever its
        dialog sits (on the veil, for a modal one). */
    LoginWindow* findLoginWindow()
    {
        std::function<LoginWindow* (juce::Component&)> find = [&] (juce::Component& c) -> LoginWindow*
        {
            if (auto* w = dynamic_cast<LoginWindow*> (&c))
                return w;

            for (auto* child : c.getChildren())
                if (auto* w = find (*child))
                    return w;

            return nullptr;
        };

        return find (host);
    }

    static void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text, true);
        EventRecorder::pump (20);
    }

    juce::StringArray opened() const
    {
        juce::StringArray lines;
        lines.addLines (openLog.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    static float dimming()      { return SafeDialogManager::getInstance()->backdropAlpha; }

    TemporarySystemRoot root;
    juce::TemporaryFile storeCopy;
    StoreServerFixture server { StoreServerFixture::Options { storeWithLongPassword (storeCopy.getFile()) } };
    juce::String testServerUrl = "http://127.0.0.1:9";
    juce::TemporaryFile openLogFile;
    juce::File openLog = openLogFile.getFile();
    CapturingLogger log;
    EventRecorder events;
    std::unique_ptr<DMLookAndFeel> lookAndFeel = std::make_unique<DMLookAndFeel>();
    juce::Component host, main;
    ZTInternet* client = nullptr;
};

} // namespace olvane::test

#pragma once

#include "services/StringCipher.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

namespace olvane::test
{
/** A login window that only counts how often it was shown. */
struct CountingLoginWindow : LoginWindowHost
{
    explicit CountingLoginWindow (std::atomic<int>& counter) : shows (counter) {}
    bool IsShowing() const override { return false; }
    void SetInstructions (juce::Component*) override { ++shows; }
    std::atomic<int>& shows;
};

/** The store client talking to the store stand-in on loopback, in a temporary system root, with
    the preferences in use and an event recorder on the client. */
struct StoreClientTest : ::testing::Test
{
    StoreClientTest()
    {
        ZTPrefs::Retain();
        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();

        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        ZTInternet::addReference();
        client = ZTInternet::getInstance();
        client->SetAllProductTypes (true);
        client->SetLoginWindowFactory ([this] { return std::make_unique<CountingLoginWindow> (loginWindowShows); });
        client->addActionListener (&events);
    }

    ~StoreClientTest() override
    {
        client->removeActionListener (&events);
        ZTInternet::releaseReference();
        ::unsetenv ("OLVANE_STORE_URL");
        ZTPrefs::Release();
    }

    /** Signs in through the client and waits for the result. */
    void logIn (const juce::String& password = StoreServerFixture::demoPassword)
    {
        client->Login (&parent, StoreServerFixture::demoEmail, password);
        EventRecorder::pumpUntil ([this] { return events.count ("logged_in") + events.count ("login_failed") > 0; });
    }

    /** An account with a token the server knows, as the preferences would hand it over. */
    void useStoredToken (const juce::String& token)
    {
        AccountRecord account;
        account.userName = StoreServerFixture::demoEmail;
        account.accessToken = token;
        client->SetAccount (account);
    }

    TemporarySystemRoot root;
    StoreServerFixture server;
    CapturingLogger log;
    EventRecorder events;
    juce::Component parent;
    std::atomic<int> loginWindowShows { 0 };
    ZTInternet* client = nullptr;
};

} // namespace olvane::test

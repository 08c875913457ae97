#pragma once

#include "services/Events.h"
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

    /** One paged step of the start-up: the catalog's event once all its pages came, the client's
        event when one failed, and what the client's log lines about it begin with. */
    struct PagedStep
    {
        const char* name;
        const char* wholeEvent;
        const char* failEvent;
        juce::StringArray logMarks;
    };

    static inline const PagedStep catalogStep { "the catalog", Events::fullCatalogReceived, Events::catalogGetInfoFail,
                                                { "Get Catalog page (", "Bad request for updateCatalog", "Update Catalog:" } };
    static inline const PagedStep libraryStep { "the library", Events::fullUserCatalogReceived, Events::userGetProductsFail,
                                                { "Got User products for page (", "Bad request for getUserProducts", "Get User Products:" } };
    static inline const PagedStep storeViewStep { "the store view", Events::fullUserViewReceived, Events::userGetStoreViewFail,
                                                  { "Get User Store View page (", "Bad request for updateStoreView", "Update User Store View:" } };

    /** Pumps until each step's pages all came (catalogEvents listens to the catalog) or one of
        them failed, or the store refused the token (the login window was asked for): a failure
        ends the wait at once, however long the bound, which only guards against a hang. Empty
        when every step came whole; otherwise what ended the wait, naming the failed step and
        its last line in the client's log. Only events after the call count. */
    juce::String waitForPagedSteps (const EventRecorder& catalogEvents, const std::vector<const PagedStep*>& steps, int timeoutMs)
    {
        const auto loginShowsBefore = loginWindowShows.load();
        std::vector<int> wholeBefore, failedBefore;

        for (auto* step : steps)
        {
            wholeBefore.push_back (catalogEvents.count (step->wholeEvent));
            failedBefore.push_back (events.count (step->failEvent));
        }

        auto failedStep = [&]() -> const PagedStep*
        {
            for (size_t i = 0; i < steps.size(); ++i)
                if (events.count (steps[i]->failEvent) > failedBefore[i])
                    return steps[i];

            return nullptr;
        };

        auto allWhole = [&]
        {
            for (size_t i = 0; i < steps.size(); ++i)
                if (catalogEvents.count (steps[i]->wholeEvent) == wholeBefore[i])
                    return false;

            return true;
        };

        EventRecorder::pumpUntil ([&] { return allWhole() || failedStep() != nullptr || loginWindowShows > loginShowsBefore; },
                                  timeoutMs);

        if (auto* step = failedStep())
        {
            juce::String lastLine;

            for (auto& line : log.getLines())
                for (auto& mark : step->logMarks)
                    if (line.startsWith (mark))
                        lastLine = line;

            return juce::String (step->name) + " failed (" + step->failEvent + "): " + lastLine;
        }

        if (loginWindowShows > loginShowsBefore)
            return "the store refused the access token: the login window was asked for";

        if (! allWhole())
        {
            juce::StringArray missing;

            for (size_t i = 0; i < steps.size(); ++i)
                if (catalogEvents.count (steps[i]->wholeEvent) == wholeBefore[i])
                    missing.add (steps[i]->name);

            return "neither success nor failure within " + juce::String (timeoutMs / 1000) + " s: still waiting for "
                 + missing.joinIntoString (", ");
        }

        return {};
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

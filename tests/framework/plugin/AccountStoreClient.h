#pragma once

#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"
#include "support/StoreServer.h"

#include <cstdlib>
#include <utility>

namespace olvane::test
{
/** The store stand-in, and a store client made for it, with the identity its data set knows,
    before the plug-in instance, which then uses it. start() runs in the test's temporary home
    before the instance is made; the client goes after the instance has gone. */
struct AccountStoreClient
{
    ~AccountStoreClient() { stop(); }

    /** Lets the client go (its thread ends with it); a fixture with a logger of its own calls
        this before that logger goes, since the client's thread logs until it ends. */
    void stop()
    {
        if (std::exchange (referenced, false))
            ZTInternet::releaseReference();
    }

    void start()
    {
        // A client an earlier instance of the process left behind knows another identity: it goes
        // while no instance uses it.
        ZTInternet::addReference();
        ZTInternet::releaseReference();

        ZTPrefs::Retain();
        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();
        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        ZTInternet::addReference();
        referenced = true;
        ZTInternet::getInstance();
        ZTPrefs::Release();
    }

    StoreServerFixture server;
    bool referenced = false;
};

} // namespace olvane::test

#pragma once

// The store client, made once per process as the program makes it, with no store to reach.
#include "FuzzSupport.h"

#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

namespace olvane::fuzz
{
inline ZTInternet& storeClient()
{
    static ZTInternet* client = []
    {
        Environment::get();
        ::setenv ("OLVANE_STORE_URL", "http://127.0.0.1:1", 1);
        ZTPrefs::Retain();
        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();
        ZTInternet::addReference();
        auto* made = ZTInternet::getInstance();
        made->SetAllProductTypes (true);
        return made;
    }();

    return *client;
}

} // namespace olvane::fuzz

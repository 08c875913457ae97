/*
 * Supplies the store addresses and OAuth credentials from build settings, and lets environment
 * variables replace the two server addresses. An override is tidied and then judged by
 * IsAllowedServerUrl; a refused one yields an empty address, not the built-in one. Nothing is
 * cached here: the address getters read the environment at each call, and the Basic codes are
 * built from id and secret on demand.
 */
#include "store/StoreConfig.h"

#include "services/ZTPrefs.h"

#include <cstdio>
#include <cstdlib>

#ifndef OLVANE_STORE_SERVER_URL
 #error "The build must define the store settings"
#endif

namespace
{
juce::String baseFromEnvironment (const char* variable, const juce::String& fallback)
{
    // An unset or empty variable means no override. One holding only spaces does count: it trims
    // to nothing and is refused below.
    if (auto* value = std::getenv (variable); value != nullptr && *value != 0)
    {
        auto address = juce::String::fromUTF8 (value).trim();

        while (address.endsWithChar ('/'))
            address = address.dropLastCharacters (1);

        if (StoreConfig::IsAllowedServerUrl (address))
            return address;

        // No other address than the one asked for: a typo must not reach the real store. With no
        // address every request is refused, and the program stays offline.
        const auto message = juce::String (variable) + " refused: a store address must use https unless it is on this machine;"
                             " staying offline";
        juce::Logger::writeToLog (message);
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        return {};
    }

    return fallback;
}

juce::String storeConfigBasicAuthCode (const juce::String& clientId, const juce::String& clientSecret)
{
    auto credentials = clientId + ":" + clientSecret;
    // The length is in UTF-8 bytes without the terminating zero, so "a:b" encodes as "YTpi".
    return juce::Base64::toBase64 (credentials.toRawUTF8(), credentials.getNumBytesAsUTF8());
}
} // namespace

namespace StoreConfig
{
juce::String GetStoreServerUrl()   { return baseFromEnvironment ("OLVANE_STORE_URL", OLVANE_STORE_SERVER_URL); }
juce::String GetTestServerUrl()    { return baseFromEnvironment ("OLVANE_TEST_STORE_URL", OLVANE_TEST_SERVER_URL); }
juce::String GetClientId()         { return OLVANE_OAUTH_CLIENT_ID; }
juce::String GetClientSecret()     { return OLVANE_OAUTH_CLIENT_SECRET; }
juce::String GetMakerWebSiteUrl()  { return OLVANE_MAKER_WEB_SITE_URL; }

juce::String GetBasicAuthCode()          { return storeConfigBasicAuthCode (GetClientId(), GetClientSecret()); }
juce::String GetPluginClientId()         { return OLVANE_PLUGIN_OAUTH_CLIENT_ID; }
juce::String GetPluginClientSecret()     { return OLVANE_PLUGIN_OAUTH_CLIENT_SECRET; }
juce::String GetPluginBasicAuthCode()    { return storeConfigBasicAuthCode (GetPluginClientId(), GetPluginClientSecret()); }

void RegisterApplicationIdentity()
{
    auto* prefs = ZTPrefs::getInstance();
    // The secret goes in ahead of the id; both are strings, so the compiler would not notice a
    // swap.
    prefs->SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", GetClientSecret(), GetClientId(),
                           GetBasicAuthCode(), "0", "6648", "6649");
    prefs->SetProductID ("6647");
}

bool IsAllowedServerUrl (const juce::String& address)
{
    auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    auto authority = address.fromFirstOccurrenceOf ("://", false, false)
                            .initialSectionNotContaining ("/?#")
                            .fromLastOccurrenceOf ("@", false, false);

    // An IPv6 host contains colons itself, so it is cut after its bracket: "[::1]:8080" gives
    // "[::1]".
    auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                               : authority.upToFirstOccurrenceOf (":", false, false);
    host = host.toLowerCase();

    if (host.isEmpty() || ! address.contains ("://"))
        return false;

    if (scheme == "https")
        return true;

    if (scheme != "http")
        return false;

    if (host == "localhost" || host == "[::1]")
        return true;

    juce::StringArray parts;
    parts.addTokens (host, ".", {});

    return parts.size() == 4 && parts[0] == "127"
        && std::all_of (parts.begin(), parts.end(), [] (const juce::String& p)
                        { return p.isNotEmpty() && p.length() <= 3 && p.containsOnly ("0123456789") && p.getIntValue() <= 255; });
}
} // namespace StoreConfig

#pragma once

#include <juce_core/juce_core.h>

/** Where the store server is and how the program identifies itself to it. The values are build
    settings; $OLVANE_STORE_URL (and $OLVANE_TEST_STORE_URL) override the addresses at run time. */
namespace StoreConfig
{
/** The store server's base address: scheme and host (and port), no trailing slash. Empty when
    the environment names an address that is refused (said on standard error): the program then
    stays offline rather than reach another server than the one asked for. */
juce::String GetStoreServerUrl();

/** The test server's base address, same form. */
juce::String GetTestServerUrl();

/** The OAuth client of the program: id, secret and the Basic authorisation code
    (base 64 of "<id>:<secret>"). */
juce::String GetClientId();
juce::String GetClientSecret();
juce::String GetBasicAuthCode();

/** The OAuth client of the plug-in framework, same form: each product signs in as a client of its
    own. */
juce::String GetPluginClientId();
juce::String GetPluginClientSecret();
juce::String GetPluginBasicAuthCode();

/** The address of the maker's web site, the default link of a notification. */
juce::String GetMakerWebSiteUrl();

/** Registers the program's identity with the preferences: its names, version, the OAuth client
    above, the installer product ids and its own store product id ("6647"). Start-up does this
    before anything reads the preferences. */
void RegisterApplicationIdentity();

/** Passwords and tokens travel in every request, so a base address must be HTTPS, unless it
    points at this machine (the local stand-in of the server). */
bool IsAllowedServerUrl (const juce::String& address);
} // namespace StoreConfig

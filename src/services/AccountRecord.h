#pragma once

#include <juce_core/juce_core.h>

/** The signed-in store account as the store client holds it and the preferences store it.

    The password lives in memory only: the preferences file never holds it. An empty access token
    means signed out. The two times are zero until the first full fetch. */
struct AccountRecord
{
    juce::String userName;        ///< the account's e-mail address
    juce::String password;        ///< never written to disk
    juce::String accessToken;
    juce::Time lastCatalogCheck;  ///< time of the last full catalog fetch
    juce::Time lastProductCheck;  ///< time of the last full library fetch
    bool flag = true;             ///< carried along unchanged; nothing in the product manager reads it
};

/** How the preferences reach the store client's account without depending on the store client,
    which sits above them. The store client (or whoever creates it) implements this and registers
    a provider with ZTPrefs::SetAccountLink. */
class StoreAccountLink
{
public:
    virtual ~StoreAccountLink() = default;

    /** The store client's current account (the preferences store all of it but the password). */
    virtual AccountRecord GetAccount() = 0;

    /** Whether the store client talks to the test server. */
    virtual bool IsUsingTestServer() = 0;

    /** Hands the stored account to the store client; the password is empty. */
    virtual void SetAccount (const AccountRecord& account) = 0;
};

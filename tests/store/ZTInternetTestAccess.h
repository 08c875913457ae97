#pragma once

#include "store/ZTInternet.h"

/** What tests reach inside the store client: its reply parsers, and the bound of a reply's body,
    shortened so that a test of a body that falls silent waits well under the program's own. */
struct ZTInternetTestAccess
{
    static void parseNotifications (ZTInternet& client, const juce::var& reply) { client.ParseNotifications (reply); }
    static void parseUserInfo (ZTInternet& client, const juce::var& reply)      { client.ParseUserInfo (reply); }
    static void setBodyStallTimeout (ZTInternet& client, int milliseconds)      { client.replyBodyStallMs = milliseconds; }
};

// The store's replies about the signed-in user, as the store client reads their bodies and
// parses them: notifications, the user's information, the cart with its price, and reviews. The
// first byte picks the reply; the rest is the body.
#include "StoreClient.h"

#include "services/OutsideJson.h"

/** The client's parsers, reached as the client reaches them once a body is read. */
struct ZTInternetTestAccess
{
    static void parse (ZTInternet& client, int which, const juce::var& reply)
    {
        const juce::ScopedLock sl (client.lock);

        switch (which)
        {
            case 0:  client.ParseNotifications (reply); break;
            case 1:  client.ParseUserInfo (reply); break;
            case 2:  client.ParseProductReviews (reply); break;
            default: client.ParseCart (reply, which - 3); break;   // modes 0 (price) to 3
        }
    }
};

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    auto& client = olvane::fuzz::storeClient();
    // The body as the client reads it, through the shared check of JSON from outside.
    const auto json = olvane::services::ParseOutsideJson (data + 1, size - 1);

    // Only notifications are parsed whatever the body held; the other replies only as objects.
    const auto which = data[0] % 7;

    if (which != 0 && ! json.isObject())
        return 0;

    ZTInternetTestAccess::parse (client, which, json);

    // What the views ask of the parsed replies.
    for (auto& notification : client.GetNotifications())
        juce::ignoreUnused (notification);

    juce::ignoreUnused (client.GetUserInfo(), client.GetCartPrice(), client.GetCartProductIDs());
    return 0;
}

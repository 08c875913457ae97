// The store cart, and orders of free products.
#include "services/Events.h"
#include "store/ZTInternet.h"

namespace
{
/** Product IDs for an address: each escaped, so that no ID can reach another path, and joined
    with "," as the server expects them. */
juce::String idsForPath (const juce::StringArray& productIDs)
{
    juce::StringArray escaped;

    for (auto& id : productIDs)
        escaped.add (juce::URL::addEscapeChars (id, true));

    return escaped.joinIntoString (",");
}

} // namespace

//==============================================================================
void ZTInternet::CartRequest (juce::Component::SafePointer<juce::Component> newParent, int mode,
                              const juce::StringArray& productIDs)
{
    resolveParent (newParent);
    StartCartRequest (mode, productIDs);
}

bool ZTInternet::StartCartRequest (int mode, const juce::StringArray& productIDs)
{
    if (mode < 0 || mode > 3 || ((mode == 2 || mode == 3) && productIDs.isEmpty()))
        return false;

    const juce::ScopedLock sl (lock);

    if (account.accessToken.isEmpty())
        return false;

    // The contents are fetched anyway when a cart request runs or "getCart" is still to come.
    if (mode == 1 && (! cartRequest.isIdle() || actions.contains ("getCart")))
        return false;

    if (! cartRequest.isIdle())
    {
        if (mode == 2)
            pendingCartAdditions.addArray (productIDs);
        else if (mode == 3)
            pendingCartRemovals.addArray (productIDs);
        else
            return false;

        return true;
    }

    auto address = getServerUrl() + "/api/cart";

    if (mode == 0)
        address << "/price";
    else if (mode == 2)
        address << "/" << idsForPath (productIDs);
    else if (mode == 3)
        address << "/" << idsForPath (productIDs) << "/delete";

    auto url = juce::URL (address);

    // Additions and removals are POSTs with an empty body.
    if (mode >= 2)
        url = url.withPOSTData (juce::MemoryBlock());

    cartMode = mode;
    ask (cartRequest, url, mode >= 2, jsonHeadersWithToken(), parent);
    return true;
}

juce::StringArray ZTInternet::GetCartProductIDs() const
{
    const juce::ScopedLock sl (lock);
    return cartProductIDs;
}

juce::String ZTInternet::GetCartPrice() const
{
    const juce::ScopedLock sl (lock);
    return cartPrice;
}

void ZTInternet::Thread_Handle_CartRequest()
{
    if (stateOf (cartRequest) == ServerRequest::asked)
    {
        if (openRequest (cartRequest, "Cart API") == OpenResult::failed)
        {
            juce::Logger::writeToLog ("Bad request for Thread_Handle_CartRequest -> Possibly bad access token or no internet");
            queueEvent (Events::cartFail);
            runNextAction();
            return;
        }

        // The open waited for the reply's start: it is read on this pass, before the next
        // request's open can keep the thread waiting on another reply.
    }

    auto reply = takeReply (cartRequest);

    if (! reply)
        return;

    auto status = reply->status;
    juce::Logger::writeToLog ("Request Cart API Result Code = " + juce::String (status));

    if (status == 200 || status == 201)
    {
        readBody (*reply);
        juce::Logger::writeToLog (reply->text);
    }

    const juce::ScopedLock sl (lock);

    if (! isCurrent (cartRequest, *reply))
        return;

    cartRequest.reply = reply->json;

    // Only a whole reply in the cart's shape replaces the cart: its list of items, empty or not.
    // Anything else read as a cart ("data" without the list, an error message in its place)
    // would empty it.
    const bool readable = (status == 200 || status == 201) && reply->whole && reply->isJsonObject()
                       && (cartMode == 0 || reply->json.getProperty ("data", {}).getProperty ("cart", {}).isArray());

    if (readable)
    {
        ParseCart (reply->json, cartMode);
        queueEvent (cartMode == 0 ? Events::cartPriceUpdated : Events::cartContents);
    }
    else if (status == 401)
    {
        handleAuthorisationFailure (reply->parent);
    }
    else
    {
        juce::Logger::writeToLog ("Cart API: the reply could not be read as the cart");
        queueEvent (Events::cartFail);
    }

    finishRequest (cartRequest);

    // Additions always go first; removals wait for the reply to them. A wish that cannot be sent
    // (the token was refused) stays for the next cart request.
    if (! pendingCartAdditions.isEmpty())
    {
        if (StartCartRequest (2, pendingCartAdditions))
            pendingCartAdditions.clearQuick();
    }
    else if (! pendingCartRemovals.isEmpty())
    {
        if (StartCartRequest (3, pendingCartRemovals))
            pendingCartRemovals.clearQuick();
    }

    runNextAction();
}

void ZTInternet::ParseCart (const juce::var& reply, int mode)
{
    const juce::ScopedLock sl (lock);

    if (mode == 0)
    {
        cartPrice = reply.getProperty ("formatted_price", {}).toString();
        return;
    }

    auto data = reply.getProperty ("data", {});
    cartProductIDs.clearQuick();
    cartPrice = data.getProperty ("formatted_price", {}).toString();

    if (auto* items = data.getProperty ("cart", {}).getArray())
    {
        for (auto& item : *items)
        {
            auto id = item.getProperty ("id", {}).toString();

            if (id.isNotEmpty())
                cartProductIDs.add (id);
        }
    }
}

//==============================================================================
void ZTInternet::AddFreeItem (const ProductRecord& record)
{
    if (record.priceInUSCents != 0)
        return;

    juce::Logger::writeToLog ("Adding Free Item " + record.name);
    QueueOrder (record.productID);
}

void ZTInternet::AddFreeItemByID (const juce::String& productID)
{
    juce::Logger::writeToLog ("Adding Free Item " + productID);
    QueueOrder (productID);
}

void ZTInternet::QueueOrder (const juce::String& productID)
{
    if (productID.isEmpty())
        return;

    const juce::ScopedLock sl (lock);
    orderIDsWaiting.addIfNotAlreadyThere (productID);

    // The address is made when the order goes out, from every ID waiting by then.
    if (ordersRequest.isIdle())
        ask (ordersRequest, {}, true, jsonHeadersWithToken(), parent);
}

void ZTInternet::Thread_Handle_OneClickBuy()
{
    if (stateOf (ordersRequest) == ServerRequest::asked)
    {
        {
            const juce::ScopedLock sl (lock);

            if (orderIDsWaiting.isEmpty())
            {
                ordersRequest.state = ServerRequest::idle;
                return;
            }

            orderIDsInFlight = orderIDsWaiting.joinIntoString (",");
            auto path = idsForPath (orderIDsWaiting);
            orderIDsWaiting.clearQuick();
            queueEvent (Events::buyingProductPrefix + orderIDsInFlight);

            // An order is a POST with an empty body.
            ordersRequest.url = juce::URL (getServerUrl() + "/api/products/" + path + "/orders")
                                    .withPOSTData (juce::MemoryBlock());
            ordersRequest.usePost = true;
            ordersRequest.headers = jsonHeadersWithToken();   // the token may have changed since it was asked
            ordersRequest.statusCode = 0;
            ordersRequest.responseHeaders.clear();
        }

        if (openRequest (ordersRequest, "One Click Buy") == OpenResult::failed)
            queueEvent (Events::noInternet);

        return;
    }

    auto reply = takeReply (ordersRequest);

    if (! reply)
        return;

    auto status = reply->status;
    juce::Logger::writeToLog ("One Click Buy Status Code = " + juce::String (status));

    if (status == 201 || status == 422)
        readBody (*reply);

    const juce::ScopedLock sl (lock);

    if (! isCurrent (ordersRequest, *reply))
        return;

    ordersRequest.reply = reply->json;

    // The order is placed only when the server says so in the JSON it promised.
    if (status == 201 && reply->isJsonObject())
    {
        RequestUserProducts (reply->parent);
        queueEvent (Events::boughtProductPrefix + orderIDsInFlight);
    }
    else if (status == 401)
    {
        handleAuthorisationFailure (reply->parent);
    }
    else if (status == 422 || status == 201)
    {
        queueEvent (Events::failedToBuyProductPrefix + orderIDsInFlight);
    }

    // Products asked for while this order ran go out as the next one.
    if (orderIDsWaiting.isEmpty())
    {
        queueEvent (Events::done, true);
        ordersRequest.state = ServerRequest::idle;
    }
    else
    {
        ordersRequest.state = ServerRequest::asked;
        notify();
    }
}

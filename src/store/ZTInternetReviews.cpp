// Ratings changes for the catalog, the reviews of one product, and sending a review.
#include "services/Events.h"
#include "store/ZTInternet.h"

namespace
{
// A missing key and a JSON null both come back as an empty string. A number comes back as its
// digits, so an ID reads the same whether the server sends 12 or "12".
juce::String reviewTextOf (const juce::var& object, const char* key)
{
    auto value = object.getProperty (key, {});
    return value.isVoid() ? juce::String() : value.toString();
}

// Reading reviews and sending one share this address. The ID is escaped as a parameter, so a slash
// in it cannot start a new path segment: "a/b" goes in as "a%2Fb".
juce::String reviewsAddress (const juce::String& serverUrl, const juce::String& productID)
{
    return serverUrl + "/api/products/" + juce::URL::addEscapeChars (productID, true) + "/reviews";
}
} // namespace

//==============================================================================
void ZTInternet::RequestLatestReviews()
{
    const juce::ScopedLock sl (lock);

    // Without a token nothing is asked, and a request already on its way is left as it is.
    if (account.accessToken.isEmpty())
        return;

    // The time stamp goes in as a parameter, so that it is escaped: a "+" of its time zone would
    // otherwise reach the server as a space.
    auto url = juce::URL (getServerUrl() + "/api/products/ratings")
                   .withParameter ("changes_since", catalog.GetCatalogUpdateDate());

    ask (ratingsRequest, url, false, jsonHeadersWithToken(), parent);
}

// Works in two passes: a call that finds the request asked opens it and returns, and a later call
// picks up the reply once takeReply has one. Connecting and reading the body both happen before
// this method takes the lock.
void ZTInternet::Thread_Handle_GetLatestReviews()
{
    if (stateOf (ratingsRequest) == ServerRequest::asked)
    {
        if (openRequest (ratingsRequest, "Get Latest Reviews") == OpenResult::failed)
            juce::Logger::writeToLog ("Bad request for Thread_Handle_GetLatestReviews -> Possibly bad access token or no internet");

        return;
    }

    auto reply = takeReply (ratingsRequest);

    if (! reply)
        return;

    auto status = reply->status;
    juce::Logger::writeToLog ("Get Latest Reviews Status Code = " + juce::String (status));

    if (status == 200)
    {
        readBody (*reply);
        juce::Logger::writeToLog (reply->text);
    }

    // Held from the check below to the end, so that no new request can come between finding the
    // reply current and updating the catalog.
    const juce::ScopedLock sl (lock);

    // An outdated reply leaves without finishRequest, because the request now belongs to whoever
    // asked last.
    if (! isCurrent (ratingsRequest, *reply))
        return;

    ratingsRequest.reply = reply->json;

    if (status == 200 && reply->isJsonObject())
        catalog.UpdateCatalogReviews (reply->json);

    finishRequest (ratingsRequest);

    // Any status but 401 moves on to the next action, a 500 as much as a 200, so a failed ratings
    // update does not hold it up.
    if (status == 401)
        handleAuthorisationFailure (reply->parent);
    else
        runNextAction();
}

//==============================================================================
bool ZTInternet::RequestProductReviews (const juce::String& productID)
{
    const juce::ScopedLock sl (lock);

    if (account.accessToken.isEmpty() || productID.isEmpty())
        return false;

    // Set under the same lock as the request, so a reply that is still current always belongs to
    // this product.
    reviewsProductID = productID;
    ask (reviewsRequest, juce::URL (reviewsAddress (getServerUrl(), productID)), false, jsonHeadersWithToken(), parent);
    return false;
}

// Takes the same two passes as the ratings handler, but a good reply becomes a stored record and
// an event for the product.
void ZTInternet::Thread_Handle_Review_Request()
{
    if (stateOf (reviewsRequest) == ServerRequest::asked)
    {
        if (openRequest (reviewsRequest, "Get Product Reviews") == OpenResult::failed)
            juce::Logger::writeToLog ("Bad request for Thread_Handle_Review_Request -> Possibly bad access token or no internet");

        return;
    }

    auto reply = takeReply (reviewsRequest);

    if (! reply)
        return;

    auto status = reply->status;
    juce::Logger::writeToLog ("Get Product Reviews Status Code = " + juce::String (status));

    if (status == 200)
    {
        readBody (*reply);
        juce::Logger::writeToLog (reply->text);
    }

    const juce::ScopedLock sl (lock);

    // Asked again for another product meanwhile: only the later reply counts.
    if (! isCurrent (reviewsRequest, *reply))
        return;

    reviewsRequest.reply = reply->json;

    if (status == 200 && reply->isJsonObject())
    {
        // The record is stored before the event is queued, so a listener finds it through
        // GetProductReviews. The event carries the ID that was asked for, not the one in the
        // reply.
        ParseProductReviews (reply->json);
        queueEvent (Events::reviewProductPrefix + reviewsProductID);
    }
    else if (status == 401)
    {
        handleAuthorisationFailure (reply->parent);
    }

    finishRequest (reviewsRequest);
}

// Turns one reply into one record. Absent numbers become 0, and without a "data" array the record
// is still added, with no reviews in it.
void ZTInternet::ParseProductReviews (const juce::var& reply)
{
    ProductReviews record;
    record.productID = reviewTextOf (reply, "product_id");
    record.averageRating = (double) reply.getProperty ("avg_rating", 0.0);
    record.numberOfReviews = (int) reply.getProperty ("num_reviews", 0);

    if (auto* list = reply.getProperty ("data", {}).getArray())
    {
        for (auto& element : *list)
        {
            ProductReview review;
            review.title = reviewTextOf (element, "title");
            review.rating = (int) element.getProperty ("rating", 0);
            review.comment = reviewTextOf (element, "comment");
            review.username = reviewTextOf (element, "username");
            review.createdAt = reviewTextOf (element, "created_at");

            // An entry lacking a title, comment or user name is left out, while a missing rating
            // or date is accepted. The server's count is kept as sent: with num_reviews 5 and one
            // untitled entry among five, the list holds 4.
            if (review.title.isNotEmpty() && review.comment.isNotEmpty() && review.username.isNotEmpty())
                record.reviews.add (review);
        }
    }

    // The reply handler already holds this lock; that works because a juce::CriticalSection can be
    // entered again by the same thread.
    const juce::ScopedLock sl (lock);
    productReviews.add (record);
}

juce::Array<ProductReviews> ZTInternet::GetProductReviews() const
{
    const juce::ScopedLock sl (lock);
    // The caller gets a copy made under the lock and can go through it without locking.
    return productReviews;
}

//==============================================================================
bool ZTInternet::AddReview (const juce::String& productID, const ProductReview& review)
{
    const juce::ScopedLock sl (lock);

    // A review on its way is not replaced: the user wrote it.
    if (account.accessToken.isEmpty() || productID.isEmpty() || ! addReviewRequest.isIdle())
        return false;

    // The juce::var made below takes ownership of this object and deletes it when that statement
    // ends, so set all properties before it and do not use the pointer afterwards.
    auto* body = new juce::DynamicObject();
    body->setProperty ("product_id", productID);
    body->setProperty ("title", review.title);
    body->setProperty ("rating", review.rating);
    body->setProperty ("comment", review.comment);

    auto url = juce::URL (reviewsAddress (getServerUrl(), productID))
                   .withPOSTData (juce::JSON::toString (juce::var (body), true));

    // Kept for the reload after success. The idle check above stops another review from changing
    // it while this one is on its way.
    addReviewProductID = productID;
    ask (addReviewRequest, url, true, jsonHeadersWithToken(), parent);
    return true;
}

void ZTInternet::Thread_Handle_AddReview()
{
    if (stateOf (addReviewRequest) == ServerRequest::asked)
    {
        if (openRequest (addReviewRequest, "Thread_Handle_AddReview") == OpenResult::failed)
            juce::Logger::writeToLog ("Bad request for Thread_Handle_AddReview -> Possibly bad access token or no internet");

        return;
    }

    auto reply = takeReply (addReviewRequest);

    if (! reply)
        return;

    auto status = reply->status;
    juce::Logger::writeToLog ("AddReview Status Code = " + juce::String (status));

    // Success needs only the status; the body is read just to log the server's explanation of a
    // failure.
    if (status != 200 && status != 201)
    {
        readBody (*reply);
        juce::Logger::writeToLog ("Error = " + reply->text);
    }

    const juce::ScopedLock sl (lock);

    if (! isCurrent (addReviewRequest, *reply))
        return;

    // Ended for failures too, since AddReview turns down a new review while this request is not
    // idle.
    finishRequest (addReviewRequest);

    // The new review is not added locally: the product's list is asked for again and arrives
    // through the reviews request and its event.
    if (status == 200 || status == 201)
        RequestProductReviews (addReviewProductID);
    else if (status == 401)
        handleAuthorisationFailure (reply->parent);
}

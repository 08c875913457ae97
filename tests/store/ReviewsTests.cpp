/*
 * Checks how the store client sends, fetches and parses product ratings and reviews. Except for
 * the parser test, each test signs in on the loopback server, hands the token to the client, makes
 * a call and pumps messages until an event, a log line or a catalog value shows the reply was
 * handled. Only then does it look at the requests the server recorded and at what the client kept.
 */
#include "StoreClientFixture.h"

using namespace olvane::test;

namespace
{
// The result of FindProduct is not checked, so the polling conditions can call this before an
// update has arrived and simply compare again on the next round.
ProductRecord findInCatalog (ZTInternet& client, const juce::String& id)
{
    ProductRecord record;
    client.GetCatalog().FindProduct (id, record);
    return record;
}
} // namespace

TEST_F (StoreClientTest, ARatingsRequestCarriesTheCatalogTimeStampEscapedAndUpdatesTheCatalog)
{
    useStoredToken (server.signIn());

    // A store view page leaves its time stamp, zone and all, in the catalog.
    auto page = juce::JSON::parse (R"({"timestamp": "2024-01-31T12:00:00+01:00",
                                       "data": [{"id": 1001, "name": "Glasswing Reverb", "type": "plugins"}]})");
    // Has to come before RequestLatestReviews, which takes its changes_since value from the
    // catalog's date.
    client->GetCatalog().UpdateCatalog (page, 2, true);
    ASSERT_EQ (client->GetCatalog().GetCatalogUpdateDate(), "2024-01-31T12:00:00+01:00");

    // The reply also names product 99999, which the page above did not bring, so the update runs
    // with an id from outside that page.
    server.forceStatus ("GET", "/api/products/ratings", 200, 1,
                        R"({"timestamp": "2024-02-01T08:00:00Z", "data": [{"product_id": 1001, "avg_rating": 4.5, "num_reviews": 12},
                                                                           {"product_id": 99999, "avg_rating": 1, "num_reviews": 1}]})");
    client->RequestLatestReviews();
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return findInCatalog (*client, "1001").num_reviews == 12; }));

    auto ratings = server.requestsTo ("GET", "/api/products/ratings");
    ASSERT_EQ (ratings.size(), 1u);
    // Each colon becomes %3A and the plus of the zone %2B; a bare plus in a query is commonly read
    // as a space, which would spoil +01:00.
    EXPECT_EQ (ratings.front().query, "changes_since=2024-01-31T12%3A00%3A00%2B01%3A00");
    EXPECT_EQ (ratings.front().header ("Authorization"), "Bearer " + client->GetAccessToken());

    EXPECT_FLOAT_EQ (findInCatalog (*client, "1001").ratings, 4.5f);
    // The ratings keep the time stamp of their own reply, here a day later than the catalog's.
    EXPECT_EQ (client->GetCatalog().GetRatingsTimestamp(), "2024-02-01T08:00:00Z");
    EXPECT_TRUE (log.contains ("Get Latest Reviews Status Code = 200"));
}

TEST_F (StoreClientTest, ASentReviewIsPostedAsJsonAndTheReviewsFetchedAgain)
{
    useStoredToken (server.signIn());

    ProductReview review;
    // The quotes in the title must be escaped in the posted JSON, or parsing the body below would
    // not give the same title back.
    review.title = "Warm \"and\" wide";
    review.rating = 4;
    review.comment = "Lovely on pads.";
    ASSERT_TRUE (client->AddReview ("1001", review));

    // The event belongs to the fetch that follows the post, so once it is here both requests have
    // reached the server.
    ASSERT_TRUE (events.waitFor ("review_Product_1001"));

    auto posts = server.requestsTo ("POST", "/api/products/1001/reviews");
    ASSERT_EQ (posts.size(), 1u);
    auto body = juce::JSON::parse (posts.front().bodyText());
    EXPECT_EQ (body["product_id"].toString(), "1001");
    EXPECT_EQ (body["title"].toString(), review.title);
    // The cast on the next line would also accept the string "4"; this check insists on a JSON
    // number.
    EXPECT_TRUE (body["rating"].isInt());
    EXPECT_EQ ((int) body["rating"], 4);
    EXPECT_EQ (body["comment"].toString(), review.comment);
    EXPECT_EQ (posts.front().header ("Content-Type"), "application/json");

    // The store's reviews of the product, the new one last.
    auto all = client->GetProductReviews();
    ASSERT_EQ (all.size(), 1);
    EXPECT_EQ (all[0].productID, "1001");
    ASSERT_GE (all[0].reviews.size(), 1);
    EXPECT_EQ (all[0].reviews.getLast().title, review.title);
    EXPECT_EQ (all[0].reviews.getLast().username, "demo");
    EXPECT_EQ (all[0].numberOfReviews, all[0].reviews.size());

    // The ratings changed since the catalog's last update: the catalog learns the new count.
    auto page = juce::JSON::parse (R"({"timestamp": "2000-01-01T00:00:00Z", "data": [{"id": 1001, "name": "Glasswing Reverb"}]})");
    // Sets the catalog's date back to 2000, so the next ratings request covers the review just
    // posted.
    client->GetCatalog().UpdateCatalog (page, 2, true);
    client->RequestLatestReviews();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return findInCatalog (*client, "1001").num_reviews == all[0].numberOfReviews; }));
}

TEST_F (StoreClientTest, ARefusedReviewIsLoggedAndNotFetchedAgain)
{
    useStoredToken (server.signIn());

    ProductReview review;
    review.title = "Too good";
    review.rating = 9;
    review.comment = "Out of range.";
    // True although the store refuses the rating of 9: the result says the review was sent, and
    // the refusal shows only in the log.
    ASSERT_TRUE (client->AddReview ("1001", review));

    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return log.containsSubstring ("AddReview Status Code = 422"); }));
    // A fetch that should not happen has no event to wait for, so this gives a wrong one 200 ms to
    // show up before the checks.
    EventRecorder::pump (200);

    EXPECT_TRUE (log.containsSubstring ("Error = {"));
    EXPECT_TRUE (server.requestsTo ("GET", "/api/products/1001/reviews").empty());
    EXPECT_EQ (events.count ("review_Product_1001"), 0);

    // Without a product or a token nothing goes out.
    EXPECT_FALSE (client->AddReview ({}, review));
    // The token goes only after the check with the empty product id, so that each refusal has a
    // single cause.
    client->SetAccount ({});
    EXPECT_FALSE (client->AddReview ("1001", review));
}

TEST_F (StoreClientTest, ReviewRepliesKeepOnlyCompleteReviewsAndTheServersCount)
{
    // Of three reviews the second has an empty comment and is dropped, while the third stays
    // without a created_at. The count remains 3, as num_reviews says, beside two kept reviews.
    client->ParseProductReviews (juce::JSON::parse (R"({"product_id": 1002, "avg_rating": 3.5, "num_reviews": 3, "data": [
        {"title": "Good", "rating": 4, "comment": "Clean repeats.", "username": "a", "created_at": "2024-01-01 10:00:00"},
        {"title": "Meh",  "rating": 2, "comment": "",               "username": "b"},
        {"title": "Fine", "rating": 3, "comment": "Does the job.",  "username": "c"}]})"));
    // The id is a string this time and the product the same; the reply adds a second entry instead
    // of replacing the first.
    client->ParseProductReviews (juce::JSON::parse (R"({"product_id": "1002", "avg_rating": 3.5, "num_reviews": 3})"));

    auto all = client->GetProductReviews();
    ASSERT_EQ (all.size(), 2);

    EXPECT_EQ (all[0].productID, "1002");
    EXPECT_DOUBLE_EQ (all[0].averageRating, 3.5);
    EXPECT_EQ (all[0].numberOfReviews, 3);
    ASSERT_EQ (all[0].reviews.size(), 2);
    EXPECT_EQ (all[0].reviews[0].title, "Good");
    EXPECT_EQ (all[0].reviews[0].rating, 4);
    EXPECT_EQ (all[0].reviews[0].createdAt, "2024-01-01 10:00:00");
    EXPECT_EQ (all[0].reviews[1].title, "Fine");

    // Without "data": the counts, no reviews.
    EXPECT_EQ (all[1].productID, "1002");
    EXPECT_EQ (all[1].numberOfReviews, 3);
    EXPECT_TRUE (all[1].reviews.isEmpty());
}

TEST_F (StoreClientTest, ProductReviewsArriveWithTheirEvent)
{
    useStoredToken (server.signIn());

    // False here does not mean failure: the request still goes out and its event follows.
    EXPECT_FALSE (client->RequestProductReviews ("1001"));
    ASSERT_TRUE (events.waitFor ("review_Product_1001"));

    auto all = client->GetProductReviews();
    ASSERT_EQ (all.size(), 1);
    EXPECT_EQ (all[0].reviews.size(), 3);
    EXPECT_EQ (all[0].reviews[0].title, "Huge and smooth");
}

// The store endpoints over HTTP: login, tokens, pages and the user's own data.
#include "StoreHttp.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

using namespace olvane::test;

namespace
{
// The commas in the type list are percent-encoded as %2C. The catalog walk starts from this
// target, and the token and publishing tests reuse it.
const std::string firstCatalogPage = "/api/products?server_api=2&page=1&types=plugins%2Cpresets%2Csoftware%2Cbundles";

// Collects the ids from the data array in page order, so tests can compare order as well as
// content. Ids become text whether the JSON holds numbers or strings, and a reply without a data
// array gives an empty list.
std::vector<juce::String> idsOf (const juce::var& page)
{
    std::vector<juce::String> ids;

    if (auto* items = page["data"].getArray())
        for (auto& item : *items)
            ids.push_back (item["id"].toString());

    return ids;
}

// The size is passed along because a memory block need not end in a zero; the form is taken byte
// for byte.
std::string text (const juce::MemoryBlock& block)
{
    return std::string ((const char*) block.getData(), block.getSize());
}
} // namespace

TEST (StoreLogin, AcceptsTheClientsExactFormAndRefusesWhatIsWrong)
{
    StoreServerFixture server;
    StoreHttp http (server);
    const auto basic = server.basicAuthorization().toStdString();
    const std::string quoted = "multipart/form-data; boundary=\"ZTFormBoundary\"";
    const auto form = text (server.loginForm (StoreServerFixture::demoEmail, StoreServerFixture::demoPassword));
    // Rebuilds the demo login form with one field replaced and the other left right, so a refusal
    // can be put down to the field under test.
    auto withField = [&] (const std::string& name, const std::string& value)
    {
        return text (server.loginForm (name == "username" ? juce::String (value) : StoreServerFixture::demoEmail,
                                       name == "password" ? juce::String (value) : StoreServerFixture::demoPassword));
    };

    // The same form as most clients send it: closing delimiter, unquoted boundary, no preamble.
    auto closed = form.substr (4);
    // The dashes go in ahead of the last two characters, which makes the final boundary line the
    // closing delimiter.
    closed.insert (closed.size() - 2, "--");

    struct Case { const char* name; std::string authorization, contentType, body; int status; const char* error; };
    // Two kinds of 401 are told apart by the error text: invalid_client for the Authorization
    // header, invalid_grant for the account in the form. A wrong password and an unknown account
    // get the same answer. A body that is not multipart or asks for another grant type gives 400.
    const Case cases[] = {
        { "client form", basic, quoted, form, 200, "" },
        { "conventional form", basic, "multipart/form-data; boundary=ZTFormBoundary", closed, 200, "" },
        { "e-mail in capitals", basic, quoted, withField ("username", "DEMO@VASKEL.AUDIO"), 200, "" },
        { "wrong password", basic, quoted, withField ("password", "nope"), 401, "invalid_grant" },
        { "unknown account", basic, quoted, withField ("username", "someone@else.example"), 401, "invalid_grant" },
        { "wrong client code", "Basic " + juce::Base64::toBase64 ("46:wrong").toStdString(), quoted, form, 401, "invalid_client" },
        { "no client code", "", quoted, form, 401, "invalid_client" },
        // The demo data's other client (the plug-in framework's) by its own secret only.
        { "other client", "Basic " + juce::Base64::toBase64 ("0000:ZTSEC").toStdString(), quoted, form, 200, "" },
        { "other client, main secret", "Basic " + juce::Base64::toBase64 ("0000:q7Vn2XkR9pLm4TzW8cYb3HsJ6dGf1NaE5uQw0ZtK").toStdString(),
          quoted, form, 401, "invalid_client" },
        { "not multipart", basic, "application/json", "{}", 400, "invalid_request" },
        { "other grant", basic, quoted, juce::String (form).replace ("\r\npassword\r\n", "\r\nclient_credentials\r\n").toStdString(),
          400, "unsupported_grant_type" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        httplib::Headers headers { { "Accept", "application/json" }, { "Cache-Control", "no-cache" } };

        // An empty entry means no header at all, not a header with an empty value.
        if (! c.authorization.empty())
            headers.emplace ("Authorization", c.authorization);

        auto reply = http.send ("POST", "/oauth/token", headers, c.body, c.contentType);
        EXPECT_EQ (reply.status, c.status);

        if (c.status == 200)
        {
            // A token of the right length could still be useless, so it is tried at once on a
            // request that needs a signed-in user.
            auto token = reply.json()["access_token"].toString();
            EXPECT_EQ (token.length(), 40);
            EXPECT_EQ (http.get ("/api/me", token).status, 200);
        }
        else
        {
            EXPECT_EQ (reply.json()["error"].toString(), juce::String (c.error));
            EXPECT_TRUE (reply.json()["message"].isString());
        }
    }
}

TEST (StoreLogin, EveryStoreRequestNeedsTheTokenOfASignedInUser)
{
    StoreServerFixture server;
    StoreHttp http (server);
    const auto token = server.signIn();
    ASSERT_TRUE (token.isNotEmpty());

    const std::pair<std::string, std::string> requests[] = {
        { "GET", "/api/me" }, { "GET", firstCatalogPage }, { "GET", "/api/v3/library?page=1" }, { "GET", "/api/cart" },
        { "POST", "/api/cart/1101" }, { "POST", "/api/oauth/token/check" }, { "GET", "/api/images/11001" },
        { "GET", "/api/products/6649/builds/latest/download?api_version=9" }, { "GET", "/api/notifications?has_read=false" },
    };
    // No header, a bearer without a token, a token that was not issued, and the client's own Basic
    // login, which /oauth/token accepts but these routes must not.
    const std::string refusedTokens[] = { "", "Bearer ", "Bearer 0123456789", "Basic " + server.basicAuthorization().toStdString() };

    for (auto& [method, target] : requests)
    {
        for (auto& authorization : refusedTokens)
        {
            SCOPED_TRACE (method + " " + target + " with \"" + authorization + "\"");
            httplib::Headers headers;

            if (! authorization.empty())
                headers.emplace ("Authorization", authorization);

            auto reply = http.send (method, target, headers, method == "POST" ? "{}" : "", "application/json");
            EXPECT_EQ (reply.status, 401);
            EXPECT_EQ (reply.json()["message"].toString(), "Unauthenticated.");
        }
    }

    // A new data set ends every session.
    server.loadData (StoreServerFixture::demoStoreFolder());
    // The same demo folder is loaded again, so the account still exists and only its token is
    // gone.
    EXPECT_EQ (http.get ("/api/me", token).status, 401);
}

TEST (StoreLogin, TokenCheckWantsTheMachineName)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();

    EXPECT_EQ (http.post ("/api/oauth/token/check", token, "{\"machine_name\": \"STUDIO-PC\"}").status, 200);
    // The token is good in both requests; 422 rather than 401 says that the body lacks something.
    EXPECT_EQ (http.post ("/api/oauth/token/check", token, "").status, 422);
}

//==============================================================================
TEST (StorePages, CatalogPagesCoverEveryProductOnceInOrder)
{
    // The second number is how many generated products are added to the demo data, the third the
    // page size: none and four per page here.
    StoreServerFixture server ({ {}, 0, 4 });
    StoreHttp http (server);
    auto token = server.signIn();

    // Page 1 carries the types; later pages come as the client sends them, with a bare
    // "ecosystem_id" and no types at all.
    std::vector<juce::String> ids;
    auto page = http.get (firstCatalogPage, token).json();
    const std::regex timestamp (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");

    // 38 products at 4 a page make 10 pages, so the loop normally ends on last_page. The bound on
    // expected stops it if the server reports wrong page numbers.
    for (int expected = 1;; ++expected)
    {
        SCOPED_TRACE ("page " + std::to_string (expected));
        auto meta = page["meta"];
        auto items = idsOf (page);
        EXPECT_EQ ((int) meta["current_page"], expected);
        EXPECT_EQ ((int) meta["per_page"], 4);
        EXPECT_EQ ((int) meta["total"], 38);
        EXPECT_EQ ((int) meta["last_page"], 10);
        // On page 10 from is 9 * 4 + 1 = 37, and to is 36 + 2 = 38 because only two items are
        // left.
        EXPECT_EQ ((int) meta["from"], (expected - 1) * 4 + 1);
        EXPECT_EQ ((int) meta["to"], (expected - 1) * 4 + (int) items.size());
        EXPECT_TRUE (std::regex_match (page["timestamp"].toString().toStdString(), timestamp)) << page["timestamp"].toString();
        ids.insert (ids.end(), items.begin(), items.end());

        if ((int) meta["current_page"] >= (int) meta["last_page"] || expected > 10)
            break;

        page = http.get ("/api/products?ecosystem_id&server_api=2&page=" + std::to_string (expected + 1), token).json();
    }

    ASSERT_EQ (ids.size(), 38u);
    // Ids are compared as numbers, since as text 10000 would come before 9999. Equal neighbours
    // also count as sorted, so the set in the next check is what rules out duplicates.
    EXPECT_TRUE (std::is_sorted (ids.begin(), ids.end(), [] (auto& a, auto& b) { return a.getLargeIntValue() < b.getLargeIntValue(); }));
    EXPECT_EQ (std::set<juce::String> (ids.begin(), ids.end()).size(), 38u);

    // A page past the end is no error: it has no items and repeats the number that was asked for.
    auto pastTheEnd = http.get ("/api/products?server_api=2&page=11", token).json();
    EXPECT_EQ (pastTheEnd["data"].size(), 0);
    EXPECT_EQ ((int) pastTheEnd["meta"]["current_page"], 11);

    auto bundles = http.get ("/api/products?server_api=2&page=1&types=bundles", token).json();
    EXPECT_EQ (idsOf (bundles), (std::vector<juce::String> { "4001", "4002", "5001", "5002" }));
}

TEST (StorePages, LibraryAndUserPricesAreTheAccounts)
{
    StoreServerFixture server ({ {}, 0, 5 });
    StoreHttp http (server);
    auto token = server.signIn();

    auto first = http.get ("/api/v3/library?page=1", token).json();
    auto second = http.get ("/api/v3/library?page=2", token).json();
    EXPECT_EQ ((int) first["meta"]["total"], 22);
    EXPECT_EQ ((int) first["meta"]["last_page"], 5);
    // These are items 6 to 10 of the full order checked further down; 22 items at 5 a page make 5
    // pages, the last with 2.
    EXPECT_EQ (idsOf (second), (std::vector<juce::String> { "2002", "4001", "5004", "5005", "3101" }));

    auto item = first["data"][0];
    EXPECT_EQ (item["id"].toString(), "6647");
    EXPECT_EQ ((int) item["compatible_build"], 24);
    EXPECT_EQ (item["purchase_date"].toString(), "2024-01-20 08:00:00");

    // The account's own items first, then what its bundles hold (a bundle's bundles too), each
    // once, with the build to fetch and the bundle's purchase date; a preset pack brings no plug-in.
    std::vector<juce::String> ids;
    std::map<juce::String, juce::var> byId;

    for (int page = 1; page <= 5; ++page)
    {
        auto items = http.get ("/api/v3/library?page=" + std::to_string (page), token).json()["data"];

        for (auto& entry : *items.getArray())
        {
            ids.push_back (entry["id"].toString());
            byId[ids.back()] = entry;
        }
    }

    EXPECT_EQ (ids, (std::vector<juce::String> { "6647", "5001", "5002", "5003", "5104", "2002", "4001", "5004", "5005",
                                                 "3101", "3201", "1001", "3102", "1002", "3103", "1003", "3114", "1104",
                                                 "3104", "1004", "3105", "1005" }));
    EXPECT_EQ ((int) byId["1001"]["compatible_build"], 5);
    EXPECT_EQ ((int) byId["3114"]["compatible_build"], 4);
    EXPECT_EQ (byId["1104"]["purchase_date"].toString(), "2023-09-02 14:30:00");
    // 1005 comes to the account through 5005, so the two dates must agree.
    EXPECT_EQ (byId["1005"]["purchase_date"].toString(), byId["5005"]["purchase_date"].toString());

    // Five per page makes page 6 start at item 26. The id is asserted first because the prices
    // after it mean nothing for another product.
    auto prices = http.get ("/api/me/product-prices?types=plugins%2Cpresets%2Csoftware%2Cbundles&server_api=2&page=6", token).json();
    auto bundle = prices["data"][0];
    ASSERT_EQ (bundle["id"].toString(), "4002");
    // The current price is in whole cents and the base price is decimal text: 14900 is 149.00
    // against 249.00, hence the discount.
    EXPECT_EQ ((int) bundle["current_price_in_cents"], 14900);
    EXPECT_TRUE ((bool) bundle["is_discounted"]);
    EXPECT_EQ (bundle["base_price"].toString(), "249.00");
}

TEST (StorePages, SyntheticCatalogsScale)
{
    StoreServerFixture server ({ {}, 5000, 100 });
    StoreHttp http (server);
    auto token = server.signIn();

    // 5000 generated products and the 38 of the demo data fill 50 pages of 100 and leave 38 for
    // page 51.
    auto last = http.get ("/api/products?ecosystem_id&server_api=2&page=51", token).json();
    EXPECT_EQ ((int) last["meta"]["total"], 5038);
    EXPECT_EQ ((int) last["meta"]["last_page"], 51);
    EXPECT_EQ (last["data"].size(), 38);
    EXPECT_EQ (idsOf (last).back(), "104999");

    auto library = http.get ("/api/v3/library?page=1", token).json();
    // The account has its 22 demo items and 500 of the 5000 generated products, one in ten.
    EXPECT_EQ ((int) library["meta"]["total"], 22 + 500);
    EXPECT_EQ (http.get ("/api/products/104990/builds/latest/download?api_version=9", token).status, 200);
}

//==============================================================================
TEST (StoreAccount, CartOrdersAndSettingsChangeForTheUser)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();

    // One request adds two products, yet the cart then has three, because the demo cart already
    // holds 1102.
    auto cart = http.post ("/api/cart/1101,1104", token).json()["data"];
    EXPECT_EQ (cart["formatted_price"].toString(), "$237.00");
    EXPECT_EQ (cart["cart"].size(), 3);

    cart = http.post ("/api/cart/1101/delete", token).json()["data"];
    EXPECT_EQ (cart["cart"][0]["id"].toString(), "1102");
    EXPECT_EQ (cart["cart"][1]["id"].toString(), "1104");
    // The total drops from $237.00 to $168.00, so the removed 1101 counted for $69.00. The price
    // has its own route, which must agree with the changed cart.
    EXPECT_EQ (http.get ("/api/cart/price", token).json()["formatted_price"].toString(), "$168.00");
    EXPECT_EQ (http.post ("/api/cart/5001", token).status, 422);     // owned already
    EXPECT_EQ (http.post ("/api/cart/77", token).status, 404);

    // An order goes through for a free product and puts it in the library at once: a second order
    // is refused, and the library total goes from 22 to 23.
    EXPECT_EQ (http.post ("/api/products/1103/orders", token).status, 201);
    EXPECT_EQ (http.post ("/api/products/1103/orders", token).status, 422);     // owned now
    EXPECT_EQ (http.post ("/api/products/1101/orders", token).status, 422);     // not free
    EXPECT_EQ ((int) http.get ("/api/v3/library?page=1", token).json()["meta"]["total"], 23);

    auto me = http.post ("/api/me/settings", token, "{\"notifications\": false}").json()["data"];
    // The setting is posted as notifications and read back as allow_notifications; the separate
    // request after this shows that it was stored and not just echoed.
    EXPECT_FALSE ((bool) me["allow_notifications"]);
    EXPECT_FALSE ((bool) http.get ("/api/me", token).json()["data"]["allow_notifications"]);
    // The value must be a real boolean; the number 1 is refused.
    EXPECT_EQ (http.post ("/api/me/settings", token, "{\"notifications\": 1}").status, 422);
}

TEST (StoreAccount, ReviewsRatingsAndNotifications)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();
    auto before = http.get ("/api/products/ratings?changes_since=2024-01-31T12:00:00Z", token).json();
    EXPECT_EQ (before["data"].size(), 0);

    auto added = http.post ("/api/products/1003/reviews", token,
                            R"({"product_id": "1003", "title": "Warm", "rating": 4, "comment": "On every bus."})");
    EXPECT_EQ (added.status, 201);
    EXPECT_EQ (added.json()["data"]["username"].toString(), "demo");

    auto reviews = http.get ("/api/products/1003/reviews", token).json();
    EXPECT_EQ ((int) reviews["num_reviews"], 2);
    EXPECT_DOUBLE_EQ ((double) reviews["avg_rating"], 4.4);
    EXPECT_EQ (reviews["data"][1]["title"].toString(), "Warm");

    // Sends back the timestamp of the first ratings reply, so the server's own clock marks the
    // start and only the product reviewed since then is listed.
    auto changes = http.get ("/api/products/ratings?changes_since=" + before["timestamp"].toString().toStdString(), token).json();
    ASSERT_EQ (changes["data"].size(), 1);
    EXPECT_EQ (changes["data"][0]["product_id"].toString(), "1003");

    // Four things are wrong at once: the product id differs from the one in the path, the title is
    // empty, the comment is missing and the rating is 6. The reply must name all of them, not stop
    // at the first.
    auto refused = http.post ("/api/products/1003/reviews", token, R"({"product_id": 1004, "title": "", "rating": 6})");
    EXPECT_EQ (refused.status, 422);
    for (auto key : { "product_id", "title", "comment", "rating" })
        EXPECT_TRUE (refused.json()["errors"].hasProperty (key)) << key;

    auto unread = http.get ("/api/notifications?has_read=false", token).json();
    EXPECT_EQ (idsOf (unread), (std::vector<juce::String> { "501", "502" }));
    EXPECT_EQ (http.post ("/api/notifications/501/read", token).status, 200);
    EXPECT_EQ (idsOf (http.get ("/api/notifications?has_read=false", token).json()), (std::vector<juce::String> { "502" }));
    EXPECT_EQ (http.post ("/api/notifications/999/read", token).status, 404);
}

TEST (StoreAccount, ImagesAndSoundsComeWithExactTypesAndNothingOutsideTheData)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();

    struct Case { const char* target; int status; const char* type; };
    // %2F is a slash and %2E a dot, so the last three targets decode to paths that climb out of
    // the folder. They must get the same 404 with a JSON body as an unknown id.
    const Case cases[] = {
        { "/api/images/11001", 200, "image/png" },
        { "/api/sounds/8101", 200, "audio/ogg" },
        { "/api/images/424242", 404, "application/json" },
        { "/api/images/..%2Fstore", 404, "application/json" },
        { "/api/images/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", 404, "application/json" },
        { "/api/sounds/..%2F..%2Fresources%2Fdemo-store%2Fstore", 404, "application/json" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        auto reply = http.get (c.target, token);
        EXPECT_EQ (reply.status, c.status);
        EXPECT_EQ (reply.header ("Content-Type"), c.type);

        if (c.status == 200)
        {
            EXPECT_EQ (reply.header ("Content-Length"), std::to_string (reply.body.size()));
        }
    }
}

TEST (StoreAccount, PublishingCreatesAndUpdatesTheMakersProduct)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();

    auto created = http.post ("/api/products", token,
                              R"({"name": "Demo Chorus","manufacturer_id": 90,"build_comments": "First","api_version": "9","product_type": "plugins"})");
    ASSERT_EQ (created.status, 201);
    auto product = created.json()["data"];
    auto id = product["id"].toString().toStdString();
    EXPECT_EQ (product["status"].toString(), "in_development");
    EXPECT_TRUE (product["edit_url"].toString().endsWith ("/products/" + juce::String (id) + "/edit"));

    // Seen in the maker's library, not in the catalog.
    EXPECT_EQ ((int) http.get ("/api/v3/library?page=1", token).json()["meta"]["total"], 23);
    // The catalog total stays at 38 while the library grew from 22 to 23, as the new product is
    // still in development.
    EXPECT_EQ ((int) http.get (firstCatalogPage, token).json()["meta"]["total"], 38);

    auto updated = http.post ("/api/products/" + id, token, R"({"name": "Demo Chorus II","api_version": "9","build_comments": "Second"})");
    EXPECT_EQ (updated.status, 200);
    EXPECT_EQ ((int) updated.json()["data"]["current_build"], 2);
    // The account has 1001 in its library, but owning a product does not make it the maker, so the
    // change is refused with 403.
    EXPECT_EQ (http.post ("/api/products/1001", token, R"({"name": "Mine now"})").status, 403);

    // An empty name, an unknown type and a manufacturer other than the account's 90 are sent
    // together, and each must get its own entry under errors.
    auto refused = http.post ("/api/products", token, R"({"name": "","manufacturer_id": 1,"product_type": "toys"})");
    EXPECT_EQ (refused.status, 422);
    for (auto key : { "name", "product_type", "manufacturer_id" })
        EXPECT_TRUE (refused.json()["errors"].hasProperty (key)) << key;
}

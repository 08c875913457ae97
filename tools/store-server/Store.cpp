/*
 * Holds the store's data in memory and answers account, catalog, cart, order, review, download and
 * publishing calls with a status and JSON. signIn hands out a token, accountForToken turns it back
 * into an email, and the account calls find their account by that email, answering 401 when there
 * is none. One lock guards the data set together with the sessions, rating times, publishers and
 * product index. The lookup and formatting helpers near the end take no lock themselves and rely
 * on the caller holding it. Changes live in memory only, until replaceData swaps the whole set.
 */
#include "Store.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <regex>
#include <set>

namespace olvane::storeserver
{
namespace
{
// The values publishNew accepts as product_type.
const std::vector<std::string> productTypes { "plugins", "presets", "software", "bundles" };

// UTC text such as "2024-05-01 10:00:00". timestamp() relies on the space being at index 10.
std::string dateTime (std::time_t time)
{
    std::tm parts {};
    gmtime_r (&time, &parts);
    char text[32];
    std::strftime (text, sizeof (text), "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Reads the text as UTC. Any single character may stand between date and time, so the forms
// written by dateTime and timestamp both parse; whatever follows the seconds, such as "Z", is
// ignored.
std::optional<std::time_t> parseTime (const std::string& text)
{
    std::tm parts {};
    char separator = 0;

    if (std::sscanf (text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                     &separator, &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 7)
        return std::nullopt;

    // std::tm counts years from 1900 and months from 0: 2024-05 becomes 124 and 4.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return timegm (&parts);
}

// 1999 gives "$19.99" and 5 gives "$0.05".
std::string formattedPrice (int cents)
{
    char text[32];
    std::snprintf (text, sizeof (text), "$%d.%02d", cents / 100, cents % 100);
    return text;
}

// Ids travel as text inside the store; replies give "42" back as the number 42 and leave an id
// that is not a number as text.
Json numericOrText (const std::string& id)
{
    if (auto number = parseInteger (id))
        return *number;

    return id;
}

Reply signedOut()
{
    return messageReply (401, "Unauthenticated.");
}

Reply notFound (const std::string& id)
{
    return messageReply (404, "No query results for product " + id + ".");
}

// contains must come first: reading a missing key of a const object is undefined in
// nlohmann::json.
bool hasText (const Json& object, const char* key)
{
    return object.contains (key) && object[key].is_string() && ! object[key].get<std::string>().empty();
}
} // namespace

Store::Store (DataSet dataSet) : data (std::move (dataSet))
{
    indexProducts();
}

void Store::replaceData (DataSet dataSet)
{
    // Everything that refers to the old data goes in the same locked step. Clearing the sessions
    // makes tokens given out earlier stop working, and the index must be rebuilt because it holds
    // positions in the old product list.
    std::lock_guard guard (lock);
    data = std::move (dataSet);
    sessions.clear();
    ratingsChanged.clear();
    publishers.clear();
    indexProducts();
}

int Store::pageSize() const
{
    std::lock_guard guard (lock);
    return data.pageSize;
}

int Store::productCount() const
{
    std::lock_guard guard (lock);
    return (int) data.products.size();
}

bool Store::isKnownClient (const std::string& authorization) const
{
    // "Basic " + Base64 of "<client id>:<client secret>", as the login must send it.
    const auto sentBy = [&authorization] (const std::string& id, const std::string& secret)
    {
        return authorization == "Basic " + base64Encode (id + ":" + secret);
    };

    std::lock_guard guard (lock);

    return sentBy (data.clientId, data.clientSecret)
           || std::any_of (data.otherClients.begin(), data.otherClients.end(),
                           [&] (const auto& client) { return sentBy (client.first, client.second); });
}

std::string Store::timestamp (std::time_t time)
{
    auto text = dateTime (time);
    // Turns "2024-05-01 10:00:00" into "2024-05-01T10:00:00Z".
    text[10] = 'T';
    return text + "Z";
}

//==============================================================================
std::optional<std::string> Store::signIn (const std::string& email, const std::string& password)
{
    // Shared by all calls and not thread-safe by itself, so it is drawn from only after the lock
    // is taken.
    static std::mt19937_64 random { std::random_device{}() };
    std::lock_guard guard (lock);

    auto* account = findAccount (email);

    // An unknown email and a wrong password get the same answer.
    if (account == nullptr || account->password != password)
        return std::nullopt;

    std::string token;
    // Each round adds 16 hex digits, so three rounds make 48, which are then cut to 40. The 17th
    // char of piece is the terminating zero.
    while (token.size() < 40)
    {
        char piece[17];
        std::snprintf (piece, sizeof (piece), "%016llx", (unsigned long long) random());
        token += piece;
    }

    token.resize (40);
    // Stores the spelling of the email in the data, not the one typed. Signing in again adds a
    // session and leaves earlier tokens working.
    sessions[token] = account->email;
    return token;
}

std::optional<std::string> Store::accountForToken (const std::string& token) const
{
    std::lock_guard guard (lock);
    auto session = sessions.find (token);

    if (session == sessions.end())
        return std::nullopt;

    return session->second;
}

Reply Store::me (const std::string& email) const
{
    std::lock_guard guard (lock);
    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return signedOut();

    auto& account = *signedIn;

    return { 200, Json { { "data", { { "id", account.id },
                                     { "name", account.name },
                                     { "email", account.email },
                                     { "username", account.username },
                                     { "roles", account.roles },
                                     { "allow_notifications", account.allowNotifications },
                                     { "manufacturers", account.manufacturers } } } } };
}

Reply Store::updateSettings (const std::string& email, const Json& body)
{
    if (! body.is_object() || ! body.contains ("notifications") || ! body["notifications"].is_boolean())
        return validationReply ({ { "notifications", { "The notifications field must be true or false." } } });

    {
        // This scope ends before me() is called, because me() takes the same lock. An unknown
        // account changes nothing here and gets its 401 from me().
        std::lock_guard guard (lock);

        if (auto* account = findAccount (email))
            account->allowNotifications = body["notifications"].get<bool>();
    }

    return me (email);
}

//==============================================================================
Reply Store::catalogPage (const std::vector<std::string>& types, int pageNumber) const
{
    std::lock_guard guard (lock);
    // Pointers avoid copying the whole catalog, but they are good only while the lock is held, so
    // the page is built before returning. Only the products on the requested page are copied.
    std::vector<const Json*> items;

    // An empty list of types means no filter.
    for (auto& product : data.products)
        if (isListed (product) && (types.empty() || std::count (types.begin(), types.end(), product.value ("type", ""))))
            items.push_back (&product);

    return { 200, page (items.size(), pageNumber, [&] (std::size_t i) { return *items[i]; }) };
}

Reply Store::libraryPage (const std::string& email, int pageNumber) const
{
    std::lock_guard guard (lock);
    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return signedOut();

    // Includes the parts that come with owned bundles, so the total can exceed the number of
    // purchases.
    auto entries = libraryEntries (*signedIn);
    return { 200, page (entries.size(), pageNumber, [&] (std::size_t i) { return libraryItem (*signedIn, entries[i]); }) };
}

Reply Store::pricesPage (const std::string& email, const std::vector<std::string>& types, int pageNumber) const
{
    std::lock_guard guard (lock);
    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return signedOut();

    auto& account = *signedIn;
    std::vector<const Json*> items;

    // The same choice of products as in catalogPage, so both lists page alike for the same types;
    // only the account's own prices are laid over them.
    for (auto& product : data.products)
        if (isListed (product) && (types.empty() || std::count (types.begin(), types.end(), product.value ("type", ""))))
            items.push_back (&product);

    return { 200, page (items.size(), pageNumber, [&] (std::size_t i) { return priced (account, *items[i]); }) };
}

Reply Store::product (const std::string& id) const
{
    std::lock_guard guard (lock);
    auto* found = findProduct (id);

    if (found == nullptr)
        return notFound (id);

    return { 200, Json { { "data", *found } } };
}

//==============================================================================
Reply Store::cart (const std::string& email) const
{
    std::lock_guard guard (lock);
    auto* account = findAccount (email);
    return account == nullptr ? signedOut() : Reply { 200, Json { { "data", cartContents (*account) } } };
}

Reply Store::cartPrice (const std::string& email) const
{
    std::lock_guard guard (lock);
    auto* account = findAccount (email);
    return account == nullptr ? signedOut() : Reply { 200, Json { { "formatted_price", formattedPrice (cartCents (*account)) } } };
}

Reply Store::addToCart (const std::string& email, const std::vector<std::string>& ids)
{
    std::lock_guard guard (lock);
    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return signedOut();

    auto& account = *signedIn;

    // Both checks cover all the ids before the cart changes, so a refused call leaves it as it
    // was. This one also keeps unknown ids out of the cart, whose entries are later looked up
    // without a null check.
    if (auto refusal = refuseUnknown (ids))
        return *refusal;

    for (auto& id : ids)
        if (owns (account, id))
            return messageReply (422, "You already own " + findProduct (id)->value ("name", id) + ".");

    // An id that is already in the cart, or named twice in the call, is added once.
    for (auto& id : ids)
        if (std::find (account.cart.begin(), account.cart.end(), id) == account.cart.end())
            account.cart.push_back (id);

    return { 200, Json { { "data", cartContents (account) } } };
}

Reply Store::removeFromCart (const std::string& email, const std::vector<std::string>& ids)
{
    std::lock_guard guard (lock);
    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return signedOut();

    auto& account = *signedIn;

    // Ids that are unknown or not in the cart are passed over without an error.
    for (auto& id : ids)
        account.cart.erase (std::remove (account.cart.begin(), account.cart.end(), id), account.cart.end());

    return { 200, Json { { "data", cartContents (account) } } };
}

Reply Store::order (const std::string& email, const std::vector<std::string>& ids)
{
    std::lock_guard guard (lock);
    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return signedOut();

    auto& account = *signedIn;

    if (auto refusal = refuseUnknown (ids))
        return *refusal;

    // The first loop only checks and the second only changes, so one refused product means nothing
    // is ordered.
    for (auto& id : ids)
    {
        auto name = findProduct (id)->value ("name", id);

        if (owns (account, id))
            return messageReply (422, "You already own " + name + ".");

        // The account's own price decides, so a product others pay for can be free here. A missing
        // price counts as 0.
        if (priced (account, *findProduct (id)).value ("current_price_in_cents", 0) > 0)
            return messageReply (422, name + " is not free.");
    }

    Json ordered = Json::array();
    const auto now = dateTime (std::time (nullptr));

    for (auto& id : ids)
    {
        if (owns (account, id))
            continue;   // named twice in one order

        // Build 0 stands for no fixed build: libraryItem then reports the product's current one.
        // The product also leaves the cart, since it is now owned.
        account.library.push_back ({ id, 0, now });
        account.cart.erase (std::remove (account.cart.begin(), account.cart.end(), id), account.cart.end());
        ordered.push_back (numericOrText (id));
    }

    return { 201, Json { { "data", { { "products", ordered } } } } };
}

//==============================================================================
Reply Store::ratings (const std::string& changesSince) const
{
    std::lock_guard guard (lock);
    // Text that does not parse as a time, the empty text included, gives the ratings of every
    // listed product.
    auto since = parseTime (changesSince);
    Json changes = Json::array();

    for (auto& product : data.products)
    {
        auto id = idText (product["id"]);
        auto changed = ratingsChanged.find (id);

        // The comparison includes the given second itself, so a change made within it is sent
        // again rather than missed. Only addReview records changes, so just after loading, a
        // request with a valid time gets an empty list.
        if (isListed (product) && (! since || (changed != ratingsChanged.end() && changed->second >= *since)))
            changes.push_back ({ { "product_id", product["id"] },
                                 { "avg_rating", product.value ("avg_rating", 0.0) },
                                 { "num_reviews", product.value ("num_reviews", 0) } });
    }

    return { 200, Json { { "timestamp", timestamp() }, { "data", changes } } };
}

Reply Store::reviews (const std::string& id) const
{
    std::lock_guard guard (lock);
    auto* found = findProduct (id);

    if (found == nullptr)
        return notFound (id);

    auto list = data.reviews.find (id);

    // The average and the count are the product's own fields, not worked out from the list, so
    // they may cover more reviews than the list holds.
    return { 200, Json { { "product_id", (*found)["id"] },
                         { "avg_rating", found->value ("avg_rating", 0.0) },
                         { "num_reviews", found->value ("num_reviews", 0) },
                         { "data", list == data.reviews.end() ? Json::array() : Json (list->second) } } };
}

Reply Store::addReview (const std::string& email, const std::string& id, const Json& body)
{
    std::lock_guard guard (lock);
    auto* found = findProduct (id);
    auto* account = findAccount (email);

    if (account == nullptr)
        return signedOut();

    if (found == nullptr)
        return notFound (id);

    if (! body.is_object())
        return validationReply ({ { "product_id", { "The product id field is required." } } });

    // Collects the errors of all fields, so one reply names everything that is wrong.
    Json errors = Json::object();

    if (idText (body.value ("product_id", Json())) != id)
        errors["product_id"] = { "The product id must be the product of the address." };

    if (! hasText (body, "title"))
        errors["title"] = { "The title field is required." };

    if (! hasText (body, "comment"))
        errors["comment"] = { "The comment field is required." };

    auto rating = body.value ("rating", Json());

    // The type test must come first, because get<int> throws on text. A rating of 4.5 is refused
    // as well.
    if (! rating.is_number_integer() || rating.get<int>() < 1 || rating.get<int>() > 5)
        errors["rating"] = { "The rating must be a whole number from 1 to 5." };

    if (! errors.empty())
        return validationReply (errors);

    // One reading of the clock serves both the review's date and the change time that ratings()
    // compares with.
    const auto now = std::time (nullptr);
    Json review { { "title", body["title"] },
                  { "rating", rating },
                  { "comment", body["comment"] },
                  { "username", account->username },
                  { "created_at", dateTime (now) } };
    data.reviews[id].push_back (review);

    // Both old values are read before either is overwritten. An average of 4.0 over 3 reviews and
    // a new rating of 5 give (4.0 * 3 + 5) / 4 = 4.25.
    auto count = found->value ("num_reviews", 0);
    auto average = found->value ("avg_rating", 0.0);
    (*found)["avg_rating"] = (average * count + rating.get<int>()) / (count + 1);
    (*found)["num_reviews"] = count + 1;
    ratingsChanged[id] = now;

    return { 201, Json { { "data", review } } };
}

//==============================================================================
Reply Store::notifications (const std::string& email, std::optional<bool> read) const
{
    std::lock_guard guard (lock);
    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return signedOut();

    auto& account = *signedIn;
    Json list = Json::array();

    // Copies each notification, because has_read differs between accounts and must not be written
    // into the shared data.
    for (auto notification : data.notifications)
    {
        // Read when the data says so for everybody, or when this account has marked it.
        bool hasRead = notification.value ("has_read", false) || account.readNotifications.count (idText (notification["id"])) > 0;
        notification["has_read"] = hasRead;

        if (! read || *read == hasRead)
            list.push_back (notification);
    }

    return { 200, Json { { "data", list } } };
}

Reply Store::markNotificationRead (const std::string& email, const std::string& id)
{
    std::lock_guard guard (lock);
    auto* account = findAccount (email);

    if (account == nullptr)
        return signedOut();

    // Works on a copy here too: the mark is kept in the account's set, and the copy only shows it
    // in the reply. Marking twice changes nothing more.
    for (auto notification : data.notifications)
    {
        if (idText (notification.value ("id", Json())) != id)
            continue;

        account->readNotifications.insert (id);
        notification["has_read"] = true;
        return { 200, Json { { "data", notification } } };
    }

    return messageReply (404, "No query results for notification " + id + ".");
}

//==============================================================================
Reply Store::prepare (const std::string& email, const std::vector<std::string>& ids) const
{
    // Takes no lock here, since download takes it for each id. Asking download itself keeps the
    // two answers in step, and the first refusal is returned for the whole call.
    for (auto& id : ids)
        if (auto access = download (email, id, "latest"); ! access.file)
            return access.refusal;

    Json prepared = Json::array();

    for (auto& id : ids)
        prepared.push_back (numericOrText (id));

    return { 200, Json { { "data", { { "products", prepared } } } } };
}

Store::Download Store::download (const std::string& email, const std::string& id, const std::string& build) const
{
    std::lock_guard guard (lock);
    auto* found = findProduct (id);

    if (found == nullptr)
        return { notFound (id), std::nullopt };

    auto number = parseInteger (build);

    // With a current_build of 3, the builds 1 to 3 and "latest" pass. A missing or zero
    // current_build counts as 1. The build is only checked: the file found below is the same for
    // all builds of a product.
    if (build != "latest" && (! number || *number < 1 || *number > std::max (1, found->value ("current_build", 1))))
        return { messageReply (404, "Product " + id + " has no build " + build + "."), std::nullopt };

    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return { signedOut(), std::nullopt };

    auto& account = *signedIn;
    bool allowed = false;

    // What a bought item relates comes with it: a preset pack's plug-in, the program's installers.
    for (auto& entry : libraryEntries (account))
    {
        allowed = allowed || entry.productId == id;

        // Goes one step further than libraryEntries, which follows bundles only: here the
        // "products" of an owned item of any type may be downloaded too.
        for (auto& part : findProduct (entry.productId)->value ("products", Json::array()))
            allowed = allowed || idText (part) == id;
    }

    if (! allowed)
        return { messageReply (403, "This action is unauthorized."), std::nullopt };

    auto file = data.files.find (id);

    if (file == data.files.end())
        return { messageReply (404, "Product " + id + " has no file to download."), std::nullopt };

    // Callers must test file to tell success from refusal, since an empty Reply has status 200 as
    // well.
    return { {}, file->second };
}

std::optional<Store::Media> Store::image (const std::string& id) const
{
    // The order is the order of preference: with both a .png and a .jpg for one id, the .png is
    // served.
    return media ("images", id, { { ".png", "image/png" }, { ".jpg", "image/jpeg" }, { ".jpeg", "image/jpeg" }, { ".gif", "image/gif" } });
}

std::optional<Store::Media> Store::sound (const std::string& id) const
{
    return media ("sounds", id, { { ".mp3", "audio/mpeg" }, { ".ogg", "audio/ogg" } });
}

std::optional<Store::Media> Store::media (const std::string& folder, const std::string& id,
                                          const std::vector<std::pair<std::string, std::string>>& types) const
{
    static const std::regex validId ("[A-Za-z0-9_-]{1,64}");

    // The id becomes part of a file name, so one with a dot, a slash or more than 64 characters
    // finds nothing.
    if (! std::regex_match (id, validId))
        return std::nullopt;

    // Needed for data.folder, which replaceData can change.
    std::lock_guard guard (lock);

    for (auto& [extension, contentType] : types)
        if (auto file = resolveInside (data.folder / folder, id + extension); file && std::filesystem::is_regular_file (*file))
            return Media { *file, contentType };

    return std::nullopt;
}

//==============================================================================
Reply Store::publishNew (const std::string& email, const Json& body, const std::string& editBase)
{
    std::lock_guard guard (lock);
    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return signedOut();

    auto& account = *signedIn;
    Json errors = Json::object();
    Json manufacturer;

    if (! body.is_object() || ! hasText (body, "name"))
        errors["name"] = { "The name field is required." };

    // Stays null when the body is not an object, so such a body is answered with the field errors
    // below instead of an exception.
    auto type = body.is_object() ? body.value ("product_type", Json()) : Json();

    if (! type.is_string() || std::count (productTypes.begin(), productTypes.end(), type.get<std::string>()) == 0)
        errors["product_type"] = { "The selected product type is invalid." };

    // Without the test for an empty id, a body with no manufacturer_id would match a manufacturer
    // that has no id either.
    for (auto& candidate : account.manufacturers)
        if (body.is_object() && ! idText (body.value ("manufacturer_id", Json())).empty()
            && idText (candidate.value ("id", Json())) == idText (body["manufacturer_id"]))
            manufacturer = candidate;

    if (manufacturer.is_null())
        errors["manufacturer_id"] = { "The selected manufacturer id is invalid." };

    if (! errors.empty())
        return validationReply (errors);

    // Takes one more than the highest id, so the ids must be numeric: 3, 7 and 5 give 8, and an
    // empty catalog gives 1.
    std::uint64_t next = 1;
    for (auto& product : data.products)
        next = std::max<std::uint64_t> (next, std::stoull (idText (product["id"])) + 1);

    const auto id = std::to_string (next);
    // The status keeps the product out of catalogPage, pricesPage and ratings. An api_version that
    // is missing or not a number becomes 9.
    data.products.push_back ({ { "id", next },
                               { "name", body["name"] },
                               { "type", type },
                               { "status", "in_development" },
                               { "edit_url", editBase + "/products/" + id + "/edit" },
                               { "current_build", 1 },
                               { "api_level", parseInteger (idText (body.value ("api_version", Json ("9")))).value_or (9) },
                               { "build_comments", body.value ("build_comments", "") },
                               { "manufacturer_name", manufacturer.value ("name", "") },
                               { "manufacturer_id", numericOrText (idText (manufacturer["id"])) },
                               { "current_price_in_cents", 0 } });
    // Must come before libraryItem below, which looks the new product up and uses the result
    // without a null check.
    indexProducts();
    // Lets mayPublish recognise the publisher on later updates and uploads.
    publishers[id] = account.email;
    account.library.push_back ({ id, 0, dateTime (std::time (nullptr)) });

    return { 201, Json { { "data", libraryItem (account, account.library.back()) } } };
}

Reply Store::publishUpdate (const std::string& email, const std::string& id, const Json& body, const std::string& editBase)
{
    std::lock_guard guard (lock);
    auto* signedIn = findAccount (email);

    if (signedIn == nullptr)
        return signedOut();

    auto& account = *signedIn;
    auto* found = findProduct (id);

    // This check must stay ahead of mayPublish, which uses the looked-up product without a null
    // check.
    if (found == nullptr)
        return notFound (id);

    if (! mayPublish (account, id))
        return messageReply (403, "This action is unauthorized.");

    // The name may be left out of an update, but when present it must be text that is not empty.
    if (! body.is_object() || (body.contains ("name") && ! hasText (body, "name")))
        return validationReply ({ { "name", { "The name field is required." } } });

    // Without a name the old one stays, whereas missing build comments replace the old ones with
    // empty text. The build number goes up by one on every update, from 0 when there was none.
    if (body.contains ("name"))
        (*found)["name"] = body["name"];

    (*found)["build_comments"] = body.value ("build_comments", "");
    (*found)["current_build"] = found->value ("current_build", 0) + 1;

    if (! found->contains ("edit_url"))
        (*found)["edit_url"] = editBase + "/products/" + id + "/edit";

    // A manufacturer's account may update a product it has no library entry for; the entry is
    // added so that the reply can be a library item.
    if (! owns (account, id))
        account.library.push_back ({ id, 0, dateTime (std::time (nullptr)) });

    for (auto& entry : account.library)
        if (entry.productId == id)
            return { 200, Json { { "data", libraryItem (account, entry) } } };

    return { 200, Json { { "data", *found } } };
}

Reply Store::uploadFile (const std::string& email, const std::string& id, const std::string& build,
                         const std::string& fileName, std::size_t size) const
{
    // Only checks the upload and echoes its name and size: nothing is stored, and downloads keep
    // coming from the data set's files.
    std::lock_guard guard (lock);
    auto* account = findAccount (email);

    if (account == nullptr)
        return signedOut();

    if (findProduct (id) == nullptr)
        return notFound (id);

    if (! mayPublish (*account, id))
        return messageReply (403, "This action is unauthorized.");

    auto number = parseInteger (build);

    // Any build from 1 up is accepted; unlike download, this does not compare it with the
    // product's current build.
    if (! number || *number < 1)
        return messageReply (404, "Product " + id + " has no build " + build + ".");

    if (fileName.empty())
        return validationReply ({ { "file", { "The file field is required." } } });

    return { 201, Json { { "data", { { "product_id", numericOrText (id) }, { "build", *number },
                                     { "file_name", fileName }, { "size", size } } } } };
}

//==============================================================================
void Store::indexProducts()
{
    // Maps id text to a position in data.products, so it must run again whenever products are
    // added, removed or reordered. With two products of the same id, the later one is found.
    productIndex.clear();

    for (std::size_t i = 0; i < data.products.size(); ++i)
        productIndex[idText (data.products[i]["id"])] = i;
}

// The caller holds the lock, and the pointer must not be used after it is released or after the
// product list changes.
const Json* Store::findProduct (const std::string& id) const
{
    auto found = productIndex.find (id);
    return found == productIndex.end() ? nullptr : &data.products[found->second];
}

Json* Store::findProduct (const std::string& id)
{
    auto found = productIndex.find (id);
    return found == productIndex.end() ? nullptr : &data.products[found->second];
}

// Emails match whatever their case; if several accounts match, the first one is returned.
const Account* Store::findAccount (const std::string& email) const
{
    for (auto& account : data.accounts)
        if (equalsIgnoringCase (account.email, email))
            return &account;

    return nullptr;
}

Account* Store::findAccount (const std::string& email)
{
    // Removing the const is allowed because this overload runs on a Store that is not const.
    return const_cast<Account*> (std::as_const (*this).findAccount (email));
}

bool Store::isListed (const Json& product) const
{
    // Products still being built are seen only in their maker's library.
    return product.value ("status", "") != "in_development";
}

// Looks at the account's own entries only. A part that merely comes with an owned bundle does not
// count, so it can still be put in the cart or ordered.
bool Store::owns (const Account& account, const std::string& id) const
{
    return std::any_of (account.library.begin(), account.library.end(), [&] (auto& entry) { return entry.productId == id; });
}

Json Store::priced (const Account& account, const Json& product) const
{
    // Works on a copy, so one account's prices never reach the shared product. Every key of the
    // account's price entry replaces or extends the product's; without an entry the copy is
    // unchanged.
    auto item = product;

    if (auto price = account.prices.find (idText (product["id"])); price != account.prices.end())
        for (auto& [key, value] : price->second.items())
            item[key] = value;

    return item;
}

std::vector<LibraryEntry> Store::libraryEntries (const Account& account) const
{
    std::vector<LibraryEntry> entries (account.library.begin(), account.library.end());
    std::set<std::string> listed;

    // Listing the owned products first lets one that is also part of a bundle keep its own build
    // and purchase date.
    for (auto& entry : entries)
        listed.insert (entry.productId);

    // Breadth first, so a bundle inside a bundle brings its own parts too; each id once.
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // Going by index matters, since the loop adds to the vector it walks. If the account owns
        // bundle 1 with parts 2 and 5, and 2 is a bundle of 5 and 6, the result is 1, 2, 5, 6.
        auto* product = findProduct (entries[i].productId);

        if (product == nullptr || product->value ("type", "") != "bundles")
            continue;

        const auto purchaseDate = entries[i].purchaseDate;

        // Parts missing from the catalog are left out, so callers can look up the added entries
        // without a null check. An id already listed is not added again, which also ends the walk
        // when bundles contain each other.
        for (auto& part : product->value ("products", Json::array()))
            if (auto partId = idText (part); findProduct (partId) != nullptr && listed.insert (partId).second)
                entries.push_back ({ partId, 0, purchaseDate });
    }

    return entries;
}

Json Store::libraryItem (const Account& account, const LibraryEntry& entry) const
{
    // The entry's product must be in the catalog. The account's prices are laid over it first,
    // then the two library fields.
    auto item = priced (account, *findProduct (entry.productId));
    item["compatible_build"] = entry.compatibleBuild > 0 ? entry.compatibleBuild : std::max (1, item.value ("current_build", 1));
    item["purchase_date"] = entry.purchaseDate;
    return item;
}

Json Store::cartContents (const Account& account) const
{
    Json items = Json::array();

    for (auto& id : account.cart)
        items.push_back (priced (account, *findProduct (id)));

    return { { "formatted_price", formattedPrice (cartCents (account)) }, { "cart", items } };
}

int Store::cartCents (const Account& account) const
{
    int cents = 0;

    // Uses the same account prices as the items shown in the cart. A negative or missing price
    // adds nothing.
    for (auto& id : account.cart)
        cents += std::max (0, priced (account, *findProduct (id)).value ("current_price_in_cents", 0));

    return cents;
}

Json Store::page (std::size_t total, int pageNumber, const std::function<Json (std::size_t)>& item) const
{
    // The page size must be above zero, as it is divided by here. A total of 45 with 20 per page
    // gives (45 + 19) / 20 = 3 pages; an empty list still has one.
    const auto perPage = (std::size_t) data.pageSize;
    const auto lastPage = std::max<std::size_t> (1, (total + perPage - 1) / perPage);
    // Page numbers below 1 are read as 1.
    const auto current = (std::size_t) std::max (1, pageNumber);
    // Page 3 of those 45 covers indexes 40 to 44 and reports from 41 to 45. Page 4 is held at 45
    // on both ends, so its data is empty and "from" and "to" are null.
    const auto first = std::min (total, (current - 1) * perPage);
    const auto end = std::min (total, first + perPage);

    Json items = Json::array();
    for (auto i = first; i < end; ++i)
        items.push_back (item (i));

    return { { "timestamp", timestamp() },
             { "data", items },
             { "meta", { { "current_page", current },
                         { "last_page", lastPage },
                         { "per_page", perPage },
                         { "total", total },
                         { "from", first < end ? Json (first + 1) : Json() },
                         { "to", first < end ? Json (end) : Json() } } } };
}

// Gives the refusal for the first unknown id, or nothing when all are known.
std::optional<Reply> Store::refuseUnknown (const std::vector<std::string>& ids) const
{
    for (auto& id : ids)
        if (findProduct (id) == nullptr)
            return notFound (id);

    return std::nullopt;
}

bool Store::mayPublish (const Account& account, const std::string& id) const
{
    // A product made by publishNew belongs to the account that published it, even when another
    // account shares its manufacturer. Other products are open to any account with the same
    // manufacturer id, and to nobody when they have none.
    if (auto publisher = publishers.find (id); publisher != publishers.end())
        return publisher->second == account.email;

    auto maker = idText (findProduct (id)->value ("manufacturer_id", Json()));

    return ! maker.empty() && std::any_of (account.manufacturers.begin(), account.manufacturers.end(),
                                           [&] (auto& m) { return idText (m.value ("id", Json())) == maker; });
}

} // namespace olvane::storeserver

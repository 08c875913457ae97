#pragma once

#include "DataSet.h"

#include <ctime>
#include <functional>
#include <mutex>
#include <optional>

namespace olvane::storeserver
{
/** The live store: one data set plus everything the users change while the server runs (sessions,
    carts, orders, reviews, read marks, published products). Nothing is written back to the data
    folder. Every call is safe from any thread and answers with the status and body the server
    sends; the routes only translate between HTTP and these calls.

    Accounts are named by their e-mail address as the data set spells it. */
class Store
{
public:
    explicit Store (DataSet);

    /** Replaces the data set; every session ends. */
    void replaceData (DataSet);

    int pageSize() const;
    int productCount() const;

    /** Whether a login's Authorization header names one of the data set's clients: the main one
        or one of its other clients, each by its own id and secret. */
    bool isKnownClient (const std::string& authorization) const;

    //==============================================================================
    /** An access token for the account with this e-mail address and password. */
    std::optional<std::string> signIn (const std::string& email, const std::string& password);

    /** The account an access token belongs to. */
    std::optional<std::string> accountForToken (const std::string& token) const;

    Reply me (const std::string& account) const;
    Reply updateSettings (const std::string& account, const Json& body);

    //==============================================================================
    /** types: the product types asked for; empty means all of them. */
    Reply catalogPage (const std::vector<std::string>& types, int page) const;
    Reply libraryPage (const std::string& account, int page) const;
    Reply pricesPage (const std::string& account, const std::vector<std::string>& types, int page) const;
    Reply product (const std::string& id) const;

    Reply cart (const std::string& account) const;
    Reply cartPrice (const std::string& account) const;
    Reply addToCart (const std::string& account, const std::vector<std::string>& ids);
    Reply removeFromCart (const std::string& account, const std::vector<std::string>& ids);
    Reply order (const std::string& account, const std::vector<std::string>& ids);

    /** changesSince: a time as the catalog pages give it; empty or unreadable gives every rating. */
    Reply ratings (const std::string& changesSince) const;
    Reply reviews (const std::string& id) const;
    Reply addReview (const std::string& account, const std::string& id, const Json& body);

    Reply notifications (const std::string& account, std::optional<bool> read) const;
    Reply markNotificationRead (const std::string& account, const std::string& id);

    //==============================================================================
    Reply prepare (const std::string& account, const std::vector<std::string>& ids) const;

    /** The download of a product the account may fetch; otherwise the refusal. */
    struct Download
    {
        Reply refusal;
        std::optional<ProductFile> file;
    };

    Download download (const std::string& account, const std::string& id, const std::string& build) const;

    /** An image or sound file of the data set and its content type. */
    struct Media
    {
        std::filesystem::path file;
        std::string contentType;
    };

    std::optional<Media> image (const std::string& id) const;
    std::optional<Media> sound (const std::string& id) const;

    //==============================================================================
    /** editBase: the address edit pages of published products are given under. */
    Reply publishNew (const std::string& account, const Json& body, const std::string& editBase);
    Reply publishUpdate (const std::string& account, const std::string& id, const Json& body, const std::string& editBase);
    Reply uploadFile (const std::string& account, const std::string& id, const std::string& build,
                      const std::string& fileName, std::size_t size) const;

    /** The current time as the pages give it: "YYYY-MM-DDTHH:MM:SSZ". */
    static std::string timestamp (std::time_t = std::time (nullptr));

private:
    mutable std::mutex lock;
    DataSet data;
    std::map<std::string, std::size_t> productIndex;
    std::map<std::string, std::string> sessions;            // token -> account
    std::map<std::string, std::time_t> ratingsChanged;      // product id -> when a review came
    std::map<std::string, std::string> publishers;          // product id -> account that published it

    void indexProducts();
    const Json* findProduct (const std::string& id) const;
    Json* findProduct (const std::string& id);
    const Account* findAccount (const std::string& email) const;
    Account* findAccount (const std::string& email);
    bool isListed (const Json& product) const;
    bool owns (const Account&, const std::string& id) const;

    /** The account's own entries, then what its bundles hold (bundles within bundles too) with
        their current builds: the store lists a bundle's parts as owned, each with the build to fetch. */
    std::vector<LibraryEntry> libraryEntries (const Account&) const;
    Json priced (const Account&, const Json& product) const;
    Json libraryItem (const Account&, const LibraryEntry&) const;
    Json cartContents (const Account&) const;
    int cartCents (const Account&) const;
    Json page (std::size_t total, int page, const std::function<Json (std::size_t)>& item) const;
    std::optional<Reply> refuseUnknown (const std::vector<std::string>& ids) const;
    bool mayPublish (const Account&, const std::string& id) const;
    std::optional<Media> media (const std::string& folder, const std::string& id,
                                const std::vector<std::pair<std::string, std::string>>& types) const;
};

} // namespace olvane::storeserver

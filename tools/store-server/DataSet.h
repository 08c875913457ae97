#pragma once

#include "HttpHelpers.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace olvane::storeserver
{
/** A product the account owns. */
struct LibraryEntry
{
    std::string productId;
    int compatibleBuild = 0;    // 0: the product's current build
    std::string purchaseDate;
};

struct Account
{
    Json id;
    std::string name, email, username, password;
    Json roles = Json::array();
    bool allowNotifications = true;
    Json manufacturers = Json::array();
    std::vector<LibraryEntry> library;
    std::map<std::string, Json> prices;     // product id -> the price keys that apply to this account
    std::vector<std::string> cart;
    std::set<std::string> readNotifications;
};

/** Where the bytes of a product's download come from. Without a file, the bytes are filler made up
    on the fly, so the demo data needs no binaries; a real file dropped into files/ replaces them. */
struct ProductFile
{
    std::filesystem::path path;     // empty: filler bytes
    std::uint64_t size = 0;
    std::string fileName, contentType;
    std::uint64_t seed = 0;
};

/** Everything one data folder holds (see README.md for the layout). */
struct DataSet
{
    std::filesystem::path folder;
    std::string clientId, clientSecret;
    std::vector<std::pair<std::string, std::string>> otherClients;   // id and secret of each further client
    int pageSize = 10;
    std::vector<Json> products;     // ascending numeric id
    std::vector<Account> accounts;
    std::map<std::string, std::vector<Json>> reviews;
    std::vector<Json> notifications;
    std::map<std::string, ProductFile> files;
};

struct DataError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** Reads a data folder; throws DataError naming the file and the fault. */
DataSet loadDataSet (const std::filesystem::path& folder);

/** Adds a reproducible catalog of count generated products (ids from 100000), with files, user
    prices and a share of them in the first account's library, for scale tests and benchmarks.
    The products are dealt out in turn to the given number of manufacturers; with one, all come
    from "Synthetic Works" (id 900). */
void addSyntheticProducts (DataSet&, int count, int manufacturers = 1);

/** An id given as a number or as text, as decimal text; "" for anything else. */
std::string idText (const Json& id);

/** A product id as the paths carry it: 1 to 18 decimal digits. */
bool isProductId (const std::string&);

/** The path of a file named by the data set, when it stays inside base once resolved. */
std::optional<std::filesystem::path> resolveInside (const std::filesystem::path& base, const std::string& relative);

/** Reads from a product's download, filler or file, at most length bytes from offset. */
std::string readPayload (const ProductFile&, std::uint64_t offset, std::size_t length);

} // namespace olvane::storeserver

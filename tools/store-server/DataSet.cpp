/*
 * Turns a data folder into a DataSet in memory, checks it while reading, and serves the bytes of
 * its downloads. The products are read early because their ids form the set that accounts, reviews
 * and the file manifest are checked against; a reference to an unknown product stops the load.
 * Faults reach the caller as DataError, with JSON type errors converted on the way out. Generated
 * products can then be appended to a loaded set, and they rely on its products being in ascending
 * id order.
 */
#include "DataSet.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace olvane::storeserver
{
namespace fs = std::filesystem;

namespace
{
// The fallback stands in when the file cannot be opened and is not required. A file that opens but
// does not parse is an error either way, so a typing mistake in an optional file does not pass as
// an absent one.
Json readJsonFile (const fs::path& file, bool required, const Json& fallback)
{
    std::ifstream in (file, std::ios::binary);

    if (! in)
    {
        if (required)
            throw DataError ("cannot read " + file.string());

        return fallback;
    }

    std::stringstream text;
    text << in.rdbuf();
    auto parsed = parseJson (text.str());

    if (! parsed)
        throw DataError (file.string() + " is not valid JSON");

    return *parsed;
}

void require (bool condition, const fs::path& file, const std::string& fault)
{
    if (! condition)
        throw DataError (file.filename().string() + ": " + fault);
}

// Throws when the id is not numeric, so it suits products that have passed isProductId(), whose 18
// digits at most fit into 64 bits.
std::uint64_t numericId (const Json& product)
{
    return std::stoull (idText (product.value ("id", Json())));
}

// Expects 0 cents or more: 905 gives "9.05", where the two-digit padding keeps the zero.
std::string priceText (int cents)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%d.%02d", cents / 100, cents % 100);
    return text;
}

void loadAccounts (DataSet& data, const fs::path& file, const std::set<std::string>& productIds)
{
    auto accounts = readJsonFile (file, true, {});
    require (accounts.is_array(), file, "expected an array of accounts");

    auto requireProduct = [&] (const std::string& id, const std::string& where)
    {
        require (productIds.count (id) > 0, file, where + " names unknown product \"" + id + "\"");
    };

    for (auto& entry : accounts)
    {
        Account account;
        // Kept as JSON, so an id written as a number stays a number and one written as text stays
        // text.
        account.id = entry.value ("id", Json (""));
        account.name = entry.value ("name", "");
        account.email = entry.value ("email", "");
        account.username = entry.value ("username", "");
        account.password = entry.value ("password", "");
        account.roles = entry.value ("roles", Json::array());
        account.allowNotifications = entry.value ("allow_notifications", true);
        account.manufacturers = entry.value ("manufacturers", Json::array());
        require (! account.email.empty(), file, "an account has no \"email\"");

        for (auto& owned : entry.value ("library", Json::array()))
        {
            LibraryEntry item { idText (owned.value ("id", Json())), owned.value ("compatible_build", 0),
                                owned.value ("purchase_date", "") };
            requireProduct (item.productId, account.email + " library");
            account.library.push_back (item);
        }

        // Held in a variable because items() refers to the object it is called on; a temporary
        // could be gone before the loop's first step.
        const auto prices = entry.value ("prices", Json::object());

        for (auto& [id, price] : prices.items())
        {
            requireProduct (id, account.email + " prices");
            require (price.is_object(), file, account.email + " prices of \"" + id + "\" must be an object");
            account.prices[id] = price;
        }

        for (auto& id : entry.value ("cart", Json::array()))
        {
            requireProduct (idText (id), account.email + " cart");
            account.cart.push_back (idText (id));
        }

        data.accounts.push_back (std::move (account));
    }
}

// Without a manifest no product gets a file. An entry with "file" takes its size from the disk at
// load time and ignores any "size"; an entry with "size" leaves the path empty, which makes
// readPayload() produce filler.
void loadFiles (DataSet& data, const fs::path& folder, const std::set<std::string>& productIds)
{
    const auto file = folder / "manifest.json";
    auto manifest = readJsonFile (file, false, Json::object());
    require (manifest.is_object(), file, "expected an object of product ids");

    for (auto& [id, entry] : manifest.items())
    {
        require (productIds.count (id) > 0, file, "names unknown product \"" + id + "\"");

        ProductFile payload;
        // Cannot fail here: the id is one of productIds, so it is made of 1 to 18 digits.
        payload.seed = std::stoull (id);
        payload.contentType = entry.value ("content_type", "application/octet-stream");

        if (entry.contains ("file"))
        {
            auto path = resolveInside (folder, entry.value ("file", ""));
            require (path && fs::is_regular_file (*path), file, "file of \"" + id + "\" is missing or outside files/");
            payload.path = *path;
            payload.size = fs::file_size (*path);
            payload.fileName = entry.value ("file_name", path->filename().string());
        }
        else
        {
            // The default of -1 makes a missing size fail the same check as a negative one, while
            // a size of 0 is accepted.
            require (entry.value ("size", -1LL) >= 0, file, "entry \"" + id + "\" needs a \"file\" or a \"size\"");
            payload.size = entry.value ("size", 0ULL);
            payload.fileName = entry.value ("file_name", id + ".bin");
        }

        data.files[id] = payload;
    }
}
} // namespace

std::string idText (const Json& id)
{
    if (id.is_number_integer())
        return std::to_string (id.get<long long>());

    if (id.is_string())
        return id.get<std::string>();

    return {};
}

// The limit of 18 digits keeps the largest id, 999999999999999999, within both signed and unsigned
// 64-bit integers, so later conversions cannot overflow.
bool isProductId (const std::string& text)
{
    return ! text.empty() && text.size() <= 18 && std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

// Compares resolved paths, with ".." and symbolic links followed, and does not need the file to
// exist. With the base "/data/files", "a/../b.bin" gives "/data/files/b.bin", while
// "../store.json" is refused because its path relative to the base begins with "..". The base
// folder itself is refused too.
std::optional<fs::path> resolveInside (const fs::path& base, const std::string& relative)
{
    std::error_code error;
    auto root = fs::weakly_canonical (base, error);
    auto full = fs::weakly_canonical (base / relative, error);

    if (error || relative.empty())
        return std::nullopt;

    auto inside = full.lexically_relative (root);

    if (inside.empty() || *inside.begin() == ".." || inside == ".")
        return std::nullopt;

    return full;
}

std::string readPayload (const ProductFile& payload, std::uint64_t offset, std::size_t length)
{
    if (offset >= payload.size)
        return {};

    // Cuts the request at the end of the download: 50 bytes from offset 90 of a 100-byte file
    // become 10. The check above keeps the subtraction from wrapping round.
    length = (std::size_t) std::min<std::uint64_t> (length, payload.size - offset);
    std::string bytes (length, '\0');

    if (payload.path.empty())
    {
        // A cheap mix of the product and the position, so a range can be checked against the whole.
        for (std::size_t i = 0; i < length; ++i)
        {
            // Depends on the seed and the absolute position, not on where the read began: byte
            // 5000 is the same from offset 0 with i = 5000 as from offset 4096 with i = 904. The
            // final multiplication carries the lower bits upwards, which is why the top byte is
            // the one used.
            auto x = (offset + i + 1) * 0x9E3779B97F4A7C15ull ^ payload.seed * 0xD1B54A32D192ED03ull;
            x ^= x >> 29;
            x *= 0xBF58476D1CE4E5B9ull;
            bytes[i] = (char) (x >> 56);
        }

        return bytes;
    }

    std::ifstream in (payload.path, std::ios::binary);
    in.seekg ((std::streamoff) offset);
    in.read (bytes.data(), (std::streamsize) length);
    // The file may have become shorter or gone since its size was recorded, so the result shrinks
    // to what was really read, down to nothing.
    bytes.resize ((std::size_t) std::max<std::streamsize> (in.gcount(), 0));
    return bytes;
}

namespace
{
// The order matters: productIds must be complete before accounts, reviews and files are checked
// against it, and the files must be known before sizes are written into the products.
DataSet readDataSet (const fs::path& folder)
{
    DataSet data;
    data.folder = fs::weakly_canonical (folder);

    const auto storeFile = folder / "store.json";
    auto store = readJsonFile (storeFile, true, {});
    data.clientId = idText (store.value ("client_id", Json ("")));
    data.clientSecret = store.value ("client_secret", "");
    data.pageSize = store.value ("page_size", 10);
    require (! data.clientId.empty() && ! data.clientSecret.empty(), storeFile, "needs \"client_id\" and \"client_secret\"");

    const auto otherClients = store.value ("other_clients", Json::array());
    require (otherClients.is_array(), storeFile, "\"other_clients\" must be an array");

    for (auto& client : otherClients)
    {
        require (client.is_object(), storeFile, "each of \"other_clients\" needs \"client_id\" and \"client_secret\"");
        auto id = idText (client.value ("client_id", Json ("")));
        auto secret = client.value ("client_secret", "");
        require (! id.empty() && ! secret.empty(), storeFile, "each of \"other_clients\" needs \"client_id\" and \"client_secret\"");
        data.otherClients.emplace_back (id, secret);
    }
    require (data.pageSize > 0, storeFile, "\"page_size\" must be at least 1");

    const auto productsFile = folder / "products.json";
    auto products = readJsonFile (productsFile, true, {});
    require (products.is_array(), productsFile, "expected an array of products");
    std::set<std::string> productIds;

    for (auto& product : products)
    {
        auto id = idText (product.value ("id", Json()));
        require (isProductId (id), productsFile, "a product has no numeric \"id\"");
        require (productIds.insert (id).second, productsFile, "product \"" + id + "\" is listed twice");
        data.products.push_back (product);
    }

    // Sorted by number, not as text, so 9 comes before 10. addSyntheticProducts() takes the last
    // product as the one with the highest id.
    std::sort (data.products.begin(), data.products.end(),
               [] (const Json& a, const Json& b) { return numericId (a) < numericId (b); });

    loadAccounts (data, folder / "accounts.json", productIds);

    const auto reviewsFile = folder / "reviews.json";
    const auto reviews = readJsonFile (reviewsFile, false, Json::object());

    for (auto& [id, list] : reviews.items())
    {
        require (productIds.count (id) > 0 && list.is_array(), reviewsFile, "bad reviews of \"" + id + "\"");
        data.reviews[id] = std::vector<Json> (list.begin(), list.end());
    }

    const auto notificationsFile = folder / "notifications.json";
    auto notifications = readJsonFile (notificationsFile, false, Json::array());
    require (notifications.is_array(), notificationsFile, "expected an array of notifications");
    data.notifications.assign (notifications.begin(), notifications.end());

    loadFiles (data, folder / "files", productIds);

    // Replaces any "download_size" in products.json with the size that will be served. A product
    // without a file keeps what it had.
    for (auto& product : data.products)
        if (auto file = data.files.find (idText (product["id"])); file != data.files.end())
            product["download_size"] = file->second.size;

    return data;
}
} // namespace

DataSet loadDataSet (const fs::path& folder)
{
    if (! fs::is_directory (folder))
        throw DataError ("no data folder at " + folder.string());

    // Reading a value as the wrong type throws the JSON library's own exception; converting it
    // here leaves callers one error type to handle for bad data. A DataError from inside passes
    // through unchanged.
    try
    {
        return readDataSet (folder);
    }
    catch (const Json::exception& error)
    {
        throw DataError (folder.string() + ": a value has the wrong type (" + error.what() + ")");
    }
}

void addSyntheticProducts (DataSet& data, int count, int manufacturers)
{
    // At least one, as the count is used as a divisor in the loop.
    manufacturers = std::max (1, manufacturers);

    static const char* const categories[] = { "Reverb", "Delay", "Synth", "Drums", "EQ", "Dynamics", "Keys", "Utility" };

    std::vector<std::string> icons;
    for (auto& product : data.products)
        if (auto icon = idText (product.value ("icon_id", Json())); ! icon.empty())
            icons.push_back (icon);

    // Starts past the highest existing id, so new ids neither collide nor break the ascending
    // order: with 250000 as the last product, the first new one is 250001.
    std::uint64_t firstId = 100000;
    if (! data.products.empty())
        firstId = std::max (firstId, numericId (data.products.back()) + 1);

    std::vector<std::uint64_t> plugins;

    for (int i = 0; i < count; ++i)
    {
        const auto id = firstId + (std::uint64_t) i;
        const auto idString = std::to_string (id);
        // Out of ten products, six are plugins, two presets, one software and one a bundle.
        const auto kind = i % 10;
        const std::string type = kind < 6 ? "plugins" : kind < 8 ? "presets" : kind == 8 ? "software" : "bundles";
        // Each tenth-step product with kind 3 is free. The others cost from 900 to 20800 cents in
        // steps of 100, spread by the multiplier: i = 1 gives 7919 % 200 = 119, so 900 + 11900 =
        // 12800.
        const int basePrice = kind == 3 ? 0 : 900 + (i * 7919 % 200) * 100;
        const bool onSale = basePrice > 0 && i % 7 == 0;
        // Takes 30% off and rounds down to a whole hundred: i = 7 has a base price of 4200, which
        // becomes 2940 and then 2900.
        const int price = onSale ? basePrice * 7 / 10 / 100 * 100 : basePrice;

        char name[64];
        std::snprintf (name, sizeof (name), "Synthetic Product %05d", i);
        char published[32];
        // Days stop at 28, so each month gets valid dates; i = 13 gives 2024-02-14.
        std::snprintf (published, sizeof (published), "2024-%02d-%02d 10:00:00", 1 + i % 12, 1 + i % 28);

        Json product {
            { "id", id },
            { "name", name },
            { "tag_line", "A generated product for scale tests." },
            { "description", "Generated product number " + std::to_string (i) + "." },
            { "type", type },
            { "category", type == "bundles" ? "" : categories[i % 8] },
            { "published_at", published },
            { "url", "https://vaskel.audio/products/" + idString },
            { "current_build", 1 + i % 5 },
            { "api_level", 9 },
            { "release_build", "1." + std::to_string (i % 5) + ".0" },
            { "avg_rating", (i % 50) / 10.0 },
            { "num_reviews", i % 40 },
            { "status", "published" },
            { "icon_id", icons.empty() ? "" : icons[(std::size_t) i % icons.size()] },
            { "manufacturer_name", manufacturers == 1 ? std::string ("Synthetic Works")
                                                      : "Synthetic Works " + std::to_string (i % manufacturers + 1) },
            { "manufacturer_id", 900 + i % manufacturers },
            { "sounds", Json::array() },
            { "current_price_in_cents", price },
            { "price_in_dollars", "$" + priceText (price) },
            { "current_price", priceText (price) },
            { "base_price", priceText (basePrice) },
            { "marketing_price", priceText (basePrice) },
            { "is_discounted", false },
            { "is_on_sale", onSale },
            { "sale_name", onSale ? "Synthetic Sale" : "" },
        };

        if (onSale)
            product["sale_end_date"] = "2031-01-01T00:00:00";

        // A bundle holds the three newest plugins, so it refers to products already made. The
        // first bundle, at i = 9, holds those of i = 5, 4 and 3.
        if (type == "bundles" && plugins.size() >= 3)
            product["products"] = Json { plugins[plugins.size() - 1], plugins[plugins.size() - 2], plugins[plugins.size() - 3] };

        if (type == "plugins")
            plugins.push_back (id);

        ProductFile payload;
        payload.seed = id;
        // Sizes run from 16384 to 270336 bytes and repeat after 32 products. The path stays empty,
        // so even a large catalog needs no files on disk.
        payload.size = 16384 + (std::uint64_t) (i % 32) * 8192;
        payload.fileName = "Synthetic-" + idString + (type == "presets" ? ".zip" : ".exe");
        payload.contentType = type == "presets" ? "application/zip" : "application/x-dosexec";
        data.files[idString] = payload;
        product["download_size"] = payload.size;

        if (! data.accounts.empty())
        {
            auto& account = data.accounts.front();

            // The first account owns one product in ten and gets half the current price, after any
            // sale, on two others in ten. For i = 21 the base of 10800 is on sale at 7500, so this
            // account pays 3750.
            if (i % 10 == 0)
                account.library.push_back ({ idString, 0, published });
            else if (i % 5 == 1 && price > 0)
                account.prices[idString] = Json { { "current_price_in_cents", price / 2 },
                                                  { "price_in_dollars", "$" + priceText (price / 2) },
                                                  { "current_price", priceText (price / 2) },
                                                  { "is_discounted", true } };
        }

        data.products.push_back (std::move (product));
    }
}

} // namespace olvane::storeserver

/*
 * Answers the store's HTTP requests from a table of routes that the constructor builds and handle
 * searches in order. A request goes through path match, method match and token check to a handler,
 * which reads the query, body or path captures, calls the store and sends its reply. Product
 * downloads take a longer way: the store grants the file, the controls may hold it back, and a
 * content provider then sends it in pieces that the controls can cut short or stall. A flag shared
 * with the server ends a body still being sent when the server stops.
 */
#include "StoreRoutes.h"

#include "Multipart.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

namespace olvane::storeserver
{
namespace
{
// Takes one number or several, such as "12" or "12,15". The inner group does not capture, so the
// list arrives as a single argument; a capturing one would add a stray second argument.
const std::string ids = "([0-9]+(?:,[0-9]+)*)";
const std::string id = "([0-9]+)";
const std::string segment = "([^/]+)";

int pageOf (const httplib::Request& request)
{
    // A missing or unreadable page counts as 1. The clamp keeps the number within int before the
    // cast: 0 gives 1, and 5000000000 gives 1000000000.
    auto page = parseInteger (queryValue (request, "page").value_or ("1")).value_or (1);
    return (int) std::clamp (page, 1LL, 1000000000LL);
}

std::vector<std::string> typesOf (const httplib::Request& request)
{
    auto types = queryValue (request, "types").value_or ("");
    // No filter has to reach the store as an empty list, which it takes as every type, so an empty
    // string is kept away from split.
    return types.empty() ? std::vector<std::string>() : split (types, ',');
}

Json bodyJson (const httplib::Request& request)
{
    // An unreadable body becomes a null value instead of an error, so whoever receives it must
    // check its shape before looking up fields.
    return parseJson (request.body).value_or (Json());
}

std::string editBase (const httplib::Request& request)
{
    // Taken from the client's own request, so the links lead back to the address, and the port if
    // given, by which it reached the server.
    auto host = request.get_header_value ("Host");
    return "http://" + (host.empty() ? std::string ("127.0.0.1") : host) + "/dashboard";
}

/** The first multipart part named name, from whichever Content-Type header is the multipart one
    (uploads come with "application/json" first). */
std::optional<FormPart> formPart (const httplib::Request& request, const std::string& name)
{
    // A header without a boundary, or one whose boundary does not fit the body, is passed over for
    // the next. The part is returned as a copy because the parsed list ends with the loop.
    for (auto& type : headerValues (request, "Content-Type"))
        if (auto boundary = multipartBoundary (type))
            if (auto parts = parseMultipart (request.body, *boundary))
                for (auto& part : *parts)
                    if (part.name == name)
                        return part;

    return std::nullopt;
}

/** A single byte range of a file of the given size. */
struct ByteRange
{
    // Both ends are inclusive, so a part holds to - from + 1 bytes. For a whole file they stay 0
    // here, and serveFile sets the end from the file size.
    enum Kind { whole, part, unsatisfiable } kind = whole;
    std::uint64_t from = 0, to = 0;
};

ByteRange parseRange (const std::string& header, std::uint64_t size)
{
    // Anything but one plain range is ignored, as HTTP allows: the whole file goes out.
    if (! startsWith (header, "bytes=") || header.find (',') != std::string::npos)
        return {};

    auto byteSpan = header.substr (6);
    auto dash = byteSpan.find ('-');

    if (dash == std::string::npos)
        return {};

    auto first = byteSpan.substr (0, dash), last = byteSpan.substr (dash + 1);

    if (first.empty())
    {
        // No first number means a count from the end: "bytes=-500" of a 2000-byte file gives 1500
        // to 1999. A count larger than the file starts at 0.
        auto suffix = parseInteger (last);

        if (! suffix || *suffix < 0)
            return {};

        // Besides refusing a request for no bytes, this stops an empty file before size - 1 could
        // wrap around.
        if (*suffix == 0 || size == 0)
            return { ByteRange::unsatisfiable };

        return { ByteRange::part, size - std::min<std::uint64_t> (size, (std::uint64_t) *suffix), size - 1 };
    }

    auto from = parseInteger (first);
    // An open end, as in "bytes=400-", becomes the largest number, which the last step brings down
    // to the final byte.
    auto to = last.empty() ? std::optional<long long> (std::numeric_limits<long long>::max()) : parseInteger (last);

    if (! from || ! to || *from < 0 || *to < *from)
        return {};

    // Also catches an empty file, so size - 1 below cannot wrap. Of 1000 bytes, "bytes=1000-" is
    // refused here, while "bytes=400-1000" becomes 400 to 999.
    if ((std::uint64_t) *from >= size)
        return { ByteRange::unsatisfiable };

    // The store client asks up to the size itself, one past the last byte: clamp it.
    return { ByteRange::part, (std::uint64_t) *from, std::min<std::uint64_t> ((std::uint64_t) *to, size - 1) };
}
} // namespace

// The handlers keep this object's address, so it must neither move nor go away while requests are
// being handled.
StoreRoutes::StoreRoutes (Store& storeToUse, Controls& controlsToUse, const std::atomic<bool>& ending)
    : store (storeToUse), controls (controlsToUse), serverEnding (ending)
{
    // The one route open without a token, since this is where a client gets one.
    add ("POST", "/oauth/token", [this] (Call& c) { login (c); }, false);

    add ("POST", "/api/oauth/token/check", [] (Call& c)
    {
        // handle has already checked the token, which leaves the machine name to test. is_object
        // comes first because the body may be null or a list.
        auto body = bodyJson (c.request);

        if (body.is_object() && body.contains ("machine_name") && body["machine_name"].is_string())
            send (c.response, messageReply (200, "The access token is valid."));
        else
            send (c.response, validationReply ({ { "machine_name", { "The machine name field is required." } } }));
    });

    add ("GET", "/api/me", [this] (Call& c) { send (c.response, store.me (c.account)); });
    add ("POST", "/api/me/settings", [this] (Call& c) { send (c.response, store.updateSettings (c.account, bodyJson (c.request))); });

    add ("GET", "/api/products", [this] (Call& c) { send (c.response, store.catalogPage (typesOf (c.request), pageOf (c.request))); });
    add ("POST", "/api/products", [this] (Call& c)
    {
        send (c.response, store.publishNew (c.account, bodyJson (c.request), editBase (c.request)));
    });

    // Before the one-product address, though "ratings" is no id anyway.
    add ("GET", "/api/products/ratings", [this] (Call& c)
    {
        send (c.response, store.ratings (queryValue (c.request, "changes_since").value_or ("")));
    });

    add ("GET", "/api/products/" + id, [this] (Call& c) { send (c.response, store.product (c.args[0])); });
    add ("POST", "/api/products/" + id, [this] (Call& c)
    {
        send (c.response, store.publishUpdate (c.account, c.args[0], bodyJson (c.request), editBase (c.request)));
    });

    for (auto library : { "/api/v3/library", "/api/library" })
        add ("GET", library, [this] (Call& c) { send (c.response, store.libraryPage (c.account, pageOf (c.request))); });

    add ("GET", "/api/me/product-prices", [this] (Call& c)
    {
        send (c.response, store.pricesPage (c.account, typesOf (c.request), pageOf (c.request)));
    });

    add ("GET", "/api/cart/price", [this] (Call& c) { send (c.response, store.cartPrice (c.account)); });
    add ("GET", "/api/cart", [this] (Call& c) { send (c.response, store.cart (c.account)); });
    add ("POST", "/api/cart/" + ids, [this] (Call& c) { send (c.response, store.addToCart (c.account, split (c.args[0], ','))); });
    add ("POST", "/api/cart/" + ids + "/delete", [this] (Call& c)
    {
        send (c.response, store.removeFromCart (c.account, split (c.args[0], ',')));
    });

    add ("POST", "/api/products/" + ids + "/orders", [this] (Call& c) { send (c.response, store.order (c.account, split (c.args[0], ','))); });

    add ("GET", "/api/products/" + id + "/reviews", [this] (Call& c) { send (c.response, store.reviews (c.args[0])); });
    add ("POST", "/api/products/" + id + "/reviews", [this] (Call& c)
    {
        send (c.response, store.addReview (c.account, c.args[0], bodyJson (c.request)));
    });

    add ("GET", "/api/products/" + ids + "/prepare", [this] (Call& c)
    {
        auto products = split (c.args[0], ',');
        auto reply = store.prepare (c.account, products);

        // The controls hear of products whose prepare succeeded, by the same id strings that
        // download later asks them about.
        if (reply.status == 200)
            controls.productsPrepared (products);

        send (c.response, reply);
    });

    add ("GET", "/api/products/" + id + "/builds/" + segment + "/download", [this] (Call& c) { download (c); });
    add ("POST", "/api/products/" + id + "/builds/" + segment + "/files", [this] (Call& c) { upload (c); });

    add ("GET", "/api/images/" + segment, [this] (Call& c) { serveMedia (c, store.image (c.args[0])); });
    add ("GET", "/api/sounds/" + segment, [this] (Call& c) { serveMedia (c, store.sound (c.args[0])); });

    add ("GET", "/api/notifications", [this] (Call& c)
    {
        // A missing or different value leaves the filter unset, which is not the same as false:
        // false asks for the unread ones.
        auto read = queryValue (c.request, "has_read");
        std::optional<bool> filter;

        if (read == "false" || read == "0")
            filter = false;
        else if (read == "true" || read == "1")
            filter = true;

        send (c.response, store.notifications (c.account, filter));
    });

    add ("POST", "/api/notifications/" + id + "/read", [this] (Call& c)
    {
        send (c.response, store.markNotificationRead (c.account, c.args[0]));
    });
}

void StoreRoutes::add (const std::string& method, const std::string& path, std::function<void (Call&)> run, bool needsToken)
{
    // The pattern is compiled here, so a malformed one throws during construction and not at the
    // first request.
    routes.push_back ({ method, std::regex (path), needsToken, std::move (run) });
}

void StoreRoutes::handle (const httplib::Request& request, httplib::Response& response)
{
    // HEAD finds the GET routes and runs the same handlers.
    const auto method = request.method == "HEAD" ? std::string ("GET") : request.method;
    // Tells a wrong method from a wrong address: GET on /api/products/5/orders fits a path and
    // gives 405, while an address that fits no route gives 404.
    bool pathKnown = false;

    for (auto& route : routes)
    {
        std::smatch match;

        if (! std::regex_match (request.path, match, route.path))
            continue;

        pathKnown = true;

        if (route.method != method)
            continue;

        Call call { request, response, {}, {} };

        // Entry 0 is the whole path, so the captures begin at 1. For a download, args[0] becomes
        // the product id and args[1] the build.
        for (std::size_t i = 1; i < match.size(); ++i)
            call.args.push_back (match[i].str());

        if (route.needsToken)
        {
            // Checked after path and method fit, so an unknown address gives 404 even without a
            // token. "Bearer " is seven characters long, hence the cut at 7.
            auto authorization = request.get_header_value ("Authorization");
            auto account = startsWith (authorization, "Bearer ") ? store.accountForToken (authorization.substr (7))
                                                                 : std::nullopt;

            if (! account)
                return send (response, messageReply (401, "Unauthenticated."));

            call.account = *account;
        }

        return route.run (call);
    }

    send (response, pathKnown ? messageReply (405, "Method not allowed.") : messageReply (404, "Not found."));
}

//==============================================================================
void StoreRoutes::login (Call& call)
{
    auto& request = call.request;

    if (! store.isKnownClient (request.get_header_value ("Authorization")))
        return send (call.response, { 401, Json { { "error", "invalid_client" }, { "message", "Client authentication failed." } } });

    std::map<std::string, std::string> fields;
    bool multipart = false;

    for (auto& type : headerValues (request, "Content-Type"))
    {
        if (auto boundary = multipartBoundary (type))
        {
            multipart = true;

            // Of two parts with the same name, emplace keeps the first. If the body does not
            // parse, the fields stay empty and the 400 below answers.
            if (auto parts = parseMultipart (request.body, *boundary))
                for (auto& part : *parts)
                    fields.emplace (part.name, part.data);

            break;
        }
    }

    if (! multipart || fields.empty())
        return send (call.response, { 400, Json { { "error", "invalid_request" },
                                                  { "message", "The login must be a multipart/form-data form." } } });

    // Looking up a missing field yields an empty string, so a form without grant_type ends here,
    // and one without a password goes on to signIn with an empty one.
    if (fields["grant_type"] != "password")
        return send (call.response, { 400, Json { { "error", "unsupported_grant_type" },
                                                  { "message", "The authorization grant type is not supported by the authorization server." } } });

    auto token = store.signIn (fields["username"], fields["password"]);

    if (! token)
        return send (call.response, { 401, Json { { "error", "invalid_grant" }, { "message", "The user credentials were incorrect." } } });

    // The lifetime is in seconds: 31536000 is 365 days.
    send (call.response, { 200, Json { { "token_type", "Bearer" }, { "expires_in", 31536000 }, { "access_token", *token } } });
}

void StoreRoutes::download (Call& call)
{
    auto access = store.download (call.account, call.args[0], call.args[1]);

    if (! access.file)
        return send (call.response, access.refusal);

    // Asked after the store has granted the file, so an account without access gets its refusal
    // and not a 202.
    if (controls.takePreparingReply (call.args[0]))
        return send (call.response, messageReply (202, "The product is still being prepared."));

    serveFile (call, *access.file);
}

/** A strong validator of a file's content: its size and when it was last written (filler bytes
    depend only on their size, seed and name). A file replaced in the data folder gets a new one. */
static std::string entityTagOf (const ProductFile& file)
{
    std::ostringstream tag;
    tag << '"' << std::hex << file.size << '-';

    std::error_code error;

    // The error code keeps a failed time lookup from throwing. std::hash is dependable within one
    // run alone, so a filler file's tag may change after a restart; a client resuming with the old
    // tag then gets the whole file.
    if (! file.path.empty())
        tag << (std::uint64_t) std::filesystem::last_write_time (file.path, error).time_since_epoch().count();
    else
        tag << file.seed << '-' << std::hash<std::string>() (file.fileName);

    tag << '"';
    return tag.str();
}

void StoreRoutes::serveFile (Call& call, const ProductFile& file)
{
    auto& response = call.response;
    ByteRange range;
    const auto rangeHeader = call.request.get_header_value ("Range");
    const auto entityTag = entityTagOf (file);
    response.set_header ("ETag", entityTag);

    // If-Range: a part only of the file the client has the rest of; otherwise the whole file.
    const auto ifRange = call.request.get_header_value ("If-Range");

    // With ranges switched off, the Range header goes unread and the file is sent whole with
    // status 200.
    if (controls.rangeEnabled())
    {
        response.set_header ("Accept-Ranges", "bytes");

        if (! rangeHeader.empty() && (ifRange.empty() || ifRange == entityTag))
            range = parseRange (rangeHeader, file.size);
    }

    if (range.kind == ByteRange::unsatisfiable)
    {
        response.set_header ("Content-Range", "bytes */" + std::to_string (file.size));
        return send (response, messageReply (416, "The range is outside the file."));
    }

    // Gives a whole file the same inclusive end as a part, so one length formula serves both.
    if (range.kind == ByteRange::whole)
        range.to = file.size == 0 ? 0 : file.size - 1;

    response.status = range.kind == ByteRange::part ? 206 : 200;
    response.set_header ("Content-Disposition", "attachment; filename=\"" + file.fileName + "\"");

    if (range.kind == ByteRange::part)
        response.set_header ("Content-Range", "bytes " + std::to_string (range.from) + "-" + std::to_string (range.to)
                                                  + "/" + std::to_string (file.size));

    // Must come before the provider: with both ends at 0, the length formula would announce one
    // byte for an empty file.
    if (file.size == 0)
        return response.set_content ("", file.contentType);

    const auto from = range.from;
    // Fetched once for each body, after the 416 and empty-file answers have left. Both count from
    // the start of the body sent, not of the file: with range 400 to 999 and a cut at 100, the
    // last byte sent is 499.
    const auto cut = controls.takeCut();
    const auto stall = controls.takeStall();
    // Shared through a pointer because the provider may be copied and cannot change its own
    // captured values; each copy must see that the pause has happened.
    auto stalled = std::make_shared<bool> (false);

    // The provider runs after this method has returned, so it holds its own copy of file; a
    // reference to the caller's would dangle.
    response.set_content_provider ((std::size_t) (range.to - range.from + 1), file.contentType,
                                   [this, file, from, cut, stall, stalled] (std::size_t offset, std::size_t length, httplib::DataSink& sink)
    {
        if ((cut && offset >= *cut) || serverEnding)
            return false;   // closes the connection in the middle of the body

        if (stall && ! *stalled && offset >= stall->afterBytes)
        {
            // Holds the body back, in short steps so a client that goes away ends the pause.
            *stalled = true;
            controls.stallBegan();

            // The pause ends when its time is up, the client leaves, the count of ended stalls
            // moves on from endsAfter, or the server stops. Time is counted in steps, so 25
            // milliseconds means three sleeps of 10.
            for (int waited = 0; waited < stall->milliseconds && sink.is_writable() && controls.stallsEnded() == stall->endsAfter && ! serverEnding;
                 waited += 10)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        auto chunk = std::min<std::size_t> (length, 64 * 1024);

        // Ends the piece exactly at the cut. With a cut at 100000 and enough data asked for, the
        // pieces are 65536 and 34464 bytes, and the next call returns false. The subtraction
        // cannot wrap, as offsets at or past the cut have already returned.
        if (cut)
            chunk = std::min<std::size_t> (chunk, (std::size_t) (*cut - offset));

        // Likewise stops the piece at the point of the stall, so that the next call begins there
        // and pauses before sending more.
        if (stall && ! *stalled)
            chunk = std::min<std::size_t> (chunk, (std::size_t) (stall->afterBytes - offset));

        // offset counts within the body, so the start of the range is added to find the place in
        // the file. An empty read or a failed write returns false and ends the body early.
        auto bytes = readPayload (file, from + offset, chunk);
        return ! bytes.empty() && sink.write (bytes.data(), bytes.size());
    });
}

void StoreRoutes::serveMedia (Call& call, const std::optional<Store::Media>& media)
{
    if (! media)
        return send (call.response, messageReply (404, "Not found."));

    // An id the store knows but whose file cannot be opened gets the same 404 as an unknown one.
    std::ifstream in (media->file, std::ios::binary);

    if (! in)
        return send (call.response, messageReply (404, "Not found."));

    std::stringstream bytes;
    // The file is read into memory whole. An empty one sets the stream's fail bit here, but str()
    // still returns the empty content.
    bytes << in.rdbuf();
    call.response.set_content (bytes.str(), media->contentType);
}

void StoreRoutes::upload (Call& call)
{
    // The store is given the file's name and size, not its bytes. A missing part arrives as an
    // empty name and size 0, which leaves the answer to the store.
    auto part = formPart (call.request, "file");
    send (call.response, store.uploadFile (call.account, call.args[0], call.args[1],
                                           part ? part->fileName : std::string(), part ? part->data.size() : 0));
}

} // namespace olvane::storeserver

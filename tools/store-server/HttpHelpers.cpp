/*
 * Builds JSON replies, reads requests and offers small text helpers. The part that needs care is a
 * pair: takeOverBodyAndRanges() changes a request's headers to steer httplib, and headerList()
 * undoes those changes for whoever wants to see what the client sent. The marks that link the two
 * travel in the request itself, so code that reads request.headers directly sees the changed form.
 */
#include "HttpHelpers.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace olvane::storeserver
{
namespace
{
// The first name holds a Content-Type moved out of httplib's sight; the second marks a
// Content-Length the client did not send.
const std::string hiddenContentType = "X-Olvane-Sent-Content-Type";
const std::string addedLength = "X-Olvane-Added-Content-Length";
}

Reply messageReply (int status, const std::string& message)
{
    return { status, Json { { "message", message } } };
}

Reply validationReply (const Json& errors)
{
    return { 422, Json { { "message", "The given data was invalid." }, { "errors", errors } } };
}

void send (httplib::Response& response, const Reply& reply)
{
    response.status = reply.status;
    // Request logs can hold bytes that are not UTF-8; they are replaced rather than refused.
    response.set_content (reply.body.dump (-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

// An empty result means the text did not parse, while the text "null" gives a JSON null, so
// callers can tell the two apart.
std::optional<Json> parseJson (const std::string& text)
{
    auto parsed = Json::parse (text, nullptr, false);

    if (parsed.is_discarded())
        return std::nullopt;

    return parsed;
}

//==============================================================================
void takeOverBodyAndRanges (httplib::Request& request)
{
    // With no parsed ranges httplib cuts nothing out of the reply by itself. The Range header
    // stays for the handlers to read.
    request.ranges.clear();

    // Without either header a request has no body; httplib would wait for the peer to close.
    if (! request.has_header ("Content-Length") && ! request.has_header ("Transfer-Encoding"))
    {
        request.set_header ("Content-Length", "0");
        request.set_header (addedLength, "1");
    }

    // httplib takes a multipart body apart when it sees this Content-Type. Under another name the
    // header no longer triggers that, so this must run before the body is read.
    if (! startsWith (request.get_header_value ("Content-Type"), "multipart/form-data"))
        return;

    // Copied out first, because erasing the headers ends the life of the strings the iterators
    // point to.
    std::vector<std::string> values;
    auto range = request.headers.equal_range ("Content-Type");

    for (auto it = range.first; it != range.second; ++it)
        values.push_back (it->second);

    request.headers.erase ("Content-Type");

    for (auto& value : values)
        request.headers.emplace (hiddenContentType, value);
}

std::vector<std::pair<std::string, std::string>> headerList (const httplib::Request& request)
{
    std::vector<std::pair<std::string, std::string>> list;
    // The mark is set when the client sent no length, so a Content-Length found beside it is the
    // added one and is left out.
    const bool lengthAdded = request.has_header (addedLength);

    for (auto& [name, value] : request.headers)
    {
        // httplib files the connection's addresses among the headers.
        if (name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" || name == "REMOTE_PORT"
            || equalsIgnoringCase (name, addedLength) || (lengthAdded && equalsIgnoringCase (name, "Content-Length")))
            continue;

        list.emplace_back (equalsIgnoringCase (name, hiddenContentType) ? "Content-Type" : name, value);
    }

    // Puts the restored Content-Type where its real name belongs. The stable sort keeps repeated
    // headers in the order they had.
    std::stable_sort (list.begin(), list.end(), [] (auto& a, auto& b)
    {
        return std::lexicographical_compare (a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                             [] (unsigned char x, unsigned char y) { return std::tolower (x) < std::tolower (y); });
    });

    return list;
}

// Searches the restored list, so asking for "Content-Type" also finds one that was moved away.
std::vector<std::string> headerValues (const httplib::Request& request, const std::string& name)
{
    std::vector<std::string> values;

    for (auto& [key, value] : headerList (request))
        if (equalsIgnoringCase (key, name))
            values.push_back (value);

    return values;
}

std::string rawQuery (const httplib::Request& request)
{
    auto question = request.target.find ('?');
    return question == std::string::npos ? std::string() : request.target.substr (question + 1);
}

std::optional<std::string> queryValue (const httplib::Request& request, const std::string& name)
{
    if (! request.has_param (name))
        return std::nullopt;

    return request.get_param_value (name);
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;

    for (;;)
    {
        auto end = text.find (separator, start);
        // Without a further separator the length is far too large, and substr() stops at the end
        // of the text.
        pieces.push_back (text.substr (start, end - start));

        if (end == std::string::npos)
            return pieces;

        start = end + 1;
    }
}

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}

bool equalsIgnoringCase (const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(),
                       [] (unsigned char x, unsigned char y) { return std::tolower (x) == std::tolower (y); });
}

// The whole text must be the number: "-5" is accepted, but "12x", "+5", " 5" and values beyond 64
// bits are not.
std::optional<long long> parseInteger (const std::string& text)
{
    long long value = 0;
    auto end = text.data() + text.size();
    auto [ptr, error] = std::from_chars (text.data(), end, value);

    if (text.empty() || error != std::errc() || ptr != end)
        return std::nullopt;

    return value;
}

std::string base64Encode (const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve ((bytes.size() + 2) / 3 * 4);

    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        auto remaining = bytes.size() - i;
        // Cast to unsigned first, as a negative char would spread its sign over the upper bits.
        // For "Ma" the block is 0x4D6100, whose groups 19, 22 and 4 give "TWE", and "=" fills the
        // fourth place.
        std::uint32_t block = std::uint32_t ((unsigned char) bytes[i]) << 16;

        if (remaining > 1) block |= std::uint32_t ((unsigned char) bytes[i + 1]) << 8;
        if (remaining > 2) block |= std::uint32_t ((unsigned char) bytes[i + 2]);

        out += alphabet[(block >> 18) & 63];
        out += alphabet[(block >> 12) & 63];
        out += remaining > 1 ? alphabet[(block >> 6) & 63] : '=';
        out += remaining > 2 ? alphabet[block & 63] : '=';
    }

    return out;
}

} // namespace olvane::storeserver

#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace olvane::storeserver
{
/** Objects keep the order of their keys, so replies read like the data files they come from. */
using Json = nlohmann::ordered_json;

/** A status and a JSON body: what the store answers to one call. */
struct Reply
{
    int status = 200;
    Json body = Json::object();
};

Reply messageReply (int status, const std::string& message);

/** 422 with the usual shape of a refused form: a "message" and an "errors" object of arrays. */
Reply validationReply (const Json& errors);

void send (httplib::Response&, const Reply&);

/** Parses a request body as JSON; nothing when it is not JSON. */
std::optional<Json> parseJson (const std::string& text);

//==============================================================================
/** Called before routing, while httplib has not read the body yet. httplib would parse a body
    whose first Content-Type is multipart itself, and it refuses the client's login form (which has
    no closing delimiter): such headers are moved under another name so the raw body reaches our
    own parser. Its Range handling does not clamp an end past the file and would rewrite our
    replies: the parsed ranges are dropped, the routes read the Range header themselves. A body-less
    request without a Content-Length gets one of 0, which httplib would otherwise wait for.
    The helpers below see the headers as they were sent. */
void takeOverBodyAndRanges (httplib::Request&);

/** Every request header as sent (names as httplib keeps them, sorted by name). */
std::vector<std::pair<std::string, std::string>> headerList (const httplib::Request&);

/** Every value of one header as sent, in the order they came. */
std::vector<std::string> headerValues (const httplib::Request&, const std::string& name);

/** The query text as it came on the wire, without the "?". */
std::string rawQuery (const httplib::Request&);

/** The value of a query parameter, or nothing when absent (a bare name gives ""). */
std::optional<std::string> queryValue (const httplib::Request&, const std::string& name);

std::vector<std::string> split (const std::string& text, char separator);
bool startsWith (const std::string& text, const std::string& prefix);
bool equalsIgnoringCase (const std::string& a, const std::string& b);

/** Decimal integer of the whole text, or nothing (also when out of range). */
std::optional<long long> parseInteger (const std::string& text);

std::string base64Encode (const std::string& bytes);

} // namespace olvane::storeserver

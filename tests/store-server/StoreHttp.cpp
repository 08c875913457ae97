/*
 * Sends one HTTP request at a time to the store server on this machine and copies the answer into
 * a plain Reply. get and post add the bearer header when a token is given, then leave the network
 * call to send.
 */
#include "StoreHttp.h"

namespace olvane::test
{
std::string StoreHttp::Reply::header (const std::string& name) const
{
    // httplib compares header names without regard to case, so "content-type" also finds
    // "Content-Type".
    auto found = headers.find (name);
    return found == headers.end() ? std::string() : found->second;
}

StoreHttp::Reply StoreHttp::get (const std::string& target, const juce::String& token, httplib::Headers extra) const
{
    if (token.isNotEmpty())
        extra.emplace ("Authorization", "Bearer " + token.toStdString());

    return send ("GET", target, extra);
}

StoreHttp::Reply StoreHttp::post (const std::string& target, const juce::String& token, const std::string& body,
                                  const std::string& contentType) const
{
    httplib::Headers headers;

    if (token.isNotEmpty())
        headers.emplace ("Authorization", "Bearer " + token.toStdString());

    return send ("POST", target, headers, body, contentType);
}

StoreHttp::Reply StoreHttp::send (const std::string& method, const std::string& target, httplib::Headers headers,
                                  const std::string& body, const std::string& contentType) const
{
    httplib::Client client ("127.0.0.1", port);
    client.set_read_timeout (30, 0);

    auto result = method == "GET" ? client.Get (target, headers) : client.Post (target, headers, body, contentType);

    // Without a response there is nothing to copy: the default Reply, status 0, tells the caller
    // so.
    if (! result)
        return {};

    return { result->status, result->body, result->headers };
}

} // namespace olvane::test

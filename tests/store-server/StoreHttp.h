#pragma once

#include "support/StoreServer.h"

#include <httplib.h>

namespace olvane::test
{
/** A plain HTTP client for the store stand-in's own tests, so requests can carry exactly the
    headers a case needs. The store client's own transport is tested in ClientTransportTests. */
class StoreHttp
{
public:
    struct Reply
    {
        int status = 0;             // 0: no reply (connection failed or cut)
        std::string body;
        httplib::Headers headers;

        juce::var json() const { return juce::JSON::parse (juce::String::fromUTF8 (body.data(), (int) body.size())); }
        std::string header (const std::string& name) const;
        bool hasHeader (const std::string& name) const { return headers.count (name) > 0; }
    };

    explicit StoreHttp (const StoreServerFixture& server) : port (server.port()) {}

    /** Requests carrying "Authorization: Bearer <token>" when a token is given. */
    Reply get (const std::string& target, const juce::String& token = {}, httplib::Headers extra = {}) const;
    Reply post (const std::string& target, const juce::String& token = {}, const std::string& body = {},
                const std::string& contentType = "application/json") const;

    /** Any request, headers exactly as given. */
    Reply send (const std::string& method, const std::string& target, httplib::Headers headers,
                const std::string& body = {}, const std::string& contentType = {}) const;

private:
    int port;
};

} // namespace olvane::test

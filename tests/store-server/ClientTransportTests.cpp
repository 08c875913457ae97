// The stand-in against what the store client sends: its header templates, its login form, its
// uploads. Sent here through juce::URL and juce::WebInputStream, which put on the wire the same
// bytes as the client's own HttpStream (the store tests compare the two).
#include "StoreHttp.h"

#include <gtest/gtest.h>

using namespace olvane::test;

namespace
{
// Every line ends with CRLF, the last one too, so fetch can append further header lines directly.
// An empty token still sends the Authorization header, just without a value, which serves below as
// the refused case.
juce::String jsonHeaders (const juce::String& token)
{
    return "Authorization: Bearer " + token + "\r\nContent-Type: application/json\r\nAccept: application/json\r\n";
}

// The reply of one request. A status that is still 0 means no HTTP reply came in; the body is kept
// as bytes so that binary downloads can be compared exactly.
struct Fetched
{
    int status = 0;
    juce::StringPairArray headers;
    juce::MemoryBlock body;

    juce::var json() const { return juce::JSON::parse (body.toString()); }
};

// The post flag decides whether the URL's parameters travel in the body or in the address. JUCE
// fills in status and headers through the pointers given in the options, so fetched has to outlive
// the request.
Fetched fetch (const juce::URL& url, bool post, const juce::String& headers, const juce::String& extra = {})
{
    Fetched fetched;
    auto options = juce::URL::InputStreamOptions (post ? juce::URL::ParameterHandling::inPostData
                                                       : juce::URL::ParameterHandling::inAddress)
                       .withExtraHeaders (headers + extra)
                       .withNumRedirectsToFollow (10)
                       .withStatusCode (&fetched.status)
                       .withResponseHeaders (&fetched.headers);

    // Without a connection there is no stream; the result then keeps an empty body and the
    // caller's status check fails, not this helper.
    if (auto stream = url.createInputStream (options))
        stream->readIntoMemoryBlock (fetched.body);

    return fetched;
}
} // namespace

TEST (StoreClientTransport, SignsInAndPagesTheCatalogAsTheClientDoes)
{
    StoreServerFixture server;
    const juce::String formHeaders = "Accept: application/json\r\nContent-Type: multipart/form-data; boundary=\"ZTFormBoundary\"\r\n"
                                     "Authorization: " + server.basicAuthorization() + "\r\nCache-Control: no-cache\r\n";

    auto login = fetch (server.url ("/oauth/token").withPOSTData (server.loginForm (StoreServerFixture::demoEmail,
                                                                                    StoreServerFixture::demoPassword)),
                        true, formHeaders);
    ASSERT_EQ (login.status, 200);
    // The requests that follow are authorised by this token, so a failed sign-in stops the test.
    auto token = login.json()["access_token"].toString();
    ASSERT_EQ (token.length(), 40);

    // The client writes the addresses as text; JUCE re-encodes the query when it sends it.
    auto first = fetch (server.url ("/api/products?server_api=2&page=1&types=plugins,presets,software,bundles"), false, jsonHeaders (token));
    auto second = fetch (server.url ("/api/products?ecosystem_id=&server_api=2&page=2"), false, jsonHeaders (token));

    EXPECT_EQ (first.status, 200);
    EXPECT_EQ ((int) first.json()["meta"]["current_page"], 1);
    EXPECT_EQ ((int) first.json()["meta"]["last_page"], 4);
    EXPECT_EQ ((int) second.json()["meta"]["current_page"], 2);
    EXPECT_EQ (second.json()["data"].size(), 10);

    auto log = server.requestsTo ("GET", "/api/products");
    ASSERT_EQ (log.size(), 2u);
    // What arrives is not quite what was written above: the commas have become %2C, and
    // "ecosystem_id=" with its empty value has lost the equals sign. The server must accept both
    // forms.
    EXPECT_EQ (log[0].query, "server_api=2&page=1&types=plugins%2Cpresets%2Csoftware%2Cbundles");
    EXPECT_EQ (log[1].query, "ecosystem_id&server_api=2&page=2");
    EXPECT_EQ (log[0].header ("Authorization"), "Bearer " + token);

    auto refused = fetch (server.url ("/api/me"), false, jsonHeaders ({}));
    EXPECT_EQ (refused.status, 401);
    EXPECT_EQ (refused.json()["message"].toString(), "Unauthenticated.");
}

TEST (StoreClientTransport, ResumesADownloadWithTheClientsRange)
{
    StoreServerFixture server;
    auto token = server.signIn();
    auto url = server.url ("/api/products/6649/builds/latest/download?api_version=9");

    auto whole = fetch (url, false, jsonHeaders (token));
    ASSERT_EQ (whole.status, 200);
    auto size = (juce::int64) whole.body.getSize();
    EXPECT_EQ (whole.headers["Content-Type"], "application/x-dosexec");
    EXPECT_EQ (whole.headers["Content-Length"].getLargeIntValue(), size);

    // The range asks for one byte too many, as the last offset is size - 1. The server has to cut
    // it back: for a size of 5000 the answer would be "bytes 1000-4999/5000" with a length of
    // 4000.
    auto rest = fetch (url, false, jsonHeaders (token), "Range: bytes=1000-" + juce::String (size) + "\r\n");
    EXPECT_EQ (rest.status, 206);
    EXPECT_EQ (rest.headers["Content-Length"].getLargeIntValue(), size - 1000);
    EXPECT_EQ (rest.headers["Content-Range"], "bytes 1000-" + juce::String (size - 1) + "/" + juce::String (size));
    // Joins the resumed part to the whole by content, not just by length. This needs a download of
    // more than 1000 bytes, since the remaining size is cast to an unsigned type.
    EXPECT_EQ (juce::MemoryBlock (whole.body.begin() + 1000, (size_t) (size - 1000)), rest.body);
}

TEST (StoreClientTransport, TakesTheMultipartUploadBehindTheJsonContentType)
{
    StoreServerFixture server;
    auto token = server.signIn();

    auto created = fetch (server.url ("/api/products").withPOSTData (
                              R"({"name": "Demo Chorus","manufacturer_id": 90,"build_comments": "First","api_version": "9","product_type": "plugins"})"),
                          true, jsonHeaders (token));
    ASSERT_EQ (created.status, 201);
    auto id = created.json()["data"]["id"].toString();

    juce::TemporaryFile module ("module.resource");
    module.getFile().replaceWithText ("resource bytes");

    // JUCE adds a multipart Content-Type of its own for the file, while jsonHeaders still sends
    // application/json. The request thus carries two such headers, the JSON one first, and the
    // server must go by the second to find the file.
    auto uploaded = fetch (server.url ("/api/products/" + id + "/builds/1/files")
                               .withFileToUpload ("file", module.getFile(), "application/octet-stream"),
                           true, jsonHeaders (token));
    EXPECT_EQ (uploaded.status, 201);
    // juce::TemporaryFile makes up part of the name, so it is compared with the actual file
    // instead of a literal.
    EXPECT_EQ (uploaded.json()["data"]["file_name"].toString(), module.getFile().getFileName());
    // The length of "resource bytes".
    EXPECT_EQ ((int) uploaded.json()["data"]["size"], 14);

    auto log = server.requestsTo ("POST", "/api/products/" + id + "/builds/1/files");
    ASSERT_EQ (log.size(), 1u);
    // Both headers must be in the log in the order sent; a lookup of a single value could not show
    // this.
    auto types = log[0].headerValues ("Content-Type");
    ASSERT_EQ (types.size(), 2);
    EXPECT_EQ (types[0], "application/json");
    EXPECT_TRUE (types[1].startsWith ("multipart/form-data; boundary="));
}

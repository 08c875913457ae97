#pragma once

#include "Controls.h"
#include "Store.h"

#include <atomic>
#include <functional>
#include <regex>

namespace olvane::storeserver
{
/** The store's HTTP interface: matches a request to its endpoint, checks the access token, and
    turns the request into a call of the store (or serves a file). */
class StoreRoutes
{
public:
    /** serverEnding: true once the server stops; a file being sent then ends its body. */
    StoreRoutes (Store&, Controls&, const std::atomic<bool>& serverEnding);

    void handle (const httplib::Request&, httplib::Response&);

private:
    struct Call
    {
        const httplib::Request& request;
        httplib::Response& response;
        std::vector<std::string> args;      // the parts of the path the route captures
        std::string account;                // the signed-in account
    };

    struct Route
    {
        std::string method;
        std::regex path;
        bool needsToken;
        std::function<void (Call&)> run;
    };

    Store& store;
    Controls& controls;
    const std::atomic<bool>& serverEnding;
    std::vector<Route> routes;

    void add (const std::string& method, const std::string& path, std::function<void (Call&)>, bool needsToken = true);

    void login (Call&);
    void download (Call&);
    void serveFile (Call&, const ProductFile&);
    void serveMedia (Call&, const std::optional<Store::Media>&);
    void upload (Call&);
};

} // namespace olvane::storeserver

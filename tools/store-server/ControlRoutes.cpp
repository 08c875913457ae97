/*
 * Answers the HTTP requests that steer the server while it runs. handle matches method and path:
 * GET routes report counters and the log, POST routes take a JSON object and change the store, the
 * controls or the log. load and addRule check their input and return a reply, which handle sends.
 * The three objects are held by reference and must outlive this one.
 */
#include "ControlRoutes.h"

#include "StoreServer.h"

namespace olvane::storeserver
{
ControlRoutes::ControlRoutes (Store& storeToUse, Controls& controlsToUse, RequestLog& logToUse)
    : store (storeToUse), controls (controlsToUse), log (logToUse)
{
}

void ControlRoutes::handle (const httplib::Request& request, httplib::Response& response)
{
    const auto& path = request.path;
    const bool get = request.method == "GET", post = request.method == "POST";

    if (get && path == "/__control/ping")
        return send (response, { 200, Json { { "ok", true }, { "products", store.productCount() } } });

    if (get && path == "/__control/log")
        return send (response, { 200, log.toJson() });

    if (get && path == "/__control/stall")
        return send (response, { 200, Json { { "begun", controls.stallsBegun() }, { "ended", controls.stallsEnded() } } });

    if (! post)
        return send (response, messageReply (404, "Not found."));

    // An empty body counts as an empty object, so commands without arguments need none. This check
    // precedes the path match: a malformed body gets 400 even on an unknown path.
    auto body = parseJson (request.body.empty() ? "{}" : request.body);

    if (! body || ! body->is_object())
        return send (response, messageReply (400, "The body must be a JSON object."));

    const Reply done { 200, Json { { "ok", true } } };

    // value() falls back to its default for an absent key but throws for a wrong type, such as
    // "times": "two". Arguments are read before the setter is called, so such a request changes
    // nothing.
    try
    {
        if (path == "/__control/load")
            return send (response, load (*body));

        if (path == "/__control/rules")
            return send (response, addRule (*body));

        // The comma operator makes the change before the reply goes out, so a client that has its
        // answer can rely on the new setting.
        if (path == "/__control/rules/clear")
            return controls.clearRules(), send (response, done);

        if (path == "/__control/range")
            return controls.setRangeEnabled (body->value ("enabled", true)), send (response, done);

        // value() returns the type of its default; the LL keeps offsets beyond 32 bits, such as
        // 3000000000, whole.
        if (path == "/__control/cut")
            return controls.setCut (body->value ("after_bytes", -1LL), body->value ("times", 0)), send (response, done);

        if (path == "/__control/stall")
            return controls.setStall (body->value ("after_bytes", -1LL), body->value ("ms", 0), body->value ("times", 0)), send (response, done);

        if (path == "/__control/stall/end")
            return controls.endStalls(), send (response, done);

        if (path == "/__control/prepare")
            return controls.setPrepareReplies (body->value ("replies", 0)), send (response, done);

        if (path == "/__control/log/clear")
            return log.clear(), send (response, done);

        // The store is not touched here: data from an earlier load stays.
        if (path == "/__control/reset")
            return controls.reset(), log.clear(), send (response, done);
    }
    catch (const Json::exception& error)
    {
        return send (response, messageReply (400, std::string ("A value has the wrong type: ") + error.what()));
    }

    send (response, messageReply (404, "Not found."));
}

Reply ControlRoutes::load (const Json& body)
{
    ServerOptions options;
    options.dataFolder = body.value ("data", "");
    options.pageSize = body.value ("page_size", 0);
    options.syntheticProducts = body.value ("synthetic_products", 0);

    if (options.dataFolder.empty() || options.pageSize < 0 || options.syntheticProducts < 0)
        return messageReply (400, "Give \"data\" (a folder) and, if wanted, \"page_size\" and \"synthetic_products\" (not negative).");

    try
    {
        // The new data set is prepared in full before replaceData is called, so a DataError while
        // preparing leaves the current data in place.
        store.replaceData (prepareDataSet (options));
    }
    catch (const DataError& error)
    {
        return messageReply (400, error.what());
    }

    return { 200, Json { { "products", store.productCount() } } };
}

Reply ControlRoutes::addRule (const Json& body)
{
    Controls::Rule rule;
    rule.method = body.value ("method", "");
    rule.path = body.value ("path", "");
    rule.status = body.value ("status", 0);
    rule.delayMs = body.value ("delay_ms", 0);
    rule.pauseMs = body.value ("pause_ms", 0);
    rule.times = body.value ("times", 0);

    // A string is used as it is, without quotes; any other value becomes its JSON text, so {"ok":
    // false} is sent as {"ok":false}.
    if (body.contains ("body"))
        rule.body = body["body"].is_string() ? body["body"].get<std::string>() : body["body"].dump();

    // 0 stands for no status given. A rule must still do something: a path with "delay_ms" 200
    // passes, a path alone is refused, and so is status 99.
    bool statusOk = rule.status == 0 || (rule.status >= 100 && rule.status <= 599);

    if (rule.path.empty() || ! statusOk || rule.delayMs < 0 || rule.pauseMs < 0 || rule.times < 0
        || (rule.status == 0 && rule.delayMs == 0 && rule.pauseMs == 0))
        return messageReply (400, "A rule needs a \"path\" and a \"status\" (100 to 599), a \"delay_ms\" or a \"pause_ms\".");

    return { 200, Json { { "id", controls.addRule (rule) } } };
}

} // namespace olvane::storeserver

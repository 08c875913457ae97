#include "StoreServer.h"

#include <arpa/inet.h>

#include <chrono>

namespace olvane::storeserver
{
DataSet prepareDataSet (const ServerOptions& options)
{
    auto data = loadDataSet (options.dataFolder);
    addSyntheticProducts (data, options.syntheticProducts);

    if (options.pageSize > 0)
        data.pageSize = options.pageSize;

    return data;
}

bool isLoopbackAddress (const std::string& host)
{
    if (host == "localhost" || host == "::1")
        return true;

    in_addr address {};
    return inet_pton (AF_INET, host.c_str(), &address) == 1 && (ntohl (address.s_addr) >> 24) == 127;
}

StoreServer::StoreServer (const ServerOptions& options) : store (prepareDataSet (options))
{
    // The client keeps many connections open at once (request slots, three downloads, images),
    // and forced delays hold a thread each: more threads than httplib's default.
    http.new_task_queue = [] { return new httplib::ThreadPool (32); };

    // Downloads go to a slow reader that takes one chunk per pass of its loop.
    http.set_write_timeout (60, 0);

    http.set_pre_routing_handler ([] (const httplib::Request& request, httplib::Response&)
    {
        // The request is ours until the handler runs; httplib only hands it over as const.
        takeOverBodyAndRanges (const_cast<httplib::Request&> (request));
        return httplib::Server::HandlerResponse::Unhandled;
    });

    auto handler = [this] (const httplib::Request& request, httplib::Response& response) { dispatch (request, response); };
    http.Get (".*", handler);
    http.Post (".*", handler);
    http.Put (".*", handler);
    http.Patch (".*", handler);
    http.Delete (".*", handler);
    http.Options (".*", handler);
}

StoreServer::~StoreServer()
{
    stop();
}

int StoreServer::start (const std::string& host, int port)
{
    if (! isLoopbackAddress (host))
        throw std::invalid_argument ("the store stand-in listens on loopback addresses only, not on " + host);

    if (thread.joinable())
        throw std::runtime_error ("the server is already running");

    boundPort = port == 0 ? http.bind_to_any_port (host) : (http.bind_to_port (host, port) ? port : -1);

    if (boundPort <= 0)
        throw std::runtime_error ("cannot listen on " + host + ":" + std::to_string (port));

    listenerEnded = false;
    thread = std::thread ([this]
    {
        http.listen_after_bind();
        listenerEnded = true;
    });

    return boundPort;
}

void StoreServer::stop()
{
    if (! thread.joinable())
        return;

    // httplib ignores a stop that comes before its accept loop has begun.
    while (! http.is_running() && ! listenerEnded)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    http.stop();
    thread.join();
}

void StoreServer::dispatch (const httplib::Request& request, httplib::Response& response)
{
    if (startsWith (request.path, "/__control/"))
        return controlRoutes.handle (request, response);

    requestLog.add (request);

    if (auto rule = controls.takeRule (request.method, request.path))
    {
        if (rule->delayMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (rule->delayMs));

        if (rule->status != 0)
        {
            response.status = rule->status;

            if (rule->body.empty())
                return send (response, messageReply (rule->status, "Forced status " + std::to_string (rule->status) + "."));

            return response.set_content (rule->body, parseJson (rule->body) ? "application/json" : "text/plain");
        }
    }

    storeRoutes.handle (request, response);
}

} // namespace olvane::storeserver

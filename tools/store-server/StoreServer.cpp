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

    // A reply goes out as two writes (head, then body): with Nagle's rule the body waits for the
    // client's delayed acknowledgement of the head, some 40 ms a request. And a kept connection
    // serves many requests, as a real server's does, not httplib's default of five.
    http.set_tcp_nodelay (true);
    http.set_keep_alive_max_count (1000);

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

    {
        std::lock_guard<std::mutex> guard (stopLock);
        stopping = true;
    }

    ending = true;

    stopSignal.notify_all();
    http.stop();
    thread.join();
}

void StoreServer::dispatch (const httplib::Request& request, httplib::Response& response)
{
    if (startsWith (request.path, "/__control/"))
        return controlRoutes.handle (request, response);

    requestLog.add (request);

    auto rule = controls.takeRule (request.method, request.path);

    if (rule && rule->delayMs > 0)
    {
        std::unique_lock<std::mutex> guard (stopLock);
        stopSignal.wait_for (guard, std::chrono::milliseconds (rule->delayMs), [this] { return stopping; });
    }

    if (rule && rule->status != 0)
    {
        response.status = rule->status;

        if (rule->body.empty())
            send (response, messageReply (rule->status, "Forced status " + std::to_string (rule->status) + "."));
        else
            response.set_content (rule->body, parseJson (rule->body) ? "application/json" : "text/plain");
    }
    else
    {
        storeRoutes.handle (request, response);
    }

    if (rule && rule->pauseMs > 0 && response.body.size() >= 2)
        pauseBodyHalfway (response, rule->pauseMs);
}

void StoreServer::pauseBodyHalfway (httplib::Response& response, int pauseMs)
{
    auto body = std::make_shared<std::string> (std::move (response.body));
    response.body.clear();

    auto type = response.get_header_value ("Content-Type");
    response.headers.erase ("Content-Type");
    const auto half = body->size() / 2;

    response.set_content_provider (body->size(), type, [this, body, half, pauseMs] (std::size_t offset, std::size_t length, httplib::DataSink& sink)
    {
        if (offset == half)
        {
            std::unique_lock<std::mutex> guard (stopLock);
            stopSignal.wait_for (guard, std::chrono::milliseconds (pauseMs), [this] { return stopping; });
        }

        const auto end = offset < half ? half : body->size();
        return sink.write (body->data() + offset, std::min (length, end - offset));
    });
}

} // namespace olvane::storeserver

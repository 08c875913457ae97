#pragma once

#include <condition_variable>
#include <mutex>

#include "ControlRoutes.h"
#include "StoreRoutes.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace olvane::storeserver
{
/** What a server starts with. */
struct ServerOptions
{
    std::filesystem::path dataFolder;
    int syntheticProducts = 0;
    int pageSize = 0;   // 0: the data set's own
};

/** Reads the data folder and adds what the options ask for; throws DataError. */
DataSet prepareDataSet (const ServerOptions&);

/** Whether an address to listen on is this machine's loopback (127.0.0.0/8, ::1 or "localhost"). */
bool isLoopbackAddress (const std::string& host);

/** The local stand-in of the store server: store routes, control routes and the request log over
    one HTTP server, usable in-process or from the olvane-store-server program. */
class StoreServer
{
public:
    /** Loads the data at once; throws DataError when it cannot. */
    explicit StoreServer (const ServerOptions&);
    ~StoreServer();

    /** Binds to host:port (port 0 picks a free one) and serves on threads of its own. Returns the
        port. Throws std::invalid_argument for an address that is not loopback and
        std::runtime_error when it cannot bind. */
    int start (const std::string& host = "127.0.0.1", int port = 0);

    /** Stops serving and waits for the server thread; safe to call twice. */
    void stop();

    int port() const { return boundPort; }

    Store& getStore() { return store; }
    Controls& getControls() { return controls; }
    RequestLog& getRequestLog() { return requestLog; }

private:
    Store store;
    Controls controls;
    RequestLog requestLog;

    // Set once stop() begins: a download still being sent ends there, so stopping never waits for
    // a client that reads slowly or not at all.
    std::atomic<bool> ending { false };
    StoreRoutes storeRoutes { store, controls, ending };
    ControlRoutes controlRoutes { store, controls, requestLog };
    httplib::Server http;
    std::thread thread;
    std::atomic<bool> listenerEnded { false };

    // Forced delays wait on this, so that stopping the server never waits for them to run out.
    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopping = false;
    int boundPort = 0;

    void dispatch (const httplib::Request&, httplib::Response&);

    /** Sends the first half of the reply's body, then holds the rest back for a while. */
    void pauseBodyHalfway (httplib::Response&, int pauseMs);
};

} // namespace olvane::storeserver

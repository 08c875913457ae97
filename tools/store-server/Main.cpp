// olvane-store-server: the local stand-in of the store server, for tests and the demo.
#include "StoreServer.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <unistd.h>

using namespace olvane::storeserver;

namespace
{
const char* const usage =
    "usage: olvane-store-server [options]\n"
    "  --port N                 port on 127.0.0.1; 0 (the default) picks a free one\n"
    "  --host ADDRESS           loopback address to listen on (default 127.0.0.1)\n"
    "  --data DIR               data folder (default: the demo store)\n"
    "  --synthetic-products N   add N generated products to the catalog\n"
    "  --page-size N            items per page (default: the data folder's)\n"
    "  --exit-on-stdin-eof      stop when standard input closes (for test harnesses)\n"
    "The first line on standard output is \"listening on ADDRESS:PORT\".\n";

/** A count given on the command line; -1 when the text is not one. */
int count (const char* text)
{
    // The upper bound keeps the cast to int in range. "8080" gives 8080, while "-5", "12x" and
    // "2000000000" all give -1.
    auto value = parseInteger (text);
    return value && *value >= 0 && *value <= 1000000000 ? (int) *value : -1;
}
} // namespace

// Exit codes: 0 after a normal stop or the help text, 1 when the server throws, 2 for a bad
// command line.
int main (int argc, char** argv)
{
    ServerOptions options;
    options.dataFolder = OLVANE_DEMO_STORE_DIR;
    std::string host = "127.0.0.1";
    int port = 0;
    bool exitOnStdinEof = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Looks one argument ahead without consuming it; null when the option is the last one. A
        // missing or non-numeric value leaves number at -1, which fails the range tests below.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const int number = value != nullptr ? count (value) : -1;

        // Options that take no value are handled before the check for one and before the extra
        // step of i, so the argument after them is still read as an option.
        if (option == "--exit-on-stdin-eof")
        {
            exitOnStdinEof = true;
            continue;
        }

        if (option == "--help" || option == "-h")
        {
            std::cout << usage;
            return 0;
        }

        if (value == nullptr)
        {
            std::cerr << "olvane-store-server: " << option << " needs a value\n" << usage;
            return 2;
        }

        ++i;

        // Each numeric test includes its range, so "--port 70000" or "--page-size 0" falls through
        // to the error at the end of the chain.
        if (option == "--data")
            options.dataFolder = value;
        else if (option == "--host")
            host = value;
        else if (option == "--port" && number >= 0 && number <= 65535)
            port = number;
        else if (option == "--synthetic-products" && number >= 0)
            options.syntheticProducts = number;
        else if (option == "--page-size" && number > 0)
            options.pageSize = number;
        else
        {
            std::cerr << "olvane-store-server: bad option " << option << " " << value << "\n" << usage;
            return 2;
        }
    }

    if (! isLoopbackAddress (host))
    {
        std::cerr << "olvane-store-server: refusing to listen on " << host << ": loopback addresses only\n";
        return 2;
    }

    // Every thread started from here on leaves these signals to the sigwait below.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal (SIGPIPE, SIG_IGN);

    try
    {
        StoreServer server (options);
        auto boundPort = server.start (host, port);
        // Prints the port really bound, which differs from the one asked for when that was 0.
        // std::endl flushes, so a harness reading a pipe sees the line at once.
        std::cout << "listening on " << host << ":" << boundPort << std::endl;

        // The reader discards its input until end of file or an error, then sends SIGTERM to its
        // own process. The signal is blocked, so it stays pending until sigwait takes it, and a
        // closed input stops the server the same way as a signal from outside.
        if (exitOnStdinEof)
        {
            std::thread ([]
            {
                char buffer[256];
                while (::read (STDIN_FILENO, buffer, sizeof (buffer)) > 0) {}
                ::kill (::getpid(), SIGTERM);
            }).detach();
        }

        int received = 0;
        sigwait (&signals, &received);
        server.stop();
    }
    catch (const std::exception& error)
    {
        std::cerr << "olvane-store-server: " << error.what() << "\n";
        return 1;
    }

    return 0;
}

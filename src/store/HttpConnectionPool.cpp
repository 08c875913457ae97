/*
 * Sets up a libcurl share handle and the mutexes it calls back for, so that streams on different
 * threads can use the same connections, addresses and TLS sessions. When the handle cannot be
 * made, share stays null.
 */
#include "store/HttpConnectionPool.h"

#include "store/HttpStream.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

struct HttpConnectionPool::Locks
{
    // Indexed by libcurl's own enum value, so a thread looking up an address does not block one
    // that is taking a connection.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> byKind;

    static void Lock (CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<Locks*> (self)->byKind[(size_t) data].lock();
    }

    static void Unlock (CURL*, curl_lock_data data, void* self)
    {
        static_cast<Locks*> (self)->byKind[(size_t) data].unlock();
    }
};

HttpConnectionPool::HttpConnectionPool()
    : locks (std::make_unique<Locks>())
{
    HttpStream::InitialiseCurl();
    auto* handle = curl_share_init();

    if (handle == nullptr)
        return;

    curl_share_setopt (handle, CURLSHOPT_LOCKFUNC, &Locks::Lock);
    curl_share_setopt (handle, CURLSHOPT_UNLOCKFUNC, &Locks::Unlock);
    curl_share_setopt (handle, CURLSHOPT_USERDATA, locks.get());

    // Connections for keep-alive; addresses and TLS sessions so that a new connection to the same
    // server skips the look-up and the full handshake.
    curl_share_setopt (handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt (handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt (handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    share = handle;
}

HttpConnectionPool::~HttpConnectionPool()
{
    // The destructor's body runs before the members go, so the mutexes still exist while libcurl
    // locks them during this clean-up.
    if (share != nullptr)
        curl_share_cleanup (static_cast<CURLSH*> (share));
}

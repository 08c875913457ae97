#pragma once

#include <memory>

/** The connections the store client keeps open between requests, so that the next request to
    the same server goes out on the connection the previous one used instead of opening another.
    Every HttpStream given the pool takes its connection from it and hands it back when its reply
    was read to the end (a reply abandoned halfway closes its connection instead).

    Threads: any thread may run a stream that uses the pool; libcurl takes the pool's locks (one
    per kind of shared data) around every use of it. The pool must outlive every stream made with
    it. */
class HttpConnectionPool
{
public:
    HttpConnectionPool();
    ~HttpConnectionPool();

    /** The libcurl share handle (CURLSH*), or nullptr when libcurl could not make one. */
    void* GetShareHandle() const noexcept       { return share; }

private:
    struct Locks;
    std::unique_ptr<Locks> locks;
    void* share = nullptr;

    HttpConnectionPool (const HttpConnectionPool&) = delete;
    HttpConnectionPool& operator= (const HttpConnectionPool&) = delete;
};

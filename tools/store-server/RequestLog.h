#pragma once

#include "HttpHelpers.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace olvane::storeserver
{
/** Every store request the server received, for tests to read back. Keeps the newest 10000, and
    the first megabyte of each body. */
class RequestLog
{
public:
    void add (const httplib::Request&);
    void clear();

    /** {"requests": [{"seq", "method", "path", "target", "query", "headers": [[name, value]...],
        "body", "body_base64", "body_size", "body_truncated"}...]}, oldest first. "path" is decoded,
        "target" and "query" are as sent; "body" is the body as text (bytes that are not UTF-8
        replaced), "body_base64" the exact bytes. */
    Json toJson() const;

private:
    struct Entry
    {
        std::uint64_t seq;
        std::string method, path, target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::size_t bodySize;
    };

    mutable std::mutex lock;
    std::deque<Entry> entries;
    std::uint64_t nextSeq = 1;
};

} // namespace olvane::storeserver

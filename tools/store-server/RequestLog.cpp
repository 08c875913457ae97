/*
 * Keeps a bounded list of received requests in memory and turns it into JSON on demand. One mutex
 * guards the list and the counter, so requests can be added while another thread reads or clears
 * them.
 */
#include "RequestLog.h"

namespace olvane::storeserver
{
namespace
{
constexpr std::size_t maxEntries = 10000;
constexpr std::size_t maxBody = 1 << 20;
} // namespace

void RequestLog::add (const httplib::Request& request)
{
    // Copies the request before taking the lock, so a large body does not hold up other threads.
    // The 0 is replaced below.
    Entry entry { 0, request.method, request.path, request.target, headerList (request),
                  request.body.substr (0, maxBody), request.body.size() };

    std::lock_guard guard (lock);
    // Numbered under the lock, so list order and number order agree.
    entry.seq = nextSeq++;
    entries.push_back (std::move (entry));

    if (entries.size() > maxEntries)
        entries.pop_front();
}

void RequestLog::clear()
{
    // nextSeq is left alone: numbers go on after a clear.
    std::lock_guard guard (lock);
    entries.clear();
}

Json RequestLog::toJson() const
{
    std::lock_guard guard (lock);
    Json list = Json::array();

    for (auto& entry : entries)
    {
        auto question = entry.target.find ('?');
        Json headers = Json::array();

        for (auto& [name, value] : entry.headers)
            headers.push_back ({ name, value });

        // A body of 2097152 bytes is kept as its first 1048576 and marked truncated.
        list.push_back ({ { "seq", entry.seq },
                          { "method", entry.method },
                          { "path", entry.path },
                          { "target", entry.target },
                          { "query", question == std::string::npos ? "" : entry.target.substr (question + 1) },
                          { "headers", headers },
                          { "body", entry.body },
                          { "body_base64", base64Encode (entry.body) },
                          { "body_size", entry.bodySize },
                          { "body_truncated", entry.body.size() < entry.bodySize } });
    }

    return { { "requests", list } };
}

} // namespace olvane::storeserver

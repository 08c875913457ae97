#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace olvane::storeserver
{
/** The faults and quirks tests ask the server for. Safe from any thread. */
class Controls
{
public:
    /** Forces a status and/or a delay on the requests whose method and path match. method: an
        HTTP method, or "" or "*" for any; path: a pattern in which "*" stands for any run of
        characters (the query is not part of it). times: how many requests it applies to, 0 for
        every one until cleared. A status of 0 only delays or pauses. */
    struct Rule
    {
        std::string method, path;
        int status = 0;
        int delayMs = 0;
        int pauseMs = 0;    // the body pauses this long halfway
        int times = 0;
        std::string body;   // the reply body of a forced status; empty: {"message": "Forced status N."}
    };

    int addRule (Rule);
    void clearRules();

    /** The newest rule that matches, used up by one; nothing when none matches. */
    std::optional<Rule> takeRule (const std::string& method, const std::string& path);

    /** Off: a Range request is answered 200 with the whole file. */
    void setRangeEnabled (bool);
    bool rangeEnabled() const;

    /** Product downloads close the connection after this many bytes of the body; times as for rules.
        A negative count turns the cut off. */
    void setCut (std::int64_t afterBytes, int times);

    /** For a download that starts now: where to cut it, if anywhere. */
    std::optional<std::uint64_t> takeCut();

    /** Product downloads pause for a while after this many bytes of the body, then go on (the
        pause ends early when the client goes); times as for rules. A negative count turns it off. */
    void setStall (std::int64_t afterBytes, int milliseconds, int times);

    struct Stall
    {
        std::uint64_t afterBytes = 0;
        int milliseconds = 0;
        std::uint64_t endsAfter = 0;    // the pause ends early once stallsEnded() passes this
    };

    /** Ends the pauses under way now, so a test can hold a download until it has seen what it
        waits for, not for a time. */
    void endStalls();
    std::uint64_t stallsEnded() const;

    /** A download's pause has begun: its body is held. A test that ends pauses waits for this
        first, as a request that has arrived may not have reached its pause yet. */
    void stallBegan();
    std::uint64_t stallsBegun() const;

    /** For a download that starts now: where and how long to pause it, if at all. */
    std::optional<Stall> takeStall();

    /** Downloads of products named by a prepare request are answered 202 ("still preparing")
        this many times each before the file comes. */
    void setPrepareReplies (int count);
    void productsPrepared (const std::vector<std::string>& ids);
    bool takePreparingReply (const std::string& id);

    /** Everything back to normal: no rules, ranges on, no cut, no stall, no 202 replies. */
    void reset();

private:
    mutable std::mutex lock;
    std::vector<std::pair<int, Rule>> rules;
    int nextRuleId = 1;
    bool ranges = true;
    std::int64_t cutAfter = -1;
    int cutTimes = 0;
    std::int64_t stallAfter = -1;
    int stallMs = 0, stallTimes = 0;
    std::uint64_t endedStalls = 0, begunStalls = 0;
    int prepareReplies = 0;
    std::map<std::string, int> preparing;
};

/** Whether text matches a pattern in which "*" stands for any run of characters. */
bool matchesPattern (const std::string& text, const std::string& pattern);

} // namespace olvane::storeserver

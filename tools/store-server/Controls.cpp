/*
 * Holds the faults a test has armed and hands them out one use at a time. The setters arm a fault;
 * the take methods return it and count its uses down under the same lock, so two requests arriving
 * together cannot both spend the last use. For rules, cuts and stalls, 0 uses means no limit, and
 * a negative byte count switches a cut or stall off.
 */
#include "Controls.h"

#include "HttpHelpers.h"

namespace olvane::storeserver
{
bool matchesPattern (const std::string& text, const std::string& pattern)
{
    std::size_t t = 0, p = 0, starAt = std::string::npos, textAtStar = 0;

    while (t < text.size())
    {
        if (p < pattern.size() && pattern[p] == '*')
        {
            starAt = p++;
            textAtStar = t;
        }
        else if (p < pattern.size() && pattern[p] == text[t])
        {
            ++p;
            ++t;
        }
        else if (starAt != std::string::npos)
        {
            p = starAt + 1;
            t = ++textAtStar;
        }
        else
        {
            return false;
        }
    }

    while (p < pattern.size() && pattern[p] == '*')
        ++p;

    return p == pattern.size();
}

int Controls::addRule (Rule rule)
{
    std::lock_guard guard (lock);
    // Ids keep counting up after clearRules() and reset(), so a cleared rule's id is not given to
    // a new one.
    rules.emplace_back (nextRuleId, std::move (rule));
    return nextRuleId++;
}

void Controls::clearRules()
{
    std::lock_guard guard (lock);
    rules.clear();
}

std::optional<Controls::Rule> Controls::takeRule (const std::string& method, const std::string& path)
{
    std::lock_guard guard (lock);

    for (auto it = rules.rbegin(); it != rules.rend(); ++it)
    {
        auto& rule = it->second;
        bool anyMethod = rule.method.empty() || rule.method == "*";

        if ((! anyMethod && ! equalsIgnoringCase (rule.method, method)) || ! matchesPattern (path, rule.path))
            continue;

        // Copied first, as the erase below would leave the reference dangling.
        auto taken = rule;

        // next (it).base() is the forward iterator to this same element; it.base() would be one
        // past it.
        if (rule.times > 0 && --rule.times == 0)
            rules.erase (std::next (it).base());

        return taken;
    }

    return std::nullopt;
}

void Controls::setRangeEnabled (bool enabled)
{
    std::lock_guard guard (lock);
    ranges = enabled;
}

bool Controls::rangeEnabled() const
{
    std::lock_guard guard (lock);
    return ranges;
}

void Controls::setCut (std::int64_t afterBytes, int times)
{
    std::lock_guard guard (lock);
    cutAfter = afterBytes;
    cutTimes = times;
}

std::optional<std::uint64_t> Controls::takeCut()
{
    std::lock_guard guard (lock);

    if (cutAfter < 0)
        return std::nullopt;

    auto at = (std::uint64_t) cutAfter;

    if (cutTimes > 0 && --cutTimes == 0)
        cutAfter = -1;

    return at;
}

void Controls::setStall (std::int64_t afterBytes, int milliseconds, int times)
{
    std::lock_guard guard (lock);
    stallAfter = afterBytes;
    stallMs = milliseconds;
    stallTimes = times;
}

std::optional<Controls::Stall> Controls::takeStall()
{
    std::lock_guard guard (lock);

    if (stallAfter < 0)
        return std::nullopt;

    // Takes along the number of endings so far: endStalls() lifts the count past it and ends this
    // pause, but not one taken later.
    Stall stall { (std::uint64_t) stallAfter, stallMs, endedStalls };

    if (stallTimes > 0 && --stallTimes == 0)
        stallAfter = -1;

    return stall;
}

void Controls::endStalls()
{
    std::lock_guard guard (lock);
    ++endedStalls;
}

std::uint64_t Controls::stallsEnded() const
{
    std::lock_guard guard (lock);
    return endedStalls;
}

void Controls::stallBegan()
{
    std::lock_guard guard (lock);
    ++begunStalls;
}

std::uint64_t Controls::stallsBegun() const
{
    std::lock_guard guard (lock);
    return begunStalls;
}

void Controls::setPrepareReplies (int count)
{
    std::lock_guard guard (lock);
    prepareReplies = count;
    preparing.clear();
}

void Controls::productsPrepared (const std::vector<std::string>& ids)
{
    std::lock_guard guard (lock);

    // Counts are set, not added, so naming a product again starts it over. A count of 0 is not
    // stored, which lets takePreparingReply() stop exactly at zero.
    for (auto& id : ids)
        if (prepareReplies > 0)
            preparing[id] = prepareReplies;
}

bool Controls::takePreparingReply (const std::string& id)
{
    std::lock_guard guard (lock);
    auto found = preparing.find (id);

    if (found == preparing.end())
        return false;

    if (--found->second == 0)
        preparing.erase (found);

    return true;
}

// The stall counters stay as they are: a pause under way compares them with the count it took, and
// a restart from 0 could leave later endings below it.
void Controls::reset()
{
    std::lock_guard guard (lock);
    rules.clear();
    ranges = true;
    cutAfter = -1;
    cutTimes = 0;
    stallAfter = -1;
    stallMs = 0;
    stallTimes = 0;
    prepareReplies = 0;
    preparing.clear();
}

} // namespace olvane::storeserver

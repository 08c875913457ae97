/*
 * Converts instants to local calendar fields and UTC offsets through localtime_r.
 */
#include "catalog/LocalTime.h"

namespace olvane::catalog
{
bool LocalTimeAt (juce::int64 ms, std::tm& local)
{
    // Rounds down on both sides of 1970: -1 and -1000 give -1, -1001 gives -2.
    auto seconds = (std::time_t) (ms >= 0 ? ms / 1000 : -((999 - ms) / 1000));
    local = {};
    return localtime_r (&seconds, &local) != nullptr;
}

juce::int64 UtcOffsetAt (juce::int64 ms)
{
    std::tm local;
    return LocalTimeAt (ms, local) ? (juce::int64) local.tm_gmtoff * 1000 : 0;
}

} // namespace olvane::catalog

#pragma once

#include <juce_core/juce_core.h>

#include <ctime>

namespace olvane::catalog
{
/** The local calendar fields of the second that holds an instant (milliseconds since 1970; times
    before 1970 round down to their second), with tm_gmtoff the UTC offset in force then.
    localtime_r, unlike mktime, does not read the system's time-zone file again on every call.
    False when the C library cannot convert the instant. */
bool LocalTimeAt (juce::int64 milliseconds, std::tm& local);

/** The UTC offset in force at an instant, in milliseconds (0 when it cannot be told). */
juce::int64 UtcOffsetAt (juce::int64 milliseconds);

} // namespace olvane::catalog

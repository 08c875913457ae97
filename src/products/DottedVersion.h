#pragma once

#include <juce_core/juce_core.h>

namespace olvane::products
{
/** Compares two dotted version texts component by component over the components both have
    ("1.2" and "1.2.7" are equal). A component is read as the decimal number its leading digits
    make (none gives 0); a part in double quotes is one component even when it holds dots.
    Returns a negative number when a is older, 0 when equal, positive when newer. */
int CompareDottedVersions (const juce::String& a, const juce::String& b);

} // namespace olvane::products

/*
 * Cuts a server-given name down to its last component and refuses what cannot serve as a file
 * name.
 */
#include "catalog/SafeFileName.h"

namespace olvane::catalog
{
juce::String SafeFileName (const juce::String& serverName)
{
    // A name that ends in a separator leaves nothing: "a/b/" becomes empty.
    auto name = serverName.fromLastOccurrenceOf ("/", false, false)
                          .fromLastOccurrenceOf ("\\", false, false)
                          .trim();

    if (name.isEmpty() || name == "." || name == ".." || name.getNumBytesAsUTF8() > 255)
        return {};

    for (auto t = name.getCharPointer(); ! t.isEmpty(); ++t)
        if (*t < 0x20 || *t == 0x7f)
            return {};

    return name;
}

} // namespace olvane::catalog

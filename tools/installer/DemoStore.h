#pragma once

#include <juce_core/juce_core.h>

namespace olvane::installer
{
/** Makes the data folder the store stand-in serves in the demo and the tests: a copy of the
    demo store in which the products' installers are real stand-in installers.

    The descriptions file maps store item ids to installer descriptions (InstallerManifest.h).
    Each of those items gets its installer packed into "files/" under the name its manifest entry
    gives ("file_name"), and the entry serves that file instead of filler bytes, so the item's
    "download_size" is the installer's size. Everything else is copied as it is. */
class DemoStore
{
public:
    static bool build (const juce::File& program, const juce::File& source, const juce::File& descriptions,
                       const juce::File& output, juce::String& error);
};

} // namespace olvane::installer

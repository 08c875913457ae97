#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace olvane::installer
{
/** Makes the data folder the store stand-in serves in the demo and the tests: a copy of the
    demo store in which the products' installers are real stand-in installers.

    Each descriptions file maps store item ids to installer descriptions (InstallerManifest.h); a
    later file's description of an id replaces an earlier one's, so a small file can vary a data
    set (the program's own installer in a newer version, say). Each described item gets its
    installer packed into "files/" under the name its manifest entry gives ("file_name"), and the
    entry serves that file instead of filler bytes, so the item's "download_size" is the
    installer's size. The item's "release_build" becomes the version its installer installs, so
    what the store announces is what the installer delivers. Everything else is copied as it is. */
class DemoStore
{
public:
    static bool build (const juce::File& program, const juce::File& source, const juce::Array<juce::File>& descriptions,
                       const juce::File& output, juce::String& error);

    /** Makes the preset packs of a built data folder real: the packs file maps store item ids to
        a pack, each an object of categories, each an object of preset names and the gain each
        preset sets (the knob of the framework's test module). Each pack becomes a zip archive of
        "<category>/<preset>.preset" files in the form the preset manager writes, under the name
        its manifest entry gives, and the entry serves that file instead of filler bytes. */
    static bool addPresetPacks (const juce::File& packs, const juce::File& output, juce::String& error);

    /** One preset file's bytes, as the preset manager writes it: a preset of the given name that
        sets the test module's gain. */
    static juce::MemoryBlock presetFile (const juce::String& name, const juce::String& category, double gain);
};

} // namespace olvane::installer

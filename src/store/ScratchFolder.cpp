#include "store/ScratchFolder.h"

#include <cstdlib>

namespace olvane::store
{
bool ScratchFolder::create (const juce::String& prefix)
{
    remove();

    auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);

    if (! temporary.isDirectory() && ! temporary.createDirectory())
        return false;

    // mkdtemp picks the name and makes the folder in one step, mode 0700: no other process can
    // have made it first or look inside.
    auto pattern = temporary.getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return false;

    folder = juce::File (juce::String (pattern));
    return true;
}

void ScratchFolder::remove()
{
    if (folder != juce::File())
        folder.deleteRecursively();

    folder = juce::File();
}

} // namespace olvane::store

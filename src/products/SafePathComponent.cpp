#include "products/SafePathComponent.h"

#include <sys/stat.h>

namespace olvane::products
{
namespace
{
    // lstat alone: juce::File::isSymbolicLink reads the link into a fresh 8 KB buffer each time,
    // which costs more than the rest of a product's detection.
    bool isSymbolicLinkCheaply (const juce::File& file)
    {
        struct stat info;
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    }
} // namespace

bool IsSafePathComponent (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    for (auto c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':')
            return false;

    return true;
}

juce::File ChildInside (const juce::File& parent, const juce::String& name)
{
    if (parent == juce::File() || ! IsSafePathComponent (name))
        return {};

    auto child = parent.getChildFile (name);

    if (! child.isAChildOf (parent))
        return {};

    // A link planted at the target would lead whatever is done there somewhere else.
    if (isSymbolicLinkCheaply (child) && ! child.getLinkedTarget().isAChildOf (parent.getLinkedTarget()))
        return {};

    return child;
}

} // namespace olvane::products

#include "products/SafePathComponent.h"

namespace olvane::products
{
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
    if (child.isSymbolicLink() && ! child.getLinkedTarget().isAChildOf (parent.getLinkedTarget()))
        return {};

    return child;
}

} // namespace olvane::products

#pragma once

#include <juce_core/juce_core.h>

namespace olvane::products
{
/** Whether a name the server sent may become one component of a path we create, copy into,
    delete or start from: not empty, not "." or "..", and free of "/", "\", ":", NUL and control
    characters. Blanks and other punctuation are fine. */
bool IsSafePathComponent (const juce::String& name);

/** parent/name when the name is a safe component and the result, resolved, still lies inside
    the parent; otherwise no file. Every target built from a server's name goes through this
    before anything is done with it. */
juce::File ChildInside (const juce::File& parent, const juce::String& name);

} // namespace olvane::products

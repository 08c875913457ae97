#pragma once

#include <juce_core/juce_core.h>

namespace olvane::products
{
/** The "PluginFiles" text of the product database: the paths joined with ",". A path holding ","
    or a double quote is written in double quotes, its quotes doubled, so that it reads back as
    one entry; other paths are written as they are, so older files read the same. */
juce::String JoinPluginFiles (const juce::StringArray& paths);
juce::StringArray SplitPluginFiles (const juce::String& text);

} // namespace olvane::products

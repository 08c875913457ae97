/*
 * Joins paths into one comma-separated text and splits it again in a single pass that tracks
 * whether it is inside quotes.
 */
#include "products/PluginFileList.h"

namespace olvane::products
{
juce::String JoinPluginFiles (const juce::StringArray& paths)
{
    juce::StringArray entries;

    for (auto& path : paths)
        entries.add (path.containsAnyOf (",\"") ? "\"" + path.replace ("\"", "\"\"") + "\"" : path);

    return entries.joinIntoString (",");
}

juce::StringArray SplitPluginFiles (const juce::String& text)
{
    juce::StringArray entries;

    // Without this return, empty text would give one empty entry instead of none.
    if (text.isEmpty())
        return entries;

    juce::String current;
    bool inQuotes = false;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        auto c = p.getAndAdvance();

        if (c == '"')
        {
            // p already stands past c, so *p is the next character: inside quotes, "" yields one
            // quote and stays inside.
            if (inQuotes && *p == '"')
            {
                current << '"';
                ++p;
            }
            else
            {
                inQuotes = ! inQuotes;
            }
        }
        else if (c == ',' && ! inQuotes)
        {
            entries.add (current);
            current.clear();
        }
        else
        {
            current << juce::String::charToString (c);
        }
    }

    // No comma follows the last entry, so it is added here.
    entries.add (current);
    return entries;
}

} // namespace olvane::products

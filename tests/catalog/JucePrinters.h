#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// Lets GoogleTest show JUCE texts and lists in failure messages instead of their bytes.
namespace juce
{
inline void PrintTo (const String& text, std::ostream* os)
{
    *os << text.quoted();
}

inline void PrintTo (const StringArray& list, std::ostream* os)
{
    StringArray quoted;

    for (auto& s : list)
        quoted.add (s.quoted());

    *os << "{ " << quoted.joinIntoString (", ") << " }";
}
} // namespace juce

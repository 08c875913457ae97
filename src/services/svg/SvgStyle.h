#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <vector>

/* The styles of an outside drawing as the program reads them (SvgReader.cpp): its style sheet and
   style lists, and paints, keywords and lengths written again as JUCE's SVG parser reads them.
   Message thread; no state beyond a sheet's. */
namespace olvane::services::svg
{
/** The style sheet: each class's property lists, in the order of the sheets. */
class StyleSheet
{
public:
    void addSheetsIn (const juce::XmlElement& e)
    {
        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
                continue;

            if (child->getTagNameWithoutNamespace() == "style")
                add (child->getAllSubText());
            else
                addSheetsIn (*child);
        }
    }

    /** The value an element's classes give a property, as CSS cascades it: of the lists of any of
        its classes that name it, the last in the sheets (a later sheet comes after an earlier one). */
    juce::String valueFor (const juce::String& classes, const juce::String& name) const
    {
        const juce::String* latest = nullptr;
        size_t latestAt = 0;

        for (auto& c : juce::StringArray::fromTokens (classes, " \t\r\n", ""))
            if (auto found = lists.find (c.toLowerCase()); found != lists.end())
                for (auto& [at, list] : found->second)
                    if (auto value = list.find (name); value != list.end() && value->second.isNotEmpty() && (latest == nullptr || at > latestAt))
                        latest = &value->second, latestAt = at;

        return latest != nullptr ? *latest : juce::String();
    }

    bool isEmpty() const noexcept { return lists.empty(); }

private:
    void add (const juce::String& text)
    {
        // Block by block, each read once.
        for (int at = 0;;)
        {
            const auto open = text.indexOfChar (at, '{');

            if (open < 0)
                break;

            const auto close = text.indexOfChar (open, '}');
            const auto selectors = text.substring (at, open);
            const auto body = text.substring (open + 1, close < 0 ? text.length() : close);
            const auto properties = StyleList (body);
            const auto place = blocks++;

            for (auto& selector : juce::StringArray::fromTokens (selectors, ",", ""))
            {
                const auto last = juce::StringArray::fromTokens (selector.trim(), " \t\r\n", "");

                if (! last.isEmpty() && last[last.size() - 1].startsWithChar ('.'))
                    lists[last[last.size() - 1].substring (1).toLowerCase()].emplace_back (place, properties);
            }

            if (close < 0)
                break;

            at = close + 1;
        }
    }

public:
    /** A style list ("name: value; ...") as its properties. */
    static std::map<juce::String, juce::String> StyleList (const juce::String& text)
    {
        std::map<juce::String, juce::String> properties;

        for (auto& item : juce::StringArray::fromTokens (text, ";", ""))
        {
            const auto name = item.upToFirstOccurrenceOf (":", false, false).trim();

            if (item.containsChar (':') && name.isNotEmpty())
                properties.emplace (name, item.fromFirstOccurrenceOf (":", false, false).trim());
        }

        return properties;
    }

private:
    std::map<juce::String, std::vector<std::pair<size_t, std::map<juce::String, juce::String>>>> lists;   // each with its block's place in the sheets
    size_t blocks = 0;
};

/** A colour or paint JUCE reads without reading outside text: a hexadecimal colour, a colour
    function's numbers, a colour's name, "none"; a reference through `reference`, which gives
    the written id or nothing. */
juce::String Paint (const juce::String& value, const std::function<juce::String (const juce::String&)>& reference);

/** One of the allowed keywords (as written there), else `otherwise`. */
juce::String Keyword (const juce::String& value, std::initializer_list<const char*> allowed, const char* otherwise);

/** Lengths in a list, each with its own unit ("1mm 2", "1-7-5"). */
std::vector<double> LengthList (const juce::String& text, double whole);
} // namespace olvane::services::svg

#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

/* The styles of an outside drawing as the program reads them (SvgReader.cpp): its style sheet and
   style lists, and paints, keywords and lengths written again as JUCE's SVG parser reads them.
   Message thread; no state beyond a sheet's. */
namespace olvane::services::svg
{
/** The style sheet, indexed once as it is read: for each class and property the value of the
    last block in the sheets that gives it, so that looking a property up costs the same however
    often a class is defined. Only the properties the reader asks for are kept: a block of many
    selectors costs no more per selector than those. */
class StyleSheet
{
public:
    explicit StyleSheet (std::set<juce::String> names) : wanted (std::move (names)) {}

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

    /** The value an element's classes give a property, as CSS cascades it: of the blocks of any of
        its classes that name it, the last in the sheets (a later sheet comes after an earlier one). */
    juce::String valueFor (const juce::StringArray& classes, const juce::String& name) const
    {
        const Given* latest = nullptr;

        for (auto& c : classes)
            if (auto found = byClass.find (c.toLowerCase()); found != byClass.end())
                if (auto value = found->second.find (name); value != found->second.end() && (latest == nullptr || value->second.place > latest->place))
                    latest = &value->second;

        return latest != nullptr ? latest->value : juce::String();
    }

    juce::String valueFor (const juce::String& classes, const juce::String& name) const
    {
        return valueFor (ClassesOf (classes), name);
    }

    static juce::StringArray ClassesOf (const juce::String& classes) { return juce::StringArray::fromTokens (classes, " \t\r\n", ""); }

    bool isEmpty() const noexcept { return byClass.empty(); }

private:
    struct Given
    {
        size_t place;           // its block's place in the sheets
        juce::String value;
    };

    void add (const juce::String& sheetText)
    {
        // Block by block, each read once, in bytes: a juce::String finds a place by counting
        // characters from its start.
        const auto text = sheetText.toStdString();

        for (size_t at = 0;;)
        {
            const auto open = text.find ('{', at);

            if (open == std::string::npos)
                break;

            const auto close = text.find ('}', open);
            const auto end = close == std::string::npos ? text.size() : close;
            const auto selectors = juce::String::fromUTF8 (text.data() + at, (int) (open - at));
            const auto body = juce::String::fromUTF8 (text.data() + open + 1, (int) (end - open - 1));
            std::vector<std::pair<juce::String, juce::String>> properties;

            for (auto& [name, value] : StyleList (body))
                if (value.isNotEmpty() && wanted.count (name) > 0)
                    properties.emplace_back (name, value);

            const auto place = blocks++;

            for (auto& selector : juce::StringArray::fromTokens (selectors, ",", ""))
            {
                const auto last = juce::StringArray::fromTokens (selector.trim(), " \t\r\n", "");

                if (last.isEmpty() || ! last[last.size() - 1].startsWithChar ('.'))
                    continue;

                auto& given = byClass[last[last.size() - 1].substring (1).toLowerCase()];

                for (auto& [name, value] : properties)
                    given[name] = { place, value };
            }

            if (close == std::string::npos)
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
    std::set<juce::String> wanted;
    std::map<juce::String, std::map<juce::String, Given>> byClass;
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

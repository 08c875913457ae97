#include "services/OutsideText.h"

#include <cstring>
#include <limits>

namespace olvane::services
{
std::optional<juce::String> TextFromUTF8 (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return juce::String();

    if (size > (size_t) std::numeric_limits<int>::max())
        return std::nullopt;

    auto* text = static_cast<const char*> (data);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return std::nullopt;

    return juce::String::fromUTF8 (text, (int) size);
}

bool IsParsableXml (const juce::String& text, int maxDepth)
{
    auto p = text.getCharPointer();
    int depth = 0;
    bool inDocument = false;

    // Steps over a construct that ends with `closing`; false when it never ends.
    auto skipPast = [&p] (const char* opening, int openingLength, const char* closing)
    {
        if (p.compareUpTo (juce::CharPointer_ASCII (opening), openingLength) != 0)
            return std::optional<bool>();

        p += openingLength;
        const auto end = p.indexOf (juce::CharPointer_ASCII (closing));

        if (end < 0)
            return std::optional<bool> (false);

        p += end + (int) std::strlen (closing);
        return std::optional<bool> (true);
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (auto skipped = skipPast ("<!--", 4, "-->"))
        {
            if (! *skipped)
                return false;

            continue;
        }

        if (auto skipped = skipPast ("<![CDATA[", 9, "]]>"))
        {
            if (! *skipped)
                return false;

            continue;
        }

        ++p;
        const auto first = *p;

        if (first == '!' || (first == '?' && inDocument))
            return false;

        // The end of the tag, stepping over quoted attribute values.
        juce::juce_wchar quote = 0, previous = 0;

        while (! p.isEmpty())
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }

            previous = c;
            ++p;
        }

        if (p.isEmpty())
            return false;

        ++p;

        if (first == '?')
            continue;

        inDocument = true;

        if (first == '/')
            depth = juce::jmax (0, depth - 1);
        else if (previous != '/' && ++depth > maxDepth)
            return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> ParseOutsideXml (const juce::String& text, int maxDepth, juce::String& problem)
{
    if (! IsParsableXml (text, maxDepth))
    {
        problem = "XML the parser cannot take safely";
        return {};
    }

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();

    if (document.getLastParseError().isNotEmpty())
    {
        problem = document.getLastParseError();
        return {};
    }

    if (xml == nullptr)
        problem = "no XML element";

    return xml;
}

} // namespace olvane::services

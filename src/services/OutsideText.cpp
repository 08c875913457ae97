#include "services/OutsideText.h"

#include "platform/OutsideBytes.h"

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

    // Zero bytes may only end the text: a reader that steps over one (JUCE's XML parser does, after
    // a broken character reference) would go on reading what follows it.
    auto length = (size_t) strnlen (text, size);

    for (auto i = length; i < size; ++i)
        if (text[i] != 0)
            return std::nullopt;

    // JUCE's own test lets overlong forms, surrogates and code points past U+10FFFF through, and
    // its strings then copy past their end.
    if (! olvane::platform::IsStrictUTF8 (text, length))
        return std::nullopt;

    return juce::String::fromUTF8 (text, (int) length);
}

bool IsParsableXml (const juce::String& text, int maxDepth)
{
    // The walk accepts a plain form only, in which it and JUCE's parser cannot disagree about
    // where a tag, a comment or a quoted value ends: every "<" outside comments and CDATA sections
    // begins a tag, a closing tag, or (before the first element) a processing instruction, and no
    // "<" stands inside a tag or its quoted values (JUCE's own writer escapes it there).
    auto p = text.getCharPointer();
    int depth = 0;
    bool inDocument = false, hasDocumentType = false;

    // Steps over a construct that ends with `closing`; false when it never ends.
    auto skipPast = [&p] (const char* closing)
    {
        const auto end = p.indexOf (juce::CharPointer_ASCII (closing));

        if (end < 0)
            return false;

        p += end + (int) std::strlen (closing);
        return true;
    };

    // Every "&" begins a reference JUCE's parser reads the way this walk does. After a character
    // reference that does not end in ";" within its digits, the parser steps over the next
    // character, which may be the end of the text. A name it does not know it takes, up to the
    // next ";" wherever that is, as text, and text that begins with "<" it parses again as XML,
    // where the walk never looked: a name is therefore a plain one, ended by ";".
    auto referenceIsSound = [] (juce::CharPointer_UTF8 at)
    {
        ++at;

        if (*at == '#')
        {
            ++at;
            const bool hex = *at == 'x' || *at == 'X';

            if (hex)
                ++at;

            int digits = 0;

            for (; digits < (hex ? 8 : 12); ++digits, ++at)
                if (hex ? juce::CharacterFunctions::getHexDigitValue (*at) < 0 : ! juce::CharacterFunctions::isDigit (*at))
                    break;

            return digits > 0 && *at == ';';
        }

        constexpr int longestName = 64;

        if (! (juce::CharacterFunctions::isLetter (*at) || *at == '_' || *at == ':'))
            return false;

        for (int length = 0; length <= longestName; ++length, ++at)
        {
            const auto c = *at;

            if (c == ';')
                return true;

            if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == ':' || c == '-' || c == '.'))
                return false;
        }

        return false;
    };

    while (! p.isEmpty())
    {
        if (*p == '&' && ! referenceIsSound (p))
            return false;

        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
        {
            p += 4;

            if (! skipPast ("-->"))
                return false;

            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
        {
            p += 9;

            if (! skipPast ("]]>"))
                return false;

            continue;
        }

        // A document type before the first element that names an external definition only (as SVG
        // editors write): JUCE ends it at the first ">" when no "<" comes before, reads no external
        // definition from text, and without an internal subset there is nothing to expand.
        if (p.compareUpTo (juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0 && ! inDocument && ! hasDocumentType)
        {
            p += 9;
            hasDocumentType = true;

            while (! p.isEmpty() && *p != '>')
            {
                if (*p == '<' || *p == '[')
                    return false;

                ++p;
            }

            if (p.isEmpty())
                return false;

            ++p;
            continue;
        }

        ++p;

        if (*p == '?')
        {
            if (inDocument || ! skipPast ("?>"))
                return false;

            continue;
        }

        const bool closing = *p == '/';

        if (closing)
            ++p;

        // A declaration, or a "<" that begins no name: nothing JUCE should meet.
        if (! (juce::CharacterFunctions::isLetter (*p) || *p == '_' || *p == ':'))
            return false;

        inDocument = true;
        juce::juce_wchar quote = 0, previous = 0;

        for (;; ++p)
        {
            const auto c = *p;

            if (c == 0 || c == '<' || (c == '&' && ! referenceIsSound (p)))
                return false;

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
        }

        ++p;

        if (closing)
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

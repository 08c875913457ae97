#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace olvane::services
{
/** Bytes from outside (a file, another process) as text, when they are well-formed UTF-8
    (olvane::platform::IsStrictUTF8) and hold no zero byte but at their end; nothing otherwise.
    juce::String::fromUTF8 copies whatever it is given, and a sequence cut short at the end of the
    bytes then makes every walk of the text (the XML parser's among them) read past the text's end. */
std::optional<juce::String> TextFromUTF8 (const void* data, size_t size);

/** Whether JUCE's XML parser may read the text: no declaration of entities (which expand without
    bound), so no document type but one before the first element that names an external definition
    only (which JUCE never reads from text), no processing instruction after the first element begins (the
    parser loops for ever on one followed by text), elements nested at most maxDepth deep (the
    parser recurses once per level), and a plain form in which this walk and the parser agree on
    where each tag ends: every "<" outside comments and CDATA sections begins a tag, and none stands
    inside a tag or its quoted values; and every "&" begins a reference of a plain form: a
    character reference of decimal or hexadecimal digits, or a name of name characters, ended by
    ";" (the parser takes an unknown name, up to any ";", as text, and parses such text that
    begins with "<" again as XML).
    Linear in the text. */
bool IsParsableXml (const juce::String& text, int maxDepth);

/** The document element of XML text from outside, parsed by JUCE once IsParsableXml allows it;
    null when refused or when the parser reports an error, with the reason in problem. */
std::unique_ptr<juce::XmlElement> ParseOutsideXml (const juce::String& text, int maxDepth, juce::String& problem);

} // namespace olvane::services

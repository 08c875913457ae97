// An outside drawing as JUCE draws it: the text is read by the program's own reader into its model
// (SvgModel.h), measured there, and JUCE's SVG parser reads only the document the program writes
// from it.
#include "services/svg/OutsideSvg.h"

#include "services/OutsideText.h"
#include "services/svg/SvgModel.h"

#include <cstring>

namespace olvane::services
{
namespace
{
/** Whether a text holds a number whose exponent has more than eight digits: JUCE's number reader
    keeps the exponent in an int, which overflows past nine. */
bool svgHasOverlongExponent (const char* text, size_t size)
{
    for (size_t i = 1; i < size; ++i)
    {
        if ((text[i] != 'e' && text[i] != 'E') || ! (juce::CharacterFunctions::isDigit (text[i - 1]) || text[i - 1] == '.'))
            continue;

        auto j = i + 1;

        if (j < size && (text[j] == '+' || text[j] == '-'))
            ++j;

        while (j < size && text[j] == '0')
            ++j;

        size_t digits = 0;

        for (; j < size && juce::CharacterFunctions::isDigit (text[j]); ++j)
            ++digits;

        if (digits > 8)
            return true;
    }

    return false;
}

} // namespace

std::unique_ptr<juce::Drawable> DrawingFromOutsideSvg (const void* data, size_t size, juce::String& problem)
{
    auto* bytes = static_cast<const char*> (data);

    // A byte-order mark, as some editors write it, is no part of the text.
    if (bytes != nullptr && size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    const auto text = TextFromUTF8 (bytes, size);

    if (! text)
    {
        problem = "the drawing is not UTF-8 text";
        return {};
    }

    if (svgHasOverlongExponent (bytes, size))
    {
        problem = "the drawing holds a number whose exponent is out of range";
        return {};
    }

    const auto document = ParseOutsideXml (*text, svg::maxDepth, problem);

    if (document == nullptr)
        return {};

    if (! document->hasTagNameIgnoringNamespace ("svg"))
    {
        problem = "the document is not a drawing";
        return {};
    }

    auto model = svg::ReadDrawing (*document, problem);

    if (! model)
        return {};

    switch (svg::MeasureDrawing (*model))
    {
        case svg::Verdict::fits:
            break;

        case svg::Verdict::tooLong:
            problem = "the drawing's shapes, their copies and gradients would take too long to build";
            return {};

        case svg::Verdict::outOfRange:
            problem = "the drawing's coordinates lie out of range";
            return {};
    }

    if (! model->leftOut.isEmpty())
        juce::Logger::writeToLog ("Drawing: left out: " + model->leftOut.joinIntoString (", "));

    const auto written = svg::WriteDrawing (*model);
    return juce::Drawable::createFromSVG (*written);
}

} // namespace olvane::services

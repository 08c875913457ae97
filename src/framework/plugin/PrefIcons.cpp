/*
 * Builds preference-page icons as SVG text at run time, so no image files are needed. Create asks
 * GetSvg for the text, GetSvg asks symbolFor for the page's symbol and sets it on a backdrop
 * coloured by state, and JUCE parses the result into a drawable. An unknown page passes through as
 * a null symbol, then an empty string, then a null drawable.
 */
#include "framework/plugin/PrefIcons.h"

namespace preficons
{
// Each symbol is drawn in white inside the 23-pixel backdrop, so it reads on both backdrops.
const char* symbolFor (const juce::String& page)
{
    // Matching is exact and case-sensitive, so a renamed page loses its icon until its name is
    // changed here too.
    if (page == "General")
        return "<circle cx='14.5' cy='14.5' r='3.2' fill='none' stroke='#ffffff' stroke-width='1.6'/>"
               "<path d='M14.5 6.5v3M14.5 19.5v3M6.5 14.5h3M19.5 14.5h3M8.8 8.8l2.1 2.1M18.1 18.1l2.1 2.1"
               "M8.8 20.2l2.1-2.1M18.1 10.9l2.1-2.1' stroke='#ffffff' stroke-width='1.8' stroke-linecap='round'/>";

    if (page == "Interface")
        return "<rect x='8' y='9' width='13' height='11' rx='1.5' fill='none' stroke='#ffffff' stroke-width='1.4'/>"
               "<path d='M10 13h9M10 17h9' stroke='#ffffff' stroke-width='1.2'/>"
               "<circle cx='13' cy='13' r='1.4' fill='#ffffff'/><circle cx='17' cy='17' r='1.4' fill='#ffffff'/>";

    if (page == "Account")
        return "<circle cx='14.5' cy='11.5' r='3.4' fill='#ffffff'/>"
               "<path d='M8.2 21.5c0.6-3.6 3.2-5.4 6.3-5.4s5.7 1.8 6.3 5.4z' fill='#ffffff'/>";

    if (page == "Cables")
        return "<path d='M9 18c0-7 11-7 11 0' fill='none' stroke='#ffffff' stroke-width='1.8' stroke-linecap='round'/>"
               "<circle cx='9' cy='19' r='2' fill='#ffffff'/><circle cx='20' cy='19' r='2' fill='#ffffff'/>";

    if (page == "Audio/MIDI")
        return "<path d='M8 13h3l4-3.5v10l-4-3.5H8z' fill='#ffffff'/>"
               "<path d='M17.5 11.5c1.4 1.6 1.4 4.4 0 6M19.5 9.5c2.6 2.8 2.6 7.2 0 10' fill='none' stroke='#ffffff'"
               " stroke-width='1.3' stroke-linecap='round'/>";

    return nullptr;
}
} // namespace preficons

juce::String PrefIcons::GetSvg (const juce::String& page, int state)
{
    const auto* symbol = preficons::symbolFor (page);

    if (symbol == nullptr)
        return {};

    // Any state other than normal takes the highlight colour, so over and down look the same. The
    // circle of radius 11.5 around 14.5 spans 3 to 26 of the 29 units.
    const juce::String backdrop = state == normal ? normalBackdrop : highlightBackdrop;

    return "<svg xmlns='http://www.w3.org/2000/svg' width='29' height='29' viewBox='0 0 29 29'>"
           "<circle cx='14.5' cy='14.5' r='11.5' fill='" + backdrop + "'/>"
           + juce::String (symbol) + "</svg>";
}

std::unique_ptr<juce::Drawable> PrefIcons::Create (const juce::String& page, int state)
{
    const auto svg = GetSvg (page, state);

    // Stops here for a page without a symbol, so JUCE is never given empty data to parse.
    if (svg.isEmpty())
        return {};

    return juce::Drawable::createFromImageData (svg.toRawUTF8(), svg.getNumBytesAsUTF8());
}

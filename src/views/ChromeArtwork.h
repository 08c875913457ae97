#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The drawings of the bars and columns around the product list, held as SVG text.

    Each function returns one SVG document in the colours given, so a button's normal, hover and
    pressed pictures come from one drawing. The view boxes are fixed: buttons size themselves from
    them. Colours are written as "#rrggbb" (alpha is ignored). Any thread; nothing is cached.
*/
namespace ChromeArtwork
{
/** Parses SVG text into a drawable; null when the text is not a usable SVG document. */
std::unique_ptr<juce::Drawable> parse (const juce::String& svg);

/** "#rrggbb" of a colour. */
juce::String hex (juce::Colour colour);

//==============================================================================
// The product list toolbar
juce::String refresh (juce::Colour arrows);                        ///< 0 0 70 70
juce::String bulkPlate (juce::Colour plate);                       ///< 0 0 160 32
juce::String menuDots (juce::Colour dots);                         ///< 0 0 30 30

//==============================================================================
// The side navigation: views 1, 3, 4, 5, 7 and 8 (Sales); any other view gives the All icon.
juce::String viewIcon (int view, juce::Colour colour);
juce::Rectangle<float> viewIconBox (int view);

//==============================================================================
// The control toolbar
juce::String emblem();                                             ///< 0 0 50 86
juce::String wordmark();                                           ///< 0 0 238 28
juce::String gear (juce::Colour colour);                           ///< 0 0 70 70
juce::String help (juce::Colour colour);                           ///< 0 0 70 70
juce::String cart (juce::Colour colour);                           ///< 0 0 70 70
juce::String user (juce::Colour colour);                           ///< 0 0 70 70
juce::String updatePill (juce::Colour plate, juce::Colour lettering);   ///< 0 0 100 29.83

//==============================================================================
// The notifications banner
juce::String bannerClose (juce::Colour mark);                      ///< 0 0 30 30
juce::String arrow (bool pointsLeft, juce::Colour colour);         ///< 0 0 30 30
juce::String textPlate (const juce::String& text, juce::Colour plate, juce::Colour lettering);  ///< 0 0 160 32

//==============================================================================
// The start-up animation, each 0 0 784 468
juce::String sceneBackground();
juce::String sceneGrid();
juce::String sceneStars();
juce::String sceneEmblem();
} // namespace ChromeArtwork

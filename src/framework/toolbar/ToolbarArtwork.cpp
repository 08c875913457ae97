/*
 * Turns embedded SVG templates into finished pictures for each toolbar item, state and look, and
 * hands them out by item id. The pictures sit in one Library, built on first use: its constructor
 * runs fillIn over the template table, stores the results under keyOf, and makes the quality
 * discs, stars, activity light and shared raster picture beside them. GetPicture and its siblings
 * look up and return addresses inside that Library. LoadItemImages builds on those lookups to fill
 * a StateImageSet, while GetImageWidth reads the template table directly.
 */
#include "framework/toolbar/ToolbarArtwork.h"

#include "framework/toolbar/ToolbarItemId.h"
#include "ToolbarArtworkData.h"

#include <map>

namespace
{
// One palette for every button: the symbol brightens on hover and the background darkens
// while pushed; the edge is the one-pixel accent on the right that separates neighbours.
struct StateColours
{
    const char* background;
    const char* symbol;
};

// Indexed by state number, so the rows must keep the order of StateImageSet's normal, hover and
// pushed constants.
constexpr StateColours stateColours[] = {
    { "#24192f", "#79797a" },   // normal
    { "#24192f", "#a188b9" },   // hover
    { "#0d0318", "#d5bdef" },   // pushed
};

constexpr const char* edgeColour = "#67507e";

struct Template
{
    int itemId;
    const char* data;
    int size;
    int width;
};

// The items absent here, loadPresetId, convertPresetsId, testId and oversamplingQualityId, take
// their pictures from separate members of Library, and GetImageWidth answers for them before it
// searches this table.
const Template templates[] = {
    { newPresetId,        ToolbarArtworkData::newpreset_svg,        ToolbarArtworkData::newpreset_svgSize,        70 },
    { savePresetId,       ToolbarArtworkData::savepreset_svg,       ToolbarArtworkData::savepreset_svgSize,       64 },
    { previousPresetId,   ToolbarArtworkData::previouspreset_svg,   ToolbarArtworkData::previouspreset_svgSize,   27 },
    { nextPresetId,       ToolbarArtworkData::nextpreset_svg,       ToolbarArtworkData::nextpreset_svgSize,       27 },
    { undoId,             ToolbarArtworkData::undo_svg,             ToolbarArtworkData::undo_svgSize,             38 },
    { redoId,             ToolbarArtworkData::redo_svg,             ToolbarArtworkData::redo_svgSize,             38 },
    { settingsId,         ToolbarArtworkData::settings_svg,         ToolbarArtworkData::settings_svgSize,         38 },
    { zoomId,             ToolbarArtworkData::zoom_svg,             ToolbarArtworkData::zoom_svgSize,             38 },
    { midiLearnId,        ToolbarArtworkData::midilearn_svg,        ToolbarArtworkData::midilearn_svgSize,        38 },
    { mpeId,              ToolbarArtworkData::mpe_svg,              ToolbarArtworkData::mpe_svgSize,              38 },
    { tempoId,            ToolbarArtworkData::tempo_svg,            ToolbarArtworkData::tempo_svgSize,            134 },
    { transparencyId,     ToolbarArtworkData::transparency_svg,     ToolbarArtworkData::transparency_svgSize,     38 },
    { cableColorId,       ToolbarArtworkData::cablecolor_svg,       ToolbarArtworkData::cablecolor_svgSize,       38 },
    { showHideCablesId,   ToolbarArtworkData::cables_svg,           ToolbarArtworkData::cables_svgSize,           38 },
    { qwertyKeyboardId,   ToolbarArtworkData::qwertykeyboard_svg,   ToolbarArtworkData::qwertykeyboard_svgSize,   38 },
    { midiPanicId,        ToolbarArtworkData::midipanic_svg,        ToolbarArtworkData::midipanic_svgSize,        38 },
    { showCartId,         ToolbarArtworkData::showcart_svg,         ToolbarArtworkData::showcart_svgSize,         38 },
    { helpId,             ToolbarArtworkData::help_svg,             ToolbarArtworkData::help_svgSize,             38 },
    { updateAvailableId,  ToolbarArtworkData::updateavailable_svg,  ToolbarArtworkData::updateavailable_svgSize,  131 },
    { presetDisplayId,    ToolbarArtworkData::presetdisplay_svg,    ToolbarArtworkData::presetdisplay_svgSize,    275 },
};

const Template* findTemplate (int itemId)
{
    for (auto& t : templates)
        if (t.itemId == itemId)
            return &t;

    return nullptr;
}

juce::String textOf (const char* data, int size)
{
    return juce::String::fromUTF8 (data, size);
}

// The block holds the UTF-8 bytes without a terminating zero, so readers must go by getSize() and
// not treat it as a C string.
juce::MemoryBlock blockOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** The states an item draws: the tempo field has no pushed look; the others have three. */
int numStatesOf (int itemId)
{
    return itemId == tempoId ? 2 : 3;
}

// Picks the palette row by state and substitutes the shared placeholders first, then those of
// particular items. The state must be 0 to 2, since it indexes the colour tables unchecked; the
// Library loop keeps it there through numStatesOf.
juce::String fillIn (const Template& t, int state, int look)
{
    const auto& colours = stateColours[state];
    auto text = textOf (t.data, t.size)
                    .replace ("{{bg}}", colours.background)
                    .replace ("{{fg}}", colours.symbol)
                    .replace ("{{edge}}", edgeColour);

    if (t.itemId == showCartId)
        text = text.replace ("{{outline}}", state == StateImageSet::pushedState ? "#ffdd15" : "none");

    if (t.itemId == showHideCablesId)
        text = text.replace ("{{cable}}", look == ToolbarArtwork::onLook ? colours.symbol : edgeColour);

    if (t.itemId == presetDisplayId)
    {
        // The name is drawn in black on the light field; pushed, the field goes dark for the
        // list box's own text colour. The alternate look (unsaved changes) is tinted, with a
        // magenta ring while pushed.
        static constexpr const char* plainFields[] = { "#8e8e90", "#a9a9ac", "#0d0318" };
        static constexpr const char* alternateFields[] = { "#b9a4cf", "#cbb9de", "#0d0318" };
        const bool alternate = look == ToolbarArtwork::alternateLook;
        // Only the pushed state changes the ring: #d5bdef for the plain look, #c747b2 for the
        // alternate one. Normal and hover keep the edge colour in both.
        const char* ring = state == StateImageSet::pushedState ? (alternate ? "#c747b2" : colours.symbol) : edgeColour;

        text = text.replace ("{{field}}", alternate ? alternateFields[state] : plainFields[state])
                   .replace ("{{ring}}", ring);
    }

    return text;
}

// Packs the three numbers into one map key, without collisions as long as look stays in 0 to 3 and
// state in 0 to 7. Item 19 with look 1 and state 2 gives (76 + 1) * 8 + 2 = 618. The highest key
// open to item 6 is 223, just below the first of item 7, 224.
int keyOf (int itemId, int state, int look)
{
    return (itemId * 4 + look) * 8 + state;
}

/** Every filled-in picture, made once: drawings are cached by the address of their text, so the
    texts must never move. */
struct Library
{
    Library()
    {
        for (auto& t : templates)
        {
            // Only these two items get keys for look 1; asking GetPicture for look 1 of another
            // item finds nothing. The table yields 65 pictures: 17 items with three, the tempo
            // field with two, and six each for the two items with two looks.
            const int looks = (t.itemId == presetDisplayId || t.itemId == showHideCablesId) ? 2 : 1;

            for (int look = 0; look < looks; ++look)
                for (int state = 0; state < numStatesOf (t.itemId); ++state)
                    pictures[keyOf (t.itemId, state, look)] = blockOf (fillIn (t, state, look));
        }

        const auto quality = textOf (ToolbarArtworkData::quality_svg, ToolbarArtworkData::quality_svgSize);
        qualityPlain = blockOf (quality.replace ("{{disc}}", "#79797a"));
        qualityHighlighted = blockOf (quality.replace ("{{disc}}", "#f4f965"));

        const auto star = textOf (ToolbarArtworkData::star_svg, ToolbarArtworkData::star_svgSize);
        stars[ToolbarArtwork::outlinedStar] = blockOf (star.replace ("{{fill}}", "#333333").replace ("{{stroke}}", "#808080"));
        stars[ToolbarArtwork::yellowStar] = blockOf (star.replace ("{{fill}}", "#fde500").replace ("{{stroke}}", "none"));
        stars[ToolbarArtwork::paleStar] = blockOf (star.replace ("{{fill}}", "#fff8c7").replace ("{{stroke}}", "none"));

        const auto light = textOf (ToolbarArtworkData::midilight_svg, ToolbarArtworkData::midilight_svgSize);
        lightOff = blockOf (light.replace ("{{bar}}", "#5a5a5c").replace ("{{top}}", "#8a8a8c").replace ("{{bottom}}", "#2e2e30"));
        lightOn = blockOf (light.replace ("{{bar}}", "#00ccff").replace ("{{top}}", "#93e5f9").replace ("{{bottom}}", "#0272aa"));

        plainItem = juce::MemoryBlock (ToolbarArtworkData::plainitem_png, (size_t) ToolbarArtworkData::plainitem_pngSize);
    }

    std::map<int, juce::MemoryBlock> pictures;
    juce::MemoryBlock qualityPlain, qualityHighlighted, lightOff, lightOn, plainItem;
    // Indexed by ToolbarArtwork::Star; a further enumerator needs a larger array here and its own
    // fill in the constructor.
    juce::MemoryBlock stars[3];
};

const Library& library()
{
    // Built by the first caller, while callers on other threads wait until construction is done.
    // After that the const access keeps the map and its blocks unchanged, so the addresses handed
    // out stay valid until the process destroys its statics.
    static const Library instance;
    return instance;
}
} // namespace

//==============================================================================
const juce::MemoryBlock* ToolbarArtwork::GetPicture (int itemId, int state, int look)
{
    const auto& pictures = library().pictures;
    const auto it = pictures.find (keyOf (itemId, state, look));
    return it != pictures.end() ? &it->second : nullptr;
}

bool ToolbarArtwork::LoadItemImages (StateImageSet& images, int itemId, int look)
{
    // Starting from an empty set keeps a reload from leaving states of the former picture behind.
    // The shared raster and quality branches ignore look; a template item asked for a look it
    // lacks ends with an empty set and false.
    images.Clear();

    // The rarely used items share one raster picture as their normal state.
    if (itemId == loadPresetId || itemId == convertPresetsId || itemId == testId)
    {
        const auto& png = GetPlainItemPicture();
        return images.SetStateFromMemory (png.getData(), (int) png.getSize(), StateImageSet::normalState);
    }

    if (itemId == oversamplingQualityId)
    {
        const auto& plain = GetQualityPicture (false);
        images.SetStateFromMemory (plain.getData(), (int) plain.getSize(), StateImageSet::normalState);

        // Hover and pushed show the highlighted disc, which is what the menu is about.
        const auto& lit = GetQualityPicture (true);
        images.SetStateFromMemory (lit.getData(), (int) lit.getSize(), StateImageSet::hoverState);
        images.SetStateFromMemory (lit.getData(), (int) lit.getSize(), StateImageSet::pushedState);
        return true;
    }

    bool any = false;

    // The load stands to the left of || so that it runs for each state; with any first, one
    // success would short-circuit the later loads. A state without a picture is skipped, and one
    // loaded state is enough for true.
    for (int state = StateImageSet::normalState; state <= StateImageSet::pushedState; ++state)
        if (auto* picture = GetPicture (itemId, state, look))
            any = images.SetStateFromMemory (picture->getData(), (int) picture->getSize(), state) || any;

    return any;
}

int ToolbarArtwork::GetImageWidth (int itemId)
{
    if (itemId == loadPresetId || itemId == convertPresetsId || itemId == testId)
        return 39;

    if (itemId == oversamplingQualityId)
        return 38;

    if (auto* t = findTemplate (itemId))
        return t->width;

    return 0;
}

const juce::MemoryBlock& ToolbarArtwork::GetQualityPicture (bool highlighted)
{
    return highlighted ? library().qualityHighlighted : library().qualityPlain;
}

const juce::MemoryBlock& ToolbarArtwork::GetStarPicture (Star star)
{
    return library().stars[star];
}

const juce::MemoryBlock& ToolbarArtwork::GetMidiLightPicture (bool on)
{
    return on ? library().lightOn : library().lightOff;
}

const juce::MemoryBlock& ToolbarArtwork::GetPlainItemPicture()
{
    return library().plainItem;
}

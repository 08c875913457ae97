/*
 * Draws the application's buttons, labels, combo boxes, tabs, tooltips and title bars, and picks
 * typefaces the system really has. Construction waits for the typeface list, fills two colour
 * tables (JUCE's own by id, this class's by string key) and loads the SVG pictures; the draw
 * methods then read these. Single widgets adjust their look through component properties such as
 * "style" or "textColor", where a missing property means the default. ListFontsAhead, called
 * before the first instance is made, builds the typeface list on another thread meanwhile. One
 * instance at a time is installed as JUCE's default through getInstance.
 */
#include "ui/ZTLookAndFeel.h"

#include "UiArtwork.h"
#include "dialogs/DialogImages.h"
#include "dialogs/SafeDialog.h"
#include "ui/DrawableCache.h"
#include "ui/LineSpacedLabel.h"
#include "ui/QuietCaret.h"

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <thread>

// Set by getInstance alone and reset by the destructor of the installed object, so other instances
// may come and go without touching it.
ZTLookAndFeel* ZTLookAndFeel::instance = nullptr;

namespace
{
    // The base palette most colours come from.
    constexpr juce::uint32 lightGrey   = 0xffd3d3d3;
    constexpr juce::uint32 midGrey     = 0xffa6a6a6;
    constexpr juce::uint32 darkGrey    = 0xff666666;
    constexpr juce::uint32 buttonGrey  = 0xff7a7a7a;
    constexpr juce::uint32 background  = 0xff282828;
    constexpr juce::uint32 accent      = 0xff896aa8;
    constexpr juce::uint32 nearBlack   = 0xff010101;

    constexpr juce::uint32 white       = 0xffffffff;
    constexpr juce::uint32 black       = 0xff000000;
    constexpr juce::uint32 grey        = 0xff808080;
    constexpr juce::uint32 darkerGrey  = 0xff555555;

    /** The typeface that stands in for Arial where it is missing (most Linux systems): a face
        made to its metrics, so text sized for Arial fits. fontconfig's own order of preference
        picks among those installed; JUCE must know the face too. Empty when none is installed. */
    juce::String arialMetricTwin (const juce::StringArray& installed)
    {
        static const juce::StringArray twins { "Liberation Sans", "Arimo", "Nimbus Sans", "Nimbus Sans L" };
        juce::StringArray preferred;

        // Each fontconfig object made here is destroyed by hand, the sorted set before the pattern
        // it was sorted for. If the name cannot be parsed or the sort gives nothing, the fixed
        // list below still decides.
        if (auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("Arial")))
        {
            // Both substitutions must come before the sort: the first adds the aliases configured
            // for Arial, the second fills in the properties the pattern leaves open.
            FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);
            FcResult result = FcResultNoMatch;

            // FcFalse turns trimming off, so fonts that add no new characters stay in the result;
            // a twin covering the same characters as an earlier font would otherwise be dropped.
            if (auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
            {
                for (int i = 0; i < sorted->nfont; ++i)
                {
                    // The string belongs to the font set, so it is copied into a juce::String
                    // before the set is destroyed.
                    FcChar8* family = nullptr;

                    if (FcPatternGetString (sorted->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                        preferred.addIfNotAlreadyThere (juce::String::fromUTF8 (reinterpret_cast<const char*> (family)));
                }

                FcFontSetDestroy (sorted);
            }

            FcPatternDestroy (pattern);
        }

        // Added last, these names count only when fontconfig ranked no usable twin. Given the
        // order "DejaVu Sans", "Arimo", "Liberation Sans" with all three installed, the loop
        // passes over the first, which is no twin, and returns "Arimo".
        preferred.addArray (twins);

        for (auto& name : preferred)
            if (twins.contains (name, true) && installed.contains (name, true))
                return name;

        return {};
    }

    /** The typefaces installed and Arial's stand-in among them; the fonts installed do not
        change while the program runs. The first caller lists them (see ListFontsAhead). */
    const juce::StringArray& installedTypefaces()
    {
        // A function-local static is initialised once even when two threads arrive together: the
        // second waits for the first to finish the list.
        static const auto names = juce::Font::findAllTypefaceNames();
        return names;
    }

    const juce::String& arialStandIn()
    {
        // Building the twin asks for the installed typefaces first, so one call to this function
        // fills both statics. ListFontsAhead relies on that.
        static const auto twin = arialMetricTwin (installedTypefaces());
        return twin;
    }

    /** The thread of ListFontsAhead; joined at the latest when the program ends. */
    std::jthread fontListing;

    /** A typeface name the system can draw with. Where the name is missing a font naming it would
        draw no text at all: Arial's metric twin stands in for Arial, JUCE's own sans-serif for
        the rest. */
    juce::String installedOrDefault (const juce::String& typefaceName)
    {
        ZTLookAndFeel::AwaitFontList();

        if (installedTypefaces().contains (typefaceName, true))
            return typefaceName;

        if (typefaceName == "Arial" && arialStandIn().isNotEmpty())
            return arialStandIn();

        // This is JUCE's placeholder name for its sans-serif face. InitTheme compares against it
        // to see that neither Arial nor a twin was found, and then leaves JUCE's default typeface
        // alone.
        return juce::Font::getDefaultSansSerifFontName();
    }

    bool isRound (const juce::Component& c)
    {
        // A missing property reads as an empty string, so a component is not round unless it says
        // so.
        return c.getProperties()["style"].toString() == "round";
    }

    void setPicture (StateImageSet& set, int state, const char* data, int size)
    {
        // The loading call stands outside the assertion because jassert does not evaluate its
        // argument in release builds; inside it, the pictures would never be loaded there.
        [[maybe_unused]] const bool parsed = set.SetStateFromMemory (data, size, state);
        jassert (parsed);   // the artwork compiled into the program always parses
    }
} // namespace

ZTLookAndFeel::ZTLookAndFeel()
{
    // The pictures' drawings live in the drawable cache: hold it for as long as they are used.
    DrawableCache::AddUser();

    // Bound to this class's version on purpose: a subclass calls its own from its constructor.
    ZTLookAndFeel::InitTheme();

    using namespace UiArtwork;
    // The arrow pictures are loaded here and not in InitTheme, so running InitTheme again leaves
    // them as they are.
    setPicture (menuArrowImages, StateImageSet::normalState, menuarrownormal_svg, menuarrownormal_svgSize);
    setPicture (menuArrowImages, StateImageSet::hoverState,  menuarrowhover_svg,  menuarrowhover_svgSize);
    setPicture (menuArrowImages, StateImageSet::pushedState, menuarrowpushed_svg, menuarrowpushed_svgSize);

    // The value names the system's version as well as its family, so the family bit is masked out
    // instead of comparing for equality.
    const bool mac = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0;
    popupMenuFont = juce::Font (installedOrDefault (mac ? "Arial Unicode MS" : "Arial"), mac ? 17.0f : 15.0f,
                                juce::Font::plain);
    comboBoxFont = juce::Font (installedOrDefault ("Arial"), 14.0f, juce::Font::plain);
}

void ZTLookAndFeel::ListFontsAhead()
{
    // A joinable handle means a listing was started and not yet waited for. Assigning a new thread
    // over it would block here until the old one had ended.
    if (fontListing.joinable())
        return;

    try
    {
        // The result is dropped on purpose: the call is made to fill the two statics. The thread
        // must not call installedOrDefault, which would make it wait for itself through
        // AwaitFontList.
        fontListing = std::jthread ([] { arialStandIn(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the first look and feel lists the fonts.
    }
}

void ZTLookAndFeel::AwaitFontList()
{
    // After the join the handle is empty, so later calls cost one test, and joining an empty
    // handle would throw. The handle has no lock, so this and ListFontsAhead belong on one thread.
    if (fontListing.joinable())
        fontListing.join();
}

ZTLookAndFeel::~ZTLookAndFeel()
{
    // The sets give their drawings back to the cache here, while this object still counts as a
    // user of it. Leaving that to the members' destructors would be too late, since they run after
    // this body and so after RemoveUser.
    for (auto* set : { &menuArrowImages, &radioOnImages, &radioOffImages, &switchOnImages, &switchOffImages })
        set->Clear();

    DrawableCache::RemoveUser();

    // Only the installed instance uninstalls: others (widgets that carry a look and feel of their
    // own) must not take the application's look away when they go.
    if (instance == this)
    {
        // Null makes JUCE fall back to its built-in look and feel, so components are not left
        // pointing at this object through the default.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        // With the pointer reset, a later getInstance installs a new object.
        instance = nullptr;
    }
}

ZTLookAndFeel* ZTLookAndFeel::getInstance (ZTLookAndFeel* instanceToInstall)
{
    // The first installation wins: while an instance is installed the argument is ignored, and an
    // object passed in then stays the caller's to delete.
    if (instance != nullptr)
        return instance;

    // Passing null creates a plain ZTLookAndFeel. JUCE does not take ownership of its default look
    // and feel, so the object lives until someone deletes it, and its destructor then undoes the
    // installation.
    instance = instanceToInstall != nullptr ? instanceToInstall : new ZTLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (instance);
    return instance;
}

ZTLookAndFeel* ZTLookAndFeel::getInstanceWithoutCreating() noexcept
{
    // Null before the first getInstance and again once the installed object has been destroyed;
    // callers must check.
    return instance;
}

//==============================================================================
void ZTLookAndFeel::InitTheme()
{
    // The look's text is sized for Arial: it, or its metric twin, is the default face.
    if (auto arial = installedOrDefault ("Arial"); arial != juce::Font::getDefaultSansSerifFontName())
        setDefaultSansSerifTypefaceName (arial);

    struct IdColour { int id; juce::uint32 argb; };

    // Colours are written as alpha, red, green, blue. The bubble background 0xcc282828 has alpha
    // 204 of 255 and lets about a fifth of what lies behind show through; the other entries are
    // opaque.
    static constexpr IdColour widgetColours[] = {
        { juce::ResizableWindow::backgroundColourId,                        background },
        { juce::DocumentWindow::textColourId,                               nearBlack },
        { juce::TextButton::buttonColourId,                                 lightGrey },
        { juce::TextButton::buttonOnColourId,                               accent },
        { juce::TextButton::textColourOffId,                                nearBlack },
        { juce::TextButton::textColourOnId,                                 nearBlack },
        { juce::DrawableButton::textColourOnId,                             accent },
        { juce::TextEditor::backgroundColourId,                             lightGrey },
        { juce::TextEditor::textColourId,                                   nearBlack },
        { juce::TextEditor::highlightColourId,                              accent },
        { juce::TextEditor::highlightedTextColourId,                        nearBlack },
        { juce::TextEditor::outlineColourId,                                darkGrey },
        { juce::TextEditor::focusedOutlineColourId,                         buttonGrey },
        { juce::Label::textColourId,                                        white },
        { juce::Label::textWhenEditingColourId,                             nearBlack },
        { juce::ScrollBar::backgroundColourId,                              background },
        { juce::ScrollBar::thumbColourId,                                   buttonGrey },
        { juce::TreeView::backgroundColourId,                               0xff252525 },
        { juce::PopupMenu::textColourId,                                    white },
        { juce::PopupMenu::headerTextColourId,                              white },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId,     lightGrey },
        { juce::FileBrowserComponent::currentPathBoxTextColourId,           nearBlack },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId,        lightGrey },
        { juce::FileBrowserComponent::filenameBoxTextColourId,              nearBlack },
        { juce::PopupMenu::backgroundColourId,                              0xff323232 },
        { juce::PopupMenu::highlightedTextColourId,                         white },
        { juce::PopupMenu::highlightedBackgroundColourId,                   accent },
        { juce::ComboBox::textColourId,                                     black },
        { juce::ComboBox::backgroundColourId,                               0xff323232 },
        { juce::ComboBox::outlineColourId,                                  white },
        { juce::ComboBox::buttonColourId,                                   buttonGrey },
        { juce::ComboBox::arrowColourId,                                    black },
        { juce::ComboBox::focusedOutlineColourId,                           0xff5a5a5a },
        { juce::BubbleComponent::backgroundColourId,                        0xcc282828 },
        { juce::BubbleComponent::outlineColourId,                           buttonGrey },
        { juce::AlertWindow::backgroundColourId,                            buttonGrey },
        { juce::AlertWindow::textColourId,                                  white },
        { juce::AlertWindow::outlineColourId,                               nearBlack },
        { juce::ProgressBar::backgroundColourId,                            lightGrey },
        { juce::ProgressBar::foregroundColourId,                            accent },
        { juce::TooltipWindow::textColourId,                                midGrey },
        { juce::ListBox::backgroundColourId,                                background },
        { juce::ListBox::outlineColourId,                                   buttonGrey },
        { juce::ListBox::textColourId,                                      0xffa188b9 },
        { juce::Toolbar::backgroundColourId,                                0xff24192f },
        { juce::TableHeaderComponent::textColourId,                         lightGrey },
        { juce::TableHeaderComponent::backgroundColourId,                   background },
        { juce::TableHeaderComponent::outlineColourId,                      0xff664f7d },
        { juce::TableHeaderComponent::highlightColourId,                    0xff898958 },
        { juce::TabbedComponent::backgroundColourId,                        background },
        { SafeDialog::backgroundColourId,                                   background },
        { SafeDialog::titleBarColourId,                                     accent },
        { SafeDialog::titleTextColourId,                                    nearBlack },
        { inactiveTitleBarColourId,                                         0xff56566b },
    };

    for (auto& c : widgetColours)
        setColour (c.id, juce::Colour (c.argb));

    struct KeyColour { const char* key; juce::uint32 argb; };

    // The drawing methods look these up by exact spelling through GetColour. The hover, focused
    // and pushed fills share the accent colour, so on a plain button hover and press look alike
    // except where a toggle swaps them.
    static constexpr KeyColour themeColours[] = {
        { "button-normal",                          buttonGrey },
        { "button-disabled",                        grey },
        { "button-hover",                           accent },
        { "button-focused",                         accent },
        { "button-pushed",                          accent },
        { "button-outline-normal",                  darkerGrey },
        { "button-outline-hover-pushed",            black },
        { "button-outline-focused-normal",          grey },
        { "button-outline-focused-hover-pushed",    black },
        { "button-text-normal",                     nearBlack },
        { "button-text-hover",                      nearBlack },
        { "button-text-pushed",                     nearBlack },
        { "button-text-disabled",                   darkerGrey },
        { "radio-not-chosen",                       darkGrey },
        { "radio-not-chosen-inside",                background },
        { "radio-chosen-outside",                   white },
        { "radio-chosen-inside",                    black },
    };

    // A later SetThemeColour with the same key replaces the value set here.
    for (auto& c : themeColours)
        SetThemeColour (c.key, c.argb);

    using namespace UiArtwork;
    setPicture (radioOnImages,   StateImageSet::normalState,   radioonnormal_svg,    radioonnormal_svgSize);
    setPicture (radioOnImages,   StateImageSet::disabledState, radioondisabled_svg,  radioondisabled_svgSize);
    setPicture (radioOffImages,  StateImageSet::normalState,   radiooffnormal_svg,   radiooffnormal_svgSize);
    setPicture (radioOffImages,  StateImageSet::hoverState,    radiooffhover_svg,    radiooffhover_svgSize);
    // The pushed picture of an unchosen radio button is the normal picture of a chosen one, so
    // pressing already shows the state that the click will bring.
    setPicture (radioOffImages,  StateImageSet::pushedState,   radioonnormal_svg,    radioonnormal_svgSize);
    setPicture (radioOffImages,  StateImageSet::disabledState, radiooffdisabled_svg, radiooffdisabled_svgSize);
    // The switches get two pictures each because drawToggleButton asks for no other states than
    // normal and hover.
    setPicture (switchOnImages,  StateImageSet::normalState,   switchonnormal_svg,   switchonnormal_svgSize);
    setPicture (switchOnImages,  StateImageSet::hoverState,    switchonhover_svg,    switchonhover_svgSize);
    setPicture (switchOffImages, StateImageSet::normalState,   switchoffnormal_svg,  switchoffnormal_svgSize);
    setPicture (switchOffImages, StateImageSet::hoverState,    switchoffhover_svg,   switchoffhover_svgSize);
}

// An unknown key gives the default colour, transparent black, so a misspelt key paints nothing
// instead of failing.
juce::Colour ZTLookAndFeel::GetColour (const juce::String& key) const
{
    // HashMap's operator[] would insert the key: look first.
    return colourTable.contains (key) ? juce::Colour (colourTable[key]) : juce::Colour();
}

int ZTLookAndFeel::GetNumColours() const noexcept
{
    return colourTable.size();
}

void ZTLookAndFeel::SetThemeColour (const juce::String& key, juce::uint32 argb)
{
    colourTable.set (key, argb);
}

// Reads a colour written as eight hex digits, alpha first. "ff896aa8" is opaque, while "896aa8"
// gets alpha 0 and paints nothing. An absent or empty property gives no value at all, which lets
// callers tell "not set" from "transparent" and supply their own default.
std::optional<juce::Colour> ZTLookAndFeel::readHexColour (const juce::Component& c, const juce::Identifier& property)
{
    const auto text = c.getProperties()[property].toString();

    if (text.isEmpty())
        return std::nullopt;

    return juce::Colour (text.getHexValue32());
}

//==============================================================================
void ZTLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    // A press takes precedence over the pointer being above the button.
    auto fill = GetColour (down ? "button-pushed" : highlighted ? "button-hover" : "button-normal");

    // A toggled button swaps the two fills: at rest it shows the pushed colour, and while pressed
    // the normal one. Hovering does not change its fill.
    if (button.getToggleState())
        fill = GetColour (down ? "button-normal" : "button-pushed");

    drawButtonShape (g, button, fill, highlighted, down);
}

void ZTLookAndFeel::drawButtonShape (juce::Graphics& g, juce::Button& button, juce::Colour fill,
                                     bool highlighted, bool down)
{
    const bool active = highlighted || down;

    // Round buttons do not use the fill passed in; they take their colours from the theme and from
    // their own properties.
    if (isRound (button))
    {
        // Without a "curveSize" property the value reads as 0 and is raised to a radius of 1.
        const auto corner = juce::jmax ((float) (double) button.getProperties()["curveSize"], 1.0f);
        // The area is inset by one pixel so the outline, centred on its edge, is not cut off. A
        // 100 by 30 button gets 98 by 28 from (1, 1), and the line runs half a pixel either side
        // of that edge. The lower limit of 0 keeps very small buttons from getting a negative
        // size.
        const juce::Rectangle<float> area (1.0f, 1.0f,
                                           (float) juce::jmax (button.getWidth() - 2, 0),
                                           (float) juce::jmax (button.getHeight() - 2, 0));

        // At rest the fill is the button's own "backButtonColor"; without one it is transparent
        // and the parent shows through inside the outline.
        g.setColour (active ? GetColour ("button-pushed")
                            : readHexColour (button, "backButtonColor").value_or (juce::Colour()));
        g.fillRoundedRectangle (area, corner);

        g.setColour (juce::Colour (down ? black : highlighted ? darkerGrey : lightGrey));
        g.drawRoundedRectangle (area, corner, 1.0f);
        return;
    }

    // The argument true counts focus held by a child component as the button's own.
    const auto outline = button.hasKeyboardFocus (true)
                             ? GetColour (active ? "button-outline-focused-hover-pushed" : "button-focused")
                             : GetColour (active ? "button-outline-hover-pushed" : "button-outline-normal");

    // The fill covers the border pixels too, so the outline has to be drawn after it.
    g.setColour (fill);
    g.fillRect (button.getLocalBounds());
    g.setColour (outline);
    g.drawRect (button.getLocalBounds(), 1);
}

juce::Colour ZTLookAndFeel::getButtonTextColour (const juce::Button& button, bool highlighted, bool down) const
{
    const bool enabled = button.isEnabled();
    // Disabled is tested first, so a disabled button keeps its muted text even if the pointer
    // flags are set.
    auto colour = GetColour (! enabled ? "button-text-disabled"
                             : down    ? "button-text-pushed"
                             : highlighted ? "button-text-hover"
                                           : "button-text-normal");

    if (isRound (button))
    {
        // Round buttons turn white at rest only; hovered or pressed they keep the theme colour
        // chosen above.
        if (! highlighted && ! down)
            colour = juce::Colours::white;

        // This has to follow the step above, which also turns a disabled button white when it is
        // at rest.
        if (! enabled)
            colour = GetColour ("button-text-disabled");
    }

    // The button's own "textColor" property beats every choice made above, the disabled colour
    // included.
    return readHexColour (button, "textColor").value_or (colour);
}

void ZTLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // No font of its own: the context's starting font, the default typeface at height 14.
    g.setColour (getButtonTextColour (button, highlighted, down));
    // The text gets the full bounds without a margin; what does not fit ends in an ellipsis.
    g.drawText (button.getButtonText(), button.getLocalBounds().toFloat(), juce::Justification::centred, true);
}

void ZTLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    if (button.getProperties()["style"].toString() == "custom_checkbox_slider")
    {
        auto& pictures = button.getToggleState() ? switchOnImages : switchOffImages;
        const auto area = button.getLocalBounds();
        // Pressed and hovered share one picture, and a disabled switch is drawn by the same two
        // states.
        pictures.Draw (g, highlighted || down ? StateImageSet::hoverState : StateImageSet::normalState,
                       false, 0.0f, &area);
        return;
    }

    // JUCE's version calls the virtual drawTickBox for the box itself, so radio buttons come back
    // to the override below for their pictures.
    juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
}

void ZTLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool isEnabled, bool highlighted, bool down)
{
    auto* toggle = dynamic_cast<juce::ToggleButton*> (&component);

    // Group id 0 means the button belongs to no radio group. Plain check boxes, and components
    // that are not toggle buttons, keep JUCE's tick box.
    if (toggle == nullptr || toggle->getRadioGroupId() == 0)
    {
        juce::LookAndFeel_V4::drawTickBox (g, component, x, y, w, h, ticked, isEnabled, highlighted, down);
        return;
    }

    // The component's own state decides: callers pass an isEnabled that ignores its parents.
    const int state = ! component.isEnabled() ? StateImageSet::disabledState
                    : down                    ? StateImageSet::pushedState
                    : highlighted             ? StateImageSet::hoverState
                                              : StateImageSet::normalState;

    // The picture set takes whole pixels, while JUCE computes the box in fractions: a y of 3.75
    // becomes 4.
    const juce::Rectangle<int> area (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h));
    (ticked ? radioOnImages : radioOffImages).Draw (g, state, false, 0.0f, &area);
}

void ZTLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The editor is asked rather than this class, so a colour set on a single editor takes effect.
    auto colour = editor.findColour (juce::TextEditor::backgroundColourId);

    // darker (0.8) divides each channel by 1.8: the light grey 211 becomes 117.
    if (! editor.isEnabled())
        colour = colour.darker (0.8f);

    // An editor placed directly in an alert window gets a line along its bottom row in the outline
    // colour; others get the plain background.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        g.setColour (colour);
        g.fillRect (0, 0, width, height);

        if (width > 0)
        {
            g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
            g.fillRect (0, height - 1, width, 1);
        }

        return;
    }

    g.fillAll (colour);
}

//==============================================================================
void ZTLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                  int, int, int, int, juce::ComboBox& box)
{
    g.fillAll (juce::Colour (midGrey));

    // The arrow picture keeps its height and loses 6 units of width, at the right edge.
    const auto reference = menuArrowImages.GetNormalBounds();
    // With a 30 by 20 picture in a 100 by 24 box, the arrow is 24 wide and 20 high and is drawn at
    // x 76, y 2: flush with the right edge and centred vertically.
    const int arrowW = reference.getWidth() - 6;
    const int arrowH = reference.getHeight();
    const juce::Rectangle<int> area (width - arrowW, height / 2 - arrowH / 2, arrowW, arrowH);
    menuArrowImages.Draw (g, isButtonDown ? StateImageSet::pushedState : StateImageSet::normalState, false, 0.0f, &area);

    // The veil has alpha 102 of 255, about 40 percent, and goes on last so that it dims the arrow
    // together with the background.
    if (! box.isEnabled())
        g.fillAll (juce::Colour (0x663c3c3c));
}

juce::PopupMenu::Options ZTLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    juce::String longest;

    for (int i = 0; i < box.getNumItems(); ++i)
    {
        auto text = box.getItemText (i);

        // Items are compared by number of characters, and on a tie the earlier one stays. This way
        // a single string is measured for the whole menu.
        if (text.length() > longest.length())
            longest = std::move (text);
    }

    // Rounded up, so a fraction of a pixel is not lost from the text's width; a box without items
    // counts as 0.
    const int longestWidth = longest.isEmpty() ? 0 : (int) std::ceil (label.getFont().getStringWidthFloat (longest));

    // The menu is at least as wide as the box less 2 pixels. A 120 pixel box whose longest text
    // measures 151.3 asks for the larger of 118 and 152, so 152.
    return juce::PopupMenu::Options().withTargetComponent (&box)
                                     .withMinimumWidth (juce::jmax (box.getWidth() - 2, longestWidth));
}

void ZTLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited its text is left out here, because the editor component on
    // top shows it.
    if (label.isBeingEdited())
    {
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else
    {
        // A disabled label draws its text and its outline at half opacity; the background keeps
        // its full strength.
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        const auto colour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha);

        g.setFont (font);
        g.setColour (colour);

        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        const auto& properties = label.getProperties();

        if (properties["multiLine"].toString() == "on")
        {
            const auto* spaced = dynamic_cast<const LineSpacedLabel*> (&label);

            // Line spacing needs an AttributedString, which wraps by word and does not look at
            // "maxLines". Any other label, and one with spacing 0, takes the fitted-text path
            // below.
            if (spaced != nullptr && spaced->GetLineSpacing() != 0.0f)
            {
                juce::AttributedString text;
                text.append (label.getText(), font, colour);
                text.setJustification (label.getJustificationType());
                text.setWordWrap (juce::AttributedString::byWord);
                text.setLineSpacing (spaced->GetLineSpacing());
                text.draw (g, area.toFloat());
            }
            else
            {
                // A missing "maxLines" reads as 0, which here stands for no practical limit.
                int maxLines = (int) properties["maxLines"];

                if (maxLines == 0)
                    maxLines = 9999;

                juce::GlyphArrangement glyphs;
                // The closing 0 asks JUCE for its default limit on squeezing text horizontally,
                // whereas the single-line path below uses the label's own limit.
                glyphs.addFittedText (font, label.getText(),
                                      (float) area.getX(), (float) area.getY(),
                                      (float) area.getWidth(), (float) area.getHeight(),
                                      label.getJustificationType(), maxLines, 0.0f);
                glyphs.draw (g);
            }
        }
        else
        {
            // Even without "multiLine" the text may use as many lines as the height holds: an area
            // 50 high with a 15 high font gives 3. An area lower than one line still gets 1.
            g.drawFittedText (label.getText(), area, label.getJustificationType(),
                              juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
        }

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }

    // Drawn last so that the one-pixel outline stays visible above the background and text.
    g.drawRect (label.getLocalBounds());
}

//==============================================================================
void ZTLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                bool drawTitleTextOnLeft)
{
    // The two ids come from different enums, so both are cast to int to give the conditional one
    // type.
    g.setColour (findColour (window.isActiveWindow() ? (int) SafeDialog::titleBarColourId
                                                     : (int) inactiveTitleBarColourId));
    g.fillRect (0, 0, w, h);

    g.setColour (findColour (SafeDialog::titleTextColourId));
    // The text box leaves out the top and bottom rows: a bar 26 high leaves 24 for the name. The
    // window icon passed in is not drawn.
    g.drawText (window.getName(), titleSpaceX, 1, titleSpaceW, juce::jmax (h - 2, 0),
                drawTitleTextOnLeft ? juce::Justification::centredLeft : juce::Justification::centred, true);
}

juce::Button* ZTLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Windows of this look have no minimise or maximise button.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    using olvane::DialogImages::createCloseButtonImage;
    using State = olvane::DialogImages::CloseButtonState;

    // The caller takes ownership, as JUCE's document window does with the buttons it asks for.
    auto* button = new juce::ImageButton ("Go Away");
    // The three leading flags size the button to its image, rescale the image with the button and
    // keep its proportions. Transparent overlays leave the image colours unchanged, and the final
    // 0 makes the whole rectangle clickable, not just the opaque pixels.
    button->setImages (true, true, true,
                       createCloseButtonImage (State::normal), 1.0f, juce::Colours::transparentBlack,
                       createCloseButtonImage (State::over),   1.0f, juce::Colours::transparentBlack,
                       createCloseButtonImage (State::down),   1.0f, juce::Colours::transparentBlack,
                       0.0f);
    return button;
}

//==============================================================================
juce::TextLayout ZTLookAndFeel::LayoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    // getTooltipBounds and drawTooltip both lay out their text here, so the tip is measured
    // exactly as it is drawn. A font or width changed in just one of them would cut the text or
    // leave gaps.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (17.0f, juce::Font::plain), colour);

    juce::TextLayout layout;
    // Lines are at most 400 units wide, and breaks are chosen to make them similar in length,
    // which avoids a last line with a single word.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> ZTLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    // The colour does not affect the measurement, so any would do.
    const auto layout = LayoutTooltipText (tipText, juce::Colours::black);
    // The padding is 14 across and 6 down: a layout of 186.4 by 20.5 gives a tip of 200 by 26.
    const int w = (int) (layout.getWidth() + 14.0f);
    const int h = (int) (layout.getHeight() + 6.0f);

    // Away from the middle of the area, so the tip stays clear of the pointer and in view.
    const int x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 12
                                                                              : screenPos.x + 24;
    // For that 200 by 26 tip in a 1920 by 1080 area with the pointer at (1500, 300), x is past the
    // middle and becomes 1288, ending 12 pixels left of the pointer; y is in the upper half and
    // becomes 306.
    const int y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - h - 6
                                                                               : screenPos.y + 6;

    // A tip reaching over an edge is moved back inside, and one larger than the area is also
    // shrunk to it.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void ZTLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (area, 5.0f);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // Moving in by half a pixel puts the one-pixel line on whole pixels: for a width of 200 its
    // centre runs from 0.5 to 199.5, so it stays inside the tip.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0),
                            5.0f, 1.0f);

    // The layout is centred in the full area, so the padding added in getTooltipBounds shows up as
    // about 7 pixels at either side and 3 above and below.
    LayoutTooltipText (text, findColour (juce::TooltipWindow::textColourId)).draw (g, area);
}

//==============================================================================
void ZTLookAndFeel::drawTabButton (juce::TabBarButton& tab, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const int w = tab.getWidth(), h = tab.getHeight();
    const int index = tab.getIndex();
    const int last = tab.getTabbedButtonBar().getNumTabs() - 1;

    // The outer tabs reach past their own edges so that only their outer top corner is rounded.
    juce::Path shape;

    // An 80 by 24 first tab gets an 85 by 29 shape, whose right and bottom corners fall outside
    // the tab. The last tab's shape starts at -5 and ends at 80, its own right edge. A lone tab is
    // both first and last; this test comes first, so its top left corner is the rounded one.
    if (index == 0)
        shape.addRoundedRectangle (0.0f, 0.0f, (float) w + 5.0f, (float) h + 5.0f, 5.0f);
    else if (index == last)
        shape.addRoundedRectangle (-5.0f, 0.0f, (float) w + 5.0f, (float) h + 5.0f, 5.0f);
    else
        shape.addRectangle (tab.getLocalBounds().toFloat());

    // The selected tab uses the pushed colour and does not react to hovering.
    g.setColour (GetColour (isMouseDown || tab.getToggleState() ? "button-pushed"
                            : isMouseOver                       ? "button-hover"
                                                                : "button-normal"));
    g.fillPath (shape);

    const bool active = isMouseOver || isMouseDown;
    g.setColour (tab.hasKeyboardFocus (false)
                     ? GetColour (active ? "button-outline-focused-hover-pushed" : "button-outline-focused-normal")
                     : GetColour (active ? "button-outline-hover-pushed" : "button-outline-normal"));

    // The outer tabs stroke the same path that was filled, so the line follows the rounded corner;
    // its parts beyond the tab are not seen. Middle tabs are plain rectangles.
    if (index == 0 || index == last)
        g.strokePath (shape, juce::PathStrokeType (1.0f));
    else
        g.drawRect (tab.getLocalBounds(), 1);

    g.setColour (GetColour (isMouseDown ? "button-text-pushed" : isMouseOver ? "button-text-hover" : "button-text-normal"));
    // The label has 4 pixels free at either side, so an 80 wide tab leaves 72 for it. It stays on
    // one line and is squeezed down to JUCE's default limit when too long.
    g.drawFittedText (tab.getButtonText(), 4, 0, juce::jmax (w - 8, 0), juce::jmax (h, 0),
                      juce::Justification::centred, 1, 0.0f);
}

void ZTLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                     double progress, const juce::String& textToShow)
{
    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // The bar ends one pixel short: 200 wide at 0.5 fills 99, and at 1.0 fills 199. A progress of
    // 0 or a negative one gives a negative width, which the test below turns into no bar.
    const int filled = (int) (width * progress) - 1;

    if (filled > 0)
    {
        g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
        g.fillRect (0, 0, filled, height);
    }

    // A missing property reads as 0: black text.
    const auto level = (juce::uint8) ((int) bar.getProperties()["text-color-val"] & 0xff);
    // The low byte of "text-color-val" is used for red, green and blue alike, so the text is a
    // shade of grey: 255 is white, and 256 wraps round to black.
    g.setColour (juce::Colour (level, level, level));
    g.drawFittedText (textToShow, 0, 0, width, height, juce::Justification::centred, 1, 0.0f);
}

void ZTLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool,
                                                     bool isMouseOver, bool isMouseDragging)
{
    // At rest nothing is painted, so the parent's background shows where the bar lies.
    if (isMouseOver || isMouseDragging)
    {
        g.setColour (juce::Colour (accent));
        g.fillRect (0, 0, w, h);
    }
}

juce::CaretComponent* ZTLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The component asking for the caret takes ownership of it, as JUCE expects from this factory
    // method.
    return new QuietCaret (keyFocusOwner);
}

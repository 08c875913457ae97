#pragma once

#include "ui/StateImageSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The look and feel of the code base, installed once as JUCE's default.

    It fixes the palette of the standard widgets, keeps a theme colour table in which the
    program's own painting looks colours up by name (GetColour), holds the pictures of the
    drop-down arrow, the radio marks and the slide switch, and draws the standard widgets in the
    program's style. InitTheme builds the palette and the table; subclasses extend it: they call
    this version first and then set their own values.

    Widgets are styled through component properties that the code creating them sets:
    - buttons: "style" ("round"), "curveSize", "backButtonColor" and "textColor" (hexadecimal
      ARGB texts);
    - toggle buttons: "style" "custom_checkbox_slider" draws the slide switch;
    - labels: "multiLine" ("on") and "maxLines", which the message dialogs rely on for long
      messages;
    - progress bars: "text-color-val", the grey level of the text.

    Message thread only: the colour table is written by InitTheme during construction and only
    read afterwards.
*/
class ZTLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The program's own window colours beside the dialog frame's (SafeDialog::ColourIds, whose
        title bar and title text colours windows share). */
    enum ColourIds
    {
        inactiveTitleBarColourId = 0x5000005      ///< title bar of an inactive window
    };

    ZTLookAndFeel();

    /** Uninstalls itself when it is the installed instance; any other instance leaves JUCE's
        default alone. Components that use an instance must drop it before it goes. */
    ~ZTLookAndFeel() override;

    /** The installed instance. When there is none, installs `instanceToInstall` (or a new
        ZTLookAndFeel when that is null) as JUCE's default look and feel and returns it; the caller
        keeps ownership and deletes it at shutdown. With an instance installed already, the
        argument stays with the caller, uninstalled. */
    static ZTLookAndFeel* getInstance (ZTLookAndFeel* instanceToInstall = nullptr);

    /** The installed instance, or null; creates nothing. */
    static ZTLookAndFeel* getInstanceWithoutCreating() noexcept;

    /** Lists the installed typefaces and picks Arial's stand-in on a thread of their own, so
        that a start-up does it while the window system starts; AwaitFontList waits for that
        thread. Between the two the caller must not use fonts: JUCE makes its list of typefaces on
        first use, and only one thread may do so. Message thread. Without them, the first look and
        feel made lists the fonts itself. */
    static void ListFontsAhead();
    static void AwaitFontList();

    /** Sets the default typeface, the widget colours, the theme colour table and the radio and
        switch pictures. Calling it again sets the same values again. */
    virtual void InitTheme();

    /** The theme colour stored under a key; transparent black when there is none. Never adds
        the key. */
    juce::Colour GetColour (const juce::String& key) const;

    /** The number of keys in the theme colour table. */
    int GetNumColours() const noexcept;

    /** The tooltip's text laid out: centred, height 17, lines balanced within 400 pixels. */
    juce::TextLayout LayoutTooltipText (const juce::String& text, juce::Colour colour) const;

    //==============================================================================
    int getDefaultScrollbarWidth() override                     { return 11; }
    int getTabButtonSpaceAroundImage() override                 { return 0; }
    juce::Font getPopupMenuFont() override                      { return popupMenuFont; }
    juce::Font getComboBoxFont (juce::ComboBox&) override       { return comboBoxFont; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool highlighted, bool down) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    /** A QuietCaret: it blinks only in the focused editor, and only for a while after it moved. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;
    bool isProgressBarOpaque (juce::ProgressBar&) override      { return false; }

    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;

protected:
    /** Stores a theme colour, replacing what the key had. For InitTheme. */
    void SetThemeColour (const juce::String& key, juce::uint32 argb);

    /** The rounded-rectangle style of "style" "round" or the plain filled rectangle, both from
        the outline step on: subclasses that choose the fill colour their own way share the rest. */
    void drawButtonShape (juce::Graphics&, juce::Button&, juce::Colour fill, bool highlighted, bool down);

    /** The text colour of a button by state, "style" and "textColor". */
    juce::Colour getButtonTextColour (const juce::Button&, bool highlighted, bool down) const;

    /** A property read as hexadecimal ARGB; nullopt when its text is empty. */
    static std::optional<juce::Colour> readHexColour (const juce::Component&, const juce::Identifier& property);

private:
    StateImageSet menuArrowImages, radioOnImages, radioOffImages, switchOnImages, switchOffImages;
    juce::HashMap<juce::String, juce::uint32> colourTable { 101 };
    juce::Font popupMenuFont, comboBoxFont;

    static ZTLookAndFeel* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLookAndFeel)
};

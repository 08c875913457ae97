#pragma once

#include "framework/component/ZTComponent.h"
#include "ui/StateImageSet.h"

#include <functional>

/** A momentary push button drawn from a five-state skin ("button"), with an optional overlay
    picture per state and a text on top. Its value is 1.0 while held and 0.0 otherwise: the
    module hears 1.0 at the press and 0.0 at the release of every mouse click (over the button or
    not), the host hears both inside one change gesture, and a click that does not come from the
    mouse (a key, triggerClick) is told as 0.0 then 1.0. Buttons with group drag select the other
    group buttons a drag rectangle touches and tell each module control so (callback 50, codes
    13 pressed, 14 joined, 15 left, 16 released).

    Message thread only, like every component; module code on other threads reaches it through
    the thread-safe ZTComponent setters, which may tell the module at once through SetValue
    without touching the widget: the value is atomic for that reason. */
class ZTButton : public juce::Button,
                 public ZTComponent,
                 public juce::DragAndDropContainer
{
public:
    /** Milliseconds since 1970, the wall clock of presses. */
    using Clock = std::function<juce::int64()>;

    /** Starts an external drag of files out of the window; answers whether it started. */
    using FileDragger = std::function<bool (const juce::StringArray& files)>;

    /** The number of draw states and of text colours: normal, hover, pushed, disabled, and a
        fifth that is never drawn. */
    static constexpr int numStates = 5;

    /** A click not from the mouse is ignored this long after a mouse press. */
    static constexpr juce::int64 clickGuardMs = 500;

    explicit ZTButton (ZTCore* core, Clock clock = {});
    ~ZTButton() override;

    //==============================================================================
    void Destroy() override;
    void CollectExtraResources (juce::Array<DrovResource*>& list) override;
    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override                      { return "button"; }
    bool HasValueBubble() override                           { return hasValueBubble; }

    /** 0.5 or more (or not a number) is pressed. With updateWidget the button shows it; with
        notifyModule the module hears it unless it already reports that value. */
    void SetValue (double newValue, bool updateWidget, bool notifyModule, bool flag) override;
    double NormalisedToValue (double normalised) override    { return normalised; }
    double ValueToNormalised (double v) override             { return v; }
    double GetNormalisedValue() override                     { return value; }
    double GetValue() override                               { return value; }
    bool HasControlMenu() override                           { return true; }

    //==============================================================================
    virtual void SetGroupDrag (bool on)                      { groupDrag = on; }
    virtual void UpdateHasOverlays();

    /** The overlay every state falls back to; a null id or a missing resource changes nothing. */
    void SetOverlay (const juce::Uuid& resourceId);

    /** The overlay of a draw state 0..3; a null id clears it. */
    void SetStateOverlay (const juce::Uuid& resourceId, int state);

    /** Held buttons click again after 500 ms and then every 150 ms. */
    void SetAutoRepeat (bool repeat);

    void ShowContent (bool show);

    /** Where overlay and text go; an empty width goes back to the whole button. */
    void SetContentArea (juce::Rectangle<int> area);

    void SetFont (const juce::String& typefaceName, float height, bool bold, bool italic);
    void SetText (const juce::String& newText);
    void SetJustification (juce::Justification newJustification);

    /** The text colour of a draw state 0..4; an alpha of 0 stands for the first colour. */
    void SetTextColour (juce::Colour colour, int state, bool repaintNow);

    /** Drags one file out of the window. */
    bool DragFileOut (const juce::String& path);
    void SetFileDragger (FileDragger dragger)                { fileDragger = std::move (dragger); }

    //==============================================================================
    bool IsDown() const noexcept                             { return down; }
    bool IsShowingContent() const noexcept                   { return showContent; }
    bool HasOverlays() const noexcept                        { return hasOverlays; }
    bool GetGroupDrag() const noexcept                       { return groupDrag; }
    const juce::String& GetText() const noexcept             { return text; }
    const juce::Font& GetFont() const noexcept               { return font; }
    juce::Justification GetJustification() const noexcept   { return justification; }
    juce::Colour GetTextColour (int state) const             { return textColours[juce::jlimit (0, numStates - 1, state)]; }
    const juce::Array<juce::Component*>& GetGroupSelection() const noexcept { return groupSelection; }
    const juce::Uuid& GetOverlayId (int state) const         { return overlayIds[juce::jlimit (0, 3, state)]; }
    StateImageSet& GetSkinImages() noexcept                  { return skinImages; }

    //==============================================================================
    juce::String getTooltip() override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void visibilityChanged() override;

protected:
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool juceDown) override;

    /** Tells the module of a value through the descriptor's value callback. */
    void tellModule (double newValue);

    /** Offers a press to MIDI learn; true when learning took it. */
    bool offerToLearn();

    /** Paints overlay and text in a draw state, and the learn highlight. */
    void paintContent (juce::Graphics& g, int state, StateImageSet* overlay, juce::Colour textColour);
    void paintLearnHighlight (juce::Graphics& g);

    /** The control menu for a still popup release. */
    void openControlMenu (const juce::MouseEvent& e);

    /** The component whose child buttons a group drag looks at. */
    juce::Component* groupArea() const;

    static bool holdsImage (const StateImageSet& set);

    juce::int64 pressTime = 0;
    StateImageSet skinImages;
    bool down = false;
    bool hasOverlays = false;
    juce::OwnedArray<StateImageSet> overlays;
    juce::Uuid overlayIds[4];
    bool showContent = false;
    juce::String text;
    juce::Colour textColours[numStates];
    juce::String fontName;
    juce::Font font;
    float fontHeight = 0.0f;
    juce::Justification justification { juce::Justification::centred };
    bool useContentArea = false;
    juce::Rectangle<int> contentArea;
    std::atomic<double> value { 0.0 };
    bool groupDrag = false;
    juce::Array<juce::Component*> groupSelection;
    bool hasValueBubble = true;

    Clock clock;

private:
    /** The end of a press the button took: 0.0 to the module and the host, gesture closed. */
    void finishPress();
    void notifyGroup (ZTButton& member, int code, ZTControlDescriptor* source);

    bool releasing = false;
    FileDragger fileDragger;

    JUCE_DECLARE_NON_COPYABLE (ZTButton)
};

#pragma once

#include "framework/component/ZTComponent.h"
#include "framework/widgets/CNumberEditor.h"
#include "ui/LineSpacedLabel.h"

/** A module's text widget: a juce::Label with the module's fonts, colours, border, multi-line
    layout, hover colouring and optional editing, which can also be a whole-number field
    (CNumberEditor). Every new text, typed or set, is copied into the control descriptor's value
    area (cut to fit, at a character boundary, always terminated) and reported to the module.

    Threads: SetLabelText may be called from any thread; off the message thread the text is
    queued on the update queue and applied there as one step with the number field, so the
    text that shows is the one the number field accepted. Everything
    else, the number field included, belongs to the message thread. */
class ZTLabel : public juce::Label,
                public ZTComponent,
                public juce::Label::Listener,
                public CNumberEditor,
                public LineSpacedLabel
{
public:
    explicit ZTLabel (ZTCore* core);
    ~ZTLabel() override;

    //==============================================================================
    void handleAsyncUpdate() override;
    void Destroy() override;
    bool HasState() override;
    void LoadState (const juce::ValueTree& tree) override;
    void SaveState (juce::ValueTree& tree) override;
    bool InterceptsMouseClicks() override;

    //==============================================================================
    /** Any thread; see the class comment. */
    void SetLabelText (const juce::String& text, bool withoutNotification);

    /** A module font of that name first; otherwise the named typeface, "Trebuchet" completed to
        "Trebuchet MS" and "Arial Black" split into "Arial" and the style "Black". */
    void SetFont (const juce::String& fontName, int height, bool bold, bool italic);
    void SetMultiLine (bool on);
    void SetTextColour (juce::Colour colour);
    void SetHoverTextColour (juce::Colour colour)            { hoverTextColour = colour; }
    void SetHoverColouring (bool on);
    void SetNumberEditing (bool on);
    void SetBorder (int pixels);
    void SetEditable (bool onSingleClick, bool onDoubleClick);
    void SetHorizontalScale (double scale);
    void SetKerning (float factor);
    void SetLineSpacing (float spacing)                      { lineSpacing = spacing; }
    void SetMaxLines (int lines);

    bool IsMultiLine() const noexcept                        { return multiLine; }
    bool IsHoverColouring() const noexcept                   { return hoverColouring; }
    juce::Colour GetHoverTextColour() const noexcept         { return hoverTextColour; }
    float GetLineSpacing() const override                    { return lineSpacing; }

    //==============================================================================
    void ValueChanged (int newValue) override;
    void SetEnabled (bool on) override;

    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor& shown) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override {}

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;

private:
    /** Copies a new text into the descriptor and tells the module; the same text tells nothing. */
    void copyTextToDescriptor();
    void applyInterception();

    juce::Font labelFont;
    bool multiLine = false;
    juce::String pendingText;
    bool pendingTextSet = false;
    float lineSpacing = 0.0f;
    juce::Colour hoverTextColour { 0xFF000000 }, normalTextColour { 0xFF000000 };
    bool hoverColouring = false, hovering = false;

    JUCE_DECLARE_NON_COPYABLE (ZTLabel)
};

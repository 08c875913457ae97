#pragma once

#include "framework/toolbar/MyBorderToolbarItem.h"
#include "ui/StateImageSet.h"

/** The standalone tempo in the toolbar: a field showing the beats per minute with two decimals.
    Dragging up or down changes the tempo by one per pixel; a click without a drag opens the
    field for typing. Every accepted change is broadcast as a change message, after which the
    toolbar reads GetTempo; SetTempo shows a tempo set elsewhere, and sends nothing.

    Message thread only. */
class ToolbarTempoControl : public MyBorderToolbarItem,
                            public juce::Label::Listener,
                            public juce::ChangeBroadcaster
{
public:
    ToolbarTempoControl (int itemId, const juce::String& name);
    ~ToolbarTempoControl() override;

    /** Ignored outside minTempo..maxTempo. */
    void SetTempo (float value);
    float GetTempo() const noexcept                          { return tempo; }

    juce::Label& GetLabel() noexcept                         { return tempoLabel; }
    bool IsLabelHovered() const noexcept                     { return labelHovered; }

    static constexpr float minTempo = 1.0f;
    static constexpr float maxTempo = 450.0f;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int toolbarThickness, bool isVertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;

private:
    static void updateCursor();

    StateImageSet images;
    float tempo = 120.0f;
    juce::Label tempoLabel;
    bool labelHovered = false, dragged = false;
    float dragStartTempo = 120.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarTempoControl)
};

#pragma once

#include "framework/widgets/SegmentBase.h"
#include "ui/StateImageSet.h"

/** A draggable handle on the end point of one envelope segment. It only reports presses and
    drags to its listeners (the envelope), which move the values and place it again.

    Message thread only, like every component. */
class SegmentNode final : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Positions are on screen; finished is set for the release. */
        virtual void NodeDragged (SegmentNode*, juce::Point<int> /*mouseDown*/, juce::Point<int> /*mouse*/, bool /*finished*/) {}
        virtual void NodePressed (SegmentNode*) {}
    };

    SegmentNode (int segment, bool movesVertically);

    void AddListener (Listener* l)                          { listeners.add (l); }
    void RemoveListener (Listener* l)                       { listeners.removeFirstMatchingValue (l); }

    int GetSegmentIndex() const noexcept                    { return segmentIndex; }
    bool IsAtStart() const noexcept                         { return atStart; }
    bool MovesX() const noexcept                            { return movesX; }
    bool MovesY() const noexcept                            { return movesY; }
    bool IsHovered() const noexcept                         { return hover; }
    bool IsPressed() const noexcept                         { return pressed; }

    /** The state drawn now: pushed while pressed, else hover while hovered, else normal. */
    int GetDrawState() const noexcept;

    StateImageSet& GetImages() noexcept                     { return images; }

    /** Takes the envelope's node pictures and the size of their "normal" drawing (1 x 1 without). */
    void TakeImages (const StateImageSet& source);

    SegmentBase::Span xRange, yRange;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The drawing of a state as the envelope widgets draw it: the normal-quality slot's unless it
        holds a raster image, else the low-quality slot's; null for none. */
    static juce::Drawable* DrawableOf (const StateImageSet& set, int state);

    /** The size of a set's "normal" drawing, 1 x 1 without one. */
    static juce::Point<int> NormalSizeOf (const StateImageSet& set);

private:
    void callListeners (const std::function<void (Listener&)>& call);
    void drag (const juce::MouseEvent& e, bool finished);

    int segmentIndex = -1;
    bool atStart = false;
    bool movesX = true, movesY = false;
    StateImageSet images;
    bool hover = false, pressed = false;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (SegmentNode)
};

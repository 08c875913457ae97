/*
 * Handles mouse presses on an envelope handle and passes them on as screen positions, while the
 * node itself keeps just its hover and press flags and its pictures. A press goes out first and a
 * drag report follows for each movement, with the release sent as a last drag marked finished. The
 * two flags choose the picture that paint draws, so each handler that changes one also repaints.
 */
#include "framework/widgets/SegmentNode.h"

SegmentNode::SegmentNode (int segment, bool movesVertically)
    : segmentIndex (segment), movesY (movesVertically), images (this, {})
{
    setOpaque (false);
}

int SegmentNode::GetDrawState() const noexcept
{
    if (pressed)
        return StateImageSet::pushedState;

    return hover ? StateImageSet::hoverState : StateImageSet::normalState;
}

juce::Drawable* SegmentNode::DrawableOf (const StateImageSet& set, int state)
{
    return set.GetStateDrawable (state);
}

juce::Point<int> SegmentNode::NormalSizeOf (const StateImageSet& set)
{
    if (auto* d = DrawableOf (set, StateImageSet::normalState))
    {
        const auto bounds = d->getDrawableBounds();
        return { juce::roundToInt (bounds.getWidth()), juce::roundToInt (bounds.getHeight()) };
    }

    return { 1, 1 };
}

void SegmentNode::TakeImages (const StateImageSet& source)
{
    images.CopyFrom (source);
    const auto size = NormalSizeOf (images);
    setSize (size.x, size.y);
}

void SegmentNode::callListeners (const std::function<void (Listener&)>& call)
{
    // The last listener added hears first.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            call (*l);
}

void SegmentNode::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SegmentNode::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void SegmentNode::mouseDown (const juce::MouseEvent&)
{
    // Listeners run before the flag is set, so IsPressed() is still false inside NodePressed.
    callListeners ([this] (Listener& l) { l.NodePressed (this); });
    pressed = true;
    repaint();
}

void SegmentNode::drag (const juce::MouseEvent& e, bool finished)
{
    // Screen coordinates stay comparable when a listener moves this node under the mouse; local
    // ones would shift with it.
    const auto down = e.getMouseDownScreenPosition();
    const auto now = e.getScreenPosition();
    callListeners ([&] (Listener& l) { l.NodeDragged (this, down, now, finished); });
}

void SegmentNode::mouseDrag (const juce::MouseEvent& e)
{
    drag (e, false);
}

void SegmentNode::mouseUp (const juce::MouseEvent& e)
{
    drag (e, true);
    pressed = false;
    repaint();
}

void SegmentNode::paint (juce::Graphics& g)
{
    if (auto* d = DrawableOf (images, GetDrawState()))
        d->draw (g, 1.0f);
}

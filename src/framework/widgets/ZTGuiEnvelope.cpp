/*
 * Turns times and levels into a polyline, and node drags back into times and levels. Layout is the
 * hub: it walks the segments from left to right, each starting where the last one ended, then
 * moves the nodes, rebuilds the path and places the marker again. A drag starts with a snapshot in
 * NodePressed, runs through NodeDragged and ends in finishDrag, which goes through the undo
 * history where it can. Slopes for the marker are worked out lazily, after a layout has marked
 * them out of date.
 */
#include "framework/widgets/ZTGuiEnvelope.h"

#include "framework/component/GuiManager.h"
#include "framework/widgets/LineSegment.h"
#include "framework/widgets/ZTEnvelopeUndo.h"
#include "services/ZTPrefs.h"

#include <cmath>

namespace
{
/** A normalised value raised to 1 / skew, the way the layout shapes a skewed share. */
double shaped (double normalised, double skew)
{
    // With a stored skew of 0.5 a half becomes 0.5 squared, 0.25; NodeDragged undoes this by
    // raising to the skew itself.
    const double p = juce::jlimit (0.0, 1.0, normalised);
    return p > 0.0 ? std::pow (p, 1.0 / skew) : 0.0;
}

bool isLinear (double skew)
{
    return skew <= 0.0 || skew == 1.0;
}
} // namespace

ZTGuiEnvelope::ZTGuiEnvelope (ZTCore* instanceCore)
    : ZTComponent (instanceCore, this),
      nodeImages (this, {}), markerImages (this, {})
{
    setOpaque (false);
    addChildComponent (marker);
}

ZTGuiEnvelope::~ZTGuiEnvelope()
{
    // The posted marker placement reads the segments, so it is withdrawn before they go.
    cancelPendingUpdate();
    segments.clear();
    nodes.clear();
}

//==============================================================================
int ZTGuiEnvelope::AddSegment (const juce::Uuid& segmentId)
{
    // Segments are only ever appended, so an index handed out stays good for the envelope's life.
    auto* segment = segments.add (new LineSegment (segmentId));
    segment->colours = newSegmentColours;
    segment->thicknesses.fill (newSegmentThickness);
    return segments.size() - 1;
}

bool ZTGuiEnvelope::AddNode (int segment, bool movesY)
{
    if (! IsValidSegment (segment))
        return false;

    auto* node = nodes.add (new SegmentNode (segment, movesY));
    node->AddListener (this);

    if (showNodes)
    {
        addAndMakeVisible (node);
        Layout();
    }
    else
    {
        addChildComponent (node);
    }

    return true;
}

void ZTGuiEnvelope::SetSegmentTime (int index, double t)
{
    if (auto* s = segments[index])
    {
        // The jmax keeps the limits in order for jlimit: with a range of 2 to 1 the upper limit
        // becomes 2, and so does the time.
        s->time = juce::jlimit (s->timeMinimum, juce::jmax (s->timeMinimum, s->timeMaximum), t);
        Layout();
    }
}

void ZTGuiEnvelope::SetSegmentLevel (int index, double l)
{
    if (auto* s = segments[index])
    {
        s->level = juce::jlimit (s->levelMinimum, juce::jmax (s->levelMinimum, s->levelMaximum), l);
        Layout();
    }
}

double ZTGuiEnvelope::GetSegmentTime (int index) const
{
    auto* s = segments[index];
    return s != nullptr ? s->time : 0.0;
}

void ZTGuiEnvelope::SetSegmentTimeRange (int index, double minimum, double maximum)
{
    if (auto* s = segments[index])
    {
        // Set the range before the time: a time clamped to the former range is not restored by
        // widening it.
        s->timeMinimum = minimum;
        s->timeMaximum = maximum;
        Layout();
    }
}

void ZTGuiEnvelope::SetSegmentLevelRange (int index, double minimum, double maximum)
{
    if (auto* s = segments[index])
    {
        s->levelMinimum = minimum;
        s->levelMaximum = maximum;
        Layout();
    }
}

void ZTGuiEnvelope::SetSegmentWidthPercent (int index, int percent)
{
    if (auto* s = segments[index])
        s->widthPercent = percent;
}

void ZTGuiEnvelope::SetSegmentHolds (int index, bool holds)
{
    if (auto* s = segments[index])
        s->hold = holds;
}

void ZTGuiEnvelope::SetTimeSkew (int index, double s)
{
    // Kept as the inverse, so an s of 2 is stored as 0.5 and a middle time then ends a quarter of
    // the way into the share.
    if (auto* segment = segments[index]; segment != nullptr && s > 0.0)
        segment->timeSkew = 1.0 / s;
}

void ZTGuiEnvelope::SetLevelSkew (int index, double s)
{
    if (auto* segment = segments[index]; segment != nullptr && s > 0.0)
        segment->levelSkew = 1.0 / s;
}

double ZTGuiEnvelope::GetSustainLevel() const
{
    return segments.size() >= 2 ? segments[1]->level : 0.0;
}

void ZTGuiEnvelope::SetSustainHolds()
{
    if (segments.size() >= 3)
        segments[2]->hold = true;
}

void ZTGuiEnvelope::SetShowNodes (bool show)
{
    if (show == showNodes)
        return;

    showNodes = show;

    for (auto* node : nodes)
        node->setVisible (show);

    // Hidden nodes are not moved by layouts, so they are placed now that they may be seen.
    Layout();
}

void ZTGuiEnvelope::SetSegmentColour (juce::Colour colour)
{
    newSegmentColours[0] = colour;

    for (auto* s : segments)
        s->colours[0] = colour;
}

void ZTGuiEnvelope::SetSegmentThickness (float thickness)
{
    newSegmentThickness = thickness;

    for (auto* s : segments)
        s->thicknesses.fill (thickness);

    repaint();
}

//==============================================================================
void ZTGuiEnvelope::SetNodeSkinId (const juce::Uuid& skinId)
{
    if (skinId == nodeSkinId)
        return;

    nodeSkinId = skinId;

    // Off the message thread the switch is only queued: the skin does not hold the id yet.
    if (! SetSkinId (skinId) || ! GetSkin().HasId() || GetSkin().GetId() != skinId)
        return;

    // Nodes and marker load through the one skin this component holds; each keeps its pictures in
    // a set of its own, so the two can come from different skins.
    nodeImages.LoadFromSkin (&GetSkin(), "node");

    if (nodes.isEmpty())
        return;

    for (auto* node : nodes)
        node->TakeImages (nodeImages);

    Layout();
}

void ZTGuiEnvelope::SetMarkerSkinId (const juce::Uuid& skinId)
{
    if (skinId == markerSkinId)
        return;

    markerSkinId = skinId;

    if (! SetSkinId (skinId) || ! GetSkin().HasId() || GetSkin().GetId() != skinId)
        return;

    markerImages.LoadFromSkin (&GetSkin(), "node");
    marker.TakeImages (markerImages);
}

//==============================================================================
void ZTGuiEnvelope::ComputeInsets()
{
    insetTop = insetBottom = insetLeft = insetRight = 0;

    if (nodes.isEmpty())
        return;

    // The largest picture over all states counts, so the insets do not change when a node changes
    // state.
    int w = 0, h = 0;

    for (int state = 0; state < StateImageSet::numStates; ++state)
    {
        if (auto* d = SegmentNode::DrawableOf (nodeImages, state))
        {
            const auto bounds = d->getDrawableBounds();
            w = juce::jmax (w, juce::roundToInt (bounds.getWidth()));
            h = juce::jmax (h, juce::roundToInt (bounds.getHeight()));
        }
    }

    // Half a node fits beyond each end of the line; an odd width of 9 splits into 4 and 5, so no
    // pixel is lost.
    insetLeft = w / 2;
    insetRight = w - w / 2;
    insetTop = h / 2;
    insetBottom = h - h / 2;
}

void ZTGuiEnvelope::Layout()
{
    ComputeInsets();
    slopesDirty = true;

    const int W = getWidth(), H = getHeight();
    // The curve starts on the bottom edge itself, not on the inset line where a later segment's
    // lowest level ends.
    float x = (float) insetLeft, y = (float) H;

    for (int i = 0; i < segments.size(); ++i)
    {
        auto& s = *segments[i];
        // With a width of 410, side insets of 5 and 25 percent, wpx is 100; a time halfway through
        // its range then ends the first segment at 55, and the second begins there.
        const int wpx = ((W - insetRight - insetLeft) * s.widthPercent) / 100;
        s.start = { x, y };

        // A segment without a time or level span keeps its old end and takes no width.
        if (! s.HasRanges())
            continue;

        // The drag range covers wpx pixels, from x to x + wpx - 1, while the linear end below uses
        // the full wpx.
        s.xRange = { x, x + (float) wpx - 1.0f };
        const double tN = (s.time - s.timeMinimum) / (s.timeMaximum - s.timeMinimum);
        float endX;

        if (isLinear (s.timeSkew) || s.xRange.maximum <= x)
            endX = (float) (x + wpx * tN);
        else
            endX = (float) (x + (s.xRange.maximum - x) * shaped (tN, s.timeSkew));

        float endY = y;

        // A held segment ends at the height it began at, and its yRange is left alone.
        if (! s.hold)
        {
            // y grows downwards, so the minimum is the highest level. The first segment's range
            // reaches the bottom edge it starts from; later ones stop at the inset.
            s.yRange = { (float) insetTop, (float) (i == 0 ? H : H - insetBottom) };
            const double lN = (s.level - s.levelMinimum) / (s.levelMaximum - s.levelMinimum);

            if (isLinear (s.levelSkew) || s.yRange.IsEmpty())
                endY = (float) (insetTop + (H - insetBottom - insetTop) * (1.0 - lN));
            else
                endY = (float) (s.yRange.maximum - (s.yRange.maximum - s.yRange.minimum) * shaped (lN, s.levelSkew));
        }

        s.end = { endX, endY };
        x = endX;
        y = endY;
    }

    if (showNodes)
        PositionNodes();

    RebuildPath();

    if (marker.isVisible())
    {
        // Forced, because the line has moved under a marker whose segment and progress are the
        // same.
        UpdateMarker (true, markerSegment, markerProgress, true);
        marker.repaint();
    }

    repaint();
}

void ZTGuiEnvelope::PositionNodes()
{
    for (auto* node : nodes)
    {
        auto* s = segments[node->GetSegmentIndex()];

        if (s == nullptr)
            continue;

        // The left and top insets are half a node, which centres it on the segment's end.
        node->setBounds (juce::roundToIntAccurate (s->end.x - insetLeft), juce::roundToIntAccurate (s->end.y - insetTop),
                         node->getWidth(), node->getHeight());
        node->xRange = s->xRange;

        if (node->MovesY())
            node->yRange = s->yRange;
    }
}

void ZTGuiEnvelope::RebuildPath()
{
    envelopePath.clear();
    envelopePath.setUsingNonZeroWinding (true);

    if (segments.isEmpty())
        return;

    envelopePath.startNewSubPath (segments[0]->start);

    // Each line goes in as a closed outline one pixel wide, so paint's stroke runs around it: a
    // thickness of 2 gives a line about 3 pixels wide.
    for (auto* s : segments)
        envelopePath.addLineSegment ({ s->start, s->end }, 1.0f);

    envelopePath.closeSubPath();
}

void ZTGuiEnvelope::paint (juce::Graphics& g)
{
    if (segments.isEmpty())
        return;

    const auto& first = *segments[0];
    // One path, one stroke: the first segment's colour and thickness serve the whole curve, at no
    // less than one pixel.
    g.setColour (first.colours[0]);
    g.strokePath (envelopePath, juce::PathStrokeType (juce::jmax (first.thicknesses[0], 1.0f),
                                                      juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
void ZTGuiEnvelope::recomputeSlopes()
{
    slopes.clearQuick();

    // Positive means rising on screen. From (0, 100) to (50, 50) gives 1; a vertical segment gets
    // 1000 in place of a division by zero.
    for (auto* s : segments)
        slopes.add (s->end.x == s->start.x ? 1000.0
                                           : (double) (s->start.y - s->end.y) / (double) (s->end.x - s->start.x));
}

void ZTGuiEnvelope::UpdateMarker (bool show, int segment, double progress, bool force)
{
    if (! show || ! IsValidSegment (segment))
    {
        marker.setVisible (false);
        return;
    }

    progress = juce::jlimit (0.0, 1.0, progress);
    markerProgress = progress;

    const auto& s = *segments[segment];
    const int mw = marker.getWidth(), mh = marker.getHeight();

    auto showAt = [&] (juce::Rectangle<int> bounds)
    {
        marker.setBounds (bounds);
        markerSegment = segment;
        marker.setVisible (true);
        marker.toFront (false);
    };

    if (progress == 1.0)
    {
        showAt ({ juce::roundToInt (s.end.x - (float) (mw / 2)), juce::roundToInt (s.end.y - (float) (mh / 2)), mw, mh });
        return;
    }

    bool recomputed = false;

    if (slopesDirty)
    {
        slopesDirty = false;
        // Only segment 0 clears this flag, so it stays set when another segment brought on the
        // recomputation.
        markerStartDirty = true;
        recomputeSlopes();
        recomputed = true;
    }

    double x0 = s.start.x, y0 = s.start.y;
    const double slope = juce::isPositiveAndBelow (segment, slopes.size()) ? slopes[segment] : 0.0;

    // The first segment starts on the bottom edge: the marker starts where it crosses the
    // bottom inset line instead.
    if (segment == 0)
    {
        if (markerStartDirty || recomputed)
        {
            const double H = getHeight();
            // With a height of 100, a bottom inset of 5 and a first segment from (5, 100) to (55,
            // 5), the slope is 1.9, y0 is 95 and x0 about 7.6.
            y0 = s.start.y - (float) insetBottom;
            x0 = slope == 0.0 ? (double) s.start.x
                              : ((H - y0) - ((H - s.end.y) - s.end.x * slope)) / slope;
            markerStart = { (float) x0, (float) y0 };
            markerStartDirty = false;
        }

        x0 = markerStart.x;
        y0 = markerStart.y;
    }

    if (progress == 0.0)
    {
        showAt ({ juce::roundToInt (x0 - mw / 2), juce::roundToInt (y0 - mh / 2), mw, mh });
        return;
    }

    const int mx = juce::roundToIntAccurate (x0 + (s.end.x - x0) * progress) - mw / 2;
    const int my = juce::roundToIntAccurate (y0 + (s.end.y - y0) * progress) - mh / 2;
    bool move = segment != markerSegment || force;

    if (! move)
    {
        // A shallow segment moves the marker only when its x changes, a steep one only when its
        // y changes: a one-pixel step across the line would make it wobble.
        const bool xDiffers = marker.getX() != mx, yDiffers = marker.getY() != my;
        const double steepness = std::abs (slope);
        move = (xDiffers && yDiffers) || (steepness >= 1.0 && yDiffers) || (steepness < 1.0 && xDiffers);
    }

    if (move)
        marker.setBounds (mx, my, mw, mh);

    markerSegment = segment;
    marker.setVisible (true);
    marker.toFront (false);
    marker.repaint();
}

void ZTGuiEnvelope::UpdateMarkerThreadSafe (bool show, int segment, double progress)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // A request posted from elsewhere before this one must not overtake it.
        cancelPendingUpdate();
        UpdateMarker (show, segment, progress, false);
        return;
    }

    {
        const juce::SpinLock::ScopedLockType guard (pendingLock);
        pendingMarker = { show, segment, progress };
    }

    // Outside the lock: posting may take longer than a spin lock should be held.
    triggerAsyncUpdate();
}

void ZTGuiEnvelope::handleAsyncUpdate()
{
    MarkerRequest request;

    {
        const juce::SpinLock::ScopedLockType guard (pendingLock);
        request = pendingMarker;
    }

    UpdateMarker (request.show, request.segment, request.progress, false);
    ZTComponent::handleAsyncUpdate();
}

void ZTGuiEnvelope::RefreshMarker()
{
    if (! marker.isVisible())
        return;

    UpdateMarker (true, markerSegment, markerProgress, true);
    marker.repaint();
}

//==============================================================================
void ZTGuiEnvelope::NodePressed (SegmentNode* node)
{
    auto* s = segments[node->GetSegmentIndex()];

    if (s == nullptr)
        return;

    // Later positions are measured from this snapshot, not from the last event, so rounding does
    // not add up over a drag.
    dragStart = s->end;
    dragXRange = s->xRange;
    // A node that moves in x only gets a range of a single height.
    dragYRange = node->MovesY() ? s->yRange : SegmentBase::Span { s->end.y, s->end.y };
    timeAtPress = s->time;
    levelAtPress = s->level;
}

void ZTGuiEnvelope::NodeDragged (SegmentNode* node, juce::Point<int> down, juce::Point<int> current, bool finished)
{
    const int index = node->GetSegmentIndex();
    auto* s = segments[index];

    if (s == nullptr)
        return;

    const auto now = s->end;
    // Pressed at x 55 and pulled 20 pixels right gives 75; with a range of 5 to 104 the linear
    // time is then 70/99, about 0.71, of its span.
    const float nx = dragXRange.Clamp (dragStart.x + (float) (current.x - down.x));
    const float ny = node->MovesY() ? dragYRange.Clamp (dragStart.y + (float) (current.y - down.y)) : now.y;

    // A release where the last event left the node must still go on, to record the drag, unless
    // the end never left its starting point or is back on it.
    if (nx == now.x && ny == now.y && (! finished || now == dragStart))
        return;

    double time = s->time, level = s->level;

    if (nx != now.x && ! dragXRange.IsEmpty())
    {
        // Back on the pixel it was pressed at, the value is the one it was pressed with: the
        // layout's share and the drag's range differ by a pixel, and a drag that returns must
        // not leave a changed value or an undo step behind.
        if (nx == dragStart.x)
            time = timeAtPress;
        else if (isLinear (s->timeSkew))
            time = s->timeMinimum + (s->timeMaximum - s->timeMinimum) * (double) (nx - dragXRange.minimum)
                                                                       / (double) (dragXRange.maximum - dragXRange.minimum);
        else
            time = s->timeMinimum + (s->timeMaximum - s->timeMinimum)
                                  * std::pow (juce::jlimit (0.0, 1.0, (double) (nx - s->xRange.minimum) / (double) (s->xRange.maximum - s->xRange.minimum)),
                                              s->timeSkew);
    }

    if (ny != now.y && ! dragYRange.IsEmpty())
    {
        if (ny == dragStart.y)
            level = levelAtPress;
        else if (isLinear (s->levelSkew))
            level = s->levelMinimum + (s->levelMaximum - s->levelMinimum)
                                    * (1.0 - (double) (ny - dragYRange.minimum) / (double) (dragYRange.maximum - dragYRange.minimum));
        else
            level = s->levelMinimum + (s->levelMaximum - s->levelMinimum)
                                    * std::pow (juce::jlimit (0.0, 1.0, (double) (s->yRange.maximum - ny) / (double) (s->yRange.maximum - s->yRange.minimum)),
                                                s->levelSkew);
    }

    // The held segment after this one takes the level too, since it starts from this end.
    const bool link = IsValidSegment (index + 1) && segments[index + 1]->hold;

    // A node sitting where its drag range ends (a full share ends one pixel past it) is clamped
    // back into the range by the first event without its values changing: that is no move, and
    // the module hears of nothing, neither during the drag nor at its release.
    const bool unchanged = time == s->time && level == s->level;

    if (! finished)
    {
        if (unchanged)
            return;

        s->time = time;
        s->level = level;

        if (link)
            segments[index + 1]->level = level;

        Layout();
        ValuesChanged (false);
        return;
    }

    // Unchanged since the last event but different from the press is still a finished drag and
    // goes on to be recorded.
    if (unchanged && time == timeAtPress && level == levelAtPress)
        return;

    finishDrag (index, time, level, link);
}

void ZTGuiEnvelope::finishDrag (int index, double time, double level, bool link)
{
    // A drag that came back to its pressed values makes no undo step, yet still reports itself
    // finished below.
    if (time != timeAtPress || level != levelAtPress)
    {
        const bool undoOn = ZTPrefs::GetInterfaceOptions()->addUndoForControls;

        if (auto* undo = GetUndoManager(); undo != nullptr && undoOn && undoable)
        {
            // A new transaction keeps this drag from merging with the action before it; the step's
            // before values come from NodePressed, as the segment may already hold the dragged
            // ones.
            undo->beginNewTransaction (TRANS ("Adjust") + " " + GetDisplayName());

            // Performing applies the values; an envelope its container does not know by name
            // cannot be found by the step, and still takes the drag.
            if (undo->perform (new ZTEnvelopeUndo (GetCore(), GetName(), timeAtPress, time, levelAtPress, level, index, link)))
                return;
        }
        else if (! undoOn)
        {
            if (auto* gui = GetGuiManager())
                gui->MarkDirty();
        }
    }

    ApplyDraggedValues (index, time, level, link);
}

void ZTGuiEnvelope::ApplyDraggedValues (int index, double time, double level, bool link)
{
    auto* s = segments[index];

    if (s == nullptr)
        return;

    // Not clamped here, unlike in SetSegmentTime and SetSegmentLevel.
    s->time = time;
    s->level = level;

    // Asked again, since an undo can come long after the drag and the next segment may no longer
    // hold.
    if (link && IsValidSegment (index + 1) && segments[index + 1]->hold)
        segments[index + 1]->level = level;

    // Layout first, so that an override of ValuesChanged sees the curve already in place.
    Layout();
    ValuesChanged (true);
}

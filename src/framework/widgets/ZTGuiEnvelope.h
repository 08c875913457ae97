#pragma once

#include "framework/component/ZTComponent.h"
#include "framework/widgets/AnimationProgressMarker.h"
#include "framework/widgets/SegmentBase.h"
#include "framework/widgets/SegmentNode.h"
#include "ui/StateImageSet.h"

/** An envelope drawn as a polyline of segments laid side by side across the widget. Each segment
    owns a share of the width; its time places its end inside that share and its level places the
    end's height, each through its own range and skew. A holding segment stays flat at the level
    it starts at. Nodes on segment ends can be dragged (each finished drag is one undo step), and a
    marker can show playback at any fraction of any segment.

    Threads: everything belongs to the message thread except UpdateMarkerThreadSafe, which any
    thread may call. It only stores the latest request under pendingLock (a spin lock held for the
    copy alone, never while a component moves) and posts the placement to the message thread, so
    the marker is only ever moved there and the newest request wins. */
class ZTGuiEnvelope : public juce::Component,
                      public ZTComponent,
                      public SegmentNode::Listener
{
public:
    explicit ZTGuiEnvelope (ZTCore* core);
    ~ZTGuiEnvelope() override;

    //==============================================================================
    /** A new line segment with the envelope's colours and thickness for new segments; answers its
        index. No layout. */
    int AddSegment (const juce::Uuid& segmentId);

    /** A node on the end of a segment, hidden unless nodes are shown; false for no such segment. */
    bool AddNode (int segment, bool movesY);

    /** Clamped into the segment's range; then layout. */
    void SetSegmentTime (int index, double t);
    void SetSegmentLevel (int index, double l);
    double GetSegmentTime (int index) const;

    /** Taken as given, without reordering or clamping the current values; then layout. */
    void SetSegmentTimeRange (int index, double minimum, double maximum);
    void SetSegmentLevelRange (int index, double minimum, double maximum);

    void SetSegmentWidthPercent (int index, int percent);
    void SetSegmentHolds (int index, bool holds);

    /** Stores 1 / s for s above 0; seen at the next layout. */
    void SetTimeSkew (int index, double s);
    void SetLevelSkew (int index, double s);
    void SetSustainSkew (double s)                          { SetLevelSkew (1, s); }
    double GetSustainLevel() const;
    void SetSustainHolds();

    /** Nodes can be seen and dragged only while shown. */
    void SetShowNodes (bool show);
    bool AreNodesShown() const noexcept                     { return showNodes; }

    /** The drawn line is segment 0's colour 0; no repaint. */
    void SetSegmentColour (juce::Colour colour);

    /** Every thickness of every segment and of new ones; repaint. */
    void SetSegmentThickness (float thickness);

    /** Load the "node" picture of the skin with that id into the nodes (then layout) or into the
        marker. Off the message thread only the skin switch is queued. */
    void SetNodeSkinId (const juce::Uuid& skinId);
    void SetMarkerSkinId (const juce::Uuid& skinId);

    /** Places the marker at a fraction (clamped to 0..1) of a segment, or hides it without show
        or for no such segment. Unforced, a marker on a shallow segment moves only when its x
        changes and on a steep one only when its y changes, so it does not wobble. Message thread. */
    void UpdateMarker (bool show, int segment, double progress, bool force);

    /** UpdateMarker from any thread: on the message thread at once, elsewhere posted there. */
    void UpdateMarkerThreadSafe (bool show, int segment, double progress);

    void RefreshMarker();

    //==============================================================================
    void Layout();
    void ComputeInsets();
    void PositionNodes();
    void RebuildPath();

    /** Puts dragged (or undone) values into a segment, and with link into the holding segment
        after it; then layout and ValuesChanged (true). */
    void ApplyDraggedValues (int index, double time, double level, bool link);

    /** After every drag event that moved a node (false), and at the end of a drag and after its
        undo or redo (true). */
    virtual void ValuesChanged (bool /*finished*/) {}

    //==============================================================================
    bool IsValidSegment (int index) const noexcept          { return juce::isPositiveAndBelow (index, segments.size()); }
    int GetNumSegments() const noexcept                     { return segments.size(); }
    SegmentBase* GetSegment (int index) const noexcept      { return segments[index]; }
    int GetNumNodes() const noexcept                        { return nodes.size(); }
    SegmentNode* GetNode (int index) const noexcept         { return nodes[index]; }
    AnimationProgressMarker& GetMarker() noexcept           { return marker; }
    int GetMarkerSegment() const noexcept                   { return markerSegment; }
    double GetMarkerProgress() const noexcept               { return markerProgress; }
    juce::BorderSize<int> GetInsets() const noexcept        { return { insetTop, insetLeft, insetBottom, insetRight }; }
    const juce::Path& GetPath() const noexcept              { return envelopePath; }
    juce::Colour GetNewSegmentColour() const noexcept       { return newSegmentColours[0]; }
    float GetNewSegmentThickness() const noexcept           { return newSegmentThickness; }
    StateImageSet& GetNodeImages() noexcept                 { return nodeImages; }

    //==============================================================================
    void NodePressed (SegmentNode* node) override;
    void NodeDragged (SegmentNode* node, juce::Point<int> down, juce::Point<int> current, bool finished) override;

    void paint (juce::Graphics& g) override;
    void resized() override                                 { Layout(); }
    void handleAsyncUpdate() override;

private:
    /** Records a finished drag as one undo step, or applies it directly without an undo
        history (the plugin state is marked dirty when the user turned undo for controls off). */
    void finishDrag (int index, double time, double level, bool link);
    void recomputeSlopes();

    juce::OwnedArray<SegmentBase> segments;
    juce::OwnedArray<SegmentNode> nodes;
    AnimationProgressMarker marker;
    bool showNodes = false;
    std::array<juce::Colour, 5> newSegmentColours {};
    float newSegmentThickness = 1.0f;
    int insetTop = 0, insetBottom = 0, insetLeft = 0, insetRight = 0;
    juce::Uuid nodeSkinId, markerSkinId;
    StateImageSet nodeImages, markerImages;

    juce::Point<float> dragStart;
    SegmentBase::Span dragXRange, dragYRange;
    double timeAtPress = 0.0, levelAtPress = 0.0;

    juce::Point<float> markerStart;
    bool slopesDirty = true, markerStartDirty = true;
    int markerSegment = -1;
    double markerProgress = 0.0;
    juce::Array<double> slopes;
    juce::Path envelopePath;

    struct MarkerRequest
    {
        bool show = false;
        int segment = -1;
        double progress = 0.0;
    };

    juce::SpinLock pendingLock;
    MarkerRequest pendingMarker;   // guarded by pendingLock

    JUCE_DECLARE_NON_COPYABLE (ZTGuiEnvelope)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Cable;
class CableMgr;

/** The cable manager's layer of resting cables, the manager's full size and buffered to an
    image: see-through cables, with those of the jack under the pointer drawn opaque when the
    settings say so. Message thread. */
class CableMgrCableDrawer : public juce::Component
{
public:
    explicit CableMgrCableDrawer (CableMgr& manager);

    void paint (juce::Graphics& g) override;

    /** Every cable of the manager in list order. */
    void PaintAllCables (juce::Graphics& g, float alpha);
    void InvalidateArea (juce::Rectangle<int> area)         { repaint (area); }

    /** Drops the cached image, so the next paint draws everything anew. */
    void RenewCache();

private:
    CableMgr& manager;
};

/** The cables being dragged, drawn opaque with their plugs; a child of the manager only while a
    drag lasts. Holds weak references: a cable that went is skipped. Message thread. */
class DragCableDrawer : public juce::Component
{
public:
    DragCableDrawer();

    void AddCable (Cable* cable);
    void ClearCables();
    int GetNumCables() const noexcept                       { return cables.size(); }
    Cable* GetCable (int index) const;

    void paint (juce::Graphics& g) override;

private:
    juce::Array<juce::WeakReference<Cable>> cables;
};

/** The signal dots above the cables. Message thread. */
class CableMgrSignalDrawer : public juce::Component
{
public:
    explicit CableMgrSignalDrawer (CableMgr& manager);

    void paint (juce::Graphics& g) override;

private:
    CableMgr& manager;
};

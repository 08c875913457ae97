/*
 * Paints the patch cables in three see-through layers that let mouse clicks pass. The resting
 * layer and the signal layer keep no cables of their own: they read the manager's list and
 * settings while painting, so a change there shows only after a repaint or a renewed cache. The
 * drag layer instead paints the cables handed to it, held weakly, so one deleted in mid-drag drops
 * out by itself.
 */
#include "framework/modular/patch/CableDrawers.h"

#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"

CableMgrCableDrawer::CableMgrCableDrawer (CableMgr& owner) : manager (owner)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setOpaque (false);
    setBufferedToImage (true);
}

void CableMgrCableDrawer::RenewCache()
{
    // Switching buffering off frees the cached image; asking for it again while it is still on
    // would keep the old picture.
    setBufferedToImage (false);
    setBufferedToImage (true);
}

void CableMgrCableDrawer::PaintAllCables (juce::Graphics& g, float alpha)
{
    for (auto* cable : manager.GetCables())
        cable->Paint (g, alpha);
}

void CableMgrCableDrawer::paint (juce::Graphics& g)
{
    // Hidden means hidden: the hover jack's cables are not drawn opaque either.
    if (! manager.IsShowingCables())
        return;

    const float alpha = manager.IsShowingCables() ? manager.GetTransparency() : 0.0f;
    const auto& settings = manager.GetCableSettings();

    if (! settings.transButCurJack)
    {
        if (settings.transparencyLevel != 0.0f && manager.IsShowingCables())
            PaintAllCables (g, manager.GetTransparency());

        return;
    }

    // The see-through pass comes first, so the opaque pass below paints over it: at 0.8 the
    // hovered cable is drawn at 0.8 and then again at 1.0.
    if (alpha != 0.0f)
        PaintAllCables (g, alpha);

    if (alpha == 1.0f)
        return;

    // The cables at the jack under the pointer stay opaque.
    auto* hover = manager.GetHoverJack();

    if (hover == nullptr)
        return;

    // A collapsed group counts as one target, so the cables of all its jacks turn opaque; in an
    // expanded group only the hovered jack's cable does.
    if (auto* group = hover->GetMultiJack(); group != nullptr && ! group->isExpanded)
    {
        for (int i = 0; i < group->GetNumJacks(); ++i)
            if (auto* jack = group->GetJackAt (i))
                if (auto* cable = jack->GetCable())
                    cable->Paint (g, 1.0f);
    }
    else if (auto* cable = hover->GetCable())
    {
        cable->Paint (g, 1.0f);
    }
}

//==============================================================================
DragCableDrawer::DragCableDrawer()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

void DragCableDrawer::AddCable (Cable* cable)
{
    cables.add (cable);
    repaint();
}

void DragCableDrawer::ClearCables()
{
    cables.clear();
    repaint();
}

Cable* DragCableDrawer::GetCable (int index) const
{
    // juce::Array gives an empty reference for an index out of range, so the result is null there
    // as well as for a deleted cable.
    return cables[index].get();
}

void DragCableDrawer::paint (juce::Graphics& g)
{
    for (auto& ref : cables)
        if (auto* cable = ref.get())
        {
            g.setColour (juce::Colours::black);
            cable->PaintPlugs (g, true, true, false);
            cable->Paint (g, 1.0f);
        }
}

//==============================================================================
CableMgrSignalDrawer::CableMgrSignalDrawer (CableMgr& owner) : manager (owner)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setOpaque (false);
}

void CableMgrSignalDrawer::paint (juce::Graphics& g)
{
    if (! manager.GetCableSettings().signalAnimationOn)
        return;

    // Jack ids start at 1, so a cable with a loose end, or one without a path yet, shows no dots.
    for (auto* cable : manager.GetCables())
        if (! cable->GetMainPath().isEmpty() && cable->GetJack1Id() >= 1 && cable->GetJack2Id() >= 1)
            cable->PaintSignalDots (g);
}

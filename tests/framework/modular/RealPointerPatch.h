#pragma once

#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/ZTMultiJack.h"
#include "support/RealPointer.h"

#include <gtest/gtest.h>

namespace olvane::test
{
/** Drags a cable with the real pointer from the centre of one collapsed group to the centre of
    another and lets go. Each step waits for the manager to have seen it: over the group, pressed,
    dragging, the free end at each point of the way, and a cable made on release. Use inside
    ASSERT_NO_FATAL_FAILURE. */
inline void dragCableWithRealPointer (CableMgr& mgr, ZTMultiJack& out, ZTMultiJack& in)
{
    const auto centreOnScreen = [] (juce::Component& c) { return c.localPointToGlobal (c.getLocalBounds().getCentre()); };
    const auto from = centreOnScreen (out);
    const auto to = centreOnScreen (in);

    ASSERT_TRUE (RealPointer::MoveTo (from, [&] { return out.isMouseOver; }));
    ASSERT_TRUE (RealPointer::Press ([&] { return out.GetDragJack() != nullptr; }));
    ASSERT_TRUE (RealPointer::MoveTo (from + juce::Point<int> (6, 6), [&] { return mgr.GetDraggedCable() != nullptr; }));

    // The free end follows the pointer (and snaps onto the target's centre near it).
    const auto freeEndNear = [&] (juce::Point<int> onScreen)
    {
        auto* cable = mgr.GetDraggedCable();
        return cable != nullptr && cable->GetEndPoint().getDistanceFrom (mgr.getLocalPoint (nullptr, onScreen).toFloat()) < 12.0f;
    };

    for (const auto p : { (from + to) / 2, to })
        ASSERT_TRUE (RealPointer::MoveTo (p, [&] { return freeEndNear (p); })) << p.toString();

    ASSERT_TRUE (RealPointer::Release ([&] { return mgr.IsNotDragging() && ! mgr.GetCables().isEmpty(); }));
}
} // namespace olvane::test

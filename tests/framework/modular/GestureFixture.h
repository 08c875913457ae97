#pragma once

#include "PatchFixture.h"

#include "framework/widgets/ControlRecorder.h"
#include "support/ScriptedMenuRunner.h"

namespace olvane::test
{
/** The test module's patch with the cable manager's clock, pointer and alert sound in the test's
    hands, a scripted menu runner, and mouse gestures made of synthesised events. Points are given
    in the cable manager's coordinates (which are the container's). */
struct GestureTest : PatchTest
{
    PatchInstance& load (int members = 1)
    {
        auto& patch = loadJacks (members);
        auto& manager = patch.mgr();
        manager.SetClock ([this] { return nowMs; });
        manager.SetPointerSource ([this] { return instance->mgr().localPointToGlobal (pointer).toFloat(); });
        manager.SetAlertSound ([this] { ++alerts; });

        auto runner = std::make_unique<ScriptedMenuRunner>();
        menus = runner.get();
        patch.core.GetGuiManager()->SetMenuRunner (std::move (runner));
        return patch;
    }

    CableMgr& mgr()                                          { return instance->mgr(); }

    juce::Point<int> centreOf (juce::Component& c)
    {
        return mgr().getLocalPoint (&c, c.getLocalBounds().getCentre());
    }

    juce::MouseEvent event (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods,
                            std::optional<juce::Point<int>> down = {})
    {
        const auto local = c.getLocalPoint (&mgr(), at);
        return down.has_value() ? mouseAt (c, local, mods, c.getLocalPoint (&mgr(), *down), true)
                                : mouseAt (c, local, mods);
    }

    /** Presses on `c` at `from` and drags through `path`; `release` (when set) runs before the
        button goes up at the last point. */
    void drag (juce::Component& c, juce::Point<int> from, std::initializer_list<juce::Point<int>> path,
               juce::ModifierKeys mods = leftButton, std::function<void()> release = {})
    {
        c.mouseDown (event (c, from, mods));
        auto last = from;

        for (auto p : path)
        {
            c.mouseDrag (event (c, p, mods, from));
            last = p;
        }

        if (release != nullptr)
            release();

        c.mouseUp (event (c, last, mods, from));
    }

    void click (juce::Component& c, juce::ModifierKeys mods)
    {
        const auto at = centreOf (c);
        c.mouseDown (event (c, at, mods));
        c.mouseUp (event (c, at, mods));
    }

    /** Every group enabled again, none left marked. */
    bool noGroupGreyed()
    {
        for (int kind = 0; kind < 6; ++kind)
            if (! instance->group (kind).isEnabled() || instance->group (kind).disabledForConnection)
                return false;

        return true;
    }

    int countGreyed()
    {
        int greyed = 0;

        for (int kind = 0; kind < 6; ++kind)
            greyed += instance->group (kind).disabledForConnection ? 1 : 0;

        return greyed;
    }

    /** Whether a cable joins the two jacks, either way round. */
    Cable* cableBetween (ZTJack* a, ZTJack* b)
    {
        for (auto* cable : mgr().GetCables())
            if ((cable->GetJack1() == a && cable->GetJack2() == b) || (cable->GetJack1() == b && cable->GetJack2() == a))
                return cable;

        return nullptr;
    }

    static inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier };
    static inline const juce::ModifierKeys shiftLeft { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier };

    juce::int64 nowMs = 1000000;
    juce::Point<int> pointer { 790, 490 };
    int alerts = 0;
    ScriptedMenuRunner* menus = nullptr;
};
} // namespace olvane::test

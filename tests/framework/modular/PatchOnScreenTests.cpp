// Patching in a real window: cable drags through the window's peer and with the real pointer
// (xdotool, each step waiting for the event that shows it was seen), and pictures of an open
// 12-member platter, a drag over greyed groups and a cable menu in the build tree. Needs a display
// with a window manager (the "gui" tests).
#include "PatchFixture.h"
#include "RealPointerPatch.h"

#include "framework/component/GuiManager.h"
#include "framework/plugin/XEventQueueWatch.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"

namespace olvane::test
{
namespace
{
    juce::File patchShot (const juce::String& name)
    {
        return juce::File (OLVANE_PATCH_SHOTS_DIR).getChildFile (name + ".png");
    }

    /** Shows the menu for real, photographs its window once it is up, then closes it unchosen. */
    struct PhotographingMenuRunner : MenuRunner
    {
        int Show (const juce::PopupMenu& menu, juce::Rectangle<int> targetArea) override
        {
            const int before = juce::Desktop::getInstance().getNumComponents();
            auto shown = menu;
            shown.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (targetArea));

            if (EventRecorder::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > before; }))
            {
                // The menu may close itself while the loop turns (focus moving): keep a safe hold.
                juce::Component::SafePointer<juce::Component> window (juce::Desktop::getInstance().getComponent (before));
                picture = window->createComponentSnapshot (window->getLocalBounds());

                // Once it is on the display it has its final size.
                if (auto* peer = window->getPeer(); peer != nullptr && RealPointer::WaitUntilMapped (*peer) && window != nullptr)
                    picture = window->createComponentSnapshot (window->getLocalBounds());
            }

            juce::PopupMenu::dismissAllActiveMenus();
            EventRecorder::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() <= before; });
            return 0;
        }

        juce::Image picture;
    };
}

struct PatchOnScreen : PatchTest
{
    PatchInstance& show (int members)
    {
        auto& patch = loadJacks (members);
        gui = patch.core.GetGuiManager();
        gui->setSize (800, 500);
        patch.container().setBounds (0, 0, 800, 500);
        gui->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        gui->setVisible (true);
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return gui->isShowing() && gui->getPeer() != nullptr; }));
        return patch;
    }

    ~PatchOnScreen() override
    {
        if (gui != nullptr)
            gui->removeFromDesktop();
    }

    /** A point of the container in the window's coordinates. */
    juce::Point<float> inWindow (juce::Point<int> p)
    {
        return gui->getLocalPoint (&instance->container(), p).toFloat();
    }

    juce::Point<int> centreOf (juce::Component& c)
    {
        return instance->container().getLocalPoint (&c, c.getLocalBounds().getCentre());
    }

    /** Presses at `from`, moves through `path` with the button held, and releases at the last
        point, all through the window's peer; `during` runs before the release. */
    void peerDrag (juce::Point<int> from, std::initializer_list<juce::Point<int>> path, std::function<void()> during = {})
    {
        auto* peer = gui->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        auto time = juce::Time::currentTimeMillis();
        const auto send = [&] (juce::Point<int> p, juce::ModifierKeys mods)
        {
            time += 20;
            peer->handleMouseEvent (mouse, inWindow (p), mods, juce::MouseInputSource::defaultPressure, 0.0f, time);
        };

        send (from, {});
        send (from, left);
        auto last = from;

        for (auto p : path)
            send (last = p, left);

        if (during != nullptr)
            during();

        send (last, {});
    }

    Cable* cableBetween (ZTJack* a, ZTJack* b)
    {
        for (auto* cable : instance->mgr().GetCables())
            if ((cable->GetJack1() == a && cable->GetJack2() == b) || (cable->GetJack1() == b && cable->GetJack2() == a))
                return cable;

        return nullptr;
    }

    GuiManager* gui = nullptr;
};

TEST_F (PatchOnScreen, ADragThroughThePeerConnectsTwoGroupsOverGreyedOthers)
{
    auto& patch = show (1);
    const auto from = centreOf (patch.group (0));
    const auto to = centreOf (patch.group (1));

    peerDrag (from, { from + juce::Point<int> (2, 2), from + juce::Point<int> (40, 30), to + juce::Point<int> (4, -3) }, [&]
    {
        EXPECT_NE (patch.mgr().GetDraggedCable(), nullptr);
        EXPECT_FALSE (patch.group (3).isEnabled());
        EXPECT_TRUE (savePng (gui->createComponentSnapshot (gui->getLocalBounds()), patchShot ("drag-over-greyed-groups")));
    });

    EXPECT_NE (cableBetween (patch.jack (0, 0), patch.jack (1, 0)), nullptr);
    EXPECT_TRUE (patch.group (3).isEnabled());
    EXPECT_EQ (patch.mgr().GetDragDrawer().getParentComponent(), nullptr);
}

TEST_F (PatchOnScreen, ARealPointerDragConnectsTwoGroups)
{
    // The window gets its X events as the standalone window does: none waits in Xlib's queue.
    XEventQueueWatch inputWatch;
    auto& patch = show (1);
    gui->toFront (true);
    ASSERT_TRUE (RealPointer::WaitUntilMapped (*gui->getPeer()));

    ASSERT_NO_FATAL_FAILURE (dragCableWithRealPointer (patch.mgr(), patch.group (0), patch.group (1)));
    EXPECT_NE (cableBetween (patch.jack (0, 0), patch.jack (1, 0)), nullptr);
}

TEST_F (PatchOnScreen, PicturesOfAnOpenTwelveMemberPlatterAndACableMenu)
{
    auto& patch = show (12);
    patch.mgr().GetCableSettings().doJackPlatterAnimations = false;
    patch.mgr().SetTransparency (1.0f);

    for (int i = 0; i < 4; ++i)
        patch.mgr().ConnectJacks (patch.jack (2, i * 3)->GetId(), patch.jack (3, i)->GetId(), false);

    // The platter stays open while the pointer is over it.
    auto& group = patch.group (2);
    patch.mgr().SetPointerSource ([&group] { return group.localPointToGlobal (group.getLocalBounds().getCentre()).toFloat(); });
    group.Expand (false);
    EXPECT_EQ (group.getBounds().getWidth(), 114);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&group] { return ! group.isAnimating; }));
    EXPECT_TRUE (group.isExpanded);
    EXPECT_TRUE (savePng (gui->createComponentSnapshot (gui->getLocalBounds()), patchShot ("platter-12-members")));

    auto runner = std::make_unique<PhotographingMenuRunner>();
    auto* menus = runner.get();
    gui->SetMenuRunner (std::move (runner));
    patch.jack (2, 0)->ShowCableMenu ({ 10, 10 });

    ASSERT_TRUE (menus->picture.isValid());
    EXPECT_GT (menus->picture.getWidth(), 50);
    EXPECT_TRUE (savePng (menus->picture, patchShot ("cable-menu")));
}
} // namespace olvane::test

// The MPE settings table in a real window: absolute, relative and bipolar rows with live activity
// bars, and the row menu opened by a right click through the window's peer. Pictures go to the
// build tree. Needs a display with a window manager (the "gui" tests).
#include "MPEFixture.h"

#include "framework/modular/midi/CellContainer.h"
#include "framework/modular/midi/MPEKnobContainer.h"
#include "framework/modular/midi/MPETableListBox.h"
#include "framework/modular/midi/MPETableModel.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"

namespace olvane::test
{
namespace
{
juce::File mpeShotFile (const juce::String& name)
{
    return juce::File (OLVANE_MPE_SHOTS_DIR).getChildFile (name + ".png");
}

/** Shows each menu for real, without a modal loop: it waits until the menu's window is on
    screen, takes its picture, and dismisses it. */
struct MPEPictureMenuRunner : MenuRunner
{
    int Show (const juce::PopupMenu& menu, juce::Rectangle<int> targetArea) override
    {
        auto& desktop = juce::Desktop::getInstance();
        const int before = desktop.getNumComponents();
        auto shownMenu = menu;   // showing needs a menu of its own
        shownMenu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (targetArea));

        juce::Component* shown = nullptr;
        EventRecorder::pumpUntil ([&]
        {
            if (desktop.getNumComponents() > before)
                shown = desktop.getComponent (desktop.getNumComponents() - 1);

            return shown != nullptr && shown->isShowing();
        });

        if (shown != nullptr)
            picture = paintToImage (*shown);

        juce::PopupMenu::dismissAllActiveMenus();
        EventRecorder::pumpUntil ([&] { return desktop.getNumComponents() == before; });
        ++shows;
        return 0;
    }

    juce::Image picture;
    int shows = 0;
};
} // namespace

struct MPETableOnScreen : MPETest
{
    MPETableOnScreen()
    {
        auto runner = std::make_unique<MPEPictureMenuRunner>();
        menus = runner.get();
        instance.core->GetGuiManager()->SetMenuRunner (std::move (runner));

        list.setBounds (0, 0, 440, 200);
        model.SetListBox (&list);
        instance.shell.onTabRefresh = [this] { list.updateContent(); };

        window.setSize (440, 200);
        window.setOpaque (true);
        window.addAndMakeVisible (list);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    }

    ~MPETableOnScreen() override
    {
        instance.shell.onTabRefresh = nullptr;
        window.removeFromDesktop();
    }

    void rightClickAt (juce::Point<float> at)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                juce::MouseInputSource::defaultPressure, 0.0f, time + 20);
        peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time + 80);
    }

    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } window;

    MPEInstance instance;
    MPEPictureMenuRunner* menus = nullptr;
    MPETableModel model { *instance.core };
    MPETableListBox list { *instance.core, model };
};

TEST_F (MPETableOnScreen, RowsWithLiveBarsAndTheRowMenu)
{
    auto& pitch = instance.add ("pitch", "Pitch Bend");
    auto& cutoff = instance.add ("cutoff", "Cutoff");
    auto& pan = instance.add ("pan", "Pan");

    MPEControlMapping row;
    row.relativeMode = 1;
    row.minimum = 0.2;
    row.maximum = 0.8;
    instance.mpe().SetMapping (pitch.widget.get(), row, false);
    instance.set (cutoff, 1, 0, 0, -0.5f);
    instance.set (pan, 2, 1, 0, 0.5f);

    pitch.callbacks.level = 0.5;
    cutoff.callbacks.level = 1.0;
    pan.callbacks.level = -0.6;

    // The model's own 20 ms timer picks the levels up.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return model.GetMeterLevels() == juce::Array<int> { 17, 35, -10 }; }));

    ASSERT_NE (list.getCellComponent (MPETableModel::rangeColumn, 0), nullptr);
    EXPECT_EQ (dynamic_cast<MPEKnobContainer*> (list.getCellComponent (MPETableModel::rangeColumn, 0))->GetNumKnobs(), 2);
    EXPECT_EQ (dynamic_cast<CellContainer*> (list.getCellComponent (MPETableModel::bipolarColumn, 0)), nullptr);
    EXPECT_NE (dynamic_cast<CellContainer*> (list.getCellComponent (MPETableModel::bipolarColumn, 2)), nullptr);

    const auto shot = paintToImage (window);
    EXPECT_TRUE (savePng (shot, mpeShotFile ("mpe-table")));

    // The bar of the unipolar row fills its height beside the name.
    const int rowTop = list.getRowPosition (1, true).getY() + list.getY();
    EXPECT_TRUE (coloursMatch (shot.getPixelAt (0, rowTop + 5), juce::Colour (0xFF7FFFD4)));

    rightClickAt (list.getRowPosition (2, true).getCentre().withX (40).toFloat());
    ASSERT_EQ (menus->shows, 1);
    ASSERT_TRUE (menus->picture.isValid());
    EXPECT_TRUE (savePng (menus->picture, mpeShotFile ("mpe-row-menu")));
    EXPECT_EQ (instance.mpe().GetNumRows(), 3) << "dismissed";
}

} // namespace olvane::test

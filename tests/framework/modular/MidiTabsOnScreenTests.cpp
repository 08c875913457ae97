// MIDI learn through a real window: the test module's controls beside the mapping tab, clicked
// through the window's peer; a controller fed through the block filter makes the row, whose meter
// then follows the controller. Pictures of the highlights, the table and the MPE tab go to the
// build tree. Needs a display with a window manager (the "gui" tests).
#include "MPEFixture.h"
#include "MappingFixture.h"

#include "framework/component/GuiManager.h"
#include "framework/modular/midi/ControllerMapTab.h"
#include "framework/modular/midi/MPETab.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "support/ScriptedMenuRunner.h"

namespace olvane::test
{
namespace
{
juce::File midiTabShotFile (const juce::String& name)
{
    return juce::File (OLVANE_MIDI_TAB_SHOTS_DIR).getChildFile (name + ".png");
}
} // namespace

struct MidiTabsOnScreen : MappingTest
{
    MidiTabsOnScreen()
    {
        auto runner = std::make_unique<ScriptedMenuRunner>();
        menus = runner.get();
        instance->core.GetGuiManager()->SetMenuRunner (std::move (runner));

        // The plugin window: the module's controls at the left, the mapping tab beside them.
        gui = instance->core.GetGuiManager();
        tab = std::make_unique<ControllerMapTab> (&instance->core);
        gui->setSize (1240, 500);
        instance->container().setBounds (0, 0, 800, 500);
        tab->setBounds (800, 0, 440, 500);
        gui->addAndMakeVisible (*tab);
        gui->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        gui->setVisible (true);
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return gui->isShowing() && gui->getPeer() != nullptr; }));
        tab->TabShown();
    }

    ~MidiTabsOnScreen() override
    {
        tab->TabHidden();
        gui->removeFromDesktop();
        gui->removeChildComponent (tab.get());
        tab.reset();
    }

    void clickAt (juce::Point<int> at, bool right = false)
    {
        auto* peer = gui->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        const auto time = juce::Time::currentTimeMillis();
        const auto button = juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent (source, at.toFloat(), {}, juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent (source, at.toFloat(), button, juce::MouseInputSource::defaultPressure, 0.0f, time + 20);
        peer->handleMouseEvent (source, at.toFloat(), {}, juce::MouseInputSource::defaultPressure, 0.0f, time + 80);
        settle();
    }

    juce::Point<int> centreOf (juce::Component& c)        { return gui->getLocalArea (c.getParentComponent(), c.getBounds()).getCentre(); }

    GuiManager* gui = nullptr;
    ScriptedMenuRunner* menus = nullptr;
    std::unique_ptr<ControllerMapTab> tab;
};

TEST_F (MidiTabsOnScreen, LearnByClicksThenTheRowFollowsTheController)
{
    auto* knob = control ("knob")->GetOwner();

    clickAt (centreOf (tab->GetLearnButton()));
    ASSERT_TRUE (mapping().IsLearning());
    EXPECT_EQ (tab->GetLearnButton().getButtonText(), "Stop Learning");

    clickAt (centreOf (*knob));
    ASSERT_EQ (mapping().GetLearnTarget().controlName, "knob");
    EXPECT_TRUE (savePng (paintToImage (*gui), midiTabShotFile ("learn-continuous")));

    filter ({ cc (1, 21, 40) });
    settle();
    ASSERT_EQ (tab->GetTable().getNumRows(), 1);

    clickAt (centreOf (tab->GetLearnButton()));
    ASSERT_FALSE (mapping().IsLearning());
    EXPECT_EQ (tab->GetLearnButton().getButtonText(), "MIDI Learn");

    // With learning off the controller drives the knob, and the meter follows on the tab's timer.
    filter ({ cc (1, 21, 127) });
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return mapping().GetMeterLevel (0) == 35; }));
    filter ({ cc (1, 21, 0) });
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return mapping().GetMeterLevel (0) == 0; }));
    filter ({ cc (1, 21, 90) });
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return mapping().GetMeterLevel (0) > 0; }));
    EXPECT_TRUE (savePng (paintToImage (*gui), midiTabShotFile ("mapping-table")));

    menus->Dismiss();
    auto rowArea = tab->GetTable().getRowPosition (0, true);
    clickAt (gui->getLocalArea (&tab->GetTable(), rowArea).getCentre().withX (tab->getX() + 60), true);
    EXPECT_EQ (menus->shows, 1);

    ASSERT_TRUE (mapping().SetLearnTarget (control ("slider"), true));
    EXPECT_TRUE (savePng (paintToImage (*gui), midiTabShotFile ("learn-one-shot")));
    mapping().SetLearning (false);
}

TEST_F (MidiTabsOnScreen, MPETabPicture)
{
    ZTPrefs::getInstance()->GetFrameworkSwitches().HasMPE = true;
    ZTPrefs::GetInterfaceOptions()->mpeMode = true;

    {
        MPEInstance mpe;
        mpe.set (mpe.add ("cutoff", "Cutoff"), 1, 0, 0, -0.5f);
        mpe.set (mpe.add ("pan", "Pan"), 2, 1, 0, 0.5f);
        MPETab mpeTab (mpe.core.get());
        mpeTab.Refresh();
        EXPECT_TRUE (savePng (paintToImage (mpeTab), midiTabShotFile ("mpe-tab")));
    }

    ZTPrefs::getInstance()->GetFrameworkSwitches().HasMPE = false;
    ZTPrefs::GetInterfaceOptions()->mpeMode = false;
}
} // namespace olvane::test

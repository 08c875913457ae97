// The MIDI side panel's two tabs, hosted in a plain tabbed component that tells them when they
// are shown and hidden, as the side panel will.
#include "MPEFixture.h"
#include "MappingFixture.h"

#include "framework/modular/midi/ControllerMapTab.h"
#include "framework/modular/midi/MPETab.h"

namespace olvane::test
{
namespace
{
/** Calls TabShown and TabHidden on the tabs it switches between. */
struct TabHost : juce::TabbedComponent
{
    TabHost() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) { setSize (600, 450); }

    // JUCE calls this after it has swapped the content, so `shown` still names the page being left
    // while getCurrentContentComponent() already gives the new one. The old tab therefore hears
    // TabHidden before the new one hears TabShown. A null pointer or a plain component fails the
    // cast and is passed over.
    void currentTabChanged (int, const juce::String&) override
    {
        if (auto* last = dynamic_cast<TabPanelEvents*> (shown.getComponent()))
            last->TabHidden();

        shown = getCurrentContentComponent();

        if (auto* now = dynamic_cast<TabPanelEvents*> (shown.getComponent()))
            now->TabShown();
    }

    // Becomes null when the page is deleted, so a later tab change makes no call into a dead tab.
    juce::Component::SafePointer<juce::Component> shown;
};
} // namespace

//==============================================================================
struct MappingTabTest : MappingTest
{
    MappingTabTest()
    {
        tab = std::make_unique<ControllerMapTab> (&instance->core);
        other = std::make_unique<juce::Component>();
        // The false leaves both pages owned by the fixture.
        host.addTab ("MIDI", juce::Colours::black, tab.get(), false);
        host.addTab ("Other", juce::Colours::black, other.get(), false);
        host.setCurrentTabIndex (0);
    }

    ~MappingTabTest() override
    {
        // Takes the pages out of the host while they still exist, since the host does not own
        // them.
        host.clearTabs();
        tab.reset();
    }

    juce::String learnText()                   { return tab->GetLearnButton().getButtonText(); }

    void clickLearn()
    {
        // triggerClick() posts the click as a message, so the button has not acted yet when it
        // returns; settle() gives it the chance.
        tab->GetLearnButton().triggerClick();
        settle();
    }

    TabHost host;
    std::unique_ptr<ControllerMapTab> tab;
    std::unique_ptr<juce::Component> other;
};

TEST_F (MappingTabTest, HeaderHasTheSevenColumns)
{
    auto& header = tab->GetTable().getHeader();
    const int widths[] = { 130, 44, 45, 49, 35, 35, 44 };
    ASSERT_EQ (header.getNumColumns (true), 7);

    // Column ids start at 1 because JUCE reserves 0, hence the id - 1: column 2 is compared with
    // 44.
    for (int id = 1; id <= 7; ++id)
        EXPECT_EQ (header.getColumnWidth (id), widths[id - 1]) << "column " << id;

    EXPECT_EQ (tab->GetTable().getRowHeight(), 36);
    EXPECT_EQ (tab->GetTable().getModel(), &mapping());
}

TEST_F (MappingTabTest, LearnButtonFollowsLearningAlsoWhenAOneShotLearnEnds)
{
    EXPECT_EQ (learnText(), "MIDI Learn");
    clickLearn();
    EXPECT_TRUE (mapping().IsLearning());
    EXPECT_EQ (learnText(), "Stop Learning");
    EXPECT_EQ (undo().getCurrentTransactionName(), "MIDI Learn");
    clickLearn();
    EXPECT_FALSE (mapping().IsLearning());
    EXPECT_EQ (learnText(), "MIDI Learn");

    // A one-shot learn from the control menu ends by itself once a controller has moved.
    ASSERT_TRUE (mapping().SetLearnTarget (control ("knob"), true));
    // This learn began in the manager and not by a click, so the button has to pick up the change
    // from there.
    settle();
    EXPECT_EQ (learnText(), "Stop Learning");
    filter ({ cc (1, 20, 64) });
    settle();
    EXPECT_FALSE (mapping().IsLearning());
    EXPECT_EQ (learnText(), "MIDI Learn");
    EXPECT_EQ (mapping().GetNumMappings(), 1);
}

TEST_F (MappingTabTest, HidingTheTabStopsLearningAndTheMeters)
{
    EXPECT_TRUE (mapping().isTimerRunning());
    clickLearn();
    ASSERT_TRUE (mapping().IsLearning());

    // No settle() follows, so the learn mode, the timer and the button text must all have changed
    // by the time the switch returns.
    host.setCurrentTabIndex (1);
    EXPECT_FALSE (mapping().IsLearning());
    EXPECT_FALSE (mapping().isTimerRunning());
    EXPECT_EQ (learnText(), "MIDI Learn");

    host.setCurrentTabIndex (0);
    EXPECT_TRUE (mapping().isTimerRunning());
}

TEST_F (MappingTabTest, ScopeChoiceWritesThePreference)
{
    settle();
    auto& options = *ZTPrefs::GetInterfaceOptions();
    EXPECT_EQ (tab->GetNewPresetType().getSelectedId(), options.newMappingsAreGlobal ? 1 : 2);

    // The synchronous notification writes the preference before the next line reads it. If id 2
    // was already selected, JUCE sends nothing, and the check above has shown the preference to be
    // false then. The step to id 1 is a real change in either case.
    tab->GetNewPresetType().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (options.newMappingsAreGlobal);
    tab->GetNewPresetType().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (options.newMappingsAreGlobal);
}

//==============================================================================
struct MPETabTest : MPETest
{
    MPETabTest()
    {
        instance.add ("voice");
        tab = std::make_unique<MPETab> (instance.core.get());
        other = std::make_unique<juce::Component>();
    }

    ~MPETabTest() override
    {
        host.clearTabs();
        tab.reset();
        // JUCE's translation table is global, so the one a test installs must not reach the tests
        // after it. JUCE owns the table and deletes it here.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    // Kept out of the constructor so that a test can replace `tab` first; the host would otherwise
    // hold the old one.
    void hostTabs()
    {
        host.addTab ("MPE", juce::Colours::black, tab.get(), false);
        host.addTab ("MIDI", juce::Colours::black, other.get(), false);
        host.setCurrentTabIndex (0);
    }

    MPEMappingManager& mpe()                   { return instance.mpe(); }
    juce::String showText()                    { return tab->GetShowControlsButton().getButtonText(); }

    MPEInstance instance;
    TabHost host;
    std::unique_ptr<MPETab> tab;
    std::unique_ptr<juce::Component> other;
};

TEST_F (MPETabTest, RangeEditorGivesWholeNumbersInsideTheRange)
{
    struct Case { double typed; int expected; };
    // The first two go to the nearest whole number, the last two to the ends of the range, 96 and
    // 2.
    const Case cases[] = { { 50.4, 50 }, { 12.6, 13 }, { 200.0, 96 }, { 1.0, 2 } };
    auto& range = tab->GetBendRange();

    for (const auto& c : cases)
    {
        range.setValue (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (mpe().GetPitchBendRange(), c.expected) << c.typed;
    }
}

TEST_F (MPETabTest, PitchBendSwitchEnablesTheEditorOneUndoStepEach)
{
    auto& toggle = tab->GetPitchBendToggle();
    // The switch has to start on: setting a toggle to the state it already has sends no
    // notification, and the undo steps counted below would not come about.
    ASSERT_TRUE (toggle.getToggleState());
    ASSERT_TRUE (tab->GetBendRange().isEnabled());

    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (mpe().GetUsesPitchBend());
    EXPECT_FALSE (tab->GetBendRange().isEnabled());
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (tab->GetBendRange().isEnabled());

    // The two clicks are undone newest first: the first undo takes back the switching on, the
    // second the switching off. Nothing may be left after that, so building the fixture has added
    // no undo step either.
    ASSERT_TRUE (instance.undo().undo());
    EXPECT_FALSE (mpe().GetUsesPitchBend());
    ASSERT_TRUE (instance.undo().undo());
    EXPECT_TRUE (mpe().GetUsesPitchBend());
    EXPECT_FALSE (instance.undo().canUndo());

    tab->Refresh();
    EXPECT_TRUE (toggle.getToggleState());
}

TEST_F (MPETabTest, HighlightFollowsTheShownTabAndTheUsersChoice)
{
    ZTPrefs::GetInterfaceOptions()->showMPEHighlitedControls = false;
    // Replaces the fixture's tab with one built while the preference is off and before the
    // translation below is installed.
    tab = std::make_unique<MPETab> (instance.core.get());
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\n\"Show\" = \"Zeigen\"\n", false));

    // Labels are translated when a tab is built. This one finds the new table and says "Zeigen",
    // while `tab`, built earlier, keeps "Show" and goes back to that very text when it is hidden
    // further down.
    auto fresh = std::make_unique<MPETab> (instance.core.get());
    EXPECT_EQ (fresh->GetShowControlsButton().getButtonText(), "Zeigen");
    fresh.reset();

    hostTabs();
    EXPECT_FALSE (mpe().GetHighlightControls());
    EXPECT_EQ (showText(), "Show");

    tab->GetShowControlsButton().triggerClick();
    MappingTest::settle();
    EXPECT_TRUE (mpe().GetHighlightControls());
    EXPECT_TRUE (ZTPrefs::GetInterfaceOptions()->showMPEHighlitedControls);
    EXPECT_EQ (showText(), "Hide");

    // Hiding the tab switches the highlight off in the manager but must leave the user's choice
    // alone, as coming back turns it on again without a click.
    host.setCurrentTabIndex (1);
    EXPECT_FALSE (mpe().GetHighlightControls());
    EXPECT_EQ (showText(), "Show");
    host.setCurrentTabIndex (0);
    EXPECT_TRUE (mpe().GetHighlightControls());
    EXPECT_EQ (showText(), "Hide");

    tab->GetShowControlsButton().triggerClick();
    MappingTest::settle();
    EXPECT_FALSE (mpe().GetHighlightControls());
    EXPECT_FALSE (ZTPrefs::GetInterfaceOptions()->showMPEHighlitedControls);
    // The same round trip after the user has switched it off: showing the tab must not bring the
    // highlight back.
    host.setCurrentTabIndex (1);
    host.setCurrentTabIndex (0);
    EXPECT_FALSE (mpe().GetHighlightControls());
}
} // namespace olvane::test

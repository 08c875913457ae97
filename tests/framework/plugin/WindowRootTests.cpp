// The plugin window root driven through the real processor with the test module loaded.
#include "PluginFixture.h"

#include "dialogs/SafeDialogManager.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/PluginToolbar.h"
#include "framework/component/ZTContainer.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/modular/midi/MTK.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/TabbedPanel.h"
#include "support/EventRecorder.h"
#include "ui/ZTLookAndFeel.h"
#include "ui/ZTComponentInterface.h"

#include <thread>

namespace olvane::test
{
namespace
{
// Both helpers return references into objects the processor gives out, so a reference taken from
// them must not be used once that processor has been removed from the fixture's list.
struct WindowRootTest : PluginFixture
{
    static GuiManager& guiOf (ZtpluginAudioProcessor& processor)    { return *processor.GetCore()->GetGuiManager(); }
    static PluginWindowShell& shellOf (ZtpluginAudioProcessor& p)  { return *p.GetWindowShell(); }
};
} // namespace

// Works upwards from the unscaled size: container content first, then the side panel's share, then
// the zoom applied to the sum, and finally what the editor and the stored preference make of it.
TEST_F (WindowRootTest, SizesFollowTheContainerTheSidePanelAndTheZoom)
{
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    // The default size is the content plus the 37 pixel toolbar, so 450 becomes 487 in height
    // while the width stays 700.
    gui.GetZTContainer()->SetContentBounds ({ 0, 0, 700, 450 });

    EXPECT_EQ (gui.GetDefaultWidth(), 700);
    EXPECT_EQ (gui.GetDefaultHeight(), 487);

    struct Case { double zoom; int width, height; };
    // Zooms within a hundredth of 1.0 count as exactly 1.0, which is why 1.01 gives 700 and not
    // 707. Other results are rounded: 487 * 0.5 is 243.5 and becomes 244.
    for (auto c : { Case { 0.99, 700, 487 }, Case { 1.0, 700, 487 }, Case { 1.01, 700, 487 }, Case { 2.0, 1400, 974 },
                    Case { 0.5, 350, 244 } })
        EXPECT_EQ (gui.GetZoomedSize (c.zoom), juce::Point<int> (c.width, c.height)) << c.zoom;

    // The real editor is what a zoom resizes; a host remembers the zoom.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    gui.SetZoom (2.0, true);
    EXPECT_EQ (editor->getBounds().getWidth(), 1400);
    EXPECT_EQ (editor->getBounds().getHeight(), 974);
    EXPECT_DOUBLE_EQ (ZTPrefs::GetInterfaceOptions()->lastPluginZoom, 2.0);

    // The open panel adds its 390 pixels to the unscaled width: 700 + 390 = 1090.
    gui.ShowTabWindow (true, 2, false);
    EXPECT_EQ (gui.GetDefaultWidth(), 1090);

    // The editor's layout remembers the scale it shows; without that, a zoom that is not to be
    // remembered leaves the preference alone.
    gui.SetZoomByTransform (false);
    // 1.005 falls in the band that counts as 1.0, so the editor gets 1090 pixels and not the 1095
    // that plain scaling would give.
    gui.SetZoom (1.005, false);
    EXPECT_EQ (editor->getWidth(), 1090);
    EXPECT_EQ (editor->getHeight(), 487);
    EXPECT_DOUBLE_EQ (ZTPrefs::GetInterfaceOptions()->lastPluginZoom, 2.0);
    gui.SetZoomByTransform (true);
    // No zoom is requested here. The layout pass alone replaces the stored 2.0 with the scale now
    // on show.
    gui.resized();
    EXPECT_DOUBLE_EQ (ZTPrefs::GetInterfaceOptions()->lastPluginZoom, 1.0);

    juce::Component squashed;
    // With unequal axes the result agrees with the mean of the two factors, (1.5 + 0.5) / 2 = 1.0.
    // The square root of the area scale would be about 0.87.
    squashed.setTransform (juce::AffineTransform::scale (1.5f, 0.5f));
    EXPECT_DOUBLE_EQ (GetComponentTransformScale (&squashed), 1.0);
    // JUCE's processor keeps a pointer to its active editor, so it has to be told before the
    // editor is destroyed. The same order is needed wherever a test owns an editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

// An audio thread keeps calling processBlock while this thread unloads the module. The test then
// checks that the output is silent, that the panel, toolbar and dialog are gone, and that
// destroying the processor does not shut the module down a second time.
TEST_F (WindowRootTest, UnloadingDuringProcessingShutsTheModuleDownOnceAndLeavesSilence)
{
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    auto& shell = shellOf (processor);
    gui.ShowTabWindow (true, 0, false);
    gui.ShowMessageDialog ("info", "Title", "Text", 3, false, {}, false, {});
    // The fatal assertions come before the thread starts. One that failed later would return from
    // the test with the thread still joinable, and its destructor would end the whole process.
    ASSERT_TRUE (shell.GetMessageDialog().IsShowing());
    ASSERT_TRUE (gui.GetToolbar()->GetToolbarComponent().isVisible());
    module.reset();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // Starts above zero so that the silence check at the end cannot pass on a value the audio
    // thread never wrote.
    std::atomic<float> lastPeak { 1.0f };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (! stop)
        {
            // The buffer is refilled with 0.5 for each block, so a peak of zero means that
            // processBlock cleared it, not that silence was left over from the block before.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);

            processor.processBlock (buffer, midi);
            // Stored before the counter goes up, so whoever sees a new count also finds that
            // block's peak, or a later one.
            lastPeak = buffer.getMagnitude (0, 64);
            ++blocks;
        }
    });

    // The unload overlaps running blocks on both sides.
    while (blocks.load() < 5)
        std::this_thread::yield();

    gui.UnloadPlugin();
    const int afterUnload = blocks.load();

    // A block already under way may still finish after the unload. Waiting for five more ensures
    // that the last peak comes from a block that began with the module gone.
    while (blocks.load() < afterUnload + 5)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_EQ (processor.GetModule(), nullptr);
    EXPECT_EQ (lastPeak.load(), 0.0f);
    EXPECT_FALSE (gui.GetToolbar()->GetToolbarComponent().isVisible());
    EXPECT_FALSE (gui.IsTabWindowShowing());
    EXPECT_FALSE (shell.GetMessageDialog().IsShowing());

    // The processors go first so that a shutdown repeated during their destruction would be
    // counted too. From here on the references above are dangling.
    processors.clear();
    EXPECT_EQ (module.linesContaining ("Shutdown").size(), 1);
}

// The third argument of ShowTabWindow asks for the mapping page alone. The remembered tab 1 has to
// survive that, and closing the panel has to end a learn that is still running.
TEST_F (WindowRootTest, TheSidePanelOpensWithoutATabAndClosingItStopsLearning)
{
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    auto& shell = shellOf (processor);
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->mpeMode = false;
    options->lastTabShowing = 1;
    EventRecorder heard;
    gui.addActionListener (&heard);

    gui.ShowTabWindow (true, 2, true);
    auto* panel = shell.GetTabbedPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (options->lastTabShowing, 1);
    EXPECT_TRUE (panel->IsMapOnly());

    // One page only: tab 0, and a request for another only waits.
    EXPECT_EQ (gui.GetCurrentTab(), 0);
    panel->SetCurrentTab (1);
    // The request is kept as pending and the page stays at 0, since there is no second page to
    // switch to.
    EXPECT_TRUE (panel->IsSelectTabPending());
    EXPECT_EQ (panel->GetCurrentTab(), 0);

    auto* mapping = processor.GetCore()->GetControlMapping();
    mapping->SetLearning (true);
    gui.ShowTabWindow (false, 2, true);
    EXPECT_FALSE (mapping->IsLearning());
    EXPECT_EQ (shell.GetTabbedPanel(), nullptr);
    // With the panel closed the answer is 2, the same number the tests pass when they name no tab.
    EXPECT_EQ (gui.GetCurrentTab(), 2);

    // Action messages are posted and arrive later in the order sent. Once the hidden message is
    // here, the earlier shown message has been delivered as well and can be counted.
    EXPECT_TRUE (heard.waitFor ("TAB_PANEL_HIDDEN"));
    EXPECT_EQ (heard.count ("TAB_PANEL_SHOWN"), 1);
    // The broadcaster holds a plain pointer to the recorder, which dies at the end of this body
    // while the processor lives on in the fixture.
    gui.removeActionListener (&heard);
}

TEST_F (WindowRootTest, MPEModeBuildsTheTabsAndSelectsTheRememberedTabWhenServed)
{
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    auto& shell = shellOf (processor);
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->mpeMode = false;
    gui.ShowTabWindow (true, 2, false);

    // Switched on while the panel is not on screen: the selection waits for it.
    options->mpeMode = true;
    options->lastTabShowing = 1;
    gui.SetMPEMode (true);
    auto* panel = shell.GetTabbedPanel();
    ASSERT_NE (panel->GetTabs(), nullptr);
    EXPECT_EQ (panel->GetTabs()->getTabNames(), (juce::StringArray { "MIDI", "MPE" }));
    EXPECT_TRUE (panel->IsSelectTabPending());
    // Called by hand because the panel is never put on screen here. It selects the remembered tab
    // 1.
    panel->ServePendingSelection();
    EXPECT_EQ (panel->GetCurrentTab(), 1);

    // A remembered tab out of range selects none.
    options->lastTabShowing = 5;
    // Serving goes by the remembered tab and not by this argument: 0 is asked for, but the stored
    // 5 is beyond the two tabs, so the result is -1.
    panel->SetCurrentTab (0);
    panel->ServePendingSelection();
    EXPECT_EQ (panel->GetCurrentTab(), -1);

    // The MPE page's highlight goes with the panel.
    auto* mpe = dynamic_cast<MPEMappingManager*> (processor.GetCore()->GetMPEMapping());
    ASSERT_NE (mpe, nullptr);
    mpe->SetHighlightControls (true);
    gui.ShowTabWindow (false, 2, false);
    EXPECT_FALSE (mpe->GetHighlightControls());
    // The options come from a static accessor and not from this processor, so the mode is put back
    // for whoever reads them next.
    options->mpeMode = false;
}

// Drives the scroll steps by hand, without running the message loop, so no timer callback can slip
// in an extra step and the positions are exact.
TEST_F (WindowRootTest, AnimatedScrollStepsEvenlyAndRestartsFromWhereItIs)
{
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    auto& shell = shellOf (processor);
    gui.setSize (400, 300);
    shell.ShowViewport (true);
    auto* viewport = shell.GetViewport();
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getName(), "ccview");
    // The content must be larger than the 400 by 300 view by at least the distance scrolled, or
    // the viewport would clamp the positions.
    gui.GetZTContainer()->setSize (2000, 2000);

    gui.ScrollViewportTo (0, 0, false);
    gui.ScrollViewportTo (100, 0, true);
    EXPECT_TRUE (gui.IsWindowTimerRunning (GuiManager::scrollTimer));

    juce::Array<int> passed;
    for (int i = 0; i < 10; ++i)
    {
        gui.AnimateScrollStep();
        passed.add (viewport->getViewPositionX());
    }

    // A scroll takes ten steps, so 100 pixels move in tens. The tenth step lands on the target and
    // stops the timer.
    EXPECT_EQ (passed, (juce::Array<int> { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100 }));
    EXPECT_FALSE (gui.IsWindowTimerRunning (GuiManager::scrollTimer));

    gui.ScrollViewportTo (0, 0, false);
    gui.ScrollViewportTo (100, 0, true);
    for (int i = 0; i < 3; ++i)
        gui.AnimateScrollStep();

    // Three steps have brought the view to 30. The new target is divided afresh from there: (200 -
    // 30) / 10 = 17 per step, so the next position is 47.
    gui.ScrollViewportTo (200, 0, true);
    gui.AnimateScrollStep();
    EXPECT_EQ (viewport->getViewPositionX(), 30 + 17);

    shell.ShowViewport (false);
    // Closing the viewport must hand the container back to the GUI manager, as it was the
    // viewport's content until then.
    EXPECT_EQ (gui.GetZTContainer()->getParentComponent(), &gui);
}

// At a height of 10, less than the toolbar's 37, both strips are cut to the window and do not
// reach past it.
TEST_F (WindowRootTest, ATinyWindowGivesToolbarAndStatusStripWhatThereIs)
{
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    gui.SetNoticeWindow (std::make_unique<juce::Component>());

    gui.setSize (500, 10);

    EXPECT_EQ (gui.GetToolbar()->GetToolbarComponent().getBounds(), juce::Rectangle<int> (0, 0, 500, 10));
    EXPECT_EQ (gui.GetNoticeWindow()->getBounds(), juce::Rectangle<int> (0, 0, 500, 10));

    gui.setSize (500, 400);
    gui.ShowTabWindow (true, 2, false);
    // Below the toolbar 400 - 37 = 363 pixels remain. The panel takes its full 390 of the width
    // and the container gets the other 110.
    EXPECT_EQ (shellOf (processor).GetSidePanel()->getBounds(), juce::Rectangle<int> (0, 37, 390, 363));
    EXPECT_EQ (gui.GetZTContainer()->getBounds(), juce::Rectangle<int> (390, 37, 110, 363));
}

TEST_F (WindowRootTest, TheModuleSlotsReachTheDialogsAndTheMessageAnswersReachTheModule)
{
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    auto& shell = shellOf (processor);

    gui.ShowMessageDialog ("ModuleQuestion", "Title", "Question?", 1, true, "tag-1", false, {});
    EXPECT_TRUE (shell.GetMessageDialog().IsShowing());
    // Emptied after the dialog is up, so that the lines counted below come from the answer alone.
    module.reset();
    shell.GetMessageDialog().GetButtonForResult (3)->triggerClick();

    // The click and the answer arrive through the message loop.
    EventRecorder::pumpUntil ([this] { return ! module.linesContaining ("code=48 value=1").isEmpty(); });
    // The button was picked by its result 3, yet the module's line carries value=1. The tag given
    // when the dialog was opened comes back with it, and the answer arrives exactly once.
    EXPECT_EQ (module.linesContaining ("code=48 value=1").size(), 1) << module.lines().joinIntoString ("\n");
    EXPECT_TRUE (module.linesContaining ("code=48 value=1").joinIntoString ("").contains ("text=tag-1"));

    gui.ShowMessageDialog ("info", "Title", "Note", 3, false, {}, true, "Do not show again");
    EXPECT_TRUE (shell.GetMessageDialog().GetToggle().isVisible());
    EXPECT_FALSE (shell.GetMessageDialog().GetToggle().getToggleState());
    EXPECT_EQ (shell.GetMessageDialog().GetToggle().getButtonText(), "Do not show again");

    gui.ShowTextInputDialog ("ModuleText", 1, "Name", "Enter a name", "default", "tag");
    EXPECT_TRUE (shell.GetTextInputDialog().IsShowing());
    ASSERT_NE (shell.GetTextInputDialog().GetTextEditor(), nullptr);
    EXPECT_EQ (shell.GetTextInputDialog().GetTextEditor()->getText(), "default");

    // The entry reaches the module as its text event.
    shell.GetTextInputDialog().GetTextEditor()->setText ("My Name");
    shell.GetTextInputDialog().GetButtonForResult (1)->triggerClick();
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! module.linesContaining ("code=52").isEmpty(); }));
    EXPECT_TRUE (module.linesContaining ("code=52").joinIntoString ("").contains ("text=My Name"));
}

TEST_F (WindowRootTest, TwoInstancesShareTheDialogManagerAndTheLookUntilTheLastGoes)
{
    auto& first = makePrepared();
    auto& second = makePrepared();
    // Asking without creating matters throughout this test: a plain getInstance would make the
    // object and hide that it had been deleted.
    auto* dialogs = SafeDialogManager::getInstanceWithoutCreating();
    auto* look = ZTLookAndFeel::getInstanceWithoutCreating();
    ASSERT_NE (dialogs, nullptr);
    ASSERT_NE (look, nullptr);
    EXPECT_EQ (&guiOf (first).getLookAndFeel(), look);
    EXPECT_EQ (&guiOf (second).getLookAndFeel(), look);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look);

    // This destroys the first processor, so `first` must not be used any more. The second still
    // holds both shared objects alive.
    processors.erase (processors.begin());
    EXPECT_EQ (SafeDialogManager::getInstanceWithoutCreating(), dialogs);
    EXPECT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), look);

    processors.clear();
    EXPECT_EQ (SafeDialogManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), nullptr);

    // A later instance makes a new one.
    auto& later = makePrepared();
    // Only checked for existence. Comparing it with the old pointer would prove nothing, as the
    // allocator may reuse the same address.
    EXPECT_NE (ZTLookAndFeel::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (&guiOf (later).getLookAndFeel(), ZTLookAndFeel::getInstanceWithoutCreating());
}

// The callback only counts, so the test process keeps running. The same load notification is sent
// twice, and it asks to quit only after the command line has set the install mode.
TEST_F (WindowRootTest, AFinishingInstallQuitsOnlyWhenNothingIsLeftToFetch)
{
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    int quits = 0;
    gui.SetQuitRequest ([&quits] { ++quits; });

    gui.OnModuleLoaded();
    EXPECT_EQ (quits, 0) << "not started with -finish_install";

    processor.ApplyCommandLine ({ "-finish_install" });
    gui.OnModuleLoaded();
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (log.contains ("Quitting After getting all machine level stuff 1"));
}

TEST_F (WindowRootTest, ModuleAndContainerSizesCarryTheWindowAlong)
{
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    gui.SetModuleSize (400, 300, 1.5);
    EXPECT_EQ (gui.GetZTContainer()->GetContentBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (editor->getWidth(), 600);
    // The toolbar is scaled along with the content: (300 + 37) * 1.5 = 505.5, rounded to 506.
    EXPECT_EQ (editor->getHeight(), 506);
    EXPECT_DOUBLE_EQ (ZTPrefs::GetInterfaceOptions()->lastPluginZoom, 1.5);

    gui.SetModuleSize (500, 500, 0.0);
    EXPECT_EQ (gui.GetZTContainer()->GetContentBounds().getWidth(), 400) << "a scale that is not positive changes nothing";

    const auto before = editor->getBounds();
    const auto container = gui.GetZTContainer()->getBounds();
    gui.SetContainerSize (container.getWidth() + 20, container.getHeight() + 10);
    // The window grows by the same 20 and 10 pixels as the container, not by 30 and 15, although
    // the last zoom set was 1.5.
    EXPECT_EQ (editor->getWidth(), before.getWidth() + 20);
    EXPECT_EQ (editor->getHeight(), before.getHeight() + 10);
    EXPECT_EQ (gui.GetZTContainer()->GetContentBounds().getWidth(), container.getWidth() + 20);

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

TEST_F (WindowRootTest, TheKeyboardWindowPlaysIntoTheProcessorAndModuleKeyboardsAreServed)
{
    module.setScript ("keyboardWidgets", "on");
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    auto& shell = shellOf (processor);
    EXPECT_NE (gui.GetZTContainer()->FindComponentByName ("kbh"), nullptr) << "the keyboard slots answer";

    gui.perform (juce::ApplicationCommandTarget::InvocationInfo (GuiManager::showComputerKeyboard));
    ASSERT_NE (shell.GetMTK(), nullptr);
    EXPECT_TRUE (shell.IsComputerKeyboardShowing());

    // The same command is a toggle: the first call shows the window and the second hides it.
    gui.perform (juce::ApplicationCommandTarget::InvocationInfo (GuiManager::showComputerKeyboard));
    EXPECT_FALSE (shell.IsComputerKeyboardShowing());
}

// Covers both ways a note can still be sounding when the window is hidden: its key is held, or its
// key is up and only the sustain keeps it. The note-offs must get through to the processor's next
// block.
TEST_F (WindowRootTest, HidingTheKeyboardWindowEndsInTheProcessorEveryNoteItStarted)
{
    module.setScript ("processMidi", "on");
    auto& processor = makePrepared();
    auto& gui = guiOf (processor);
    gui.perform (juce::ApplicationCommandTarget::InvocationInfo (GuiManager::showComputerKeyboard));
    auto* window = shellOf (processor).GetMTK();
    ASSERT_NE (window, nullptr);

    // The computer keys as the GUI manager hands them to the window.
    juce::Array<int> down;
    // Replaces the real keyboard state with the list above, so the window's queries see just the
    // keys this test holds down.
    window->isKeyDown = [&down] (const juce::KeyPress& k) { return down.contains (k.getKeyCode()); };
    window->currentModifiers = [] { return juce::ModifierKeys(); };
    auto key = [&] (int code, bool isDown)
    {
        if (isDown)
        {
            // The list is changed before the window is told, because the window looks key states
            // up through isKeyDown. A release in particular is reported only as a state change,
            // without naming the key.
            down.add (code);
            window->keyPressed (juce::KeyPress (code), &gui);
        }
        else
        {
            down.removeFirstMatchingValue (code);
        }

        window->keyStateChanged (isDown, &gui);
    };

    window->SetSustain (true);
    key ('S', true);     // 62, then sustained
    key ('S', false);
    key ('A', true);     // 60, held through the hiding

    gui.perform (juce::ApplicationCommandTarget::InvocationInfo (GuiManager::showComputerKeyboard));
    EXPECT_FALSE (shellOf (processor).IsComputerKeyboardShowing());
    key ('A', false);    // the window no longer hears it

    // The notes are still waiting in the processor, so clearing the module's record does not lose
    // them. The script is switched on again after the reset, before the block that delivers them.
    module.reset();
    module.setScript ("processMidi", "on");
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // 3e is note 62 and 3c is note 60, both at velocity 5a, or 90. The offs come with the held 60
    // first and the sustained 62 after it, all at sample 0 of one block, and the late release of A
    // adds no fifth event.
    EXPECT_EQ (module.linesContaining ("bytes="),
               juce::StringArray ("slot=7 ProcessSample midi=4 at=0 bytes=90,3e,5a at=0 bytes=90,3c,5a at=0 bytes=80,3c,0 at=0 bytes=80,3e,0"))
        << "what the module hears: both notes on, then both off";
}

} // namespace olvane::test

// The framework's Interface, General and Cables pages over a real plug-in instance without a
// module: what they read, what they write, and the notices they show.
#include "PrefsFixture.h"

#include "framework/component/ZTToolTipManager.h"
#include "framework/plugin/CablePrefPage.h"
#include "framework/plugin/GeneralPrefs.h"
#include "framework/plugin/InterfacePrefs.h"
#include "framework/plugin/ZTSoundManager.h"
#include "framework/presets/PresetDB.h"
#include "services/Events.h"
#include "catalog/Catalog.h"
#include "store/ZTInternet.h"
#include "support/StalledPaths.h"

#include <cstdlib>

namespace olvane::test
{
namespace
{
using PrefPagesTest = PrefsFixture;
} // namespace

//==============================================================================
TEST_F (PrefPagesTest, InterfaceShowsOnlyTheOfferedOptionsAndPlacesOpenGLWhereMPEWouldBe)
{
    // The first two flags are the switches the framework offers, the next two say which buttons
    // must then be visible. The position is checked for hidden buttons too: only OpenGL offered
    // alone moves up, from y 297 to 271.
    struct Case { bool openGL, mpe, openGLShown, mpeShown; juce::Point<int> openGLAt; };
    const Case cases[] = {
        { true, false, true, false, { 16, 271 } },
        { true, true, true, true, { 16, 297 } },
        { false, true, false, true, { 16, 297 } },
        { false, false, false, false, { 16, 297 } },
    };

    for (const auto& c : cases)
    {
        // The switches live in the shared preferences and are set before the page is built. Each
        // case builds a page of its own, so the layout need only be right at construction.
        auto& switches = ZTPrefs::getInstance()->GetFrameworkSwitches();
        switches.HasOpenGL = c.openGL;
        switches.HasMPE = c.mpe;
        InterfacePrefs page (core());

        EXPECT_EQ (page.getWidth(), 450);
        EXPECT_EQ (child<juce::ToggleButton> (page, "useOpenGL").isVisible(), c.openGLShown) << c.openGL << c.mpe;
        EXPECT_EQ (child<juce::ToggleButton> (page, "useMPE").isVisible(), c.mpeShown) << c.openGL << c.mpe;
        EXPECT_EQ (child<juce::ToggleButton> (page, "useOpenGL").getPosition(), c.openGLAt) << c.openGL << c.mpe;
    }
}

TEST_F (PrefPagesTest, InterfaceWithoutThemesHidesTheThemeChoiceAndKeepsTheStoredTheme)
{
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->activeTheme = "Midnight";
    // Events recorded during the setup are dropped here, so that the count of 0 at the end speaks
    // for the page.
    prefsEvents.clear();

    // No module is prepared in this test, so there are no themes to list. The stored name would be
    // lost if the hidden choice wrote its empty selection back.
    InterfacePrefs page (core());
    EXPECT_FALSE (child<juce::ComboBox> (page, "themeDrop").isVisible());
    EXPECT_FALSE (child<juce::Label> (page, "themelabel").isVisible());

    // The knob style's posted selection writes the same style back; the theme is left alone.
    options->knobStyle = juce::Slider::RotaryHorizontalDrag;
    page.RefreshControls();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&page] { return child<juce::ComboBox> (page, "Knob Style").getSelectedId() == 2; }));
    EXPECT_EQ (options->knobStyle, juce::Slider::RotaryHorizontalDrag);
    EXPECT_EQ (options->activeTheme, "Midnight");
    EXPECT_EQ (prefsEvents.count (Events::prefsChanged), 0);
}

TEST_F (PrefPagesTest, InterfaceThemeChoiceShowsTheModulesThemesAndAppliesAtOnce)
{
    // The module supplies the two themes, so it must be prepared before the container is asked for
    // them and before the page is built.
    makePrepared();
    auto* container = gui().GetZTContainer();
    ASSERT_EQ (container->GetThemeCount(), 2);
    container->SetTheme ("Light");
    prefsEvents.clear();

    InterfacePrefs page (core());
    auto& themes = child<juce::ComboBox> (page, "themeDrop");
    EXPECT_TRUE (themes.isVisible());
    EXPECT_TRUE (child<juce::Label> (page, "themelabel").isVisible());
    // Item indices start at 0 and the ids at 1: Dark is item 0 with id 1, Light is item 1 with id
    // 2.
    ASSERT_EQ (themes.getNumItems(), 2);
    EXPECT_EQ (themes.getItemText (0), "Dark");

    // The current theme is selected; its posted notification writes it back and announces it.
    ASSERT_TRUE (prefsEvents.waitFor (Events::prefsChanged));
    EXPECT_EQ (themes.getSelectedId(), 2);
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->activeTheme, "Light");

    prefsEvents.clear();
    themes.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->activeTheme, "Dark");
    EXPECT_TRUE (prefsEvents.waitFor (Events::prefsChanged));
}

TEST_F (PrefPagesTest, InterfaceTooltipDelayStoresMultiplesOfTenAndReachesTheValueBubbles)
{
    InterfacePrefs page (core());
    auto& slider = child<juce::Slider> (page, "Tooltip delay time");

    // Delays are kept between 10 and 2000 in steps of 10: 1236 goes to the nearer 1240, 13 falls
    // back to 10, 5000 stops at 2000 and 0 is raised to 10. The order matters at the end, where 0
    // follows 2000 and so is a real change. std::pair is spelled out in the first entry because
    // bare braces alone give the compiler no element type.
    for (auto [set, stored] : { std::pair { 10.0, 10 }, { 13.0, 10 }, { 1236.0, 1240 }, { 5000.0, 2000 }, { 0.0, 10 } })
    {
        slider.setValue (set, juce::sendNotificationSync);
        EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->tooltipDelayMils, stored) << set;
        EXPECT_EQ (gui().GetToolTipManager().GetHoverDelay(), stored) << set;
    }
}

TEST_F (PrefPagesTest, InterfaceOpenGLNoticeOnlyWhenTheStateDiffersFromTheOneShown)
{
    ZTPrefs::getInstance()->GetFrameworkSwitches().HasOpenGL = true;
    ZTPrefs::GetInterfaceOptions()->useOpenGL = false;

    {
        // The page measures against the state it opened with, here off. The first click leaves
        // that state and raises the notice; the second returns to it and raises none, though the
        // option is stored both times.
        InterfacePrefs page (core());
        auto& openGL = child<juce::ToggleButton> (page, "useOpenGL");

        ASSERT_TRUE (click (openGL));
        EXPECT_TRUE (ZTPrefs::GetInterfaceOptions()->useOpenGL);
        EXPECT_EQ (noticeShowing(), "restart_drovix");
        EXPECT_TRUE (noticeText().contains ("Warning: If your computer does not support hardware acceleration"));
        closeNotice();

        ASSERT_TRUE (click (openGL));
        EXPECT_FALSE (ZTPrefs::GetInterfaceOptions()->useOpenGL);
        EXPECT_EQ (noticeShowing(), "");
    }

    // Opened anew with OpenGL on, switching it off needs a restart, without the warning.
    ZTPrefs::GetInterfaceOptions()->useOpenGL = true;
    InterfacePrefs page (core());
    ASSERT_TRUE (click (child<juce::ToggleButton> (page, "useOpenGL")));
    EXPECT_EQ (noticeShowing(), "restart_drovix");
    EXPECT_TRUE (noticeText().contains ("is restarted."));
    EXPECT_FALSE (noticeText().contains ("Warning"));
}

TEST_F (PrefPagesTest, InterfaceMPEWarningFollowsItsOwnSwitch)
{
    ZTPrefs::getInstance()->GetFrameworkSwitches().HasMPE = true;
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->mpeMode = false;

    // Each round ends with MPE switched off again, so the next one starts from the same state. The
    // warning flag is set before the page is built.
    for (const bool warn : { false, true })
    {
        options->displayMPEWarning = warn;
        InterfacePrefs page (core());
        auto& mpe = child<juce::ToggleButton> (page, "useMPE");

        ASSERT_TRUE (click (mpe));
        EXPECT_TRUE (options->mpeMode);
        EXPECT_EQ (noticeShowing(), warn ? "mpeWarning" : "") << warn;
        closeNotice();

        // Switching it off never warns.
        ASSERT_TRUE (click (mpe));
        EXPECT_FALSE (options->mpeMode);
        EXPECT_EQ (noticeShowing(), "");
    }
}

TEST_F (PrefPagesTest, InterfaceResetsTheEditorToTheDefaultWindowSize)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setSize (901, 603);

    InterfacePrefs page (core());
    ASSERT_TRUE (click (child<juce::TextButton> (page, "SetDefaultWindowSize")));
    EXPECT_EQ (editor->getWidth(), gui().GetDefaultWidth());
    EXPECT_EQ (editor->getHeight(), gui().GetDefaultHeight());

    // The unique_ptr owns the editor, but the processor keeps a plain pointer to it as its active
    // editor. JUCE expects this call before the editor is deleted, or the processor would be left
    // with a dangling pointer.
    instance().editorBeingDeleted (editor.get());
}

//==============================================================================
TEST_F (PrefPagesTest, GeneralLogFolderButtonFollowsLoggingAndLastPresetOnlyShowsStandalone)
{
    ZTPrefs::getInstance()->SetLogging (false, true);

    for (const bool standalone : { false, true })
    {
        PrefsSeams seams;
        seams.isStandalone = [standalone] { return standalone; };
        GeneralPrefs page (core(), seams);

        EXPECT_EQ (child<juce::ToggleButton> (page, "Load Last Preset").isVisible(), standalone);
        EXPECT_FALSE (child<juce::TextButton> (page, "Show Log Folder").isEnabled());
    }

    PrefsSeams seams;
    GeneralPrefs page (core(), seams);
    ASSERT_TRUE (click (child<juce::ToggleButton> (page, "Log File")));
    EXPECT_TRUE (ZTPrefs::GetInterfaceOptions()->loggingOn);
    EXPECT_TRUE (child<juce::TextButton> (page, "Show Log Folder").isEnabled());

    // The button shows the program's log file: none while the test's capturing logger stands in
    // its place, the file being written once the program's own logger is back.
    juce::TemporaryFile openLog;
    ::setenv ("OLVANE_OPEN_LOG", openLog.getFile().getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE (click (child<juce::TextButton> (page, "Show Log Folder")));
    // OLVANE_OPEN_LOG names a file that collects what gets opened. JUCE reports size 0 for a
    // missing file as well, so this holds whether or not the file was made.
    EXPECT_EQ (openLog.getFile().getSize(), 0);

    // setCurrentLogger() takes no ownership, so the capturing logger stays alive and can be put
    // back below.
    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (nullptr);
    ZTPrefs::getInstance()->SetLogging (true, false);
    const auto logFile = ZTPrefs::getInstance()->GetLogFile();
    // An EXPECT rather than an ASSERT: a failure here must not leave the test before the logger
    // and the environment variable are put back.
    EXPECT_TRUE (click (child<juce::TextButton> (page, "Show Log Folder")));
    ZTPrefs::getInstance()->SetLogging (false, false);
    juce::Logger::setCurrentLogger (previous);
    ::unsetenv ("OLVANE_OPEN_LOG");

    EXPECT_TRUE (logFile.existsAsFile());
    EXPECT_EQ (openLog.getFile().loadFileAsString().trim(), logFile.getFullPathName());
}

TEST_F (PrefPagesTest, GeneralPresetFolderFromTheChooser)
{
    auto* db = PresetDB::GetShared();
    ASSERT_NE (db, nullptr);
    const auto before = db->GetUserPresetFolder();
    const auto chosen = root.home().getChildFile ("Chosen Presets");
    ASSERT_TRUE (chosen.createDirectory());

    // Empty stands for a cancelled chooser. The seam captures it by reference, so assigning it
    // later changes what the same page gets on its next click.
    std::optional<juce::File> answer;
    juce::StringArray titles;
    bool dialogFlagWhileOpen = false;
    PrefsSeams seams;
    seams.chooseFolder = [&] (const juce::String& title, const juce::File&)
    {
        titles.add (title);
        // Sampled inside the seam, while the dialog counts as open: the page has to raise the flag
        // before it asks and lower it afterwards, also on a cancel.
        dialogFlagWhileOpen = gui().IsFileDialogOpen();
        return answer;
    };

    GeneralPrefs page (core(), seams);
    auto& label = child<juce::Label> (page, "Preset Folder Edit");
    EXPECT_EQ (label.getText(), before);

    // Cancelled: nothing changes and nothing shows.
    ASSERT_TRUE (click (child<juce::TextButton> (page, "Choose Folder")));
    EXPECT_EQ (titles, juce::StringArray { "Choose Preset Folder..." });
    EXPECT_TRUE (dialogFlagWhileOpen);
    EXPECT_FALSE (gui().IsFileDialogOpen());
    EXPECT_EQ (label.getText(), before);
    EXPECT_EQ (db->GetUserPresetFolder(), before);
    EXPECT_EQ (noticeShowing(), "");

    // The folder is looked at off the message thread; the page follows the answer.
    answer = chosen;
    ASSERT_TRUE (click (child<juce::TextButton> (page, "Choose Folder")));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return label.getText() == chosen.getFullPathName() + "/"; }));
    // The label shows the path with a closing slash. juce::File drops a trailing slash, so
    // comparing files rather than strings works with or without one.
    EXPECT_EQ (juce::File (db->GetUserPresetFolder()), chosen);

    ASSERT_TRUE (click (child<juce::TextButton> (page, "Set Default Preset Folder")));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return label.getText() == PresetDB::GetDefaultUserPresetFolder(); }));
    EXPECT_EQ (db->GetUserPresetFolder(), PresetDB::GetDefaultUserPresetFolder());
    EXPECT_EQ (noticeShowing(), "");
}

TEST_F (PrefPagesTest, GeneralPresetFolderOnAStalledShareAnswersAtOnceAndIsTakenOnceItAnswers)
{
    auto* db = PresetDB::GetShared();
    ASSERT_NE (db, nullptr);
    const auto before = db->GetUserPresetFolder();
    const auto share = root.home().getChildFile ("Share/Presets");
    ASSERT_TRUE (share.createDirectory());

    // Only the end of the 20 s hold could let a message thread that waited for the disk go.
    db->SetDiskTimeout (60000);

    PrefsSeams seams;
    seams.chooseFolder = [&] (const juce::String&, const juce::File&) { return std::optional<juce::File> (share); };
    GeneralPrefs page (core(), seams);
    auto& label = child<juce::Label> (page, "Preset Folder Edit");
    auto& logFile = child<juce::ToggleButton> (page, "Log File");
    const auto logging = ZTPrefs::GetInterfaceOptions()->loggingOn;

    {
        // The folder was created before this point, because file calls under Share are held from
        // here on.
        StalledPaths stall (share.getParentDirectory());
        const auto start = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (click (child<juce::TextButton> (page, "Choose Folder")));
        // Waiting for a held call shows that the look-up has started and is stuck; without it, a
        // quick return from the click would prove little.
        ASSERT_TRUE (stall.waitForHeldCall());
        // The 10,000 ms bound is half the 20 s hold: a click that waited for the disk would
        // overrun it, while a slow machine still has room.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u);

        // The page takes another click meanwhile, and says what it waits for.
        ASSERT_TRUE (click (logFile));
        EXPECT_NE (ZTPrefs::GetInterfaceOptions()->loggingOn, logging);
        // Gives an answer that came too early the time to arrive; the label must still carry the
        // checking suffix and the database the old folder.
        EventRecorder::pump (100);
        EXPECT_EQ (label.getText(), share.getFullPathName() + GeneralPrefs::checkingSuffix);
        EXPECT_EQ (db->GetUserPresetFolder(), before);
        // The stall was armed on this thread, which also runs the message loop, so 0 means that no
        // look-up was held on it. The count of calls still held, above 0, shows that the checks
        // before it ran during the stall.
        EXPECT_EQ (stall.heldOnArmingThread(), 0);
        EXPECT_GT (stall.heldNow(), 0);
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return label.getText() == share.getFullPathName() + "/"; }));
    EXPECT_EQ (juce::File (db->GetUserPresetFolder()), share);
    EXPECT_EQ (noticeShowing(), "");
}

TEST_F (PrefPagesTest, GeneralTypedPresetFolderIsCheckedBeforeAnythingIsCreated)
{
    auto* db = PresetDB::GetShared();
    ASSERT_NE (db, nullptr);
    const auto before = db->GetUserPresetFolder();
    const auto factory = juce::File (PresetDB::GetFactoryPresetFolder());
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // mustNotExist names the folder that a premature create would leave behind, and stays empty
    // where there is nothing to look for. For "relative/presets" it is the upper level, "relative"
    // below the working directory, since creating the inner folder would have made that one first.
    struct Case { juce::String typed; juce::File mustNotExist; };
    // The upper-case entry must be refused even though its spelling differs from the factory path
    // in letter case.
    const Case refused[] = {
        { factory.getFullPathName(), {} },
        { factory.getChildFile ("Inside").getFullPathName(), factory.getChildFile ("Inside") },
        { factory.getFullPathName().toUpperCase() + "/Upper", {} },
        { "relative/presets", cwd.getChildFile ("relative") },
        { "", {} },
    };

    PrefsSeams seams;
    GeneralPrefs page (core(), seams);
    auto& label = child<juce::Label> (page, "Preset Folder Edit");

    for (const auto& c : refused)
    {
        // A refusal is settled inside this synchronous call: the old path, the notice and the
        // database are checked with no pumping in between.
        label.setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (label.getText(), before) << c.typed;
        EXPECT_EQ (db->GetUserPresetFolder(), before) << c.typed;
        EXPECT_EQ (noticeShowing(), "invalid_folder") << c.typed;
        EXPECT_EQ (noticeText(), "Selected folder was not allowed. Reverting to previous folder.");

        if (c.mustNotExist != juce::File())
            EXPECT_FALSE (c.mustNotExist.exists()) << c.typed;

        closeNotice();
    }

    // An absolute folder outside the factory presets is made and used.
    const auto typed = root.home().getChildFile ("Typed/Presets");
    label.setText (typed.getFullPathName(), juce::sendNotificationSync);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return juce::File (db->GetUserPresetFolder()) == typed; }));
    // The test creates neither Typed nor Presets, so a folder found here was made on the way to
    // being accepted.
    EXPECT_TRUE (typed.isDirectory());
    EXPECT_EQ (noticeShowing(), "");
}

TEST_F (PrefPagesTest, GeneralClearCacheDeletesLogsDownloadsAndThumbnailsAndSaysSo)
{
    ZTPrefs::getInstance()->SetLogging (false, true);
    const auto logs = ZTPrefs::getInstance()->GetLogFolder();
    const auto downloads = ZTInternet::getInstance()->GetCatalog().GetPluginFolder();
    auto* sounds = dynamic_cast<ZTSoundManager*> (core().GetSoundManager());
    ASSERT_NE (sounds, nullptr);
    const juce::File thumbnails (sounds->GetThumbnailCacheFile());

    for (const auto& file : { logs.getChildFile ("old.log"), downloads.getChildFile ("Reverb.module"), thumbnails })
    {
        // replaceWithText() does not create missing folders, so the parent is made first.
        ASSERT_TRUE (file.getParentDirectory().createDirectory()) << file.getFullPathName();
        ASSERT_TRUE (file.replaceWithText ("old")) << file.getFullPathName();
    }

    PrefsSeams seams;
    GeneralPrefs page (core(), seams);
    ASSERT_TRUE (click (child<juce::TextButton> (page, "Clear Cache")));

    for (const auto& file : { logs.getChildFile ("old.log"), downloads.getChildFile ("Reverb.module"), thumbnails })
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    EXPECT_EQ (noticeShowing(), "delCacheFiles");
    EXPECT_EQ (noticeText(), "Your cached files have been cleared.");
}

//==============================================================================
TEST_F (PrefPagesTest, CablesReadTheirBlockAndKeepTheSettingsInRange)
{
    // A reference into the shared options: what the page stores is seen through it at once,
    // without another fetch.
    auto& cables = ZTPrefs::GetInterfaceOptions()->cables;

    for (const bool butCurrent : { true, false })
    {
        cables.transButCurJack = butCurrent;
        cables.antensity = 0.0;
        CablePrefPage page (core());

        EXPECT_EQ (child<juce::ToggleButton> (page, "All But Hover Jack").getToggleState(), butCurrent);
        EXPECT_EQ (child<juce::ToggleButton> (page, "All Cables").getToggleState(), ! butCurrent);

        auto& show = child<juce::ToggleButton> (page, "Show Signal Animation");
        auto& intensity = child<juce::Slider> (page, "Signal Animation");
        EXPECT_FALSE (show.getToggleState());
        EXPECT_FALSE (intensity.isEnabled());
        EXPECT_FALSE (child<juce::Label> (page, "Speed Label").isEnabled());
        // The stored 0 is not a slider value: it means the animation is off, and the slider rests
        // at 0.1, the value the switch will start with.
        EXPECT_DOUBLE_EQ (intensity.getValue(), 0.1);

        // On starts the animation at the slider's value; off stores 0 for the next opening.
        ASSERT_TRUE (click (show));
        EXPECT_DOUBLE_EQ (cables.antensity, 0.1);
        EXPECT_TRUE (cables.signalAnimationOn);
        EXPECT_TRUE (intensity.isEnabled());
        ASSERT_TRUE (click (show));
        EXPECT_DOUBLE_EQ (cables.antensity, 0.0);
        EXPECT_FALSE (intensity.isEnabled());

        // In the second round All Cables is already on, so this click has to leave the setting
        // false instead of flipping it.
        ASSERT_TRUE (click (child<juce::ToggleButton> (page, "All Cables")));
        EXPECT_FALSE (cables.transButCurJack);
    }

    CablePrefPage page (core());
    auto& thickness = child<juce::Slider> (page, "Cable Thickness");

    // 5.0 is cut to the upper end 1.0, 0.0 is raised to the lower end 0.1, and 0.44 goes to the
    // nearest step, 0.4. Steps of a tenth are not exact in binary, hence the small tolerance
    // below.
    for (auto [set, stored] : { std::pair { 5.0, 1.0 }, { 0.0, 0.1 }, { 0.44, 0.4 } })
    {
        thickness.setValue (set, juce::sendNotificationSync);
        EXPECT_NEAR (cables.cableThickness, stored, 1e-9) << set;
    }
}

} // namespace olvane::test

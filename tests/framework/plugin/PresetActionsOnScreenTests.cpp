// The window's preset actions in a real window with the test module: command keys through the
// window's peer, the Save Preset window typed into and saved with Return, files dropped on the
// window, and the preset menus on screen. Screenshots go to the build tree.
#include "EditorOnScreenFixture.h"

#include "../../dialogs/WindowManagerCheck.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/MenuRunner.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/TabbedPanel.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetManager.h"
#include "services/Events.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "support/TestZip.h"

namespace olvane::test
{
namespace
{
/** Shows a menu on screen, takes its picture and dismisses it. */
struct PictureMenuRunner : MenuRunner
{
    int Show (const juce::PopupMenu& menu, juce::Rectangle<int> area) override
    {
        auto shown = menu;
        shown.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (area));

        // The picture is taken as soon as the menu window has painted; the window is held weakly,
        // since a menu may close itself at any time.
        juce::Image picture;
        EventRecorder::pumpUntil ([&picture]
        {
            for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            {
                juce::Component::SafePointer<juce::Component> c (juce::Desktop::getInstance().getComponent (i));

                if (c != nullptr && c->isShowing() && dynamic_cast<juce::AudioProcessorEditor*> (c.getComponent()) == nullptr
                    && c->getWidth() > 20 && c->getHeight() > 20)
                    picture = c->createComponentSnapshot (c->getLocalBounds());
            }

            return picture.isValid();
        });

        if (picture.isValid())
            pictures.add (picture);

        juce::PopupMenu::dismissAllActiveMenus();
        EventRecorder::pump (50);
        return 0;
    }

    juce::Array<juce::Image> pictures;
};

struct PresetActionsOnScreen : EditorOnScreenFixture
{
    /** The instance's editor on the desktop with the keyboard focus in its window root. */
    bool open (ZtpluginAudioProcessor& processor)
    {
        if (! openEditor (processor))
            return false;

        editor->toFront (true);

        gui().grabKeyboardFocus();
        return EventRecorder::pumpUntil ([this] { return gui().hasKeyboardFocus (true); });
    }

    GuiManager& gui()                { return *processors.back()->GetCore()->GetGuiManager(); }
    PluginWindowShell& shell()       { return *processors.back()->GetWindowShell(); }
    PresetManager& presets()         { return *dynamic_cast<PresetManager*> (gui().GetPresetService()); }

    /** A key press through the window's peer, as the display delivers it. */
    void key (int code, int modifiers = 0, juce::juce_wchar character = 0)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers);
        editor->getPeer()->handleKeyPress (juce::KeyPress (code, juce::ModifierKeys (modifiers), character));
        juce::ModifierKeys::currentModifiers = {};
        EventRecorder::pump (20);
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            key ((int) c, 0, c);
    }

    void click (juce::Component& target)
    {
        clickThroughPeer (centreOf (target));
        EventRecorder::pump (30);
    }

    void snapshot (const juce::String& name, const juce::Image& image)
    {
        const auto file = juce::File (OLVANE_SCREENSHOT_DIR).getChildFile (name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (savePng (image, file)) << file.getFullPathName();
    }

    /** The user preset folder scanned, so the window's preset lists are current. */
    void scan()
    {
        EventRecorder scans;
        PresetDB::GetShared()->addActionListener (&scans);
        PresetDB::GetShared()->LoadAndStartScanner();
        EXPECT_TRUE (scans.waitFor (Events::pdbUpdateEverything, 20000));
        EXPECT_TRUE (EventRecorder::pumpUntil ([] { return ! PresetDB::GetShared()->IsScanning(); }, 20000));
        PresetDB::GetShared()->removeActionListener (&scans);
        EventRecorder::pump (20);
    }

    /** A preset of the instance's sound saved through the preset manager. */
    juce::File save (const juce::String& category, const juce::String& name)
    {
        PresetInfo info;
        info.collection = PresetManager::userPresetsName;
        info.category = category;
        info.name = info.displayName = name;
        info.presetType = 2;
        info.location = presets().GetUserPresetFile (info.collection, category, name, false);
        EXPECT_TRUE (presets().SavePreset (info, true, true));
        return juce::File (info.location);
    }

};

const int ctrl = juce::ModifierKeys::commandModifier;
} // namespace

TEST_F (PresetActionsOnScreen, CommandKeysReachTheWindowThroughItsPeer)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    module.setScript ("valueWidgets", "on");
    auto& processor = makePrepared();
    ASSERT_TRUE (open (processor));
    scan();
    save ("Leads", "First");
    save ("Leads", "Second");
    presets().SelectCategory ("Leads");
    presets().LoadPresetAtIndex (0);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets().IsLoading(); }));
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->askToSave = false;

    // Next and previous preset.
    key (juce::KeyPress::rightKey, ctrl);
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets().GetCurrentPresetDisplayName() == "Second"; }));
    key (juce::KeyPress::leftKey, ctrl);
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets().GetCurrentPresetDisplayName() == "First"; }));

    // Zoom in and out, in steps of ten percent.
    key ('=', ctrl, '=');
    EXPECT_DOUBLE_EQ (options->lastPluginZoom, 1.1);
    key ('-', ctrl, '-');
    EXPECT_DOUBLE_EQ (options->lastPluginZoom, 1.0);

    // The MIDI-mapping panel opens and closes.
    key ('2', ctrl, '2');
    ASSERT_NE (shell().GetTabbedPanel(), nullptr);
    EXPECT_EQ (shell().GetTabbedPanel()->GetCurrentTab(), 0);
    key ('2', ctrl, '2');
    EXPECT_EQ (shell().GetTabbedPanel(), nullptr);
    gui().grabKeyboardFocus();

    // Save is refused while the sound is clean; a changed sound without a file opens the window.
    key ('s', ctrl, 's');
    EXPECT_FALSE (presets().GetSaveWindow().IsDialogShowing());

    key ('n', ctrl, 'n');
    EXPECT_EQ (presets().GetCurrentPresetDisplayName(), "");
    gui().MarkDirty();
    key ('s', ctrl, 's');
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return presets().GetSaveWindow().IsDialogShowing(); }));
}

TEST_F (PresetActionsOnScreen, TheSavePresetWindowIsFilledByTypingAndSavedWithReturn)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    module.setScript ("valueWidgets", "on");
    auto& processor = makePrepared();
    ASSERT_TRUE (open (processor));
    scan();
    save ("Leads", "First");
    key ('n', ctrl, 'n');
    gui().MarkDirty();

    key ('s', ctrl, 's');
    auto& window = presets().GetSaveWindow();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&window] { return window.IsDialogShowing(); }));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&window] { return window.nameEditor.hasKeyboardFocus (false); }))
        << "the remembered category is filled in: the name takes the keys";
    EXPECT_EQ (window.categoryDrop.getText(), "Leads");
    type ("Warm Lead");

    // Return in the keywords field stays there.
    click (window.keywordsEditor);
    type ("soft");
    key (juce::KeyPress::returnKey);
    EXPECT_TRUE (window.IsDialogShowing());
    snapshot ("save-preset-window.png", editor->createComponentSnapshot (editor->getLocalBounds()));

    // Return in the name field saves.
    click (window.nameEditor);
    key (juce::KeyPress::endKey);
    key (juce::KeyPress::returnKey);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&window] { return ! window.IsDialogShowing(); }));

    const auto file = juce::File (PresetDB::GetShared()->GetUserPresetFolder()).getChildFile ("User Presets/Leads/Warm Lead.preset");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_EQ (presets().GetCurrentPreset().keywords, "soft");
    EXPECT_FALSE (gui().IsDirty());
}

TEST_F (PresetActionsOnScreen, FilesDroppedOnTheWindowReachThePresetsTheImportAndTheModule)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    module.setScript ("valueWidgets", "on");
    auto& processor = makePrepared();
    ASSERT_TRUE (open (processor));
    scan();
    const auto first = save ("Leads", "First");
    const auto second = save ("Leads", "Second");
    key ('n', ctrl, 'n');

    // Two preset files: the first loads, the second is ignored.
    gui().filesDropped ({ second.getFullPathName(), first.getFullPathName() }, 10, 10);
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets().GetCurrentPresetDisplayName() == "Second"; }));

    // A damaged preset leaves the sound as it was.
    const auto damaged = root.home().getChildFile ("damaged.preset");
    juce::MemoryBlock bytes;
    second.loadFileAsData (bytes);
    bytes.setSize (bytes.getSize() / 3);
    damaged.replaceWithData (bytes.getData(), bytes.getSize());
    gui().filesDropped ({ damaged.getFullPathName() }, 0, 0);
    EXPECT_TRUE (presets().IsWaitingForDisk()) << "read off the message thread";
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets().IsWaitingForDisk() && ! presets().IsLoading(); }));
    EXPECT_EQ (presets().GetCurrentPresetDisplayName(), "Second");

    // A collection archive is named and imported; its presets are listed under the new collection.
    juce::MemoryBlock preset;
    first.loadFileAsData (preset);
    const auto zip = root.home().getChildFile ("Night Keys.zip");
    const auto zipBytes = TestZip().add ("Keys/Rhodes.preset", preset).add ("Keys/Organ.preset", preset).bytes();
    zip.replaceWithData (zipBytes.getData(), zipBytes.getSize());
    gui().filesDropped ({ zip.getFullPathName() }, 0, 0);
    auto& input = shell().GetTextInputDialog();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&input] { return input.IsShowing(); }));
    EXPECT_EQ (input.GetResponseText(), "Night Keys");
    click (*input.GetButtonForResult (SafeMsgDialog::okResult));
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets().GetCurrentCollectionName() == "Night Keys"; }, 20000));
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets().GetCategoryPresetCount ("Keys") == 2; }, 20000));

    // The module's own file type reaches it as value 22 with the path.
    gui().AddModuleFileExtension (".olvtest");
    const auto own = root.home().getChildFile ("Patch.OLVTEST");
    own.replaceWithText ("module data");
    EXPECT_TRUE (gui().isInterestedInFileDrag ({ own.getFullPathName() }));
    gui().filesDropped ({ own.getFullPathName() }, 0, 0);
    EXPECT_EQ (countCalls ("code=22 "), 1) << module.lines().joinIntoString ("\n");
    EXPECT_EQ (countCalls ("text=" + own.getFullPathName()), 1);
}

TEST_F (PresetActionsOnScreen, ThePresetMenusOnScreen)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    auto& processor = makePrepared();
    ASSERT_TRUE (open (processor));
    scan();
    save ("Leads", "First");
    presets().SelectCategory ("<Recent>");

    auto runner = std::make_unique<PictureMenuRunner>();
    auto* pictures = &runner->pictures;
    gui().SetMenuRunner (std::move (runner));
    const auto at = editor->localPointToGlobal (juce::Point<int> (120, 120));

    presets().ShowCategoryMenu (at, "Leads");
    presets().ShowPresetMenu (at, presets().GetCurrentPreset());

    ASSERT_EQ (pictures->size(), 2);
    snapshot ("preset-category-menu.png", (*pictures)[0]);
    snapshot ("preset-menu.png", (*pictures)[1]);
    EXPECT_GT ((*pictures)[1].getHeight(), (*pictures)[0].getHeight()) << "the preset menu is the longer one";
    gui().SetMenuRunner (nullptr);
}

} // namespace olvane::test

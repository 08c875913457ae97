// The preset browser of a real instance of the test module's demo sound in a real window, with
// the demo preset collection: opened from the toolbar's preset display, driven by clicks and keys
// through the window's peer. Screenshots go to the build tree.
#include "EditorOnScreenFixture.h"

#include "../../dialogs/WindowManagerCheck.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetManager.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarPresetDisplay.h"
#include "framework/toolbar/ZTToolbar.h"
#include "services/Events.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"

namespace olvane::test
{
namespace
{
struct PresetBrowserOnScreen : EditorOnScreenFixture
{
    ~PresetBrowserOnScreen() override
    {
        closeEditor();

        if (auto* database = PresetDB::GetShared())
            database->removeActionListener (&scans);

        processors.clear();
        ZTPrefs::GetInterfaceOptions()->pinPresetDrop = false;
    }

    /** The demo sound with its preset collection installed as the demo installs it, scanned by
        the instance's own preset manager. */
    void startDemo()
    {
        module.setScript ("demo", "on");
        auto& processor = makePrepared();
        core = processor.GetCore();
        presets = dynamic_cast<PresetManager*> (core->GetPresetManager());
        ASSERT_NE (presets, nullptr);

        const auto demo = juce::File (OLVANE_DEMO_PRESETS).getChildFile ("Demo");
        ASSERT_TRUE (demo.copyDirectoryTo (juce::File (PresetDB::GetDefaultUserPresetFolder()).getChildFile ("Demo")));

        auto& database = *PresetDB::GetShared();
        database.addActionListener (&scans);
        database.RequestRescan();
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return scans.count (Events::pdbUpdateEverything) > 0
                                                                && ! PresetDB::GetShared()->IsScanning()
                                                                && presets->GetNumPresetsInCategory() == 5; }, 20000));
        EventRecorder::pump (20);
    }

    bool open()
    {
        if (! openEditor (*processors.back()))
            return false;

        editor->setSize (1000, 700);
        return true;
    }

    GuiManager& gui()                   { return *core->GetGuiManager(); }
    ZTToolbar& toolbar()                { return *dynamic_cast<ZTToolbar*> (gui().GetToolbar()); }
    PresetDropList& browser()           { return presets->GetDropList(); }
    double gain()                       { return core->GetContainer()->FindComponentByName ("gain")->GetValue(); }

    juce::String shownName()
    {
        auto* display = dynamic_cast<ToolbarPresetDisplay*> (toolbar().FindItem (presetDisplayId));
        return display != nullptr ? display->presetName : juce::String ("<no display>");
    }

    void mouse (juce::Point<int> inGui, bool down)
    {
        mouseThroughPeer (editor->getLocalPoint (&gui(), inGui).toFloat(), down);
    }

    void clickAt (juce::Point<int> inGui)
    {
        mouse (inGui, false);
        mouse (inGui, true);
        mouse (inGui, false);
        EventRecorder::pump (20);
    }

    void clickOn (juce::Component& component, juce::Point<int> local)
    {
        clickAt (gui().getLocalPoint (&component, local));
    }

    void clickOn (juce::Component& component)     { clickOn (component, component.getLocalBounds().getCentre()); }
    void clickItem (int itemId)                    { clickOn (*toolbar().FindItem (itemId)); }

    void clickCategory (const juce::String& name)
    {
        auto& list = browser().categoryList;
        const auto row = list.getRowPosition (presets->GetCategoryNamesRef().indexOf (name), true);
        clickOn (list, row.getCentre());
    }

    void clickPreset (const juce::String& displayName)
    {
        auto& list = browser().presetList;
        const auto row = list.GetRowBounds (presets->FindPresetIndexByDisplayName (displayName));
        clickOn (list, row.getCentre());
    }

    void key (const juce::KeyPress& press)
    {
        editor->getPeer()->handleKeyPress (press);
        EventRecorder::pump (20);
    }

    void settle()
    {
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets->IsLoading(); }));
        EventRecorder::pump (30);
    }

    void snapshot (const juce::String& name)
    {
        const auto file = juce::File (OLVANE_SCREENSHOT_DIR).getChildFile (name);
        EXPECT_TRUE (savePng (editor->createComponentSnapshot (editor->getLocalBounds()), file)) << file.getFullPathName();
    }

    ZTCore* core = nullptr;
    PresetManager* presets = nullptr;
    EventRecorder scans;
};
} // namespace

TEST_F (PresetBrowserOnScreen, TheToolbarsArrowsStepThroughTheDemoCollection)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    startDemo();
    ASSERT_TRUE (open());

    // Every demo preset, in the order of the list, with the gain it sets.
    const juce::StringArray names { "Bold", "Even", "Full", "Gentle", "Whisper" };
    const double gains[] = { 0.8, 0.5, 1.0, 0.25, 0.1 };
    ASSERT_EQ (presets->GetNumPresetsInCategory(), names.size());

    for (int i = 0; i < names.size(); ++i)
    {
        clickItem (nextPresetId);
        settle();
        SCOPED_TRACE (names[i]);
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return shownName() == names[i]; })) << shownName() << " / " << presets->GetCurrentPresetDisplayName();
        EXPECT_DOUBLE_EQ (gain(), gains[i]);
    }

    clickItem (nextPresetId);
    settle();
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return shownName() == "Bold"; })) << "past the last comes the first";
    clickItem (previousPresetId);
    settle();
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return shownName() == "Whisper"; }));
    EXPECT_DOUBLE_EQ (gain(), 0.1);
}

TEST_F (PresetBrowserOnScreen, TheBrowserOpensFromTheToolbarLoadsWalksNarrowsAndCloses)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    startDemo();
    ASSERT_TRUE (open());

    clickItem (presetDisplayId);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return presets->IsDropListShowing(); }));
    EXPECT_TRUE (browser().isShowing());
    snapshot ("preset-browser-plain.png");

    // A category, then a preset: it loads, the knob moves and the panel closes.
    clickCategory ("Loud");
    EXPECT_EQ (presets->GetCurrentCategoryName (false), "Loud");
    clickPreset ("Full");
    settle();
    EXPECT_DOUBLE_EQ (gain(), 1.0);
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return shownName() == "Full" && ! presets->IsDropListShowing(); }));

    // The display's star follows the favourite.
    ASSERT_NE (toolbar().GetFavoriteButton(), nullptr);
    clickOn (*toolbar().GetFavoriteButton());
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets->IsFavorite (presets->GetCurrentPreset().presetID)
                                                            && toolbar().GetFavoriteButton()->getTooltip() == "Unfavorite"; }));

    // The display toggles the panel.
    clickItem (presetDisplayId);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return presets->IsDropListShowing(); }));
    clickItem (presetDisplayId);
    EventRecorder::pump (50);
    EXPECT_FALSE (presets->IsDropListShowing());

    // Pinned, the panel stays while the arrow keys walk the list and load as they go.
    clickItem (presetDisplayId);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return presets->IsDropListShowing(); }));
    clickOn (browser().searchHeader.pinButton);
    ASSERT_TRUE (ZTPrefs::GetInterfaceOptions()->pinPresetDrop);
    browser().presetList.grabKeyboardFocus();

    key (juce::KeyPress (juce::KeyPress::upKey));
    settle();
    EXPECT_EQ (presets->GetCurrentPresetDisplayName(), "Bold");
    EXPECT_DOUBLE_EQ (gain(), 0.8);
    key (juce::KeyPress (juce::KeyPress::upKey));
    settle();
    EXPECT_EQ (presets->GetCurrentPresetDisplayName(), "Full") << "up on the first row wraps to the last";
    key (juce::KeyPress (juce::KeyPress::downKey));
    settle();
    EXPECT_EQ (presets->GetCurrentPresetDisplayName(), "Bold") << "down on the last wraps to the first";
    EXPECT_TRUE (presets->IsDropListShowing());

    // Typing in the search field narrows the lists.
    clickOn (browser().searchHeader.textSearch);
    for (auto c : { 'w', 'h' })
        key (juce::KeyPress (c, 0, (juce::juce_wchar) c));

    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return presets->GetSearchText() == "wh"; }));
    EXPECT_EQ (presets->GetCategoryPresetCount ("Soft"), 1);
    EXPECT_FALSE (presets->GetCategoryNamesRef().contains ("Loud"));
    EventRecorder::pump (50);
    snapshot ("preset-browser-searching.png");

    // A press outside the panel closes it and the lists lose the search.
    clickAt ({ gui().getWidth() - 10, gui().getHeight() - 5 });
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets->IsDropListShowing() && presets->GetSearchText().isEmpty(); }));
}

} // namespace olvane::test

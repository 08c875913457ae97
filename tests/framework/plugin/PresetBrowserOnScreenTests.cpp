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

    /** Gives the window the keyboard focus, with the pointer kept over it so that the window
        manager does not give it elsewhere: a key goes to the focused component only while the
        window has the focus, and the display hands it over when it comes to it, not at once. */
    bool takeFocus()
    {
        juce::Desktop::setMousePosition (editor->getScreenBounds().getCentre());

        return EventRecorder::pumpUntil ([this]
        {
            auto* peer = editor->getPeer();

            if (peer != nullptr && ! peer->isFocused())
                peer->grabFocus();

            return juce::Process::isForegroundProcess() && peer != nullptr && peer->isFocused();
        }, 20000);
    }

    /** Gives the component the keyboard focus, and says whether it has it. */
    bool focus (juce::Component& component)
    {
        component.grabKeyboardFocus();
        return EventRecorder::pumpUntil ([&component] { return component.hasKeyboardFocus (true); });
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
    ASSERT_TRUE (takeFocus()) << "the window never got the focus";

    clickItem (presetDisplayId);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return presets->IsDropListShowing(); }));
    EXPECT_TRUE (browser().isShowing());
    snapshot ("preset-browser-plain.png");

    // A category, then a preset: it loads, the knob moves and the panel closes.
    clickCategory ("Loud");
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets->GetCurrentCategoryName (false) == "Loud"; }));
    clickPreset ("Full");
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return std::abs (gain() - 1.0) < 1.0e-9; })) << gain();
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
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets->IsDropListShowing(); }));

    // Pinned, the panel stays while the arrow keys walk the list and load as they go. Each key
    // waits for the load of the one before.
    clickItem (presetDisplayId);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return presets->IsDropListShowing(); }));
    clickOn (browser().searchHeader.pinButton);
    ASSERT_TRUE (ZTPrefs::GetInterfaceOptions()->pinPresetDrop);
    ASSERT_TRUE (focus (browser().presetList));

    key (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets->GetCurrentPresetDisplayName() == "Bold" && std::abs (gain() - 0.8) < 1.0e-9; }))
        << presets->GetCurrentPresetDisplayName() << " " << gain();
    settle();
    key (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets->GetCurrentPresetDisplayName() == "Full"; }))
        << "up on the first row wraps to the last";
    settle();
    key (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return presets->GetCurrentPresetDisplayName() == "Bold"; }))
        << "down on the last wraps to the first";
    settle();
    EXPECT_TRUE (presets->IsDropListShowing());

    // Typing in the search field narrows the lists.
    clickOn (browser().searchHeader.textSearch);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return browser().searchHeader.textSearch.GetEditor().hasKeyboardFocus (true); }));
    for (auto c : { 'w', 'h' })
        key (juce::KeyPress (c, 0, (juce::juce_wchar) c));

    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return presets->GetSearchText() == "wh"; }));
    EXPECT_EQ (presets->GetCategoryPresetCount ("Soft"), 1);
    EXPECT_FALSE (presets->GetCategoryNamesRef().contains ("Loud"));
    snapshot ("preset-browser-searching.png");

    // A press outside the panel closes it and the lists lose the search.
    clickAt ({ gui().getWidth() - 10, gui().getHeight() - 5 });
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets->IsDropListShowing() && presets->GetSearchText().isEmpty(); }));
}

} // namespace olvane::test

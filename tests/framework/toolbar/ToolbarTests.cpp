/*
 * Exercises the toolbar's items, menus and displays without a window, through a fixture whose
 * doubles record each request. Most tests prepare a state, click an item by its id and compare the
 * recorded calls or the tooltip. Menu answers are set before the click that opens the menu.
 * Changes made behind the toolbar's back show only after a refresh or a change message, so the
 * order of those steps matters. Where work is posted or timed, the test pumps the message loop
 * until the result appears.
 */
#include "ToolbarFixture.h"

#include "framework/toolbar/CustomGenericToolbarItem.h"
#include "framework/component/ZTContainer.h"
#include "framework/toolbar/CustomToolbarButton.h"
#include "framework/toolbar/CustomToolbarToggle.h"
#include "framework/toolbar/MIDIButton.h"
#include "framework/widgets/ZTLED.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarPresetDisplay.h"
#include "support/EventRecorder.h"

#include <thread>

namespace olvane::test
{
namespace
{
using Toolbar = ToolbarFixture;

/** An undoable step that does nothing but exist. */
struct Step : juce::UndoableAction
{
    // It has to return true: the undo manager does not keep an action whose perform fails, and the
    // undo item would then stay disabled.
    bool perform() override { return true; }
    bool undo() override { return true; }
};

// The first default keys as the command manager describes them on this system.
const juce::String undoKey = " (" + juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0).getTextDescription() + ")";
} // namespace

TEST_F (Toolbar, GuiManagerHoldsTheToolbarAboveTheContainerWithTheDefaultItems)
{
    EXPECT_EQ (bar().getParentComponent(), &gui());
    EXPECT_EQ (bar().getHeight(), GuiManager::toolbarHeight);
    EXPECT_EQ (gui().GetZTContainer()->getY(), GuiManager::toolbarHeight);
    EXPECT_TRUE (gui().IsToolbarShowing());
    // Ids and order are both fixed here, so a change to the default items has to be repeated in
    // this list. The 23 is helpId, behind which module items are put.
    EXPECT_EQ (itemIds(), juce::Array<int> ({ 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 20, 13, 23, -3 }));

    // The tooltips of the shortcut items carry the command's first default key.
    const auto key = [] (int k, int mods) { return " (" + juce::KeyPress (k, mods, 0).getTextDescription() + ")"; };
    EXPECT_EQ (tooltipOf (newPresetId), "New Preset" + key ('n', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (tooltipOf (nextPresetId), "Next Preset" + key (juce::KeyPress::rightKey, juce::ModifierKeys::commandModifier));
    EXPECT_EQ (tooltipOf (midiPanicId), "MIDI Panic!" + key ('m', juce::ModifierKeys::commandModifier));
    // An item without a shortcut gets the bare text, with no empty brackets after it.
    EXPECT_EQ (tooltipOf (settingsId), "Settings");
}

TEST_F (Toolbar, ZoomMenuChoicesSetTheZoomWithinItsLimits)
{
    struct Case { float scale; int choice; const char* zoom; };
    // A step is 0.1 and the limits are 0.5 and 1.5, so zooming in from 1.0 gives 1.1 while 1.5
    // stays at 1.5. The id of a fixed size is its percentage plus one, which makes 71 stand for
    // 0.7. A choice of 0 means the menu was dismissed and asks nothing of the shell.
    const Case cases[] = {
        { 1.0f, ZTToolbar::zoomInItem,     "zoom 1.1" },
        { 1.5f, ZTToolbar::zoomInItem,     "zoom 1.5" },
        { 0.5f, ZTToolbar::zoomOutItem,    "zoom 0.5" },
        { 1.2f, ZTToolbar::zoomToNormalItem, "zoom 1" },
        { 1.0f, 71,                        "zoom 0.7" },
        { 1.0f, 0,                         "" },
    };

    for (auto& c : cases)
    {
        // The current zoom is read from the GUI manager's transform. The shell double only records
        // the new zoom and does not apply it, so each case sets its own start.
        gui().setTransform (juce::AffineTransform::scale (c.scale));
        shell.calls.clear();
        menus->ChooseId (c.choice);
        clickItem (zoomId);

        EXPECT_EQ (shell.calls.joinIntoString (","), c.zoom) << c.choice;
    }
}

TEST_F (Toolbar, ZoomBetweenStepsTicksNothingAndShowsInTheTooltip)
{
    gui().setTransform (juce::AffineTransform::scale (1.25f));
    menus->Dismiss();
    clickItem (zoomId);

    // The runner writes the menu as text: each entry is its label, "#" and its id, with a "*"
    // behind a ticked one.
    const auto menu = menus->lastMenu;
    EXPECT_TRUE (menu.startsWith ("Current Zoom: 125%")) << menu;
    EXPECT_TRUE (menu.contains ("Zoom To Normal (" + juce::KeyPress ('0', 0, 0).getTextDescription() + ")#1001")) << menu;
    EXPECT_TRUE (menu.contains ("50%#51, 60%#61")) << menu;
    EXPECT_TRUE (menu.endsWith ("150%#151")) << menu;
    EXPECT_FALSE (menu.contains ("*")) << menu;

    // The tooltip is brought up to date by the refresh, not by the change of transform itself.
    bar().RefreshItems();
    EXPECT_EQ (tooltipOf (zoomId), "Zoom (125%)");

    // As a float 0.7 is slightly less than seven tenths, yet the 70% entry, id 71, must still be
    // ticked.
    gui().setTransform (juce::AffineTransform::scale (0.7f));
    clickItem (zoomId);
    EXPECT_TRUE (menus->lastMenu.contains ("70%#71*")) << menus->lastMenu;
}

TEST_F (Toolbar, QualityMenuTellsTheProcessorOnlyOfANewQuality)
{
    // The quality starts at 1, so choosing 1 is no change: the entry is ticked and the processor
    // hears nothing.
    menus->ChooseId (1);
    clickItem (oversamplingQualityId);
    EXPECT_TRUE (menus->lastMenu.contains ("1x (Normal Quality)#1*")) << menus->lastMenu;
    EXPECT_TRUE (processor.qualities.empty());

    menus->ChooseId (3);
    clickItem (oversamplingQualityId);
    // A real change goes to three places: the processor, the core's audio state and the tooltip,
    // the last without a refresh by the test.
    EXPECT_EQ (processor.qualities, std::vector<int> ({ 3 }));
    EXPECT_EQ (core->GetAudio().qualityFactor, 3);
    EXPECT_EQ (tooltipOf (oversamplingQualityId), "Oversampling Quality (3x)");
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->lastStandaloneQuality, 1) << "a plugin keeps no standalone quality";

    // From here on the instance counts as the standalone application, and the quality is also kept
    // in the preferences. The product setup puts the old state back after the test.
    product.setStandalone (true);
    menus->ChooseId (4);
    clickItem (oversamplingQualityId);
    EXPECT_EQ (processor.qualities, std::vector<int> ({ 3, 4 }));
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->lastStandaloneQuality, 4);

    // A choice of 9 is not taken as a quality, so the processor still has just the two calls from
    // before.
    menus->ChooseId (9);
    clickItem (oversamplingQualityId);
    EXPECT_EQ (processor.qualities.size(), 2u);
}

TEST_F (Toolbar, UndoItemFollowsTheUndoHistory)
{
    bar().RefreshItems();
    // The pointer is kept across the refreshes below, which update the item in place rather than
    // replace it.
    auto* undo = bar().FindItem (undoId);
    EXPECT_FALSE (undo->isEnabled());
    // With no history the description is empty, so "Undo " meets the space that starts the key
    // text. The first of the two spaces is at index 4, right after the four letters.
    EXPECT_EQ (tooltipOf (undoId), "Undo " + undoKey);
    EXPECT_EQ (tooltipOf (undoId).indexOf ("  ("), 4) << "two spaces before the key";

    auto& history = gui().GetUndoManager();
    history.beginNewTransaction ("Set Gain");
    // The undo manager takes ownership of the step. The transaction's name is what the tooltip
    // shows after "Undo" and "Redo".
    history.perform (new Step());
    bar().RefreshItems();
    EXPECT_TRUE (undo->isEnabled());
    EXPECT_EQ (tooltipOf (undoId), "Undo Set Gain" + undoKey);
    EXPECT_FALSE (bar().FindItem (redoId)->isEnabled());

    clickItem (undoId);
    bar().RefreshItems();
    EXPECT_FALSE (undo->isEnabled());
    EXPECT_TRUE (bar().FindItem (redoId)->isEnabled());
    EXPECT_TRUE (tooltipOf (redoId).startsWith ("Redo Set Gain (")) << tooltipOf (redoId);
}

TEST_F (Toolbar, RuntimeItemsComeOnceAndGoAgain)
{
    const auto before = itemIds();
    // Removing an item that is not there answers false and leaves the others as they were.
    EXPECT_FALSE (bar().RemoveItem (mpeId));
    EXPECT_EQ (itemIds(), before);

    // The second call must not add a second item. The MPE item takes its place directly after MIDI
    // learn, wherever that stands.
    bar().SetMPEItemVisible (true);
    bar().SetMPEItemVisible (true);
    auto ids = itemIds();
    EXPECT_EQ (ids.indexOf (mpeId), ids.indexOf (midiLearnId) + 1);
    EXPECT_EQ (ids.size(), before.size() + 1);

    bar().SetUpdateItemVisible (true);
    bar().SetUpdateItemVisible (true);
    // The update item goes to the very end, behind the last of the default ids.
    EXPECT_EQ (itemIds().getLast(), updateAvailableId);
    EXPECT_EQ (itemIds().size(), before.size() + 2);

    // The added items report their clicks like the others.
    ClickCounter counter;
    auto* mpe = dynamic_cast<CustomToolbarButton*> (bar().FindItem (mpeId));
    clickAt (*mpe, { 5, 5 });
    // The click only posts its change message; dispatching it here lets the toolbar hear it at
    // once, without the message loop. The expected "tab 1 1" differs from the "tab 1 0" of MIDI
    // learn.
    mpe->dispatchPendingMessages();
    EXPECT_TRUE (shell.calls.contains ("tab 1 1"));

    bar().SetMPEItemVisible (false);
    bar().SetUpdateItemVisible (false);
    EXPECT_EQ (itemIds(), before);
}

TEST_F (Toolbar, ModuleItemsFollowHelpInTheOrderTheyCame)
{
    // The components stay owned by the test. The toolbar only takes them in as children, which is
    // why meter can be added again after its removal.
    juce::Component meter, knob;
    meter.setSize (120, 30);
    knob.setSize (40, 37);

    // Both ways in lead to the same row of items. The null component also uses up an id, 10002,
    // and gets an item of a fixed width.
    gui().AddModuleToolbarItem (meter);
    bar().AddModuleItem (&knob);
    bar().AddModuleItem (nullptr);

    auto ids = itemIds();
    const int help = ids.indexOf (helpId);
    // Five ids starting at Help: Help itself, the three module items and the id that closed the
    // default row.
    EXPECT_EQ (juce::Array<int> (ids.begin() + help, 5), juce::Array<int> ({ 23, 10000, 10001, 10002, -3 }));
    EXPECT_EQ (bar().FindItem (10000)->getWidth(), 120);
    EXPECT_EQ (meter.getParentComponent(), bar().FindItem (10000));
    EXPECT_EQ (bar().FindItem (10002)->getWidth(), CustomGenericToolbarItem::widthWithoutComponent);
    EXPECT_TRUE (shell.calls.isEmpty()) << "the own toolbar takes it, not the shell";

    bar().RemoveModuleItems();
    EXPECT_EQ (itemIds().indexOf (10000), -1);
    // The counter starts over after the removal, so the next module's items get the same ids from
    // 10000 on.
    EXPECT_EQ (bar().GetFactory().nextModuleItemId, 10000);
    EXPECT_EQ (meter.getParentComponent(), nullptr);

    // Without "Help" they start the toolbar.
    bar().RemoveItem (helpId);
    bar().AddModuleItem (&meter);
    // With no Help to follow, the insert position is the front.
    EXPECT_EQ (bar().getItemId (0), 10000);
}

TEST_F (Toolbar, ItemClicksReachWhatTheyActOn)
{
    presets.current.name = "Warm Pad";
    presets.current.location = "/presets/warm.drovixpreset";

    struct Case { int id; juce::ModifierKeys mods; const char* shellCall; const char* presetCall; };
    // Holding the command key changes two items: a new preset sends 1 instead of 0, and saving
    // writes the preset directly instead of showing the dialog. The direct save needs the location
    // set above.
    const Case cases[] = {
        { newPresetId,      {},                                     "new 0",      "" },
        { newPresetId,      juce::ModifierKeys::commandModifier,    "new 1",      "" },
        { previousPresetId, {},                                     "",           "adjacent -1" },
        { nextPresetId,     {},                                     "",           "adjacent 1" },
        { savePresetId,     {},                                     "",           "save dialog" },
        { savePresetId,     juce::ModifierKeys::commandModifier,    "",           "save Warm Pad" },
        { presetDisplayId,  {},                                     "",           "show list 134,37" },
        { midiLearnId,      {},                                     "tab 1 0",    "" },
        { qwertyKeyboardId, {},                                     "keyboard 1", "" },
    };

    for (auto& c : cases)
    {
        shell.calls.clear();
        presets.calls.clear();
        // The double marks its list as showing once it is asked to open, and an open list would
        // keep the display's click from doing anything.
        presets.dropListShowing = false;
        // These modifiers are global to the process. They are set only around the click and
        // cleared at once, so that later cases and tests do not see a held key.
        juce::ModifierKeys::currentModifiers = c.mods;
        clickItem (c.id);
        juce::ModifierKeys::currentModifiers = {};

        EXPECT_EQ (shell.calls.joinIntoString (","), c.shellCall) << c.id;
        EXPECT_EQ (presets.calls.joinIntoString (","), c.presetCall) << c.id;
    }

    // Ctrl+Save of a preset without a file opens the dialog.
    presets.current.location = {};
    presets.calls.clear();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::commandModifier;
    clickItem (savePresetId);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (presets.calls, juce::StringArray ("save dialog"));

    // The preset list does not open over itself.
    presets.calls.clear();
    presets.dropListShowing = true;
    clickItem (presetDisplayId);
    EXPECT_TRUE (presets.calls.isEmpty());

    clickItem (midiPanicId);
    ASSERT_EQ (module.events.size(), 1u);
    EXPECT_EQ (module.events[0].code, 43);
}

TEST_F (Toolbar, LoadPresetAsksForOneFileOfTheProductsExtension)
{
    // The item comes straight from the factory instead of from the toolbar, and the test owns it.
    // ItemClicked goes by the item it is handed, wherever that was made.
    auto item = std::unique_ptr<juce::ToolbarItemComponent> (bar().GetFactory().createItem (loadPresetId));
    // A reference into the shared preferences, so the loop's assignments take effect at once and
    // the old value has to be written back at the end.
    auto& extension = ZTPrefs::getInstance()->presetFileExtension;
    const auto previous = extension;

    for (const juce::String ext : { "preset", "drovixpreset" })
    {
        extension = ext;
        chooserCalls.clear();
        presets.calls.clear();
        chosenFile.reset();

        bar().ItemClicked (item.get());
        EXPECT_EQ (chooserCalls, juce::StringArray ("Choose a file to open... *." + ext));
        EXPECT_TRUE (presets.calls.isEmpty()) << "cancelled";

        // The file need not exist, since the preset double only notes the path.
        chosenFile = juce::File ("/tmp/a." + ext);
        bar().ItemClicked (item.get());
        EXPECT_EQ (presets.calls, juce::StringArray ("load /tmp/a." + ext));
    }

    extension = previous;
}

TEST_F (Toolbar, HelpOpensOnlyWebAddressesElseTheDocumentationSite)
{
    const auto fallback = ZTToolbar::GetFallbackHelpAddress();
    EXPECT_TRUE (fallback.startsWith ("https://"));

    struct Case { const char* catalog; juce::String opened; };
    // Only the two web schemes are passed on as they are. An empty text, another scheme and a
    // plain path each lead to the fallback address.
    const Case cases[] = {
        { "https://help.example.com/synth",  "https://help.example.com/synth" },
        { "http://help.example.com/synth",   "http://help.example.com/synth" },
        { "",                                fallback },
        { "file:///etc/passwd",              fallback },
        { "javascript:alert(1)",             fallback },
        { "smb://server/share/setup.exe",    fallback },
        { "/usr/bin/xterm",                  fallback },
    };

    for (auto& c : cases)
    {
        opened.clear();
        // The toolbar asks for the address at each click, so changing the field is enough for the
        // next case.
        helpAddress = c.catalog;
        clickItem (helpId);
        EXPECT_EQ (opened, juce::StringArray (c.opened)) << c.catalog;
    }
}

TEST_F (Toolbar, RefreshFromAnotherThreadRunsOnTheMessageThread)
{
    gui().setTransform (juce::AffineTransform::scale (1.3f));
    const auto before = tooltipOf (zoomId);

    // The thread is joined before the tooltip is compared, so the call has finished and any change
    // it made directly would show. The refresh itself waits in the message queue until the pump
    // below.
    std::thread audio ([this] { bar().RefreshItems(); });
    audio.join();
    EXPECT_EQ (tooltipOf (zoomId), before) << "nothing touched off the message thread";

    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return tooltipOf (zoomId) == "Zoom (130%)"; }));
}

TEST_F (Toolbar, CableItemsWithoutACableLayerAreLeftAlone)
{
    bar().ClearItems();
    // The flag is set while the toolbar is empty; the tooltip update that follows brings the items
    // back, now with the cable ones among them.
    product.flags().HasCables = true;
    bar().UpdateItemTooltips();
    ASSERT_NE (bar().FindItem (transparencyId), nullptr);
    // The fixture's seams name no cable factory, so the core has no cable layer for these items to
    // act on.
    ASSERT_EQ (core->GetCableMgr(), nullptr);

    bar().RefreshItems();

    for (int id : { transparencyId, cableColorId, showHideCablesId })
        clickItem (id);

    // Without a layer to switch, the toggle must not end up showing "on" after its click.
    EXPECT_FALSE (dynamic_cast<CustomToolbarToggle*> (bar().FindItem (showHideCablesId))->IsOn());
}

TEST_F (Toolbar, PresetDisplayShowsTheCurrentPresetAndItsStar)
{
    presets.current.displayName = "Warm Pad";
    presets.current.presetID = "id-1";
    presets.current.isEditedFactoryPreset = true;
    // Writing to the double's fields sends no message, so the display has to be told.
    bar().UpdatePresetDisplay();

    auto* display = dynamic_cast<ToolbarPresetDisplay*> (bar().FindItem (presetDisplayId));
    // The star character comes from the edited factory preset flag alone; nothing has been marked
    // dirty yet, and the look is still the normal one.
    EXPECT_EQ (display->presetName, "Warm Pad*");
    EXPECT_FALSE (display->useAlternateLook);

    auto* star = bar().GetFavoriteButton();
    ASSERT_NE (star, nullptr);
    EXPECT_EQ (star->getParentComponent(), display);
    EXPECT_EQ (star->getBounds(), juce::Rectangle<int> (2, 11, 13, 13));
    EXPECT_EQ (star->getName(), "fav");
    EXPECT_EQ (star->getTooltip(), "Set As Favorite");
    EXPECT_FALSE (star->isEnabled()) << "a preset without a file";

    // A saved preset can be starred; the star redraws when the preset manager says so.
    presets.current.location = "/p/warm";
    // Marking the instance dirty changes the display's look straight away, with no call to update
    // it.
    gui().MarkDirty();
    EXPECT_TRUE (display->useAlternateLook);
    bar().buttonClicked (bar().GetFavoriteButton());
    // The id and a 1 for "on". The double also adds the id to its favourites, which is what turns
    // the tooltip to "Unfavorite" after the next change message.
    EXPECT_EQ (presets.calls, juce::StringArray ("favourite id-1 1"));

    // Sent synchronously, so the listeners have run by the next line and no pump is needed.
    presets.sendSynchronousChangeMessage();
    EXPECT_EQ (bar().GetFavoriteButton()->getTooltip(), "Unfavorite");
    EXPECT_TRUE (bar().GetFavoriteButton()->isEnabled());

    // A dropped collection's check or import under way says so beside the name, until it answers.
    presets.importing = true;
    presets.sendSynchronousChangeMessage();
    EXPECT_EQ (display->presetName, "Warm Pad*  (importing...)");
    presets.importing = false;
    presets.sendSynchronousChangeMessage();
    EXPECT_EQ (display->presetName, "Warm Pad*");
}

TEST_F (Toolbar, PresetListOpensUnderTheDisplayOnceAndCloses)
{
    bar().ShowPresetDropList (true);
    bar().ShowPresetDropList (true);
    bar().ShowPresetDropList (false);
    // Three calls leave two entries: the second request finds the list already showing. The 0
    // means that the search text is kept on hiding.
    EXPECT_EQ (presets.calls, juce::StringArray ({ "show list 134,37", "hide list 0" }));

    // The star is a child of the display's item, so removing the item takes it along and the
    // getter must answer null.
    bar().RemoveItem (presetDisplayId);
    presets.calls.clear();
    bar().ShowPresetDropList (true);
    EXPECT_TRUE (presets.calls.isEmpty()) << "nothing to open it under";
    EXPECT_EQ (bar().GetFavoriteButton(), nullptr) << "the star went with the display";
}

TEST_F (Toolbar, ItemsThatDoNotFitGoBehindTheOverflowButton)
{
    EXPECT_FALSE (bar().IsOverflowButtonVisible());
    // The fixture starts 1400 wide, where the whole row fits; at 300 it cannot.
    gui().setSize (300, gui().getHeight());
    EXPECT_TRUE (bar().IsOverflowButtonVisible());

    bar().ClearItems();
    EXPECT_EQ (bar().getNumItems(), 0);
    EXPECT_FALSE (bar().IsOverflowButtonVisible());

    // Cleared, the toolbar hears no more of the presets.
    presets.sendSynchronousChangeMessage();
    bar().RefreshItems();
}

TEST_F (Toolbar, MidiActivityFlashesTheLearnButtonsLight)
{
    auto* button = dynamic_cast<MIDIButton*> (bar().FindItem (midiLearnId));
    ASSERT_NE (button, nullptr);
    auto& light = button->GetActivityLight();
    EXPECT_EQ (light.GetValue(), 0.0);

    bar().FlashMidiActivity();
    // The light goes to full at once and falls back to 0 over time, so the first value is read
    // directly and the second is awaited with the message loop running.
    EXPECT_EQ (light.GetValue(), 1.0);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return light.GetValue() == 0.0; }));
}

} // namespace olvane::test

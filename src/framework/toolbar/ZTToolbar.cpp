/*
 * Builds the plugin's toolbar, answers its items' clicks and keeps what the items show in step
 * with the core. Items report through change messages, which changeListenerCallback checks against
 * the live items and passes to ItemClicked, whose switch calls the preset manager, shell, undo
 * manager, module or a menu. State flows back through RefreshItems and UpdatePresetDisplay, which
 * read the core anew and look items up by id, since an item can be absent. UpdateItemTooltips has
 * to run first to create the default items and attach the listeners; ClearItems undoes both.
 */
#include "framework/toolbar/ZTToolbar.h"

#include "catalog/ProductRecord.h"
#include "framework/component/CableLayer.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/PluginShell.h"
#include "framework/component/PresetService.h"
#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/CustomGenericToolbarItem.h"
#include "framework/toolbar/CustomToolbarButton.h"
#include "framework/toolbar/CustomToolbarToggle.h"
#include "framework/toolbar/MIDIButton.h"
#include "framework/toolbar/ToolbarArtwork.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarPresetDisplay.h"
#include "framework/widgets/ZTLED.h"
#include "platform/DesktopOpener.h"
#include "services/SharedHelpers.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"
#include "ui/DrawableCache.h"

namespace
{
// The module's value entry that playback preparation also sends: all notes off.
constexpr int midiPanicEvent = 43;

// Commands whose first default key is shown on an item's tooltip, in this order.
const std::pair<int, int> tooltipCommands[] = {
    { GuiManager::newPreset, newPresetId },
    { GuiManager::savePreset, savePresetId },
    { GuiManager::showMidiMapping, midiLearnId },
    { GuiManager::showMPEMapping, mpeId },
    { GuiManager::nextPreset, nextPresetId },
    { GuiManager::previousPreset, previousPresetId },
    { GuiManager::showComputerKeyboard, qwertyKeyboardId },
    { GuiManager::showCables, showHideCablesId },
    { GuiManager::midiPanic, midiPanicId },
};

// Blocks until the dialog closes. No value means it was cancelled; an empty File means it was
// confirmed without a result. LoadPresetFromChooser stops only for the former.
std::optional<juce::File> runNativeChooser (const juce::String& title, const juce::File& start, const juce::String& pattern)
{
    juce::FileChooser chooser (title, start, pattern);

    if (! chooser.browseForFileToOpen())
        return std::nullopt;

    const auto results = chooser.getResults();
    return results.isEmpty() ? juce::File() : results.getFirst();
}

juce::String catalogHelpAddress()
{
    ProductRecord own;
    return ZTInternet::getInstance()->GetCatalog().GetOwnProductItem (own).help_url;
}

// Fills in the hooks the caller left unset and keeps those it gave, so LoadPresetFromChooser and
// OpenHelp can call them without testing for empty ones.
ZTToolbar::Seams withDefaults (ZTToolbar::Seams seams)
{
    if (! seams.chooseFile)
        seams.chooseFile = runNativeChooser;

    if (! seams.openAddress)
        seams.openAddress = [] (const juce::String& address) { return olvane::platform::openWebAddress (address); };

    if (! seams.helpAddress)
        seams.helpAddress = catalogHelpAddress;

    return seams;
}
} // namespace

//==============================================================================
ZTToolbar::ZTToolbar (ZTCore& instanceCore, Seams toolbarSeams)
    : core (instanceCore),
      seams (withDefaults (std::move (toolbarSeams))),
      factory (std::make_unique<ZTToolbarItemFactory> (&instanceCore))
{
    // The strip beyond the items matches the items' own background.
    setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff24192f));
}

ZTToolbar::~ZTToolbar()
{
    // A refresh queued by RefreshItems on another thread must not run once the members it reads
    // are going away.
    cancelPendingUpdate();

    if (presetBroadcaster != nullptr)
        presetBroadcaster->removeChangeListener (this);

    for (int i = 0; i < getNumItems(); ++i)
        StopListening (getItemComponent (i));

    // The star is owned here but is a child of the preset display, so it goes before clear()
    // deletes its parent. The factory goes last, after the items made from it.
    favoriteButton.reset();
    clear();
    factory.reset();
}

//==============================================================================
void ZTToolbar::Listen (juce::ToolbarItemComponent* item)
{
    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (item))
        broadcaster->addChangeListener (this);
}

void ZTToolbar::StopListening (juce::ToolbarItemComponent* item)
{
    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (item))
        broadcaster->removeChangeListener (this);
}

// Moves the subscription to whatever broadcaster the preset manager has now, and does nothing when
// it is the same one. presetBroadcaster is a plain pointer, so the old broadcaster must still
// exist when this unsubscribes from it.
void ZTToolbar::ListenToPresets()
{
    auto* presets = core.GetPresetManager();
    auto* broadcaster = presets != nullptr ? presets->GetChangeBroadcaster() : nullptr;

    if (broadcaster == presetBroadcaster)
        return;

    if (presetBroadcaster != nullptr)
        presetBroadcaster->removeChangeListener (this);

    presetBroadcaster = broadcaster;

    if (presetBroadcaster != nullptr)
        presetBroadcaster->addChangeListener (this);
}

// The leading space and brackets are part of the result, so callers append it directly to a
// tooltip or menu text; a command without a default key adds nothing. It reads the default keys,
// so a reassigned key is not reflected.
juce::String ZTToolbar::GetKeySuffix (int commandId) const
{
    auto* gui = core.GetGuiManager();
    auto* info = gui != nullptr ? gui->GetCommandManager().getCommandForID (commandId) : nullptr;

    if (info == nullptr || info->defaultKeypresses.isEmpty())
        return {};

    return " (" + KeyTextToMacSymbols (info->defaultKeypresses.getFirst().getTextDescription()) + ")";
}

// Creates the default items before it touches their tooltips. Listening has to follow
// addDefaultItems, because the loop reaches only items that exist by then; SetMPEItemVisible and
// SetUpdateItemVisible subscribe the ones they add later.
void ZTToolbar::UpdateItemTooltips()
{
    setStyle (juce::Toolbar::iconsOnly);
    addDefaultItems (*factory);
    ListenToPresets();

    for (int i = 0; i < getNumItems(); ++i)
        Listen (getItemComponent (i));

    // The suffix is added to the tooltip already there, so this loop counts on freshly made items:
    // a second pass over the same ones would add the keys twice. Undo, redo, zoom and quality get
    // their texts from RefreshItems instead.
    for (auto [command, itemId] : tooltipCommands)
    {
        const auto suffix = GetKeySuffix (command);

        if (suffix.isNotEmpty())
            if (auto* button = dynamic_cast<CustomToolbarButton*> (FindItem (itemId)))
                button->SetTooltipText (button->getTooltip() + suffix);
    }
}

//==============================================================================
juce::ToolbarItemComponent* ZTToolbar::FindItem (int itemId) const
{
    const int index = FindItemIndex (itemId);
    return index >= 0 ? getItemComponent (index) : nullptr;
}

// The index holds only until the next insertion or removal, so callers look it up again each time;
// -1 means the item is not on the bar.
int ZTToolbar::FindItemIndex (int itemId) const
{
    for (int i = 0; i < getNumItems(); ++i)
        if (getItemId (i) == itemId)
            return i;

    return -1;
}

bool ZTToolbar::RemoveItem (int itemId)
{
    const int index = FindItemIndex (itemId);

    if (index < 0)
        return false;

    auto* item = getItemComponent (index);
    StopListening (item);

    // The star sits inside the preset display; when that item leaves, its child is deleted first
    // and the pointer becomes null.
    if (favoriteButton != nullptr && favoriteButton->getParentComponent() == item)
        favoriteButton.reset();

    // removeAndReturnItem hands over ownership, so the item has to be deleted here; the layout is
    // redone once it is gone.
    std::unique_ptr<juce::ToolbarItemComponent> removed (removeAndReturnItem (index));
    removed.reset();
    resized();
    return true;
}

bool ZTToolbar::AddItemAt (int itemId, int index)
{
    // addItem reports nothing, and a factory may produce no item for an id, so the count before
    // and after tells whether one was added.
    const int before = getNumItems();
    addItem (*factory, itemId, index);
    resized();
    return getNumItems() > before;
}

void ZTToolbar::AddModuleItem (juce::Component* component)
{
    // The id is used up even if adding fails. The position counts from Help: with Help at index
    // 14, ids 10000 and 10001 land at 15 and 16; without Help, FindItemIndex gives -1 and they
    // land at 0 and 1.
    const int itemId = factory->nextModuleItemId++;

    // Module items follow "Help" in the order they were added.
    if (! AddItemAt (itemId, FindItemIndex (helpId) + (itemId - (firstModuleItemId - 1))))
        return;

    if (auto* item = dynamic_cast<CustomGenericToolbarItem*> (FindItem (itemId)); item != nullptr && component != nullptr)
    {
        item->SetComponent (component);
        resized();
    }
}

void ZTToolbar::RemoveModuleItems()
{
    for (int itemId = firstModuleItemId; itemId < factory->nextModuleItemId; ++itemId)
        RemoveItem (itemId);

    factory->nextModuleItemId = firstModuleItemId;
}

void ZTToolbar::SetMPEItemVisible (bool show)
{
    if (! show)
    {
        RemoveItem (mpeId);
        return;
    }

    if (FindItem (mpeId) != nullptr)
        return;

    const int midiLearn = FindItemIndex (midiLearnId);

    // Listening is needed here because the item did not exist when UpdateItemTooltips subscribed
    // the others. Without MIDI learn on the bar, it goes to the front.
    if (AddItemAt (mpeId, midiLearn >= 0 ? midiLearn + 1 : 0))
        Listen (FindItem (mpeId));
}

void ZTToolbar::SetUpdateItemVisible (bool show)
{
    if (! show)
    {
        RemoveItem (updateAvailableId);
        return;
    }

    if (FindItem (updateAvailableId) == nullptr && AddItemAt (updateAvailableId, -1))
        Listen (FindItem (updateAvailableId));
}

void ZTToolbar::ClearItems()
{
    if (presetBroadcaster != nullptr)
        presetBroadcaster->removeChangeListener (this);

    // Clearing the pointer matters: ListenToPresets returns early when the broadcaster is
    // unchanged, so a leftover pointer would keep it from subscribing again.
    presetBroadcaster = nullptr;

    for (int i = 0; i < getNumItems(); ++i)
        StopListening (getItemComponent (i));

    favoriteButton.reset();
    clear();
    resized();
}

bool ZTToolbar::IsOverflowButtonVisible() const
{
    for (auto* child : getChildren())
        if (child->getName() == "Additional Items")
            return child->isVisible();

    return false;
}

void ZTToolbar::FlashMidiActivity()
{
    if (auto* button = dynamic_cast<MIDIButton*> (FindItem (midiLearnId)))
        button->GetActivityLight().Flash (midiFlashMilliseconds);
}

//==============================================================================
void ZTToolbar::ShowPresetDropList (bool show)
{
    auto* presets = core.GetPresetManager();

    if (presets == nullptr)
        return;

    if (! show)
    {
        presets->HideDropList (false);
        return;
    }

    // A list that is already open is not moved, it only gets the keyboard focus. Otherwise it
    // opens at the bottom left of the preset item; without that item there is no place for it and
    // nothing happens.
    if (! presets->IsDropListShowing())
    {
        auto* display = FindItem (presetDisplayId);

        if (display == nullptr)
            return;

        presets->ShowDropList ({ display->getX(), display->getBottom() });
    }

    if (auto* list = presets->GetDropListComponent())
        list->grabKeyboardFocus();
}

//==============================================================================
void ZTToolbar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Items and the preset manager share this callback. A message from an item goes to
    // ItemClicked, including the tempo field's changes while it is dragged; one from
    // presetBroadcaster only refreshes the preset display.
    if (auto* item = dynamic_cast<juce::ToolbarItemComponent*> (source))
    {
        // A message queued by an item that has gone since is not a click any more.
        for (int i = 0; i < getNumItems(); ++i)
            if (getItemComponent (i) == item)
                return ItemClicked (item);

        return;
    }

    if (source != nullptr && source == presetBroadcaster)
        UpdatePresetDisplay();
}

void ZTToolbar::buttonClicked (juce::Button* button)
{
    if (button == nullptr || button != favoriteButton.get())
        return;

    auto* presets = core.GetPresetManager();

    if (presets == nullptr)
        return;

    const auto current = presets->GetCurrentPreset();

    // Only a preset with a location can be marked. The star's picture is not changed here; it is
    // chosen anew the next time UpdatePresetDisplay builds the button.
    if (current.location.isNotEmpty())
        presets->SetFavorite (current.presetID, ! presets->IsFavorite (current.presetID));
}

void ZTToolbar::ItemClicked (juce::ToolbarItemComponent* item)
{
    if (item == nullptr)
        return;

    // These three can be null, so the cases test the ones they use, and a click whose target is
    // missing does nothing.
    auto* gui = core.GetGuiManager();
    auto* shell = gui != nullptr ? gui->GetShell() : nullptr;
    auto* presets = core.GetPresetManager();

    switch (item->getItemId())
    {
        case newPresetId:
            if (shell != nullptr)
                shell->NewPreset (juce::ModifierKeys::currentModifiers.isCommandDown());
            break;

        case loadPresetId:      LoadPresetFromChooser(); break;
        case savePresetId:      SavePresetClicked(); break;

        case presetDisplayId:
            if (presets != nullptr && ! presets->IsDropListShowing())
                presets->ShowDropList ({ item->getX(), item->getBottom() });
            break;

        case previousPresetId:
        case nextPresetId:
            if (presets != nullptr)
                presets->LoadAdjacentPreset (item->getItemId() == nextPresetId ? 1 : -1);
            break;

        case undoId:            if (gui != nullptr) gui->GetUndoManager().undo(); break;
        case redoId:            if (gui != nullptr) gui->GetUndoManager().redo(); break;

        case settingsId:
            if (shell != nullptr)
                shell->ShowSettings();
            break;

        case zoomId:
            if (auto* button = dynamic_cast<CustomToolbarButton*> (item))
                ShowZoomMenu (*button);
            break;

        case oversamplingQualityId:
            if (auto* button = dynamic_cast<CustomToolbarButton*> (item))
                ShowQualityMenu (*button);
            break;

        case midiLearnId:       ShowTab (0); break;
        case mpeId:             ShowTab (1); break;
        case tempoId:           TempoItemClicked (*item); break;
        case transparencyId:    TransparencyItemClicked (*item); break;
        case cableColorId:      CableColourItemClicked (*item); break;
        case showHideCablesId:  ToggleCables (*item); break;

        case qwertyKeyboardId:
            if (shell != nullptr)
                shell->ShowComputerKeyboard (! shell->IsComputerKeyboardShowing());
            break;

        case midiPanicId:
            if (auto* module = core.GetModule())
                module->SendEvent (midiPanicEvent, 0.0, nullptr);
            break;

        case helpId:            OpenHelp(); break;

        case updateAvailableId:
            if (shell != nullptr)
                shell->AskToInstallUpdates();
            break;

        default: break;
    }
}

void ZTToolbar::LoadPresetFromChooser()
{
    auto* presets = core.GetPresetManager();

    if (presets == nullptr)
        return;

    // The product's own extension: a fixed one would hide every file this product writes.
    const auto pattern = "*." + ZTPrefs::getInstance()->presetFileExtension;

    if (const auto chosen = seams.chooseFile ("Choose a file to open...", juce::File::getCurrentWorkingDirectory(), pattern))
        presets->LoadPresetFile (*chosen);
}

void ZTToolbar::SavePresetClicked()
{
    auto* presets = core.GetPresetManager();

    if (presets == nullptr)
        return;

    // Ctrl saves over the current preset's file, when it has one of the library's.
    if (juce::ModifierKeys::currentModifiers.isCommandDown())
        presets->SaveCurrentPreset();
    else
        presets->ShowSaveDialog();
}

juce::String ZTToolbar::GetFallbackHelpAddress()
{
    return OLVANE_DOCS_SITE_URL;
}

void ZTToolbar::OpenHelp()
{
    // The text is trimmed before the test, so stray blanks around a good address do not lead to
    // the fallback. openAddress is called in either case.
    auto address = seams.helpAddress().trim();

    // The catalog's text comes from the server: only a web address goes to the browser, never a
    // local file or another program's scheme.
    if (! olvane::platform::isOpenableWebAddress (address))
        address = GetFallbackHelpAddress();

    seams.openAddress (address);
}

void ZTToolbar::ShowTab (int tab)
{
    auto* gui = core.GetGuiManager();
    auto* shell = gui != nullptr ? gui->GetShell() : nullptr;

    // The first argument is true only when another tab is current: with tab 0 current, ShowTab (0)
    // passes false and ShowTab (1) passes true.
    if (shell != nullptr)
        shell->ShowTabWindow (shell->GetCurrentTab() != tab, tab, true);
}

void ZTToolbar::ToggleCables (juce::ToolbarItemComponent& item)
{
    auto* cables = core.GetCableMgr();

    if (cables == nullptr)
        return;

    // The cable layer's own state decides, not the button's, and the button is set from the same
    // value afterwards so that the two agree.
    const bool show = ! cables->IsShowingCables();
    cables->SetShowCables (show);

    if (auto* toggle = dynamic_cast<CustomToolbarToggle*> (&item))
        toggle->SetToggled (show);
}

void ZTToolbar::MarkStateDirty()
{
    if (auto* gui = core.GetGuiManager())
        gui->MarkDirty();
}

//==============================================================================
int ZTToolbar::GetZoomPercent() const
{
    auto* gui = core.GetGuiManager();
    // Rounding gives whole percents that can be compared with the menu's steps, since a scale such
    // as 1.1 has no exact binary form. Without a GUI manager the answer is 100.
    return juce::roundToInt ((gui != nullptr ? gui->GetTransformScale() : 1.0) * 100.0);
}

void ZTToolbar::ResetAfterMenu (CustomToolbarButton& item)
{
    item.setState (juce::Button::buttonNormal);

    // The release that closed the menu must not open it again.
    if (item.isMouseOver())
        item.suppressNextClick = true;
}

void ZTToolbar::ShowZoomMenu (CustomToolbarButton& item)
{
    auto* gui = core.GetGuiManager();

    if (gui == nullptr)
        return;

    const int percent = GetZoomPercent();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Current Zoom: " + juce::String (percent) + "%");
    menu.addSeparator();
    menu.addItem (zoomToNormalItem, "Zoom To Normal" + GetKeySuffix (GuiManager::zoomToDefault));
    menu.addItem (zoomInItem, "Zoom In" + GetKeySuffix (GuiManager::zoomIn));
    menu.addItem (zoomOutItem, "Zoom Out" + GetKeySuffix (GuiManager::zoomOut));
    menu.addSeparator();

    // Ids are the percentage plus one, 51 to 151 in tens, so the three named commands need ids
    // outside that series; 0 is left for a dismissed menu. A zoom of 75 ticks no entry.
    for (int step = 50; step <= 150; step += 10)
        menu.addItem (step + 1, juce::String (step) + "%", true, step == percent);

    const int result = gui->GetMenuRunner().Show (menu, item.getScreenBounds());

    if (result != 0)
    {
        // The 110% entry returns 111 and so gives 110. Zooming in or out moves by 10 and stops at
        // the ends: 145 goes to 150, 55 to 50.
        int chosen = result - 1;

        if (result == zoomToNormalItem)     chosen = 100;
        else if (result == zoomInItem)      chosen = juce::jmin (150, percent + 10);
        else if (result == zoomOutItem)     chosen = juce::jmax (50, percent - 10);

        gui->SetZoom (chosen / 100.0);
        RefreshItems();
    }

    ResetAfterMenu (item);
}

void ZTToolbar::ShowQualityMenu (CustomToolbarButton& item)
{
    auto* gui = core.GetGuiManager();

    if (gui == nullptr)
        return;

    const int current = core.GetAudio().qualityFactor;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Oversampling Quality");
    menu.addSeparator();
    menu.addItem (1, "1x (Normal Quality)", true, current == 1);
    menu.addItem (2, "2x", true, current == 2);
    menu.addItem (3, "3x", true, current == 3);
    menu.addItem (4, "4x (Highest Quality)", true, current == 4);

    const int result = gui->GetMenuRunner().Show (menu, item.getScreenBounds());

    // The ids equal the factors. A dismissed menu gives 0 and choosing the current factor changes
    // nothing, so both skip the processor call and the refresh.
    if (result >= 1 && result <= 4 && result != current)
    {
        core.GetAudio().qualityFactor = result;

        if (auto* processor = core.GetProcessor())
            processor->SetOversamplingQuality (result);

        RefreshItems();

        if (ZTComponent::IsStandalone())
            ZTPrefs::GetInterfaceOptions()->lastStandaloneQuality = result;
    }

    ResetAfterMenu (item);
}

//==============================================================================
void ZTToolbar::RefreshItems()
{
    // Components belong to the message thread. A call from elsewhere queues an update instead, and
    // several calls made before it runs are merged into one.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        triggerAsyncUpdate();
        return;
    }

    RefreshTempoItem();
    RefreshUndoItem (undoId, true);
    RefreshUndoItem (redoId, false);

    if (auto* zoom = dynamic_cast<CustomToolbarButton*> (FindItem (zoomId)))
        zoom->SetTooltipText (TRANS ("Zoom") + " (" + juce::String (GetZoomPercent()) + "%)");

    RefreshQualityItem();

    if (auto* toggle = dynamic_cast<CustomToolbarToggle*> (FindItem (showHideCablesId)))
        if (auto* cables = core.GetCableMgr())
            toggle->SetToggled (cables->IsShowingCables());

    RefreshCableColourItem();
    RefreshTransparencyItem();
    UpdatePresetDisplay();
}

void ZTToolbar::RefreshUndoItem (int itemId, bool undo)
{
    auto* button = dynamic_cast<CustomToolbarButton*> (FindItem (itemId));
    auto* gui = core.GetGuiManager();

    if (button == nullptr || gui == nullptr)
        return;

    auto& undoManager = gui->GetUndoManager();
    const auto description = undo ? undoManager.getUndoDescription() : undoManager.getRedoDescription();
    button->SetTooltipText (TRANS (undo ? "Undo" : "Redo") + " " + description
                            + GetKeySuffix (undo ? GuiManager::undo : GuiManager::redo));
    button->setEnabled (undo ? undoManager.canUndo() : undoManager.canRedo());
}

void ZTToolbar::RefreshQualityItem()
{
    auto* button = dynamic_cast<CustomToolbarButton*> (FindItem (oversamplingQualityId));

    if (button == nullptr)
        return;

    const int quality = core.GetAudio().qualityFactor;
    button->SetTooltipText (TRANS ("Oversampling Quality") + " (" + juce::String (quality) + "x)");

    // A factor of 1 gets the grey disc, 2 to 4 the yellow one. Only the normal state is replaced,
    // as LoadItemImages uses the highlighted picture for hover and pushed in any case.
    const auto& picture = ToolbarArtwork::GetQualityPicture (quality >= 2);
    button->images.SetStateFromMemory (picture.getData(), (int) picture.getSize(), StateImageSet::normalState);
    button->repaint();
}

void ZTToolbar::UpdatePresetDisplay()
{
    auto* display = dynamic_cast<ToolbarPresetDisplay*> (FindItem (presetDisplayId));

    if (display == nullptr)
        return;

    ListenToPresets();

    auto* presets = core.GetPresetManager();
    auto* gui = core.GetGuiManager();
    PresetInfo current;
    bool favourite = false;

    if (presets != nullptr)
    {
        current = presets->GetCurrentPreset();
        favourite = presets->IsFavorite (current.presetID);
    }

    // An edited factory preset named Bass shows as "Bass*", with the importing note after it while
    // a collection is read in. Unsaved changes do not alter the text, they switch the look.
    auto name = current.displayName + (current.isEditedFactoryPreset ? "*" : "");

    // A dropped collection is being read or imported off the message thread.
    if (presets != nullptr && presets->IsImporting())
        name += juce::translate ("  (importing...)");
    const bool alternate = gui != nullptr && gui->IsDirty();

    if (display->useAlternateLook != alternate)
    {
        display->useAlternateLook = alternate;
        display->repaint();
    }

    display->presetName = name;
    display->repaint();

    // Without presets there is nothing to mark as a favourite.
    favoriteButton.reset();

    if (presets == nullptr)
        return;

    // The star is rebuilt on each call because its pictures and tooltip are chosen when it is
    // created.
    favoriteButton = CreateFavoriteButton (favourite);
    display->addAndMakeVisible (*favoriteButton);
    // Replaces the 15 by 15 size set in CreateFavoriteButton. In a display 37 high the top edge
    // comes to 18 - 6 - 1 = 11.
    favoriteButton->setSize (13, 13);
    favoriteButton->setTopLeftPosition (2, display->getHeight() / 2 - favoriteButton->getHeight() / 2 - 1);
    favoriteButton->addListener (this);
    favoriteButton->setEnabled (current.location.isNotEmpty());
}

std::unique_ptr<juce::DrawableButton> ZTToolbar::CreateFavoriteButton (bool favourite)
{
    auto button = std::make_unique<juce::DrawableButton> ("fav", juce::DrawableButton::ImageStretched);
    button->setEdgeIndent (3);
    button->setSize (15, 15);

    // The cache lends a shared drawing, so a private copy is taken before Release gives it back.
    // If the cache has no drawing for the text, the copy is null.
    auto drawing = [] (ToolbarArtwork::Star star)
    {
        const auto& text = ToolbarArtwork::GetStarPicture (star);
        auto* cached = DrawableCache::GetDrawableFor (text.getData(), (int) text.getSize());
        std::unique_ptr<juce::Drawable> copy (cached != nullptr ? cached->createCopy() : nullptr);
        DrawableCache::Release (cached);
        return copy;
    };

    const auto normal = drawing (favourite ? ToolbarArtwork::yellowStar : ToolbarArtwork::outlinedStar);
    const auto lit = drawing (favourite ? ToolbarArtwork::paleStar : ToolbarArtwork::yellowStar);
    // setImages copies the drawings it is given, so the local ones may go when this returns. Hover
    // and pushed share a picture: a favourite's star turns pale, another preset's turns yellow.
    button->setImages (normal.get(), lit.get(), lit.get());
    button->setTooltip (favourite ? "Unfavorite" : "Set As Favorite");
    return button;
}

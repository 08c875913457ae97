/*
 * Shows a panel over a parent component with a category list, preset columns and a search header,
 * and keeps all three in step with the preset manager. Input comes in as messages: the header's
 * action messages turn into calls on the manager, and a change from the category model refreshes
 * the columns and selects the current preset again. ShowDropList and HideDropList form a pair:
 * showing registers the panel for mouse events across the desktop and for resizes of its parent,
 * and hiding undoes both. The panel itself outlives a hide and can be shown again, also under
 * another parent.
 */
#include "framework/presets/PresetDropList.h"

#include "framework/presets/PresetBrowserRoute.h"
#include "services/ZTPrefs.h"

PresetDropList::PresetDropList (ZTCore* instanceCore)
    : categoryModel (instanceCore, categoryList),
      presetModel (instanceCore, presetList),
      presetList (presetModel),
      searchHeader (instanceCore),
      core (instanceCore)
{
    categoryList.setModel (&categoryModel);
    presetList.margin = 1;
    presetList.keysEnabled = true;
    // A category of 20,000 presets has 834 columns; building each one's list box at every
    // refresh and resize takes longer than a keystroke may, so only the columns in view get one.
    presetList.SetLazyColumns (true);
    // The toolbar hands the keyboard to the preset columns once the panel shows.
    presetList.setWantsKeyboardFocus (true);

    addAndMakeVisible (presetList);
    addAndMakeVisible (categoryList);
    addAndMakeVisible (searchHeader);

    categoryModel.addChangeListener (this);
    searchHeader.addActionListener (this);
}

PresetDropList::~PresetDropList()
{
    // False leaves the manager's search text alone. Without a parent this call returns early, so
    // the removals below must stand on their own.
    HideDropList (false);

    // A window root deleted while the panel showed took the panel off without a hide.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (auto* watched = watchedParent.getComponent())
        watched->removeComponentListener (this);

    searchHeader.removeActionListener (this);
    categoryModel.removeChangeListener (this);
}

// Asked for anew at each use instead of being kept. It may be null, and each caller here checks
// for that.
PresetManager* PresetDropList::manager() const
{
    return olvane::presets::BrowserPresetManager (core);
}

//==============================================================================
void PresetDropList::ShowDropList (juce::Component* parent, juce::Point<int> position)
{
    // A panel that already has a parent stays where it is: a second call neither moves it nor
    // resets the search.
    if (parent == nullptr || getParentComponent() != nullptr)
        return;

    // Lets mouseDown hear clicks outside the panel, which is how such a click closes it.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    setTopLeftPosition (position);
    parent->addAndMakeVisible (this);

    const int w = presetList.GetColumnWidth();
    // The next multiple of the column width above 700: with w = 150 this gives 700 + 150 - 100 =
    // 750. An exact fit still gains a column, so w = 140 gives 840. w must not be zero.
    preferredWidth = 700 + w - (700 % w);
    setBounds (position.x, position.y, preferredWidth, preferredHeight);

    auto bounds = getBounds();

    // Only the bounds are cut to fit, while preferredWidth keeps the full value so that the panel
    // can grow back later. In a parent 1000 wide at x = 400, a width of 750 becomes 599, which
    // leaves one pixel free at the right.
    if (bounds.getRight() > parent->getWidth())
        bounds.setWidth (parent->getWidth() - position.x - 1);

    if (bounds.getBottom() > parent->getHeight() - 20)
        bounds.setHeight (parent->getHeight() - position.y - 20);

    setBounds (bounds);

    if (watchedParent.getComponent() != parent)
    {
        parent->addComponentListener (this);
        watchedParent = parent;
    }

    presetList.UpdateColumns (false);
    categoryList.updateContent();

    if (auto* presets = manager())
    {
        presetModel.currentRow = presets->GetCurrentPresetIndex();
        SelectCurrentCategoryRow();
        presetList.SelectRow (presets->GetCurrentPresetIndex(), false);
    }

    // HideDropList clears the search text in the manager only; the text in the box is emptied
    // here, at the next showing.
    searchHeader.SetSearchText ({});
    searchHeader.textSearch.GetEditor().grabKeyboardFocus();
    passCollectionsToHeader();
    sendActionMessage ("preset-drop-showing");
}

void PresetDropList::HideDropList (bool clearSearch)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    sendActionMessage ("preset-drop-hiding");

    if (clearSearch)
        if (auto* presets = manager())
            presets->SetSearchText ({});

    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (auto* watched = watchedParent.getComponent())
        watched->removeComponentListener (this);

    // Forgetting the parent makes the next ShowDropList register as its listener again, even when
    // it is the same one.
    watchedParent = nullptr;
    parent->removeChildComponent (this);
}

void PresetDropList::RefreshLists()
{
    ++refreshCount;
    categoryList.updateContent();

    if (auto* presets = manager())
        presetModel.currentRow = presets->GetCurrentPresetIndex();

    presetList.UpdateColumns (true);
    categoryList.repaint();
    passCollectionsToHeader();
}

void PresetDropList::SelectRow (int row)
{
    presetList.SelectRow (row, bKeepScrollPosition);
}

void PresetDropList::SelectCurrentCategoryRow()
{
    // The list shows the category names, which need not run in the order of the categories.
    if (auto* presets = manager())
    {
        // A name missing from the list gives -1, and the selection then stays as it was.
        const int row = presets->GetCategoryNamesRef().indexOf (presets->GetCurrentCategoryName (false));

        if (row >= 0)
            categoryList.selectRow (row);
    }
}

void PresetDropList::passCollectionsToHeader()
{
    if (auto* presets = manager())
    {
        // A copy, so sorting leaves the manager's own order alone. The natural sort puts "Set 2"
        // before "Set 10".
        auto names = presets->GetCollectionNames();
        names.sortNatural();
        searchHeader.SetCollections (names);
    }
}

//==============================================================================
void PresetDropList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &categoryModel)
        return;

    const int selected = categoryList.getSelectedRow (0);

    if (selected >= 0)
        categoryList.scrollToEnsureRowIsOnscreen (selected);

    // With nothing selected this passes -1, the same value mouseMove uses for no hovered row.
    categoryList.SetHoveredRow (selected);
    presetList.UpdateColumns (true);
    searchHeader.textSearch.GetEditor().grabKeyboardFocus();

    if (auto* presets = manager())
    {
        // The row is looked up by the preset's ID, as a row number from before the category change
        // may now belong to another preset.
        const int row = presets->FindPresetIndexByID (presets->GetCurrentPreset().presetID);
        presetModel.currentRow = row;
        presetList.SelectRow (row, bKeepScrollPosition);
    }
}

void PresetDropList::actionListenerCallback (const juce::String& message)
{
    auto* presets = manager();

    if (presets == nullptr)
        return;

    if (message == "search_changed")
        presets->SetSearchText (searchHeader.GetSearchText());
    else if (message == "search_collection_changed" || message == "show_variations" || message == "hide_variations")
        presets->RebuildLists (searchHeader.currentCollection);
    else if (message == "show_presets_all")
        presets->SetPresetTypeFilter (0);
    else if (message == "show_presets_fx")
        presets->SetPresetTypeFilter (1);
    else if (message == "show_presets_insts")
        presets->SetPresetTypeFilter (2);
    else if (message == "refresh_presets")
        presets->RequestRescan();
    else if (message == "preset_loaded" && ! ZTPrefs::GetInterfaceOptions()->pinPresetDrop)
        HideDropList (true);
}

//==============================================================================
void PresetDropList::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || getParentComponent() == nullptr)
        return;

    auto* presets = manager();

    // An open menu may reach beyond the panel, so a click made while one is open must not count as
    // a click outside and close the panel.
    if ((presets != nullptr && presets->bMenuShowing) || searchHeader.IsCollectionMenuOpen())
        return;

    // Compared in screen coordinates, since a global listener gets events that belong to other
    // components.
    if (! getScreenBounds().contains (e.getScreenPosition()))
        HideDropList (true);
}

void PresetDropList::mouseMove (const juce::MouseEvent& e)
{
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    const auto position = categoryList.getLocalPoint (nullptr, e.getScreenPosition());
    int row = -1;

    if (categoryList.getLocalBounds().contains (position))
    {
        const int candidate = categoryList.getRowContainingPosition (position.x, position.y);

        // The list box knows the row count of its last updateContent, so the candidate is also
        // checked against the model's present count.
        if (candidate >= 0 && candidate < categoryModel.getNumRows())
            row = candidate;
    }

    if (row != categoryList.hoveredRow)
        categoryList.SetHoveredRow (row);
}

void PresetDropList::paint (juce::Graphics& g)
{
    g.setColour (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::backgroundColourId));
    g.fillRect (g.getClipBounds());
}

void PresetDropList::resized()
{
    // The left column takes 160 pixels, or the whole width of a narrower panel, so the width left
    // for the presets never turns negative. A panel 750 wide leaves them 590.
    const int left = juce::jmin (getWidth(), 160);
    const int top = juce::jmin (getHeight(), searchHeader.getHeight());

    searchHeader.setBounds (0, 0, left, top);
    categoryList.setBounds (0, top, left, getHeight() - top);
    presetList.setBounds (left, 0, getWidth() - left, getHeight());
}

void PresetDropList::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Mere moves of the parent change nothing, as the panel's position is relative to it. A
    // component watched earlier that is no longer the parent is ignored too.
    if (! wasResized || &component != getParentComponent())
        return;

    const auto area = component.getLocalBounds();
    auto bounds = getBounds();

    // A panel that fits may grow back towards its preferred width; one that sticks out is cut. At
    // x = 100 with 750 preferred, a parent 800 wide allows 699 and one 600 wide allows 499.
    if (bounds.getRight() <= area.getRight())
    {
        if (bounds.getWidth() < preferredWidth)
            bounds.setWidth (juce::jmin (area.getRight() - 1 - bounds.getX(), preferredWidth));
    }
    else
    {
        bounds.setWidth (area.getRight() - 1 - bounds.getX());
    }

    // The height follows the same rule, but keeps 20 pixels free below the panel, as ShowDropList
    // does.
    if (bounds.getBottom() <= area.getBottom() - 20)
    {
        if (bounds.getHeight() < preferredHeight)
            bounds.setHeight (juce::jmin (area.getBottom() - 20 - bounds.getY(), preferredHeight));
    }
    else
    {
        bounds.setHeight (area.getBottom() - 20 - bounds.getY());
    }

    setBounds (bounds);
}

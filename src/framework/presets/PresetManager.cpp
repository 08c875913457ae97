// The preset manager's object, its events and its lists; the preset files are in
// PresetManagerFiles.cpp.
#include "framework/presets/PresetManager.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/presets/PresetCategorySorter.h"
#include "framework/presets/PresetDiskWorker.h"
#include "framework/presets/PresetDB.h"
#include "services/Events.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace
{
/** Display names in natural order ignoring case, for juce::sortArray and the stable sort. */
int presetManagerCompareDisplayNames (const PresetInfo& a, const PresetInfo& b)
{
    // Numbers inside names compare by value, so "Pad 2" comes before "Pad 10".
    return a.displayName.compareNatural (b.displayName, false);
}

} // namespace

//==============================================================================
PresetManager::PresetManager (ZTCore* instanceCore, GuiManager* root)
    : core (instanceCore),
      dropList (instanceCore),
      saveWindow (instanceCore, *this),
      messageDialog (this, root)
{
    // Asked before the next line creates the database; afterwards every manager would look like a
    // later one.
    const bool firstOfProcess = PresetDB::GetShared() == nullptr;
    auto& database = PresetDB::GetOrCreateShared();
    database.addActionListener (this);
    // Paired with RemoveUser in the destructor.
    database.AddUser();

    // The saves an earlier end kept land in the preset folder the user chose, once it is known.
    if (firstOfProcess)
    {
        landsKeptSaves = true;
        // The callback holds this manager, so the destructor has to withdraw it with
        // ForgetStartFolderWaiter under the same pointer.
        database.WhenStartFolderSet (this, [this] { landKeptSaves(); });
    }

    // The two listen to each other: the panel's showing and hiding arrive in
    // actionListenerCallback, and the panel hears what the manager sends.
    dropList.addActionListener (this);
    addActionListener (&dropList);
}

PresetManager::~PresetManager()
{
    keepUnfinishedSaves();
    // An update still queued must not be delivered to an object that is going away.
    cancelPendingUpdate();
    removeActionListener (&dropList);
    dropList.removeActionListener (this);

    // GetShared and not GetOrCreateShared, so a database that is already gone is not made again
    // just to sign off from it.
    if (auto* database = PresetDB::GetShared())
    {
        database->ForgetStartFolderWaiter (this);
        database->removeActionListener (this);
        database->RemoveUser();
    }
}

PresetDB* PresetManager::GetSharedDB()
{
    return PresetDB::GetShared();
}

GuiManager* PresetManager::windowRoot() const
{
    return core != nullptr ? core->GetGuiManager() : nullptr;
}

// Null without a core, and also when the core's object is of another type, so callers have to test
// the result. The two lookups below can come back null as well.
CableMgr* PresetManager::cableManager() const
{
    return core != nullptr ? dynamic_cast<CableMgr*> (core->GetCableMgr()) : nullptr;
}

ControlMappingManager* PresetManager::controlMapping() const
{
    return core != nullptr ? dynamic_cast<ControlMappingManager*> (core->GetControlMapping()) : nullptr;
}

MPEMappingManager* PresetManager::mpeMapping() const
{
    return core != nullptr ? MPEMappingManager::Of (*core) : nullptr;
}

//==============================================================================
void PresetManager::actionListenerCallback (const juce::String& message)
{
    if (message == Events::pdbUpdateEverything)
    {
        // The records are read again first; the current preset can only be looked up once the new
        // lists stand, as its row may have moved.
        RebuildLists (GetCurrentCollectionName());
        refindCurrentPreset();

        landKeptSavesAfterScan();
    }
    else if (message == Events::pdbUpdateRecent)
    {
        // The other lists stay untouched. The index is still looked up again, because a preset
        // that moves to another place in the recent category changes its row when that category is
        // the selected one.
        UpdateRecentCategory();
        refindCurrentPreset();
    }
    else if (message == "preset-drop-showing")
    {
        sendActionMessage (message);
    }
    else if (message == "preset-drop-hiding")
    {
        sendActionMessage (message);
        // Rebuilds the lists without the old words, so the next opening is not narrowed by them.
        // Without a search this returns at once.
        SetSearchText ({});
    }
}

// Puts currentPresetIndex back on the current preset after the selected list has changed. The id
// is tried first, then the display name, which still finds a preset whose id is new; the index
// becomes -1 when neither is listed.
void PresetManager::refindCurrentPreset()
{
    if (currentPreset.presetID.isEmpty())
        return;

    const int previous = currentPresetIndex;
    int found = FindPresetIndexByID (currentPreset.presetID);

    if (found < 0)
        found = FindPresetIndexByDisplayName (currentPreset.displayName);

    currentPresetIndex = found;

    // Index 0 is left without a message: the browser shows the first row anyway.
    if (found != previous && found > 0)
        sendChangeMessage();
}

//==============================================================================
int PresetManager::FindCategoryIndex (const juce::String& name, bool addIfMissing, bool addToNames)
{
    // The index found here holds only until the categories are sorted or rebuilt.
    for (int i = 0; i < categories.size(); ++i)
        if (categories.getReference (i).name == name)
            return i;

    if (! addIfMissing)
        return -1;

    // Growing the array can move its elements, so a reference into categories taken before this
    // call may no longer be good after it.
    categories.add ({ name, {} });

    // Without this the category exists but is not offered by name, which rebuildFromStore uses for
    // categories the filter has emptied.
    if (addToNames)
        categoryNames.add (name);

    return categories.size() - 1;
}

// The full way: reads the database into the three stores, then builds the shown lists from them.
// All stores have to be filled before rebuildFromStore, which reads nothing from the database
// itself.
void PresetManager::RebuildLists (const juce::String& collectionName)
{
    storePresets (collectionName);
    storePseudoCategory (false);
    storePseudoCategory (true);
    rebuildFromStore();
}

PresetManager::StoredPreset PresetManager::makeStored (PresetInfo info)
{
    StoredPreset stored;

    // Lower-cased once here: a keystroke then compares bytes, with no case folding per preset.
    stored.texts[0] = info.category.toLowerCase().toStdString();
    stored.texts[1] = info.keywords.toLowerCase().toStdString();
    stored.texts[2] = info.displayName.toLowerCase().toStdString();
    // Moved last, since the three texts above are still taken from it.
    stored.info = std::move (info);
    return stored;
}

void PresetManager::storePresets (const juce::String& collectionName)
{
    collection = collectionName;
    // Set even when there is no database: the store then counts as filled with nothing, and a
    // keystroke does not start another read.
    storeFilled = true;
    storedPresets.clear();
    storedCategories.clear();
    storedAllSorted.clear();

    auto* database = PresetDB::GetShared();

    if (database == nullptr)
        return;

    juce::Array<int> chosen;
    // A name the database does not know ends at -1 like the choice of all collections, so a
    // collection that has vanished shows everything instead of an empty browser.
    const int single = collectionName != allCollectionsName ? database->GetCollectionIndex (collectionName) : -1;

    if (single >= 0)
        chosen.add (single);
    else
        for (int c = 0; c < database->GetNumCollections(); ++c)
            chosen.add (c);

    // The presets of one category name, over every chosen collection, in database order; the
    // lists are sorted once here, and a filter keeps their order.
    for (const auto c : chosen)
    {
        for (int k = 0; k < database->GetNumCategories (c); ++k)
        {
            const auto categoryName = database->GetCategoryName (c, k);
            // Categories are joined by name: when two collections both have a "Bass", their
            // presets share one entry.
            auto category = std::find_if (storedCategories.begin(), storedCategories.end(),
                                          [&] (const StoredCategory& sc) { return sc.name == categoryName; });

            // The iterator that insert returns has to replace the old one, because growing the
            // vector can move its elements.
            if (category == storedCategories.end())
                category = storedCategories.insert (storedCategories.end(), StoredCategory { categoryName, {} });

            juce::Array<PresetInfo> stored;
            // From memory: the file checks not yet answered come with a later update.
            database->GetCategoryPresets (c, k, stored, PresetDB::Wait::never);

            for (auto& info : stored)
            {
                // Dropped here once, so the filters never meet a deleted factory preset or a
                // record without a location in this store.
                if (info.isDeletedFactoryPreset || info.location.isEmpty())
                    continue;

                // The size before the push is the index the record is about to get, 0 for the
                // first. Indices stay right while storedPresets grows, where pointers would not.
                category->members.push_back ((int) storedPresets.size());
                storedPresets.push_back (makeStored (std::move (info)));
            }
        }
    }

    // Equal names answer false both ways, as the sort requires, and being stable it then leaves
    // them in database order.
    const auto byName = [this] (int a, int b)
    {
        return presetManagerCompareDisplayNames (storedPresets[(size_t) a].info, storedPresets[(size_t) b].info) < 0;
    };

    for (auto& category : storedCategories)
        std::stable_sort (category.members.begin(), category.members.end(), byName);

    // A second order over the same records, across all categories. Three records named C, A and B
    // start as 0, 1, 2 and end as 1, 2, 0.
    storedAllSorted.resize (storedPresets.size());
    std::iota (storedAllSorted.begin(), storedAllSorted.end(), 0);
    std::stable_sort (storedAllSorted.begin(), storedAllSorted.end(), byName);
}

// Reads the recents or the favourites as copies of their own, apart from storedPresets, because
// that store may hold a single collection only. Nothing sorts them afterwards, so they keep the
// order the database gives.
void PresetManager::storePseudoCategory (bool favourites)
{
    auto& list = favourites ? storedFavourites : storedRecents;
    list.clear();

    if (auto* database = PresetDB::GetShared())
    {
        const int count = favourites ? database->GetNumFavorites() : database->GetNumRecents();

        for (int i = 0; i < count; ++i)
        {
            PresetInfo info;
            const bool found = favourites ? database->GetFavorite (i, info, PresetDB::Wait::never)
                                          : database->GetRecent (i, info, PresetDB::Wait::never);

            // An entry the database cannot find is passed over, so the list may be shorter than
            // count.
            if (found && ! info.isDeletedFactoryPreset)
                list.push_back (makeStored (std::move (info)));
        }
    }
}

// Type 0 lets every type through; any other value must match exactly. A location in goneLocations
// keeps its preset out of the lists although the store still holds the record.
bool PresetManager::storedMatches (const StoredPreset& stored) const
{
    return (presetTypeFilter == 0 || presetTypeFilter == stored.info.presetType) && storedMatchesWords (stored)
           && ! goneLocations.contains (stored.info.location);
}

bool PresetManager::storedMatchesWords (const StoredPreset& stored) const
{
    if (loweredSearchWords.empty())
        return true;

    // Every word must be in one text: "warm bass" is a warm bass, not a warm pad in "Bass".
    for (const auto& text : stored.texts)
    {
        if (text.empty())
            continue;

        // Words match anywhere inside a text, so "ass" finds "bass". Both sides were lower-cased
        // beforehand, which makes the plain byte search ignore case.
        if (std::all_of (loweredSearchWords.begin(), loweredSearchWords.end(),
                         [&text] (const std::string& word) { return text.find (word) != std::string::npos; }))
            return true;
    }

    return false;
}

void PresetManager::rebuildFromStore()
{
    // Remembered by name, since the categories are emptied and sorted below and the old index
    // would point at something else.
    const auto rememberedCategory = GetCurrentCategoryName (false);

    categories.clear();
    categoryNames.clear();
    categoryCounts.clear();
    // Added first so that it sits at index 0 until the sort; the filling of the full list below
    // relies on that.
    FindCategoryIndex (allPresetsName, true, true);

    int allCount = 0;

    for (const auto& stored : storedCategories)
    {
        // The category exists even when none of its presets is listed.
        const int index = FindCategoryIndex (stored.name, true, false);
        // The reference is taken after the category was added, and no other category is added
        // while it is in use.
        auto& presets = categories.getReference (index).presets;
        presets.ensureStorageAllocated ((int) stored.members.size());

        for (const auto member : stored.members)
            if (const auto& p = storedPresets[(size_t) member]; storedMatches (p))
                presets.add (p.info);

        // Only a category with something listed gets a name and a count.
        if (! presets.isEmpty())
        {
            categoryNames.addIfNotAlreadyThere (stored.name);
            categoryCounts.set (stored.name, presets.size());
            allCount += presets.size();
        }
    }

    if (allCount > 0)
    {
        // Filled from the order over all presets; joining the categories would give one sorted run
        // after another. Every stored record belongs to exactly one category and passes the same
        // filter, so with 3 in "Bass" and 2 in "Pads" both the sum and this list come to 5.
        auto& all = categories.getReference (0).presets;
        all.clearQuick();
        all.ensureStorageAllocated (allCount);

        for (const auto member : storedAllSorted)
            if (const auto& p = storedPresets[(size_t) member]; storedMatches (p))
                all.add (p.info);

        categoryCounts.set (allPresetsName, allCount);
    }

    // Both have to join before the sort, as adding a category later would put it at the end.
    fillPseudoCategory (recentName, false);
    fillPseudoCategory (favoritesName, true);

    // Stable, as juce::sortArray with retained order, but comparing in place: JUCE's converter
    // takes both elements by value, which copies a whole preset list per comparison.
    std::stable_sort (categories.begin(), categories.end(), [] (const PresetCategory& a, const PresetCategory& b)
    {
        return PresetCategorySorter::compareElements (a, b) < 0;
    });
    categoryNames.sortNatural();

    // Comes after the sort because SelectCategory keeps an index. When the filter has emptied the
    // remembered category, or none was chosen yet, the first in sorted order takes over.
    SelectCategory (categoryNames.contains (rememberedCategory) ? rememberedCategory
                                                                : categories.getReference (0).name);
    dropList.RefreshLists();

    int found = FindPresetIndexByID (currentPreset.presetID);

    // The location still finds a preset that has no id or whose id has changed.
    if (found < 0)
        found = FindPresetIndexByLocation (currentPreset.location);

    if (found >= 0)
    {
        currentPresetIndex = found;
        // Takes the fresh record over the old copy, so changed details reach currentPreset. A
        // preset that is not listed keeps its old copy, and the index stays at the -1 that
        // SelectCategory gave it.
        GetPresetInfoAt (found, currentPreset);
        selectListedRow (found);
    }

    // Sent whether or not the preset was found, since the lists themselves may have changed.
    sendChangeMessage();
}

void PresetManager::fillPseudoCategory (const juce::String& name, bool favourites)
{
    // Within a rebuild this may add the category; when only the recents or favourites are
    // refreshed later, it finds the existing one and the sorted order stays.
    const int index = FindCategoryIndex (name, true, true);
    auto& presets = categories.getReference (index).presets;
    presets.clearQuick();

    // Neither the collection choice nor the type filter applies here, only the search.
    for (const auto& stored : favourites ? storedFavourites : storedRecents)
        if ((loweredSearchWords.empty() || storedMatchesWords (stored)) && ! goneLocations.contains (stored.info.location))
            presets.add (stored.info);

    // Set even at 0, unlike the count of an ordinary category.
    categoryCounts.set (name, presets.size());
}

// Refreshes this one category in place and does not touch the index of the current preset or the
// panel. The caller has to look the preset up again, as actionListenerCallback does.
void PresetManager::UpdateRecentCategory()
{
    storePseudoCategory (false);
    fillPseudoCategory (recentName, false);
}

// The same for the favourites, again leaving the current index and the panel to the caller.
void PresetManager::UpdateFavoritesCategory()
{
    storePseudoCategory (true);
    fillPseudoCategory (favoritesName, true);
}

// The rule of storedMatchesWords for a record outside the store: with no lower-cased copies at
// hand, it folds case at each comparison.
bool PresetManager::MatchesSearch (const PresetInfo& info) const
{
    if (searchWords.isEmpty())
        return true;

    // Every word must be in one text: "warm bass" is a warm bass, not a warm pad in "Bass".
    for (const auto* text : { &info.category, &info.keywords, &info.displayName })
    {
        if (text->isEmpty())
            continue;

        bool all = true;

        for (const auto& word : searchWords)
        {
            if (word.isNotEmpty() && text->indexOfIgnoreCase (word) < 0)
            {
                all = false;
                break;
            }
        }

        if (all)
            return true;
    }

    return false;
}

void PresetManager::SetSearchText (const juce::String& text)
{
    if (text == searchText)
        return;

    searchText = text;
    // "Warm  BASS" with two spaces gives "Warm", an empty token and "BASS"; the empty one is
    // removed below. A text of spaces alone leaves no words, and then everything matches.
    searchWords = juce::StringArray::fromTokens (text, " ", {});
    searchWords.trim();
    searchWords.removeEmptyStrings();

    // Both word lists have to change together, because MatchesSearch reads one and the store's
    // filter reads the other.
    loweredSearchWords.clear();

    for (const auto& word : searchWords)
        loweredSearchWords.push_back (word.toLowerCase().toStdString());

    categoryCounts.clear();
    rebuildForFilter();
}

void PresetManager::rebuildForFilter()
{
    // A keystroke filters the records already in memory; only another collection reads the
    // database again.
    if (storeFilled && collection == GetCurrentCollectionName())
        rebuildFromStore();
    else
        RebuildLists (GetCurrentCollectionName());
}

void PresetManager::SetPresetTypeFilter (int type)
{
    if (type == presetTypeFilter)
        return;

    presetTypeFilter = type;
    rebuildForFilter();
}

// Accepts only a collection the database knows and that is not the current one. Anything else, the
// name for all collections included, leaves the choice as it is.
void PresetManager::SetCurrentCollection (const juce::String& name)
{
    auto* database = PresetDB::GetShared();

    if (name == allCollectionsName || name == GetCurrentCollectionName() || database == nullptr
        || database->GetCollectionIndex (name) < 0)
        return;

    // Set before the rebuild, so the panel already holds the new name when its lists are
    // refreshed.
    dropList.SetCurrentCollection (name);
    RebuildLists (name);
}

juce::StringArray PresetManager::GetCollectionNames() const
{
    juce::StringArray names;
    auto* database = PresetDB::GetShared();

    if (database == nullptr)
        return names;

    for (int c = 0; c < database->GetNumCollections(); ++c)
    {
        const auto name = database->GetCollectionName (c);

        // A factory collection whose presets are all gone is of no use in the chooser.
        if (database->GetNumPresetsInCollection (c) == 0
            && database->HasFactoryFile (juce::File::createLegalFileName (name), PresetDB::Wait::never))
            continue;

        // An empty collection without a factory file is still offered.
        names.add (name);
    }

    return names;
}

// A category that the filter has emptied has no entry in the counts and answers 0.
int PresetManager::GetCategoryPresetCount (const juce::String& category) const
{
    return categoryCounts.contains (category) ? categoryCounts[category] : 0;
}

//==============================================================================
const juce::Array<PresetInfo>& PresetManager::selectedPresets() const
{
    // Static, so the reference returned stays good after the call. The row lookups below all come
    // through here, so with no valid category they see an empty list instead of reading out of
    // range. A reference to a real list holds only until the next rebuild.
    static const juce::Array<PresetInfo> none;
    return juce::isPositiveAndBelow (currentCategoryIndex, categories.size())
               ? categories.getReference (currentCategoryIndex).presets
               : none;
}

// Searches the selected category alone: a preset that exists in another category also gives -1.
int PresetManager::FindPresetIndexByID (const juce::String& presetID) const
{
    // No id is no preset, not the first record that lacks one.
    if (presetID.isEmpty())
        return -1;

    const auto& presets = selectedPresets();

    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i).presetID == presetID)
            return i;

    return -1;
}

// Display names need not be unique; the first row with the name is taken.
int PresetManager::FindPresetIndexByDisplayName (const juce::String& displayName) const
{
    const auto& presets = selectedPresets();

    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i).displayName == displayName)
            return i;

    return -1;
}

// Case is ignored, so a location spelt with other capitals still finds its preset.
int PresetManager::FindPresetIndexByLocation (const juce::String& location) const
{
    const auto& presets = selectedPresets();

    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i).location.equalsIgnoreCase (location))
            return i;

    return -1;
}

int PresetManager::FindPresetIndexByName (const juce::String& name) const
{
    const auto& presets = selectedPresets();

    // Runs from the end, so the last of several equal names wins: with "Init" in rows 2 and 5 the
    // answer is 5.
    for (int i = presets.size(); --i >= 0;)
        if (presets.getReference (i).name == name)
            return i;

    return -1;
}

// Gives a reference without copying the record, which suits painting. It must not be kept across a
// rebuild; GetPresetInfoAt gives a copy that may be.
const PresetInfo& PresetManager::GetPresetRefAt (int index) const
{
    static const PresetInfo none;
    const auto& presets = selectedPresets();
    return juce::isPositiveAndBelow (index, presets.size()) ? presets.getReference (index) : none;
}

void PresetManager::GetPresetInfoAt (int index, PresetInfo& out) const
{
    const auto& presets = selectedPresets();
    // A bad index clears out, so nothing of an earlier record is left in it.
    out = juce::isPositiveAndBelow (index, presets.size()) ? presets.getReference (index) : PresetInfo();
}

juce::String PresetManager::GetPresetNameAt (int index) const
{
    PresetInfo info;
    GetPresetInfoAt (index, info);
    return info.name;
}

juce::String PresetManager::GetPresetDisplayNameAt (int index) const
{
    PresetInfo info;
    GetPresetInfoAt (index, info);
    return info.displayName;
}

int PresetManager::GetNumPresetsInCategory() const
{
    return selectedPresets().size();
}

// The two answers can differ: a preset filed under "Bass" and picked from the favourites gives
// "Bass" when asked for the preset's own category, but the favourites when asked for the selected
// one.
juce::String PresetManager::GetCurrentCategoryName (bool fromCurrentPreset) const
{
    if (fromCurrentPreset)
        return currentPreset.category;

    return juce::isPositiveAndBelow (currentCategoryIndex, categories.size())
               ? categories.getReference (currentCategoryIndex).name
               : juce::String();
}

//==============================================================================
void PresetManager::selectListedRow (int row)
{
    dropList.SelectRow (row);
}

bool PresetManager::SelectCategory (const juce::String& name)
{
    // An empty name changes nothing and still answers true.
    if (name.isEmpty())
        return true;

    // A name not listed yet is added as an empty category, so the index is valid in either case.
    currentCategoryIndex = FindCategoryIndex (name, true, true);
    currentPresetIndex = FindPresetIndexByID (currentPreset.presetID);
    // The lists are read again before any row is selected, because the rows refer to the new
    // contents.
    dropList.RefreshLists();
    dropList.SelectCurrentCategoryRow();
    // An index of -1, when the current preset is not in this category, clears the selection.
    selectListedRow (currentPresetIndex);
    return true;
}

void PresetManager::SelectCategoryAt (int index)
{
    // The name passed on lies inside categories. Since it is found there, SelectCategory adds
    // nothing and the reference stays good.
    if (juce::isPositiveAndBelow (index, categories.size()))
        SelectCategory (categories.getReference (index).name);
}

// Marks the row only; the current preset does not change and nothing is loaded. An unknown name
// gives -1 and clears the selection.
void PresetManager::SelectPresetByName (const juce::String& name)
{
    selectListedRow (FindPresetIndexByName (name));
}

// Only records which preset is current, without reading its file. It stays current even when the
// selected category does not list it; the index is then -1 and the answer false.
bool PresetManager::SetCurrentPreset (const PresetInfo& info)
{
    currentPreset = info;
    // Counts every call, including one that sets the same preset again.
    ++presetChanges;
    currentPresetIndex = FindPresetIndexByID (info.presetID);
    return currentPresetIndex >= 0;
}

bool PresetManager::ShowPresetDropList (juce::Component* parent, juce::Point<int> position)
{
    dropList.ShowDropList (parent, position);
    return true;
}

void PresetManager::ShowDropList (juce::Point<int> bottomLeftOfDisplay)
{
    ShowPresetDropList (windowRoot(), bottomLeftOfDisplay);
}

void PresetManager::HidePresetTypeControls()
{
    saveWindow.HidePresetTypeControls();

    if (dropList.searchHeader.allButton.isVisible())
        dropList.searchHeader.HideTypeButtons();
}

//==============================================================================
bool PresetManager::IsFavorite (const juce::String& presetID)
{
    auto* database = PresetDB::GetShared();
    // Without a database nothing is a favourite.
    return database != nullptr && database->IsFavorite (presetID);
}

void PresetManager::SetFavorite (const PresetInfo& info, bool favorite)
{
    SetFavorite (info.presetID, favorite);
}

void PresetManager::SetFavorite (const juce::String& presetID, bool favourite)
{
    // Only the database is told. The favourites category keeps its old contents until
    // UpdateFavoritesCategory or a full rebuild reads them again.
    if (auto* database = PresetDB::GetShared())
        database->SetFavorite (presetID, favourite);
}

void PresetManager::AddRecentPreset (const juce::String& presetID, bool broadcast)
{
    if (auto* database = PresetDB::GetShared())
        database->AddRecent (presetID, broadcast);
}

// The lists stay as they are until the database announces pdbUpdateEverything, which
// actionListenerCallback answers with a rebuild.
void PresetManager::RequestRescan()
{
    if (auto* database = PresetDB::GetShared())
        database->RequestRescan();
}

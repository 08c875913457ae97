#include "views/ProductListView.h"

#include "dialogs/product/ProductCloseUpDlg.h"
#include "products/ProductsManager.h"
#include "store/ZTInternet.h"
#include "ui/ZTPopupMenu.h"
#include "views/SingleProductItem.h"

#include <algorithm>

namespace
{
/** The height a product's row has before its tile exists: a tile made for it takes the tall
    height at once while the product downloads or installs. */
int heightForStage (int stage)
{
    return stage == CP_DOWNLOADING || stage == CP_INSTALLING ? SingleProductItem::tallHeight : SingleProductItem::normalHeight;
}
} // namespace

/** Tells the list when its viewport, or anything around it, moves or changes size on the window. */
class ProductListView::ViewAreaWatcher : public juce::ComponentMovementWatcher
{
public:
    ViewAreaWatcher (juce::Component& viewArea, ProductListView& listView)
        : juce::ComponentMovementWatcher (&viewArea), list (listView)
    {
    }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override      { list.ViewAreaMoved(); }
    void componentPeerChanged() override                    {}
    void componentVisibilityChanged() override              {}

private:
    ProductListView& list;
};

ProductListView::ProductListView (ProductsManager& manager)
    : productsManager (manager)
{
    menuShower = [] (const juce::PopupMenu& items, std::function<void (int)> onChosen)
    {
        ZTPopupMenu menu;
        static_cast<juce::PopupMenu&> (menu) = items;
        menu.showMenuAsync (juce::PopupMenu::Options(), std::move (onChosen));
    };
}

ProductListView::~ProductListView()
{
    viewAreaWatcher.reset();
    spareItems.clear();
    shownItems.clear();
    closeUpDialog.reset();
}

ZTInternet& ProductListView::GetStoreClient() const noexcept
{
    return productsManager.GetStoreClient();
}

//==============================================================================
void ProductListView::UpdateItems()
{
    // The rows in view stay put, whatever came or went around them.
    const auto place = CurrentPlace();
    viewProducts = productsManager.GetFilteredView();

    rows.clear();
    rowOfProduct.clear();
    rows.reserve ((size_t) viewProducts.size());
    rowOfProduct.reserve ((size_t) viewProducts.size());

    // Thousands of rows are made at every refresh: each asks its product one question.
    for (auto* product : viewProducts)
        if (product != nullptr && rowOfProduct.try_emplace (product, (int) rows.size()).second)
            rows.push_back ({ product, 0, heightForStage (product->GetStage()) });

    // Tiles whose products left the view are parked, not deleted: they come back with their state.
    for (int i = shownItems.size(); --i >= 0;)
        if (rowOfProduct.count (shownItems.getUnchecked (i)->GetProduct()) == 0)
            ParkTile (i);

    if (! rows.empty())
        hasShownProducts = true;

    {
        const juce::ScopedValueSetter<bool> guard (updatingTiles, true);
        LayOutRows (0);
        KeepPlace (place);
        UpdateVisibleTiles (true);

        if (KeepPlace (place))
            UpdateVisibleTiles (false);
    }

    TrimSpareTiles();
    repaint();
}

ProductListView::Place ProductListView::CurrentPlace() const
{
    auto* parent = getParentComponent();

    if (parent == nullptr || rows.empty())
        return {};

    const auto visible = getLocalArea (parent, parent->getLocalBounds());

    if (visible.getY() <= 0)
        return {};

    Place place;

    for (auto r = (size_t) RowAt (visible.getY()); r < rows.size() && rows[r].top < visible.getBottom(); ++r)
        place.push_back ({ rows[r].product, rows[r].top - visible.getY() });

    return place;
}

bool ProductListView::KeepPlace (const Place& place)
{
    auto* parent = getParentComponent();

    if (place.empty() || parent == nullptr)
        return false;

    // The rows of the place still in the list, where they are now.
    struct Kept
    {
        int offset, top;
    };

    std::vector<Kept> kept;

    for (auto& placed : place)
        if (auto found = rowOfProduct.find (placed.product); found != rowOfProduct.end())
            kept.push_back ({ placed.offset, rows[(size_t) found->second].top });

    if (kept.empty())
        return false;

    // Two rows stayed together when the later is still below the earlier, about as far as it was:
    // what came or went between them, or a tile that grew or shrank, moves them by a row at most.
    auto together = [] (const Kept& upper, const Kept& lower)
    {
        const auto was = lower.offset - upper.offset, now = lower.top - upper.top;
        return now > 0 && std::abs (now - was) <= SingleProductItem::tallHeight;
    };

    auto steady = [&] (size_t i)
    {
        return (i > 0 && together (kept[i - 1], kept[i])) || (i + 1 < kept.size() && together (kept[i], kept[i + 1]));
    };

    const Kept* anchor = nullptr;

    for (auto pass : { 0, 1, 2, 3 })
    {
        for (size_t i = 0; i < kept.size() && anchor == nullptr; ++i)
            if ((pass >= 2 || steady (i)) && (pass % 2 == 1 || kept[i].offset >= 0))
                anchor = &kept[i];

        if (anchor != nullptr)
            break;
    }

    const auto visibleTop = getLocalArea (parent, parent->getLocalBounds()).getY();
    const auto shift = anchor->top - anchor->offset - visibleTop;

    if (shift == 0)
        return false;

    // The viewport keeps the list within its bounds.
    const auto before = getY();
    setTopLeftPosition (getX(), getY() - shift);
    return getY() != before;
}

void ProductListView::LayOutRows (int fromRow)
{
    auto top = fromRow > 0 && fromRow <= (int) rows.size() ? rows[(size_t) fromRow - 1].top + rows[(size_t) fromRow - 1].height : 0;

    for (auto r = (size_t) juce::jmax (0, fromRow); r < rows.size(); ++r)
    {
        rows[r].top = top;
        top += rows[r].height;
    }

    FitHeight();

    for (auto* tile : shownItems)
        if (auto found = rowOfProduct.find (tile->GetProduct()); found != rowOfProduct.end())
            PlaceTile (*tile, rows[(size_t) found->second]);
}

int ProductListView::TotalHeight() const
{
    return rows.empty() ? 0 : rows.back().top + rows.back().height;
}

void ProductListView::FitHeight()
{
    // Exactly the rows, and never less than the visible area, so an empty list fills it.
    auto parentHeight = getParentComponent() != nullptr ? getParentComponent()->getHeight() : 0;
    auto height = juce::jmax (parentHeight, TotalHeight());

    if (height != getHeight())
        setSize (getWidth(), height);
}

void ProductListView::PlaceTile (SingleProductItem& tile, const Row& row)
{
    tile.setBounds (0, row.top, getWidth(), row.height);
}

juce::Range<int> ProductListView::WantedArea() const
{
    auto visible = getLocalBounds();

    if (auto* parent = getParentComponent())
        visible = visible.getIntersection (getLocalArea (parent, parent->getLocalBounds()));
    else
        visible = visible.withHeight (juce::jmin (visible.getHeight(), unparentedHeight));

    return { visible.getY() - overscanPixels, visible.getBottom() + overscanPixels };
}

int ProductListView::RowAt (int y) const
{
    // The last row that starts at or above y.
    auto after = std::upper_bound (rows.begin(), rows.end(), y, [] (int value, const Row& row) { return value < row.top; });
    return juce::jmax (0, (int) (after - rows.begin()) - 1);
}

void ProductListView::UpdateVisibleTiles (bool refreshShown)
{
    std::vector<SingleProductItem*> refreshed;

    // Heights found while tiles are made or refreshed move the rows below, which can bring more
    // rows into the area: a few passes settle it.
    for (int pass = 0; pass < 8; ++pass)
    {
        auto area = WantedArea();
        auto first = 0, last = -1;

        if (! rows.empty() && ! area.isEmpty())
        {
            first = RowAt (area.getStart());
            last = RowAt (area.getEnd() - 1);
        }

        for (int i = shownItems.size(); --i >= 0;)
        {
            auto found = rowOfProduct.find (shownItems.getUnchecked (i)->GetProduct());

            if (found == rowOfProduct.end() || found->second < first || found->second > last)
                ParkTile (i);
        }

        auto heightsChanged = -1;

        for (auto r = first; r <= last; ++r)
        {
            auto& row = rows[(size_t) r];
            SingleProductItem* tile = nullptr;

            for (auto* shown : shownItems)
                if (shown->GetProduct() == row.product)
                    tile = shown;

            auto needsRefresh = refreshShown;

            if (tile == nullptr)
            {
                if ((tile = TakeSpareTile (row.product)) != nullptr)
                {
                    needsRefresh = true;
                }
                else
                {
                    tile = new SingleProductItem (row.product, this, getWidth());
                    refreshed.push_back (tile);
                }

                shownItems.add (tile);
                addAndMakeVisible (tile);
            }

            if (needsRefresh && std::find (refreshed.begin(), refreshed.end(), tile) == refreshed.end())
            {
                refreshed.push_back (tile);
                tile->setSize (getWidth(), SingleProductItem::normalHeight);
                tile->Refresh (false);
                tile->setSize (getWidth(), tile->IsStatusBarShowing() ? SingleProductItem::tallHeight : SingleProductItem::normalHeight);
            }

            if (tile->getHeight() != row.height)
            {
                row.height = tile->getHeight();

                if (heightsChanged < 0)
                    heightsChanged = r;
            }
        }

        if (heightsChanged < 0)
            break;

        LayOutRows (heightsChanged);
    }

    std::sort (shownItems.begin(), shownItems.end(), [this] (SingleProductItem* a, SingleProductItem* b)
    {
        return rowOfProduct[a->GetProduct()] < rowOfProduct[b->GetProduct()];
    });

    LayOutRows (0);
}

void ProductListView::ParkTile (int shownIndex)
{
    auto* tile = shownItems.removeAndReturn (shownIndex);
    removeChildComponent (tile);
    spareItems.add (tile);
}

SingleProductItem* ProductListView::TakeSpareTile (const VaskelProduct* product)
{
    for (int i = spareItems.size(); --i >= 0;)
        if (spareItems.getUnchecked (i)->GetProduct() == product)
            return spareItems.removeAndReturn (i);

    return nullptr;
}

void ProductListView::TrimSpareTiles()
{
    // A tile may be on the call stack below a callback that ends up here: delete none then.
    if (tileCallbackDepth > 0)
        return;

    while (spareItems.size() > maxSpareTiles)
        spareItems.remove (0);
}

SingleProductItem* ProductListView::FindTile (const VaskelProduct* product) const
{
    for (auto* list : { &shownItems, &spareItems })
        for (auto* tile : *list)
            if (tile->GetProduct() == product)
                return tile;

    return nullptr;
}

//==============================================================================
void ProductListView::TileHeightChanged (SingleProductItem& tile)
{
    if (updatingTiles || tile.getParentComponent() != this)
        return;

    auto found = rowOfProduct.find (tile.GetProduct());

    if (found == rowOfProduct.end())
        return;

    const juce::ScopedValueSetter<int> depth (tileCallbackDepth, tileCallbackDepth + 1);
    const juce::ScopedValueSetter<bool> guard (updatingTiles, true);
    const auto place = CurrentPlace();
    rows[(size_t) found->second].height = tile.getHeight();
    LayOutRows (found->second);
    KeepPlace (place);
    UpdateVisibleTiles (false);
}

bool ProductListView::FindItemBounds (const juce::String& productID, juce::Rectangle<int>& bounds) const
{
    // Rows keep plain pointers and no ids: the manager's index answers for the id, and a product
    // it no longer holds has no row worth scrolling to (its pointer is not touched).
    auto found = rowOfProduct.find (productsManager.FindProduct (productID));

    if (found == rowOfProduct.end())
        return false;

    auto& row = rows[(size_t) found->second];
    bounds = { 0, row.top, getWidth(), row.height };
    return true;
}

void ProductListView::ShowProductCloseUp (const ProductRecord& record)
{
    if (closeUpDialog == nullptr)
        closeUpDialog = std::make_unique<ProductCloseUpDlg> (GetStoreClient().GetCatalog(), &GetStoreClient());

    closeUpDialog->Show (this, record);
}

void ProductListView::ShowMenu (const juce::PopupMenu& menu, std::function<void (int)> onChosen)
{
    const juce::ScopedValueSetter<int> depth (tileCallbackDepth, tileCallbackDepth + 1);

    if (menuShower)
        menuShower (menu, std::move (onChosen));
}

//==============================================================================
juce::String ProductListView::GetEmptyListText() const
{
    if (! rows.empty() || hasShownProducts)
        return {};

    if (productsManager.IsScanning())
        return "Scanning...";

    if (GetStoreClient().IsLoggedIn())
        return GetStoreClient().HasUserProductsFailed() ? updateFailedText : "Updating...";

    return "[Offline]";
}

void ProductListView::paint (juce::Graphics& g)
{
    auto text = GetEmptyListText();

    if (text.isEmpty())
        return;

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 36.0f, juce::Font::bold));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void ProductListView::resized()
{
    if (updatingTiles)
        return;

    const juce::ScopedValueSetter<bool> guard (updatingTiles, true);
    LayOutRows (0);
    UpdateVisibleTiles (false);
}

void ProductListView::moved()
{
    // A scroll: the list's new place on the window is the one to keep. A move that comes with the
    // viewport's own (the viewport keeping the list within its bounds) is not, and the watcher
    // puts the list back where it was once the viewport has settled.
    if (viewAreaWatcher != nullptr && getTopLevelComponent() == watchedTopLevel && ViewTopOnWindow() == viewTopOnWindow)
        listTopOnWindow = viewTopOnWindow + getY();

    // The viewport scrolls by moving the list: rows coming into view get their tiles.
    if (updatingTiles)
        return;

    {
        const juce::ScopedValueSetter<bool> guard (updatingTiles, true);
        UpdateVisibleTiles (false);
    }

    TrimSpareTiles();
}

void ProductListView::parentSizeChanged()
{
    if (updatingTiles)
        return;

    {
        const juce::ScopedValueSetter<bool> guard (updatingTiles, true);
        LayOutRows (0);
        UpdateVisibleTiles (false);
    }

    TrimSpareTiles();
}

void ProductListView::parentHierarchyChanged()
{
    WatchViewArea();
}

void ProductListView::WatchViewArea()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
    {
        viewAreaWatcher.reset();
        watchedTopLevel = nullptr;
        return;
    }

    if (viewAreaWatcher == nullptr || viewAreaWatcher->getComponent() != parent)
        viewAreaWatcher = std::make_unique<ViewAreaWatcher> (*parent, *this);

    // In a new window, or in none, the place starts from where the list is now.
    watchedTopLevel = getTopLevelComponent();
    viewTopOnWindow = ViewTopOnWindow();
    listTopOnWindow = viewTopOnWindow + getY();
}

int ProductListView::ViewTopOnWindow() const
{
    auto* parent = getParentComponent();
    auto* top = getTopLevelComponent();
    return parent == nullptr || top == parent ? 0 : top->getLocalPoint (parent, juce::Point<int>()).y;
}

void ProductListView::ViewAreaMoved()
{
    if (getParentComponent() == nullptr)
        return;

    if (getTopLevelComponent() != watchedTopLevel)
    {
        WatchViewArea();
        return;
    }

    const auto viewTop = ViewTopOnWindow();

    if (viewTop == viewTopOnWindow)
        return;

    // The rows stay where they were on the window: the list moves against the viewport by as much
    // as the viewport moved, as far as it can scroll. A list at its top stays there and moves with
    // the viewport: kept on the window, its first rows would go under the bars above, at every
    // start (the window's first layout moves the viewport down) and whenever the progress strip
    // slides in.
    const auto wasAtTop = listTopOnWindow == viewTopOnWindow;
    viewTopOnWindow = viewTop;
    setTopLeftPosition (getX(), wasAtTop ? 0 : listTopOnWindow - viewTop);
    listTopOnWindow = viewTop + getY();
}

void ProductListView::actionListenerCallback (const juce::String&)
{
}

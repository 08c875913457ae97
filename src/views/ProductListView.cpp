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
    // The same products in the same order: only states changed, and the rows in view stay put.
    auto newView = productsManager.GetFilteredView();
    const auto place = newView == viewProducts ? CurrentPlace() : std::nullopt;
    viewProducts = std::move (newView);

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

std::optional<ProductListView::Place> ProductListView::CurrentPlace() const
{
    auto* parent = getParentComponent();

    if (parent == nullptr || rows.empty())
        return std::nullopt;

    const auto visibleTop = getLocalArea (parent, parent->getLocalBounds()).getY();

    if (visibleTop <= 0)
        return std::nullopt;

    auto r = (size_t) RowAt (visibleTop);

    if (rows[r].top < visibleTop && r + 1 < rows.size())
        ++r;

    return Place { rows[r].product, rows[r].top - visibleTop };
}

bool ProductListView::KeepPlace (const std::optional<Place>& place)
{
    auto* parent = getParentComponent();

    if (! place.has_value() || parent == nullptr)
        return false;

    auto found = rowOfProduct.find (place->product);

    if (found == rowOfProduct.end())
        return false;

    const auto visibleTop = getLocalArea (parent, parent->getLocalBounds()).getY();
    const auto shift = rows[(size_t) found->second].top - place->offset - visibleTop;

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

void ProductListView::actionListenerCallback (const juce::String&)
{
}

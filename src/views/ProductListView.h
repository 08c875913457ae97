#pragma once

#include "catalog/ProductRecord.h"
#include "views/ProductTileArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ProductCloseUpDlg;
class ProductsManager;
class SingleProductItem;
class VaskelProduct;
class ZTInternet;

/** The scrolling column of product tiles: one row per product of the products manager's
    filtered view, in the view's order, stacked from y = 0 without gaps. It sits in a
    juce::Viewport, which scrolls it.

    A view may hold thousands of products, so only the rows in and near the visible area have a
    tile; every row keeps its height (165, or 187 while its product downloads or installs), so the
    list is always exactly as high as its rows and FindItemBounds answers for every product of the
    view. A tile whose row leaves the visible area or whose product leaves the view is parked
    (no longer a child, not deleted) and comes back for the same product; the oldest parked tiles
    are deleted once there are more than a few screens of them.

    The rows in view keep their place on the window, whatever appears or goes above them, as far
    as the viewport can scroll: a row above them that grows or shrinks, rows that come into the
    view above them or leave it, or another order that leaves them together moves the list in
    its viewport by as much; so does the viewport itself moving on the window (a bar above it
    growing), so what is under the pointer stays there. Only a scroll moves them. A list at its
    very top stays there, its first row in sight: rows that come into the view, or the viewport
    moving on the window, leave it at its top.

    The list also owns the pictures the tiles share and the product close-up dialog.

    Threads: message thread only. UpdateItems copies the manager's view through
    ProductsManager::GetFilteredView (which takes the view's lock itself); the list holds no lock.
*/
class ProductListView : public juce::Component,
                        public juce::ActionListener
{
public:
    /** The manager's store client gives the tiles the login state, the cart and the catalog. */
    explicit ProductListView (ProductsManager& productsManager);
    ~ProductListView() override;

    /** Takes the manager's filtered view again: rows in its order, tiles reused per product. */
    void UpdateItems();

    /** Opens the close-up dialog (made once, then reused) for a catalog record. */
    void ShowProductCloseUp (const ProductRecord& record);

    /** The bounds of the row of the product with this id; false, and bounds untouched, when the
        view has no such product. */
    bool FindItemBounds (const juce::String& productID, juce::Rectangle<int>& bounds) const;

    //==============================================================================
    // What the tiles use.
    ProductsManager& GetProductsManager() const noexcept        { return productsManager; }
    ZTInternet& GetStoreClient() const noexcept;
    const ProductTileArtwork& GetArtwork() const noexcept       { return artwork; }

    /** A tile's height changed (its grow or shrink animation): the rows below move. */
    void TileHeightChanged (SingleProductItem& tile);

    /** Shows a popup menu for a tile; the callback gets the chosen id, 0 when dismissed. The
        default shows the program's popup menu asynchronously; tests answer for the user. */
    using MenuShower = std::function<void (const juce::PopupMenu&, std::function<void (int)>)>;
    void SetMenuShower (MenuShower shower)                      { menuShower = std::move (shower); }
    void ShowMenu (const juce::PopupMenu& menu, std::function<void (int)> onChosen);

    //==============================================================================
    // What the list holds, for the main component and for tests.
    const juce::Array<VaskelProduct*>& GetViewProducts() const noexcept     { return viewProducts; }
    int GetNumShownTiles() const noexcept                       { return shownItems.size(); }
    int GetNumLiveTiles() const noexcept                        { return shownItems.size() + spareItems.size(); }

    /** The tile of a product, shown or parked; null when it has none. */
    SingleProductItem* FindTile (const VaskelProduct* product) const;

    /** The text painted over an empty list, or empty when nothing is painted. */
    juce::String GetEmptyListText() const;

    /** What an empty list says once the library's fetch failed: nothing is on its way. */
    static inline const juce::String updateFailedText { "[Update Failed]" };

    ProductCloseUpDlg* GetCloseUpDialog() const noexcept        { return closeUpDialog.get(); }

    /** Parked tiles kept beyond those in use; older ones are deleted. */
    static constexpr int maxSpareTiles = 48;

    /** Rows within this distance of the visible area get tiles too, so scrolling by a little
        shows tiles that are ready. */
    static constexpr int overscanPixels = 400;

    /** Before the list is placed in its viewport, only rows this far from its top get tiles. */
    static constexpr int unparentedHeight = 4000;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void parentSizeChanged() override;
    void parentHierarchyChanged() override;
    void actionListenerCallback (const juce::String& message) override;

private:
    struct Row
    {
        VaskelProduct* product;
        int top, height;
    };

    /** A row in view: its product and how far below the top of the visible area it starts
        (less than 0 for the row that top cuts). */
    struct PlacedRow
    {
        const VaskelProduct* product = nullptr;
        int offset = 0;
    };

    /** Where the user is in the list: the rows in view, top first. Empty at the very top of the
        list or before the list has a viewport. */
    using Place = std::vector<PlacedRow>;

    Place CurrentPlace() const;

    /** Moves the list in its viewport so that the rows in view that are still in it stay as far
        below the visible top as they were: one of them is kept exactly, the first that starts in
        view and still has a neighbour of the place at about the distance it had (a row that
        moved elsewhere in the order has none). True when the list moved. */
    bool KeepPlace (const Place& place);

    /** The viewport or a component around it moved or changed size: the list moves against the
        viewport by as much as the viewport moved on its window. */
    void ViewAreaMoved();
    int ViewTopOnWindow() const;
    void WatchViewArea();

    class ViewAreaWatcher;

    void LayOutRows (int fromRow);
    void FitHeight();
    void UpdateVisibleTiles (bool refreshShown);
    void PlaceTile (SingleProductItem& tile, const Row& row);
    void ParkTile (int shownIndex);
    SingleProductItem* TakeSpareTile (const VaskelProduct* product);
    void TrimSpareTiles();
    juce::Range<int> WantedArea() const;
    int RowAt (int y) const;
    int TotalHeight() const;

    ProductsManager& productsManager;
    std::unique_ptr<ProductCloseUpDlg> closeUpDialog;
    juce::Array<VaskelProduct*> viewProducts;
    std::vector<Row> rows;
    std::unordered_map<const VaskelProduct*, int> rowOfProduct;
    juce::OwnedArray<SingleProductItem> shownItems, spareItems;
    bool hasShownProducts = false;
    bool updatingTiles = false;
    int tileCallbackDepth = 0;
    ProductTileArtwork artwork;
    MenuShower menuShower;

    // The list's place on the window, kept while the viewport moves on it (ViewAreaMoved).
    std::unique_ptr<ViewAreaWatcher> viewAreaWatcher;
    const juce::Component* watchedTopLevel = nullptr;
    int viewTopOnWindow = 0, listTopOnWindow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductListView)
};

/*
 * Orders products for the library's lists by a chain of tests, each deciding only when the two
 * items differ and otherwise passing on to the next, with the name as the last resort. Catalog
 * fields come from the item's record, while stage, cart, bound and install states are asked of the
 * product through askOnce and kept in the item. All comparators share firstWhen for yes-or-no
 * tests, and those that sort by time use laterFirst.
 */
#include "products/ProductComparators.h"

namespace
{
int nameAToZ (const ProductSortItem& a, const ProductSortItem& b)
{
    return ProductSortOrders::CompareNames (a.record.name, b.record.name);
}

/** -1 when only a holds, 1 when only b holds, 0 when both or neither. */
int firstWhen (bool a, bool b)
{
    return a == b ? 0 : (a ? -1 : 1);
}

int laterFirst (juce::int64 a, juce::int64 b)
{
    // Compared rather than subtracted, since a 64-bit difference may not fit the int result.
    return a == b ? 0 : (a > b ? -1 : 1);
}

juce::int64 installTime (const ProductSortItem& item)
{
    return item.InstallTime();
}

/** Orders 12 and 13 count a product as installed only when it is bound. */
bool boundAndInstalled (const ProductSortItem& item)
{
    return item.IsBound() && item.IsInstalled();
}

// Fills the optional on the first call and returns a reference into it, so the reference lives no
// longer than the item. The const getters write here without a lock.
template <typename Value, typename Ask>
const Value& askOnce (std::optional<Value>& kept, Ask&& ask)
{
    if (! kept)
        kept = ask();

    return *kept;
}
} // namespace

void ProductSortItem::AskStates() const
{
    // These three calls are enough: Shown brings the update, installed and install time answers
    // together.
    GetStage();
    Shown();
    IsBound();
}

int ProductSortItem::GetStage() const          { return askOnce (stage, [this] { return (int) product->GetStage(); }); }
bool ProductSortItem::IsInCart() const         { return askOnce (inCart, [this] { return product->IsInCart(); }); }
const VaskelProduct::ShownInstall& ProductSortItem::Shown() const
{
    return askOnce (shown, [this] { return product->GetShownInstall(); });
}

bool ProductSortItem::HasUpdate() const        { return Shown().hasUpdate; }
bool ProductSortItem::IsInstalled() const      { return Shown().installed; }
bool ProductSortItem::IsBound() const          { return askOnce (bound, [this] { return product->IsBound (false); }); }
juce::int64 ProductSortItem::InstallTime() const { return Shown().lastUpdated; }

int InCartSortComparator::compareElements (const ProductSortItem& a, const ProductSortItem& b)
{
    auto aInCart = a.IsInCart(), bInCart = b.IsInCart();

    if (auto r = firstWhen (aInCart, bInCart))
        return r;

    if (! aInCart && a.record.bOwnedByUser && b.record.bOwnedByUser && a.record.priceInUSCents != b.record.priceInUSCents)
        return a.record.priceInUSCents > b.record.priceInUSCents ? -1 : 1;

    return nameAToZ (a, b);
}

int HasUpdateSortComparator::compareElements (const ProductSortItem& a, const ProductSortItem& b)
{
    auto aUpdate = a.HasUpdate(), bUpdate = b.HasUpdate();

    if (auto r = firstWhen (aUpdate, bUpdate))
        return r;

    // Binding counts only when neither has an update; two items with updates go straight to their
    // names.
    if (! aUpdate)
        if (auto r = firstWhen (a.IsBound(), b.IsBound()))
            return r;

    return nameAToZ (a, b);
}

int UpdatesSortComparator::compareElements (const ProductSortItem& a, const ProductSortItem& b)
{
    const auto aStage = a.GetStage(), bStage = b.GetStage();

    // The list order is the ranking. With a downloading and b waiting to install, the second round
    // returns 1 and b goes first.
    for (auto stage : { CP_INSTALLING, CP_WAITING_TO_INSTALL, CP_DOWNLOADING, CP_WAITING_TO_DOWNLOAD })
    {
        auto aIn = aStage == stage;
        auto bIn = bStage == stage;

        if (auto r = firstWhen (aIn, bIn))
            return r;

        // firstWhen gave 0, so b is in this stage too, and the pair is settled here without
        // looking at updates.
        if (aIn)
        {
            if (auto r = laterFirst (installTime (a), installTime (b)))
                return r;

            return nameAToZ (a, b);
        }
    }

    // Neither item is in one of the four stages above; normal, scanning and both uninstall stages
    // are ranked together from here on.
    if (auto r = firstWhen (a.HasUpdate(), b.HasUpdate()))
        return r;

    if (auto r = firstWhen (a.IsInstalled(), b.IsInstalled()))
        return r;

    if (auto r = laterFirst (installTime (a), installTime (b)))
        return r;

    return nameAToZ (a, b);
}

int UninstallSortComparator::compareElements (const ProductSortItem& a, const ProductSortItem& b)
{
    auto aUninstalling = a.GetStage() == CP_UNINSTALLING;
    auto bUninstalling = b.GetStage() == CP_UNINSTALLING;

    if (auto r = firstWhen (aUninstalling, bUninstalling))
        return r;

    // Reached with neither or both uninstalling; only the former still needs the waiting test.
    if (! aUninstalling)
        if (auto r = firstWhen (a.GetStage() == CP_WAITING_TO_UNINSTALL, b.GetStage() == CP_WAITING_TO_UNINSTALL))
            return r;

    return nameAToZ (a, b);
}

int InstalledSortComparator::compareElements (const ProductSortItem& a, const ProductSortItem& b)
{
    if (auto r = firstWhen (boundAndInstalled (a), boundAndInstalled (b)))
        return r;

    if (auto r = laterFirst (installTime (a), installTime (b)))
        return r;

    return nameAToZ (a, b);
}

int NotInstalledFirstComparator::compareElements (const ProductSortItem& a, const ProductSortItem& b)
{
    // Negating both sides puts missing products first. This is not InstalledSortComparator
    // reversed: install time plays no part and names still run A to Z.
    if (auto r = firstWhen (! boundAndInstalled (a), ! boundAndInstalled (b)))
        return r;

    return nameAToZ (a, b);
}

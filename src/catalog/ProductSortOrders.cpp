#include "catalog/ProductSortOrders.h"

namespace ProductSortOrders
{
bool IsRecordOrder (int order) noexcept
{
    return order >= nameAToZ && order <= oldestFirst;
}

bool GoesBefore (int order, const ProductRecord& a, const ProductRecord& b)
{
    switch (order)
    {
        case nameAToZ:       return a.name.compareNatural (b.name, false) < 0;
        case nameZToA:       return b.name.compareNatural (a.name, false) < 0;
        case priceLowToHigh: return a.priceInUSCents < b.priceInUSCents;
        case priceHighToLow: return a.priceInUSCents > b.priceInUSCents;
        case newestFirst:    return a.publishedDate > b.publishedDate;
        case oldestFirst:    return a.publishedDate < b.publishedDate;
        default:             return false;
    }
}
} // namespace ProductSortOrders

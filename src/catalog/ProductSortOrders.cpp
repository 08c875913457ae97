#include "catalog/ProductSortOrders.h"

namespace ProductSortOrders
{
bool IsRecordOrder (int order) noexcept
{
    return order >= nameAToZ && order <= oldestFirst;
}
} // namespace ProductSortOrders

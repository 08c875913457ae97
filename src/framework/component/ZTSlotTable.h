#pragma once

#include <cstddef>
#include <type_traits>

/*  What the tables shared with modules have in common: the host table (ZTHost) and a control's
    callback table (ZTControlCallbacks) are each written as numbered rows, and modules built
    elsewhere reach an entry by its position alone. */
namespace zthost
{
/** What an entry that finds nothing to work on answers: 0, false, null or an empty value. */
template <typename Result>
Result nothing()
{
    if constexpr (! std::is_void_v<Result>)
        return Result {};
}

/** Whether a table's row numbers run 0, 1, 2 ... in order, so that each row's declaration
    sits at the position its number names. */
template <size_t count>
constexpr bool slotsRunWithoutGaps (const int (&numbers)[count])
{
    for (size_t i = 0; i < count; ++i)
        if (numbers[i] != (int) i)
            return false;

    return true;
}
} // namespace zthost

#include "catalog/CatalogFilter.h"

namespace
{
bool isExistingFilterFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

/** The first character's code point, a to z folded to upper case, reduced to a signed byte: the
    shape of the name-range test the views were designed around (a name starting with a letter
    beyond Latin-1 falls wherever its low byte lands). */
juce::int8 nameRangeKey (const juce::String& name)
{
    auto c = (juce::uint32) name[0];

    if (((c - 97u) & 0xffu) <= 25u)
        c -= 32u;

    return (juce::int8) (juce::uint8) (c & 0xffu);
}
} // namespace

bool CatalogFilter::Matches (const ProductRecord& r) const
{
    int enabled = 0, met = 0;

    auto check = [&] (bool isOn, bool holds)
    {
        if (isOn)
        {
            ++enabled;
            met += holds ? 1 : 0;
        }
    };

    check (useRating, minRating <= r.ratings && r.ratings < maxRating);
    check (usePrice, minPrice <= r.priceInUSCents && r.priceInUSCents < maxPrice);
    check (useOwned, r.bOwnedByUser == owned);
    check (useNotSoldIndividually, r.not_sold_individually == notSoldIndividually);
    check (useNeedsApproval, r.bNeedsApproval == needsApproval);
    check (useUnderDevelopment, r.bIsUnderDevelopment == underDevelopment);
    check (useInBeta, r.bIsInBeta == inBeta);

    if (mustHaveFile)
        check (true, isExistingFilterFile (r.filePath));

    if (useNameRange)
    {
        auto key = nameRangeKey (r.name);
        check (true, nameFrom <= key && key < nameTo);
    }

    check (useLocal, r.localProduct == local);
    check (useHidden, r.bHideProduct == hidden);
    check (useAcquiredSince, r.acquiredDate.toMilliseconds() >= acquiredSince);
    check (useOnSale, r.bIsOnSale == onSale);
    check (manufacturer.isNotEmpty(), r.manufacturer == manufacturer);
    check (productType.isNotEmpty(), r.productType == productType);
    check (useCategory, r.category.equalsIgnoreCase (category));

    return matchAny ? met >= 1 : met == enabled;
}

CatalogFilter CatalogFilter::OwnedItems()
{
    CatalogFilter filter;
    filter.useOwned = true;
    filter.owned = true;
    return filter;
}

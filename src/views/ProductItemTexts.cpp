/*
 * Turns plain product values into a tile's strings; the tests run in order and the first that
 * applies decides, and both version texts take their build part from WithBuild.
 */
#include "views/ProductItemTexts.h"

// The dollar sign matters in the last test: "$10.00" contains "0.00" but not "$0.00".
bool ProductItemTexts::IsFree (const juce::String& price)
{
    return price == "0.00" || price == "0" || price.contains ("$0.00");
}

juce::String ProductItemTexts::WithBuild (const juce::String& version, const juce::String& build, const juce::String& productID)
{
    if (productID == modularProductID)
        return version;

    // A missing build shows as a dash, as in "2.1.0 Build -".
    if (build.isEmpty() || build == "0")
        return version + " Build -";

    return version + " Build " + build;
}

juce::String ProductItemTexts::LatestVersion (const juce::String& version, const juce::String& build,
                                              const juce::String& productID, bool owned)
{
    if (! owned || version.isEmpty())
        return {};

    return "Latest Version: " + WithBuild (version, build, productID);
}

juce::String ProductItemTexts::InstalledVersion (const juce::String& version, const juce::String& build,
                                                 const juce::String& productID, bool owned, bool known)
{
    if (! owned)
        return "*Not Owned By This Account*";

    // Must come before the empty-version test, or an undetected product would read as not
    // installed.
    if (! known)
        return "Installed Version: Not Known Yet";

    if (version.isEmpty())
        return "(Not Installed)";

    return "Installed Version: " + WithBuild (version, build, productID);
}

juce::String ProductItemTexts::SaleEnd (juce::Time saleEnd, juce::Time now)
{
    // Truncation toward zero, not flooring: half a day after the end still counts as day 0.
    auto days = (juce::int64) ((double) (saleEnd - now).inMilliseconds() * 0.001 / 86400.0);

    // 12 hours past the end gives 0, 36 hours past gives -1.
    if (days < 0)
        return "(Sale Ended)";

    if (days == 0)
        return "(Sale Ends Today!)";

    if (days == 1)
        return "(Sale Ends Tomorrow!)";

    return "(Sale Ends In " + juce::String (days) + " Days)";
}

juce::String ProductItemTexts::ProgramName (const juce::String& path)
{
    // Cutting the folder first keeps a dot in a folder name out of the extension test; a file
    // "Synth.v2.exe" gives "Synth.v2".
    auto name = path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);

    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);

    return name;
}

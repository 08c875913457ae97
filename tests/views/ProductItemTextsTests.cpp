/*
 * Checks the texts made for a product's price, versions, sale end and program name. The tests run
 * tables of inputs through ProductItemTexts and compare the returned text or flag, so a new rule
 * is covered by one more row. They share no state, and the sale end test passes in its own current
 * time, so the results do not depend on the day they run.
 */
#include "views/ProductItemTexts.h"

#include <gtest/gtest.h>

TEST (ProductItemTexts, FreeOnlyForAZeroPriceWrittenAsTheStoreWritesIt)
{
    struct Case { const char* price; bool free; };
    // The price is matched as text, not as a number: "0.0" and " 0" are zero too and still not
    // free. "10.00" ends in "0.00", so a plain search for that text would give the wrong answer.
    const Case cases[] = {
        { "0.00", true }, { "x $0.00 y", true }, { "$0.00", true }, { "0", true },
        { "0.0", false }, { "$0", false }, { "", false }, { "10.00", false }, { "$10.00", false }, { " 0", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (ProductItemTexts::IsFree (c.price), c.free) << "\"" << c.price << "\"";
}

TEST (ProductItemTexts, VersionTextsByOwnershipInstallAndBuild)
{
    struct Case { const char* version; const char* build; const char* id; bool owned; const char* installed; const char* latest; };
    // Ownership is decided first, then an empty version, then the build: "0" and an empty build
    // both become "-", and id 154 drops the build part although a build of 7 is given.
    const Case cases[] = {
        { "2.1.0", "5",  "5001", true,  "Installed Version: 2.1.0 Build 5", "Latest Version: 2.1.0 Build 5" },
        { "2.1.0", "0",  "5001", true,  "Installed Version: 2.1.0 Build -", "Latest Version: 2.1.0 Build -" },
        { "2.1.0", "",   "5001", true,  "Installed Version: 2.1.0 Build -", "Latest Version: 2.1.0 Build -" },
        { "2.1.0", "7",  "154",  true,  "Installed Version: 2.1.0",         "Latest Version: 2.1.0" },
        { "",      "5",  "5001", true,  "(Not Installed)",                  "" },
        { "2.1.0", "5",  "5001", false, "*Not Owned By This Account*",      "" },
        { "",      "",   "5001", false, "*Not Owned By This Account*",      "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.version) + "/" + c.build + "/" + c.id + (c.owned ? " owned" : " not owned"));
        EXPECT_EQ (ProductItemTexts::InstalledVersion (c.version, c.build, c.id, c.owned), c.installed);
        EXPECT_EQ (ProductItemTexts::LatestVersion (c.version, c.build, c.id, c.owned), c.latest);
    }

    // Nothing known of the installed files yet (detection has not answered, and no earlier
    // answer was kept): said so, never "(Not Installed)".
    EXPECT_EQ (ProductItemTexts::InstalledVersion ("", "5", "5001", true, false), "Installed Version: Not Known Yet");
    EXPECT_EQ (ProductItemTexts::InstalledVersion ("", "5", "5001", false, false), "*Not Owned By This Account*");
}

TEST (ProductItemTexts, SaleEndCountsWholeDaysCutTowardZero)
{
    // JUCE counts months from 0, so this is noon on 10 June.
    auto now = juce::Time (2026, 5, 10, 12, 0);
    auto hours = [&] (double h) { return now + juce::RelativeTime::hours (h); };

    struct Case { double hoursToEnd; const char* text; };
    // The hours are divided by 24 and cut: 245 hours give 10 days, -12 hours give 0 and so still
    // today, -30 hours give -1, which is an ended sale.
    const Case cases[] = {
        { -30, "(Sale Ended)" },
        { -12, "(Sale Ends Today!)" },          // ended, but less than a day ago
        { 0, "(Sale Ends Today!)" },
        { 23.9, "(Sale Ends Today!)" },
        { 24, "(Sale Ends Tomorrow!)" },
        { 47.9, "(Sale Ends Tomorrow!)" },
        { 48, "(Sale Ends In 2 Days)" },
        { 24 * 10 + 5, "(Sale Ends In 10 Days)" },
    };

    for (auto& c : cases)
        EXPECT_EQ (ProductItemTexts::SaleEnd (hours (c.hoursToEnd), now), c.text) << c.hoursToEnd << " hours";
}

TEST (ProductItemTexts, ProgramNamesLoseFolderAndExtension)
{
    struct Case { const char* path; const char* name; };
    // The last dot of the file name is the one that cuts, so "Tidal Delay.v2.exe" keeps its ".v2".
    // Both kinds of slash separate folders.
    const Case cases[] = {
        { "C:\\Program Files\\Vaskel Audio\\Glasswing\\Glasswing.exe", "Glasswing" },
        { "/opt/Vaskel Audio/Tidal Delay/Tidal Delay.v2.exe", "Tidal Delay.v2" },
        { "C:\\Apps.d\\Mixer", "Mixer" },       // the dot before the last separator is no extension
        { "Plain", "Plain" },
    };

    for (auto& c : cases)
        EXPECT_EQ (ProductItemTexts::ProgramName (c.path), c.name);
}

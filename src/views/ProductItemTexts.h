#pragma once

#include <juce_core/juce_core.h>

/** The texts a product tile shows, worked out from plain values so that the rules can be read
    and checked apart from the tile. Pure functions; any thread. */
struct ProductItemTexts
{
    /** The store's own item without plug-in builds: its version texts carry no build. */
    static inline const juce::String modularProductID { "154" };

    /** A purchase price that means "free": exactly "0.00" or "0", or "$0.00" anywhere in it. */
    static bool IsFree (const juce::String& price);

    /** "Latest Version: 2.1.0 Build 5"; empty without a version or when the user does not own it. */
    static juce::String LatestVersion (const juce::String& version, const juce::String& build,
                                       const juce::String& productID, bool owned);

    /** "Installed Version: 2.1.0 Build 5", "(Not Installed)", or the not-owned notice; for an
        owned product of which nothing is known yet (known false: detection has not answered, and
        no earlier answer was kept), "Installed Version: Not Known Yet". */
    static juce::String InstalledVersion (const juce::String& version, const juce::String& build,
                                          const juce::String& productID, bool owned, bool known = true);

    /** "(Sale Ended)", "(Sale Ends Today!)", "(Sale Ends Tomorrow!)" or "(Sale Ends In N Days)",
        N being the whole days left, cut toward zero: a sale reads "today" from a day before its
        end until a day after it. */
    static juce::String SaleEnd (juce::Time saleEnd, juce::Time now);

    /** A standalone program's menu text: the file name without folder and extension, either
        separator counting as a folder separator. */
    static juce::String ProgramName (const juce::String& path);

private:
    static juce::String WithBuild (const juce::String& version, const juce::String& build, const juce::String& productID);
};

#pragma once

#include <juce_core/juce_core.h>

/** One item of the store as the program knows it: what the server says about it, plus what this
    computer knows (the build on disk, the downloaded file, partial download bytes).

    A plain value: copies share their texts and lists copy-on-write, so handing out whole records
    costs reference counts, not text copies. Records are identified and ordered by the numeric value
    of productID (see ProductIdComparator), never by comparing records themselves.

    Times are milliseconds since 1970 (UTC); 0 means "not set".
*/
struct ProductRecord
{
    juce::String productID;             ///< the store's ID as decimal text
    juce::String name;
    juce::String productType;           ///< "plugins", "presets", "software", "bundles", or kept as sent
    juce::String description;
    juce::String shortDescription;
    juce::String manufacturer;
    int manufacturerID = 0;
    juce::String url;
    juce::String help_url;
    int priceInUSCents = 0;             ///< 0 for a free item or when the server gives no price
    juce::String localizedDisplayPrice;
    juce::String price;
    juce::String marketingPrice;
    juce::String basePrice;
    float ratings = 5.0f;               ///< a product nobody rated yet shows full marks
    int num_reviews = 0;
    juce::String imageID;
    juce::String placeholder_id;
    juce::StringArray sounds;
    juce::StringArray keywords;
    bool bOwnedByUser = false;
    bool bIsUnderDevelopment = false;
    bool bIsInBeta = false;
    bool bNeedsApproval = false;
    bool bHideProduct = false;
    bool not_sold_individually = false;
    juce::String editURL;               ///< only for items in development, beta or testing; never cached
    int revisionNumber = 0;             ///< build of the file downloaded to this computer; 0 when none
    int revisionNumberOnServer = 0;
    int compatibleBuild = 0;            ///< the build this user is to download and install
    int apiLevel = 0;
    bool isNewProduct = false;
    juce::Time publishedDate;
    juce::Time acquiredDate;
    juce::Time downloadDate;
    juce::String release_build;
    juce::String metaTags;              ///< read from old cache files only
    juce::String serverCategory;
    bool bIsOnSale = false;
    juce::String saleName;
    juce::Time saleEndDate;
    bool bIsUpgradeForUser = false;
    bool localProduct = false;
    juce::String auxText;               ///< carried along for the views; the catalog neither fills nor stores it
    juce::String category;
    juce::String filePath;              ///< the downloaded file on this computer
    juce::StringArray relatedProducts;  ///< for a bundle: the IDs of its products
    juce::String downloadURL;
    juce::int64 download_size = 0;
    juce::int64 download_partial_bytes = 0;
};

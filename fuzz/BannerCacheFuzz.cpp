// The banner's cache of the last notifications ("notifications.xml" in the product's cache folder,
// a binary value tree) read by a banner made without the store client's list, as at start-up.
#include "StoreClient.h"

#include "views/BannerAd.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    olvane::fuzz::storeClient();
    const auto folder = juce::File (ZTPrefs::getInstance()->GetProductFolder ("Cache", false));
    olvane::fuzz::Environment::writeFile (folder.getChildFile (BannerAd::fileName), data, size);

    BannerAd banner (false);
    banner.setSize (300, 250);
    juce::Image canvas (juce::Image::ARGB, 300, 250, true);
    juce::Graphics g (canvas);
    banner.paintEntireComponent (g, false);
    return 0;
}

/** What a process does once, done before the first input so that its time is no input's: the
    store client made, and the banner's own drawings, which the first banner builds. A banner of an
    empty cache is made once. */
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static const uint8_t none[1] {};
    LLVMFuzzerTestOneInput (none, 0);
    return 0;
}

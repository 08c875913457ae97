// The store of decoded pictures keeps what someone uses, drops what only it holds, and lets
// everything go at JUCE's shutdown.
#include "services/ImageStore.h"

#include <gtest/gtest.h>

namespace ImageStore = olvane::services::ImageStore;

namespace
{
juce::Image picture()
{
    return juce::Image (juce::Image::ARGB, 4, 4, true);
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return a.isValid() && a.getPixelData() == b.getPixelData();
}
} // namespace

TEST (ImageStore, KeepsWhatIsUsedAndDropsWhatOnlyItHolds)
{
    const juce::int64 used = 0x5107e001, unused = 0x5107e002, replaced = 0x5107e003;

    auto held = picture();
    ImageStore::Add (held, used);
    ImageStore::Add (picture(), unused);   // nobody but the store holds it
    EXPECT_TRUE (ImageStore::Find (unused).isValid()) << "kept until another picture is added";

    auto first = picture();
    ImageStore::Add (first, replaced);
    EXPECT_TRUE (ImageStore::Find (unused).isNull());
    EXPECT_TRUE (sameImage (ImageStore::Find (used), held));

    auto second = picture();
    ImageStore::Add (second, replaced);   // the same key: the first goes, though still held
    EXPECT_TRUE (sameImage (ImageStore::Find (replaced), second));
    EXPECT_TRUE (sameImage (ImageStore::Find (used), held));

    ImageStore::Add (juce::Image(), 0x5107e005);
    EXPECT_TRUE (ImageStore::Find (0x5107e005).isNull());
}

TEST (ImageStore, LetsEverythingGoAtJuceShutdownAndStartsAgain)
{
    auto held = picture();
    ImageStore::Add (held, 0x5107e101);
    ASSERT_EQ (held.getReferenceCount(), 2);

    juce::DeletedAtShutdown::deleteAll();

    EXPECT_EQ (ImageStore::Size(), 0);
    EXPECT_EQ (held.getReferenceCount(), 1) << "the store's reference went with it";
    EXPECT_TRUE (ImageStore::Find (0x5107e101).isNull());

    ImageStore::Add (held, 0x5107e101);
    EXPECT_TRUE (sameImage (ImageStore::Find (0x5107e101), held));
}

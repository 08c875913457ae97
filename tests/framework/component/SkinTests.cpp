/*
 * Checks what a skin reads from its tree and which registry resources it holds meanwhile. Tests of
 * sizes, kinds and names load a bare tree without an id: the load returns false and holds nothing,
 * yet the contents can be queried. Tests of use counts run in the registry fixture, register the
 * builder's resources first and then load by id or tree. The rule they guard is that a load takes
 * one use of each registered resource and a release gives back exactly those.
 */
#include "RegistryFixture.h"

#include "framework/component/ZTSkin.h"

using namespace olvane::test;

namespace
{
    // Copies the characters without the terminating zero, so "n" gives a block of one byte.
    juce::MemoryBlock bytes (const char* text) { return { text, strlen (text) }; }

    using SkinTests = RegistryFixture;
} // namespace

TEST (ZTSkin, TheDefaultSizeComesFromTheFirstSpellingGiven)
{
    struct Case { std::vector<std::pair<const char*, const char*>> properties; int width, height; };

    // A usable pair wins over separate width and height, and an empty spelling gives way to the
    // next one. In a pair, quotes, spaces and trailing units are ignored and negatives pass, so "
    // 12px, -3" gives 12 and -3. Separate values are stricter: "64px", "-64" or a missing partner
    // turns both sizes into 0.
    const Case cases[] = {
        { { { "defaultSize", "120,80" } }, 120, 80 },
        { { { "defaultSize", "\"120\", \"80\"" } }, 120, 80 },
        { { { "defaultSize", " 12px, -3" } }, 12, -3 },
        { { { "defaultSize", "120" } }, 0, 0 },
        { { { "defaultSize", "1,2,3" } }, 0, 0 },
        { { { "defaultSize", "" }, { "DefaultSize", "30,40" } }, 30, 40 },
        { { { "defaultsize", "5,6" }, { "defaultWidth", "64" }, { "defaultHeight", "48" } }, 5, 6 },
        { { { "defaultWidth", "64" }, { "defaultHeight", "48" } }, 64, 48 },
        { { { "defaultWidth", "64px" }, { "defaultHeight", "48" } }, 0, 0 },
        { { { "defaultWidth", "64" } }, 0, 0 },
        { { { "defaultWidth", "-64" }, { "defaultHeight", "48" } }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own builder and skin, so no property or size carries over from the
        // case before.
        SkinBuilder builder ("sized", false);

        for (auto& [name, value] : c.properties)
            builder.setProperty (name, value);

        ZTSkin skin;
        // False means only that a tree without an id is not held; the size has been read all the
        // same.
        EXPECT_FALSE (skin.LoadFromValueTree (builder.getTree()));
        EXPECT_EQ (skin.GetDefaultWidth(), c.width) << c.properties.front().first << " " << c.properties.front().second;
        EXPECT_EQ (skin.GetDefaultHeight(), c.height) << c.properties.front().first << " " << c.properties.front().second;
    }
}

TEST (ZTSkin, ItemKindsByNameOrLeadingNumber)
{
    // Names match in any case, and otherwise a leading number counts: "2d" gives 2. Numbers such
    // as 7 and -1, and words that are not known, give 0.
    const std::pair<const char*, int> cases[] = {
        { "", 0 }, { "image", 1 }, { "IMAGE", 1 }, { "Color", 2 }, { "data", 3 }, { "audio", 4 },
        { "3", 3 }, { "4 ", 4 }, { "2d", 2 }, { "7", 0 }, { "-1", 0 }, { "colour", 0 }, { "picture", 0 },
    };

    SkinBuilder builder ("kinds", false);

    // Kind and text together make each item name unique: "image" becomes "i1image" and "IMAGE"
    // becomes "i1IMAGE", two items because names are matched by exact case.
    for (auto& [text, kind] : cases)
        builder.addPlainItem ("items", juce::String ("i") + juce::String (kind) + text, text, {});

    ZTSkin skin;
    skin.LoadFromValueTree (builder.getTree());

    for (auto& [text, kind] : cases)
        EXPECT_EQ (skin.GetSectionType ("items", juce::String ("i") + juce::String (kind) + text), kind) << text;

    // A missing item gives the same 0 as an unknown kind, so the kind alone does not show whether
    // an item exists.
    EXPECT_EQ (skin.GetSectionType ("items", "missing"), 0);
    EXPECT_EQ (skin.GetSectionType ("", ""), 0);
}

TEST (ZTSkin, SectionsAndItemsAreFoundByExactName)
{
    SkinBuilder builder ("knob", false);
    builder.addPlainItem ("knobBack", "normal", "color", "ff102030");
    // This item has an id that the registry does not hold, while the one above has no id at all.
    const auto topId = builder.addUnregisteredItem ("knobTop", "normal");

    ZTSkin skin;
    EXPECT_FALSE (skin.LoadFromValueTree (builder.getTree())) << "a tree without an id";
    EXPECT_FALSE (skin.HoldsTree());
    EXPECT_EQ (skin.GetName(), "knob");

    EXPECT_EQ (skin.GetNumSections(), 2);
    // Sections are numbered in the order they were added: knobBack is 0 and knobTop is 1.
    EXPECT_EQ (skin.FindSection ("knobTop"), 1);
    EXPECT_EQ (skin.FindSection ("KnobTop"), -1);
    EXPECT_EQ (skin.FindSection (""), -1);
    EXPECT_EQ (skin.GetSectionName (0), "knobBack");
    // Indexes past either end are answered with an empty name, no items or a null id, so callers
    // need no range check of their own.
    EXPECT_EQ (skin.GetSectionName (2), "");
    EXPECT_EQ (skin.GetNumSectionItems (1), 1);
    EXPECT_EQ (skin.GetNumSectionItems (-1), 0);

    EXPECT_EQ (skin.GetSectionData ("knobBack", "normal").toString(), "ff102030");
    EXPECT_TRUE (skin.GetSectionData ("knobBack", "Normal").isVoid());
    EXPECT_EQ (skin.GetSectionId ("knobTop", "normal"), topId);
    // The same item reached by position: section 1 is knobTop and its first item is "normal".
    EXPECT_EQ (skin.GetSectionItemId (1, 0), topId);
    EXPECT_TRUE (skin.GetSectionItemId (1, 1).isNull());
    EXPECT_TRUE (skin.GetSectionId ("knobBack", "normal").isNull()) << "an item without an id";
    EXPECT_EQ (skin.GetSectionProperty ("knobBack", "normal", "Type").toString(), "color");
    EXPECT_TRUE (skin.GetSectionProperty ("knobBack", "normal", "").isVoid());
    EXPECT_EQ (skin.GetProperty ("Name").toString(), "knob");
}

TEST_F (SkinTests, LoadingTakesOneUsePerRegisteredIdAndReleasingGivesThemBack)
{
    SkinBuilder builder ("button");
    builder.addItem ("button", "normal", "image", bytes ("n"));
    builder.addItem ("button", "hover", "image", bytes ("h"));
    const auto missing = builder.addUnregisteredItem ("button", "pushed");
    const auto skinId = builder.registerResources();
    const auto ids = builder.getResourceIds();

    // Counts are compared with this snapshot rather than with fixed numbers, so uses held by the
    // registry itself do not matter.
    const auto before = useCounts (ids);
    ZTSkin skin;
    ASSERT_TRUE (skin.LoadFromResourceId (skinId));
    EXPECT_TRUE (skin.HoldsTree());
    EXPECT_EQ (skin.GetId(), skinId);

    for (auto& [id, count] : useCounts (ids))
        EXPECT_EQ (count, before.at (id) + 1) << id;

    // Registered meanwhile, the missing item must not lose a use the skin never took.
    juce::ValueTree lateItem ("resources");
    juce::ValueTree r ("resource");
    r.setProperty ("id", missing.toString(), nullptr).setProperty ("type", 1, nullptr).setProperty ("data", bytes ("p"), nullptr);
    lateItem.appendChild (r, nullptr);
    // From here the registry knows the id that was unknown while the skin loaded.
    ResourceManager::LoadModuleResources (lateItem);

    skin.ReleaseResources();
    EXPECT_EQ (useCounts (ids), before);
    // Registering gave the late item a count of 1. A release that went through the ids in the
    // tree, instead of the uses really taken, would bring it down to 0.
    EXPECT_EQ (useCounts ({ missing }).begin()->second, 1);
    EXPECT_FALSE (skin.HoldsTree());
    EXPECT_EQ (skin.GetNumSections(), 0) << "no stale sections after a release";
    EXPECT_EQ (skin.GetName(), "button") << "the name stays";

    // A second release has nothing left to give back, so the counts must not sink below the
    // snapshot.
    skin.ReleaseResources();
    EXPECT_EQ (useCounts (ids), before);
}

TEST_F (SkinTests, AFailedLoadHoldsNothingAndLeavesTheCallersTreeAlone)
{
    SkinBuilder builder ("button");
    builder.addItem ("button", "normal", "image", bytes ("n"));
    builder.registerResources();
    const auto before = useCounts (builder.getResourceIds());

    ZTSkin skin;
    // Copying a ValueTree shares its contents, so if the skin emptied its own tree on release,
    // this one would be empty too.
    const auto tree = builder.getTree();
    ASSERT_TRUE (skin.LoadFromValueTree (tree));
    skin.ReleaseResources();
    EXPECT_EQ (tree.getNumChildren(), 1) << "the tree handed in is not emptied";
    EXPECT_EQ (tree.getProperty ("Name").toString(), "button");

    EXPECT_FALSE (skin.LoadFromResourceId (juce::Uuid())) << "an id nobody registered";
    EXPECT_FALSE (skin.LoadFromResourceId (builder.getResourceIds()[1])) << "a picture is no skin";
    EXPECT_FALSE (skin.HoldsTree());
    // The snapshot dates from before the first load, so this covers the successful load with its
    // release as well as both failed ones.
    EXPECT_EQ (useCounts (builder.getResourceIds()), before);
}

TEST_F (SkinTests, CollectedResourcesComeOnceInTheOrderFirstNamed)
{
    SkinBuilder builder ("button");
    const auto normal = builder.addItem ("button", "normal", "image", bytes ("n"));
    const auto hover = builder.addItem ("glow", "hover", "image", bytes ("h"));
    builder.addUnregisteredItem ("glow", "pushed");
    // Puts a copy of the button's item into the glow section, so one id is named twice. It has to
    // be a copy because a tree node can have only one parent.
    builder.getTree().getChildWithName ("Sections").getChildWithName ("glow")
        .appendChild (builder.getTree().getChildWithName ("Sections").getChildWithName ("button").getChild (0).createCopy()
                          .setProperty ("x", 1, nullptr), nullptr);
    const auto skinId = builder.registerResources();

    ZTSkin skin;
    juce::Array<DrovResource*> list;
    skin.CollectResources (list);
    EXPECT_TRUE (list.isEmpty()) << "nothing loaded";

    ASSERT_TRUE (skin.LoadFromResourceId (skinId));
    skin.CollectResources (list);
    // Collecting again into the same list must add nothing. With repeats let in, each call would
    // add the skin, normal, hover and normal once more, making eight entries instead of three.
    skin.CollectResources (list);

    ASSERT_EQ (list.size(), 3);
    // The skin's own resource comes before its items, and the unregistered item is left out.
    EXPECT_EQ (list[0]->GetId(), skinId);
    EXPECT_EQ (list[1]->GetId(), normal);
    EXPECT_EQ (list[2]->GetId(), hover);
}

TEST_F (SkinTests, TheProjectTestSkinsLoad)
{
    for (auto [folder, sections, width] : { std::tuple { "flat-button", 2, 40 }, { "flat-knob", 2, 48 } })
    {
        const auto builder = SkinBuilder::fromFolder (SkinBuilder::testSkinFolder (folder));
        ZTSkin skin;
        ASSERT_TRUE (skin.LoadFromResourceId (builder.registerResources())) << folder;
        EXPECT_EQ (skin.GetNumSections(), sections) << folder;
        EXPECT_EQ (skin.GetDefaultWidth(), width) << folder;

        const auto firstItem = skin.GetSectionItemId (0, 0);
        auto* picture = ResourceManager::FindResource (firstItem, false);
        // Stops this test before the pointer is used below, should the first item not be
        // registered.
        ASSERT_NE (picture, nullptr) << folder;
        // Decodes the bytes, so a registered item that holds no readable picture fails as well.
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (picture->GetData().getData(), picture->GetData().getSize()).isValid());
    }
}

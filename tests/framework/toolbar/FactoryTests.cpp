/*
 * Checks the factory that turns toolbar item ids into components and tells the toolbar which ids
 * to offer. The fixture builds a factory on a real core, and the tests ask it for single items
 * through make or for whole id lists through defaults and all. The lists are built anew at each
 * request, so a test can change the product flags or the standalone setting and ask again. What
 * the factory can create and what it lists are separate matters, and both are tested.
 */
#include "ToolbarTestSupport.h"

#include "framework/component/ZTCore.h"
#include "framework/toolbar/CustomGenericToolbarItem.h"
#include "framework/toolbar/CustomToolbarToggle.h"
#include "framework/toolbar/MIDIButton.h"
#include "framework/toolbar/ShoppingCartButton.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarPresetDisplay.h"
#include "framework/toolbar/ZTToolbarItemFactory.h"
#include "ui/DrawableCache.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
struct Factory : ::testing::Test
{
    // The members are already built when this body runs, and the destructor body runs before they
    // are destroyed, so the cache registration lies within the core's lifetime.
    Factory()  { DrawableCache::AddUser(); }
    ~Factory() override { DrawableCache::RemoveUser(); }

    juce::Array<int> defaults()
    {
        juce::Array<int> ids;
        factory.getDefaultItemSet (ids);
        return ids;
    }

    juce::Array<int> all()
    {
        juce::Array<int> ids;
        factory.getAllToolbarItemIds (ids);
        return ids;
    }

    PreferencesUser prefs;
    ProductSetup product;
    ZTCore core;
    // Holds a pointer to core, so it has to stay declared after it.
    ZTToolbarItemFactory factory { &core };
};

// The caller owns what createItem returns, so the item is wrapped at once and deleted with the
// test. An id the factory doesn't know gives an empty pointer.
std::unique_ptr<juce::ToolbarItemComponent> make (ZTToolbarItemFactory& f, int id)
{
    return std::unique_ptr<juce::ToolbarItemComponent> (f.createItem (id));
}
} // namespace

TEST_F (Factory, MakesTheClassAndNameOfEveryIdAndNothingOutsideTheTable)
{
    // These lie just outside the known ranges, such as 10501, one past the last module item. The
    // ids -1 and -3 are JUCE's own separator bar and flexible spacer, which the toolbar creates
    // without asking the factory.
    for (int id : { 0, 1, 2, 27, 9999, 10501, -1, -3 })
        EXPECT_EQ (make (factory, id), nullptr) << id;

    // The check is a dynamic_cast, so it also accepts a subclass of the named type. Module items
    // are expected to carry an empty name.
    struct Case { int id; const char* name; std::function<bool (juce::Component*)> is; };
    const Case cases[] = {
        { newPresetId,       "New Preset",        [] (auto* c) { return dynamic_cast<CustomToolbarButton*> (c) != nullptr; } },
        { loadPresetId,      "Load Preset",       [] (auto* c) { return dynamic_cast<CustomToolbarButton*> (c) != nullptr; } },
        { presetDisplayId,   "Preset",            [] (auto* c) { return dynamic_cast<ToolbarPresetDisplay*> (c) != nullptr; } },
        { midiLearnId,       "MIDI Learn",        [] (auto* c) { return dynamic_cast<MIDIButton*> (c) != nullptr; } },
        { showHideCablesId,  "Show/Hide Cables",  [] (auto* c) { return dynamic_cast<CustomToolbarToggle*> (c) != nullptr; } },
        { showCartId,        "Show Cart",         [] (auto* c) { auto* cart = dynamic_cast<ShoppingCartButton*> (c); return cart != nullptr && cart->itemCount == 0; } },
        { helpId,            "Help",              [] (auto* c) { return dynamic_cast<CustomToolbarButton*> (c) != nullptr; } },
        { convertPresetsId,  "Convert From Drovix Presets", [] (auto* c) { return dynamic_cast<CustomToolbarButton*> (c) != nullptr; } },
        { testId,            "Test",              [] (auto* c) { return dynamic_cast<CustomToolbarButton*> (c) != nullptr; } },
        { firstModuleItemId, "",                  [] (auto* c) { return dynamic_cast<CustomGenericToolbarItem*> (c) != nullptr; } },
        { lastModuleItemId,  "",                  [] (auto* c) { return dynamic_cast<CustomGenericToolbarItem*> (c) != nullptr; } },
    };

    for (auto& c : cases)
    {
        auto item = make (factory, c.id);
        ASSERT_NE (item, nullptr) << c.id;
        EXPECT_EQ (item->getItemId(), c.id);
        EXPECT_EQ (item->getButtonText(), c.name) << c.id;
        EXPECT_TRUE (c.is (item.get())) << c.id;
    }
}

TEST_F (Factory, ItemSizesFollowThePictureWidths)
{
    struct Case { int id; int preferred, minimum, maximum; };
    const Case cases[] = {
        { newPresetId, 70, 70, 70 }, { savePresetId, 64, 64, 64 }, { presetDisplayId, 275, 275, 275 },
        { nextPresetId, 27, 27, 27 }, { midiLearnId, 38, 38, 38 }, { helpId, 38, 38, 38 },
        { updateAvailableId, 131, 131, 131 }, { testId, 39, 39, 39 }, { showHideCablesId, 38, 38, 38 },
        { firstModuleItemId + 3, 250, 5, 250 },
    };

    for (auto& c : cases)
    {
        auto item = make (factory, c.id);
        int preferred = 0, minimum = 0, maximum = 0;
        ASSERT_TRUE (item->getToolbarItemSizes (37, false, preferred, minimum, maximum)) << c.id;
        EXPECT_EQ (juce::Array<int> ({ preferred, minimum, maximum }), juce::Array<int> ({ c.preferred, c.minimum, c.maximum })) << c.id;
        // The second argument says whether the toolbar is vertical, and items refuse that
        // orientation.
        EXPECT_FALSE (item->getToolbarItemSizes (37, true, preferred, minimum, maximum)) << c.id;
    }
}

TEST_F (Factory, ListsFollowTheProductFlagsAndTheStandaloneTest)
{
    product.setStandalone (true);
    EXPECT_EQ (defaults(), juce::Array<int> ({ 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 16, 20, 13, 23, -3 }));

    auto full = all();
    // The full list holds 24 fixed entries, ending with the flexible spacer -3 at index 23,
    // followed by 501 module ids that end at 10500.
    EXPECT_EQ (full.size(), 24 + 501);
    EXPECT_EQ (full.getFirst(), 3);
    EXPECT_EQ (full[23], -3);
    EXPECT_EQ (full.getLast(), 10500);

    product.flags().HasCables = true;
    product.flags().HasMidiInput = false;
    const auto cabled = defaults();
    // Cables bring in 17, 18 and 19, and two entries of the earlier list, 21 and 20, drop out.
    EXPECT_EQ (cabled, juce::Array<int> ({ 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 17, 18, 19, 13, 23, -3 }));
    // The flags shape only the default set here: 20 has left the defaults but can still be added
    // by hand from the full list.
    EXPECT_TRUE (all().contains (20));

    // Resets the flags first, so the cable and MIDI settings from above don't leak into this list.
    product.flags() = {};
    product.flags().HasPresets = false;
    product.flags().HasUndo = false;
    product.flags().HasZoom = false;
    product.flags().HasOversampling = false;
    EXPECT_EQ (defaults(), juce::Array<int> ({ 11, 14, 21, 16, 20, 23, -3 }));

    product.setStandalone (false);
    product.flags() = {};
    EXPECT_FALSE (defaults().contains (tempoId));
    // Unlike the flag check above, the standalone setting is expected to limit the full list too.
    EXPECT_FALSE (all().contains (tempoId));

    for (auto& list : { defaults(), all() })
        for (int id : { loadPresetId, convertPresetsId, testId })
            EXPECT_FALSE (list.contains (id)) << id;
}

} // namespace olvane::test

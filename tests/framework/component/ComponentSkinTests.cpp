#include "RegistryFixture.h"
#include "TestWidget.h"

#include "framework/component/ZTCore.h"
#include "support/AudioThread.h"
#include "support/UpdateQueue.h"

#include <set>

using namespace olvane::test;

namespace
{
    juce::MemoryBlock componentSkinBytes (const char* text) { return { text, strlen (text) }; }

    /** An instance with a module container that knows three skins by name. */
    struct ComponentSkins : RegistryFixture
    {
        ComponentSkins()
        {
            core.GetGuiManager()->SetContainer (&container);

            for (auto* name : { "plain", "dark", "light" })
            {
                // The bytes of knobBack differ from skin to skin, while those of shared are the
                // same in the three. With the skin itself that makes three resources per skin.
                SkinBuilder b (name);
                b.addItem ("knobBack", "normal", "image", componentSkinBytes (name));
                b.addItem ("shared", "normal", "image", componentSkinBytes ("shared"));
                container.table[name] = b.registerResources();
                builders.push_back (b);
            }
        }

        // Being declared after the core, the container is destroyed before it, so the core must
        // let go of it here.
        ~ComponentSkins() override { core.GetGuiManager()->SetContainer (nullptr); }

        std::vector<juce::Uuid> allIds() const
        {
            std::vector<juce::Uuid> ids;

            for (auto& b : builders)
                for (auto& id : b.getResourceIds())
                    ids.push_back (id);

            return ids;
        }

        ZTCore core;
        ContainerDouble container;
        std::vector<SkinBuilder> builders;
    };
} // namespace

TEST_F (ComponentSkins, ASkinIdLoadsAndAppliesOnceAndDestroyGivesItBack)
{
    const auto before = useCounts (allIds());
    TestWidget widget (&core);

    EXPECT_TRUE (widget.SetSkinId (container.table["dark"]));
    EXPECT_TRUE (widget.IsSkinLoaded());
    EXPECT_TRUE (widget.SetSkinId (container.table["dark"])) << "the same id again";
    EXPECT_EQ (widget.appliedSkins, juce::StringArray ("dark"));
    EXPECT_EQ (widget.appliedSections, 2);

    // A default-made Uuid is random, so it is not registered. The failed call also drops the dark
    // skin that was loaded, without applying anything in its place.
    EXPECT_FALSE (widget.SetSkinId (juce::Uuid())) << "an id the registry does not know";
    EXPECT_FALSE (widget.IsSkinLoaded());
    EXPECT_EQ (widget.appliedSkins.size(), 1);

    widget.SetSkinId (container.table["light"]);
    widget.Destroy();
    EXPECT_FALSE (widget.IsSkinLoaded());
    // Covers dark as well, which was left behind earlier, not just the light skin that Destroy
    // releases.
    EXPECT_EQ (useCounts (allIds()), before);
}

TEST_F (ComponentSkins, SkinNamesThemesAndTheirFallBack)
{
    TestWidget widget (&core);

    widget.SetSkinName ("missing");
    EXPECT_EQ (widget.GetSkinName(), "");
    EXPECT_EQ (container.lookups, juce::StringArray ("missing/TestWidget")) << "looked up under the widget's type";

    widget.SetSkinName ("plain");
    widget.SetSkinName ("plain");
    EXPECT_EQ (widget.appliedSkins, juce::StringArray ("plain")) << "the name in use, loaded: nothing";
    EXPECT_EQ (widget.GetDefaultSkinName(), "plain");

    // Once unloaded, the shortcut for a name already in use no longer applies.
    widget.ReleaseSkin();
    widget.SetSkinName ("plain");
    EXPECT_EQ (widget.appliedSkins.size(), 2) << "the same name, not loaded: loaded again";

    widget.SetThemeSkin ("Night", "dark");
    widget.ApplyTheme ("Night");
    EXPECT_EQ (widget.GetSkinName(), "dark");
    EXPECT_EQ (widget.GetDefaultSkinName(), "plain") << "the first name stays the default";

    widget.ApplyTheme ("Day");
    EXPECT_EQ (widget.GetSkinName(), "plain") << "a theme without an entry falls back to the default";
    EXPECT_EQ (widget.appliedSkins, juce::StringArray ({ "plain", "plain", "dark", "plain" }));

    // Clears the default along with the theme entries, so Night finds neither an entry nor a name
    // to fall back to.
    widget.ClearThemeSkins();
    widget.ApplyTheme ("Night");
    EXPECT_EQ (widget.appliedSkins.size(), 4) << "no theme skins and no default: nothing";
}

TEST_F (ComponentSkins, CollectedResourcesIncludeThemeSkinsOnce)
{
    const auto before = useCounts (allIds());
    TestWidget widget (&core);
    widget.SetSkinName ("plain");
    widget.SetThemeSkin ("Night", "dark");
    widget.SetThemeSkin ("Also night", "dark");
    // A theme whose skin cannot be found adds nothing to the list.
    widget.SetThemeSkin ("Broken", "missing");

    juce::Array<DrovResource*> list;
    widget.CollectResources (list);

    std::set<juce::String> collected;
    for (auto* r : list)
        collected.insert (r->GetId().toString());

    // plain's three, then dark's three once although two themes name it.
    EXPECT_EQ (list.size(), 6);
    // A resource listed twice would make the set smaller than the list.
    EXPECT_EQ (collected.size(), (size_t) list.size());
    EXPECT_EQ (list[0]->GetId(), container.table["plain"]);

    widget.Destroy();
    EXPECT_EQ (useCounts (allIds()), before) << "the theme skins read for collecting hold nothing";
}

TEST_F (ComponentSkins, ASkinSetOnTheAudioThreadLoadsOnTheNextDrain)
{
    TestWidget widget (&core);
    bool answer = false;

    AudioThread::run ([&] { answer = widget.SetSkinId (container.table["light"]); });

    // True says only that the request was taken; loading and applying wait until the update queue
    // is drained.
    EXPECT_TRUE (answer);
    EXPECT_TRUE (widget.appliedSkins.isEmpty());

    drainUpdates (core);
    EXPECT_EQ (widget.appliedSkins, juce::StringArray ("light"));
    EXPECT_TRUE (widget.IsSkinLoaded());
}

TEST_F (ComponentSkins, AResourceWhoseTreeHasNoIdIsNeverApplied)
{
    SkinBuilder noId ("anonymous", false);
    noId.addItem ("knobBack", "normal", "image", componentSkinBytes ("x"));
    noId.registerResources();

    // The skin's bytes are registered once more by hand under a known id, so SetSkinId can find
    // the resource although the tree inside it carries none.
    juce::ValueTree list ("resources");
    juce::ValueTree r ("resource");
    const juce::Uuid resourceId;
    r.setProperty ("id", resourceId.toString(), nullptr).setProperty ("type", 4, nullptr)
     .setProperty ("data", noId.getSkinBytes(), nullptr);
    list.appendChild (r, nullptr);
    ResourceManager::LoadModuleResources (list);

    TestWidget widget (&core);
    ASSERT_TRUE (widget.SetSkinId (container.table["plain"]));
    EXPECT_FALSE (widget.SetSkinId (resourceId));
    EXPECT_FALSE (widget.IsSkinLoaded());
    EXPECT_EQ (widget.appliedSkins, juce::StringArray ("plain")) << "no skin applied on stale sections";
    // plain has two sections and the anonymous skin one, so 1 shows that the new tree replaced the
    // old sections even though it was not applied.
    EXPECT_EQ (widget.GetSkin().GetNumSections(), 1) << "what the tree without an id holds is read";
}

/*
 * Tests the instance's ModuleResources without opening a library, mostly with trees built in
 * memory. Theme names, the look-up from names to ids and the holding of resources are each fed in
 * directly and read back through the getters or the static registry. The last test goes through a
 * real file, to show that damaged bytes are refused and leave nothing held.
 */
#include "framework/host/ModuleFixture.h"

#include "framework/component/RegistryFixture.h"
#include "support/CapturingLogger.h"
#include "support/HostileValueTrees.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
struct ModuleResourcesTest : RegistryFixture
{
    ModuleInstance instance;
    // A reference into instance, so instance must stay declared above it.
    ModuleResources& resources = instance.resources;

    // Builds the "info" tree that ReadThemes takes. Only the theme names vary between calls. The
    // control part always maps _MODULE_ to "darkPanel" for Dark, so whether it is kept depends on
    // the names alone.
    static juce::ValueTree themeInfo (std::initializer_list<std::pair<const char*, const char*>> names)
    {
        juce::ValueTree info ("info"), themeNames ("themeNames"), controlThemes ("controlThemes");
        juce::ValueTree moduleNode ("_MODULE_");

        for (const auto& [property, value] : names)
            themeNames.setProperty (property, value, nullptr);

        moduleNode.setProperty ("Dark", "darkPanel", nullptr);
        controlThemes.appendChild (moduleNode, nullptr);
        info.appendChild (themeNames, nullptr);
        info.appendChild (controlThemes, nullptr);
        return info;
    }
};
} // namespace

TEST_F (ModuleResourcesTest, ThemeNamesStopAtTheFirstGapAndDropBlankNames)
{
    // There is no name1, so reading stops after Dark and name2 is not reached. That leaves one
    // theme, and the indexes 1 and -1 are both out of range and give an empty name.
    resources.ReadThemes (themeInfo ({ { "name0", "Dark" }, { "name2", "Light" }, { "default_theme", "Dark" } }));
    EXPECT_EQ (resources.GetThemeNames(), juce::StringArray ({ "Dark" }));
    EXPECT_EQ (resources.GetDefaultTheme(), "Dark");
    EXPECT_TRUE (resources.GetControlThemes().isValid());
    EXPECT_EQ (resources.GetThemeName (1), "");
    EXPECT_EQ (resources.GetThemeName (-1), "");

    ModuleInstance blank;
    // A name of spaces counts as no name. With no theme left, the control themes are not kept
    // either, although the tree brought them.
    blank.resources.ReadThemes (themeInfo ({ { "name0", "   " } }));
    EXPECT_EQ (blank.resources.GetThemeCount(), 0);
    EXPECT_FALSE (blank.resources.GetControlThemes().isValid());
}

// Item names match in any case, while "Knob" does not find the section "knob". An empty section
// name searches across sections, which is how "LOGO" reaches the image. Text that is not a valid
// id gives the null id, the same answer as for an unknown name.
TEST_F (ModuleResourcesTest, LookupIgnoresTheItemsCaseButNotTheSections)
{
    const juce::Uuid knob, image;
    juce::ValueTree lookup ("resourceLookup"), knobSection ("knob"), imageSection ("image");
    knobSection.setProperty ("BigKnob", knob.toString(), nullptr);
    imageSection.setProperty ("Logo", image.toString(), nullptr);
    imageSection.setProperty ("Broken", "not-an-id", nullptr);
    lookup.appendChild (knobSection, nullptr);
    lookup.appendChild (imageSection, nullptr);

    EXPECT_TRUE (resources.ReadResourceLookup (lookup));

    const struct { const char* item; const char* section; juce::Uuid expected; } rows[] = {
        { "BigKnob", "knob", knob },
        { "bigknob", "knob", knob },
        { "BigKnob", "Knob", juce::Uuid::null() },
        { "BigKnob", "image", juce::Uuid::null() },
        { "Logo", "", image },
        { "LOGO", "", image },
        { "Missing", "", juce::Uuid::null() },
        { "Broken", "image", juce::Uuid::null() },
    };

    for (const auto& row : rows)
        EXPECT_EQ (resources.LookupResource (row.item, row.section), row.expected) << row.item << " in " << row.section;

    EXPECT_EQ (resources.LookupItemName (knob.toString(), "knob"), "BigKnob");
    // An empty look-up returns false and also clears what was read before, so BigKnob can no
    // longer be found.
    EXPECT_FALSE (resources.ReadResourceLookup (juce::ValueTree ("resourceLookup")));
    EXPECT_TRUE (resources.LookupResource ("BigKnob", "knob").isNull());
}

TEST_F (ModuleResourcesTest, ModuleResourcesAreHeldOnceAndGivenBackOnce)
{
    SkinBuilder skin ("panel");
    skin.addItem ("module", "background", "image", juce::MemoryBlock ("png", 3));
    resources.LoadModuleResources (skin.makeResourceList());
    EXPECT_EQ (resources.GetModuleResourceIds().size(), 2);

    for (const auto& id : skin.getResourceIds())
        EXPECT_NE (ResourceManager::FindResource (id, false), nullptr);

    resources.ReleaseAllModuleResources();
    // The second release must change nothing. Giving back the same ids twice would upset the
    // registry's count of who still holds them.
    resources.ReleaseAllModuleResources();

    for (const auto& id : skin.getResourceIds())
        EXPECT_EQ (ResourceManager::FindResource (id, false), nullptr);
}

TEST_F (ModuleResourcesTest, ADamagedResourceFileIsRefusedBeforeJuceReadsIt)
{
    juce::TemporaryFile file;

    for (const auto& hostile : hostileValueTrees ("module"))
    {
        SCOPED_TRACE (hostile.shape);
        // A new logger for each shape, so that the refusal line must come from this round and not
        // from an earlier one.
        CapturingLogger log;
        ASSERT_TRUE (file.getFile().replaceWithData (hostile.bytes.getData(), hostile.bytes.getSize()));

        EXPECT_FALSE (resources.LoadModuleFromFile (file.getFile().getFullPathName()));
        EXPECT_TRUE (log.contains ("Refused a damaged value tree: " + file.getFile().getFullPathName()));
        EXPECT_EQ (resources.GetModuleResourceIds().size(), 0);
    }
}

} // namespace olvane::test

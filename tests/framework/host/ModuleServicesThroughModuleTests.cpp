// The module services as a module built apart reaches them: the test module, opened with dlopen,
// calls the host's slots with values made by its own copy of JUCE.
#include "ServicesInstance.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace olvane::test
{
namespace
{
// Opens the test module, finds its helper functions by name and creates a module on the instance's
// host. Calls then start inside the library and enter the host from there, and the instance sends
// its events back to that module.
struct ThroughModuleTest : ::testing::Test
{
    using CallHost = int (*) (ZTHost*, const char*, const char*, int, int, int);

    ThroughModuleTest()
    {
        EXPECT_TRUE (library.open (OLVANE_TEST_MODULE));
        callHost = reinterpret_cast<CallHost> (library.getFunction ("OlvaneTestModule_CallHost"));
        calls = reinterpret_cast<const char* (*)()> (library.getFunction ("OlvaneTestModule_Calls"));
        reset = reinterpret_cast<void (*)()> (library.getFunction ("OlvaneTestModule_Reset"));
        auto getModule = reinterpret_cast<ZTGetModuleFunction> (library.getFunction ("GetModule"));
        // Clears the record before the module is made, so calls left from an earlier test cannot
        // satisfy a check in this one.
        reset();

        module.reset (getModule (&instance.host));
        instance.externalModule = module.get();
    }

    ~ThroughModuleTest() override
    {
        // The instance is declared before the module and so outlives it. Its pointer has to be
        // cleared before the module is deleted, and the module must go while the library holding
        // its code is still open.
        instance.externalModule = nullptr;
        module.reset();
        reset();
    }

    // The operation text picks the host slot, with a suffix such as ".int" where the value's kind
    // matters. The result is always an int, so other kinds are reported by a number, such as the
    // length of a string.
    int call (const char* operation, const char* text, int a = 0, int b = 0, int c = 0)
    {
        return callHost (&instance.host, operation, text, a, b, c);
    }

    // Must come before instance, whose initialiser already uses the path.
    juce::TemporaryFile folderHolder;
    ServicesInstance instance { folderHolder.getFile() };
    juce::DynamicLibrary library;
    CallHost callHost = nullptr;
    const char* (*calls)() = nullptr;
    void (*reset)() = nullptr;
    std::unique_ptr<ZTModule> module;
};
} // namespace

TEST_F (ThroughModuleTest, PluginPropertiesKeepTheModulesValuesAndTellItOfOtherWriters)
{
    call ("SetPluginProperty.int", "count", 42);
    call ("SetPluginProperty.string", "label");
    call ("SetPluginProperty.array", "list");
    call ("SetPluginPropertyData", "bytes", 3);

    EXPECT_EQ (call ("GetPluginProperty.int", "count"), 42);
    // The module stored "label-value" under this name, so 11 is expected.
    EXPECT_EQ (call ("GetPluginProperty.length", "label"), (int) juce::String ("label-value").length());
    EXPECT_EQ (call ("HasPluginProperty", "list"), 1);
    // An array cannot be kept as a value: the name exists, but reading it gives void.
    EXPECT_TRUE (instance.properties.GetPluginProperty ("list").isVoid());
    EXPECT_EQ (call ("GetPluginPropertyDataSize", "bytes"), 3);
    EXPECT_EQ (call ("HasPluginProperty", "COUNT"), 0);

    // Another instance writes: the module hears event 49 on the next check.
    ServicesInstance other (folderHolder.getFile());
    other.host.SetPluginProperty ("theirs", juce::var (1));
    EXPECT_TRUE (instance.properties.CheckPluginPropertiesChanged());
    EXPECT_TRUE (juce::String (calls()).contains ("HandleEvent descriptor=null code=49 value=0"));
    // The module's own value survives the re-read, so the other instance added to the shared file
    // and did not overwrite it.
    EXPECT_EQ (call ("GetPluginProperty.int", "count"), 42);

    folderHolder.getFile().deleteRecursively();
}

TEST_F (ThroughModuleTest, AMenuFromTheModulesTextsAnswersThePosition)
{
    // The answer has to be arranged first, because ShowPopupMenu returns the choice. Menu ids
    // start at 1 but the module gets a position from 0, so Save, with id 2, comes back as 1. The
    // {{File}} prefix puts an item into that submenu.
    instance.menus->ChooseText ("Save");
    EXPECT_EQ (call ("ShowPopupMenu", "{{File}}Open|{{File}}Save|Quit", -1, 0), 1);
    EXPECT_EQ (instance.menus->lastMenu, "File>[Open#1, Save#2], Quit#3");
}

TEST_F (ThroughModuleTest, LayoutsAndContainersDrivenByTheModule)
{
    auto& a = instance.addWidget ({ 0, 0, 10, 10 });
    auto& b = instance.addWidget ({ 0, 0, 10, 10 });

    // The container is created through the host and named by its id from then on, and that id also
    // serves as a component in the layout. Widget b is put only into the container's group, never
    // into the layout directly.
    const int pages = call ("ComponentContainerCreate", "pages");
    ASSERT_GT (pages, 0);
    call ("ComponentContainerAddGroup", "one", pages);
    call ("ComponentContainerAddToGroup", "one", pages, b.GetId());

    call ("LayoutCreate", "Main", 400, 300);
    // "main" finds the layout created as "Main", while an unknown layout gives 0.
    EXPECT_EQ (call ("LayoutAddComponent", "main", a.GetId(), 7, 8), 1);
    EXPECT_EQ (call ("LayoutAddComponent", "main", pages, 0, 0), 1);
    EXPECT_EQ (call ("LayoutAddComponent", "nowhere", a.GetId(), 0, 0), 0);
    call ("LayoutSelect", "Main");

    // The new position is waited for while messages are pumped, not expected as soon as
    // LayoutSelect returns.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return a.getPosition() == juce::Point<int> (7, 8); }));
    call ("ComponentContainerShowGroup", "one", pages);
    EXPECT_TRUE (a.isVisible());
    EXPECT_TRUE (b.isVisible());
    EXPECT_EQ (instance.container.getWidth(), 400);

    call ("ComponentDelete", nullptr, pages);
    EXPECT_EQ (instance.FindComponent (pages), nullptr);
}

} // namespace olvane::test

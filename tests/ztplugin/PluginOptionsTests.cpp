// The processor as the plug-in makes it in every format: with the plug-in's own options, so with
// the product's loading scene over an empty module container and the product's status strip along
// the window's bottom, and with the stored tooltip delay.
#include "framework/plugin/EditorOnScreenFixture.h"

#include "../dialogs/WindowManagerCheck.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/presets/PresetManager.h"
#include "store/ZTInternet.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "views/WebStatusNoticeWindow.h"
#include "ztplugin/EightiesPlaceholder.h"
#include "ztplugin/PluginOptions.h"

namespace olvane::test
{
struct PluginOptionsTest : EditorOnScreenFixture
{
    ZtpluginAudioProcessor& start() { return makeProcessor (MakePluginOptions()); }

    static GuiManager& gui (ZtpluginAudioProcessor& processor) { return *processor.GetCore()->GetGuiManager(); }

    /** True once the scene has drawn at least one more frame. */
    static bool sceneMoves (EightiesAnimation& scene)
    {
        const auto phase = scene.GetStarsPhase();
        return EventRecorder::pumpUntil ([&] { return scene.GetStarsPhase() > phase; }, 2000);
    }
};

TEST_F (PluginOptionsTest, TheLoadingSceneMovesUntilTheModuleRunsAndShowsWhetherTheStoreSignsIn)
{
    // The preferences name no module: the instance starts empty.
    auto& processor = start();
    ASSERT_EQ (processor.GetModule(), nullptr);
    auto* container = processor.GetCore()->GetContainer();
    auto* placeholder = dynamic_cast<EightiesPlaceholder*> (container->GetPlaceholder());
    ASSERT_NE (placeholder, nullptr) << "the plug-in's options make the scene";
    EXPECT_EQ (placeholder->getBounds(), container->getLocalBounds());

    auto& scene = placeholder->GetScene();
    EXPECT_TRUE (placeholder->IsStartedForGood());
    EXPECT_TRUE (scene.AreDrawablesLoaded());
    EXPECT_EQ (scene.getBounds(), placeholder->getLocalBounds());
    EXPECT_TRUE (sceneMoves (scene));

    // Whatever the store says, the scene keeps moving; busy follows the sign-in.
    struct Step { const char* event; bool busy; };
    const Step steps[] = { { "logging_in", true }, { "login_failed", false }, { "verifying_login", true }, { "login_failed", false } };

    for (const auto& step : steps)
    {
        ZTInternet::getInstance()->sendActionMessage (step.event);
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return placeholder->IsBusy() == step.busy; })) << step.event;
        EXPECT_TRUE (sceneMoves (scene)) << step.event;
    }

    // The module's files are found: once it runs the scene is gone.
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->pluginFileLocation = OLVANE_TEST_MODULE;
    options->pluginResourceFileLocation = OLVANE_TEST_MODULE_RESOURCE;
    ASSERT_TRUE (processor.LoadPluginModule()) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (container->GetPlaceholder(), nullptr);
}
} // namespace olvane::test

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
#include "support/StoreServer.h"
#include "views/WebStatusNoticeWindow.h"
#include "ztplugin/EightiesPlaceholder.h"
#include "ztplugin/PluginOptions.h"

namespace olvane::test
{
struct PluginOptionsTest : EditorOnScreenFixture
{
    ZtpluginAudioProcessor& start() { return makeProcessor (MakePluginOptions()); }

    static GuiManager& gui (ZtpluginAudioProcessor& processor) { return *processor.GetCore()->GetGuiManager(); }

    /** Opens the editor of an instance on the test module, with the store client the one of
        server, and signs in to it with the demo account; storeEvents hears the store from before
        the sign-in on (the caller takes it off again). strip: the editor's status strip. */
    void signInOnTheStore (const StoreServerFixture& server, EventRecorder& storeEvents, WebStatusNoticeWindow*& strip)
    {
        ZTInternet::addReference();
        ZTInternet::releaseReference();
        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);

        useTestModule();
        auto& processor = start();
        ASSERT_TRUE (openEditor (processor));
        strip = dynamic_cast<WebStatusNoticeWindow*> (gui (processor).GetNoticeWindow());
        ASSERT_NE (strip, nullptr);

        auto* store = ZTInternet::getInstance();
        store->addActionListener (&storeEvents);
        store->Login ({}, StoreServerFixture::demoEmail, StoreServerFixture::demoPassword);
    }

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

TEST_F (PluginOptionsTest, TheStoredTooltipDelayHoldsTheKnobsBubbleFromTheStart)
{
    // Each start reads what the last one stored when it went (the Interface page stores it as
    // the user moves the slider); a delay beyond the page's range is the default.
    struct Start { int storedBefore, applied; };
    const Start starts[] = { { ZTPrefsOptions::defaultTooltipDelayMils, 700 }, { 250, 250 }, { 2000, 2000 },
                             { 5, 700 }, { -50, 700 }, { 100000, 700 } };
    useTestModule();
    module.setScript ("demo", "on");

    for (const auto& s : starts)
    {
        if (! processors.empty())
        {
            ZTPrefs::GetInterfaceOptions()->tooltipDelayMils = s.storedBefore;
            processors.clear();
        }

        auto& processor = start();
        auto* knob = processor.GetCore()->GetContainer()->FindComponentByName ("gain");
        ASSERT_NE (knob, nullptr);

        // The mouse rests on the knob: its bubble waits for the delay.
        auto& bubbles = gui (processor).GetToolTipManager();
        gui (processor).ComponentHovered (knob);
        ASSERT_EQ (bubbles.GetHovered(), knob);
        EXPECT_EQ (bubbles.getTimerInterval (ZTToolTipManager::hoverTimerId), s.applied) << "stored " << s.storedBefore;
    }
}

TEST_F (PluginOptionsTest, APresetSaveShowsSavedInTheStripAlongTheWindowsBottom)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    useTestModule();
    auto& processor = start();
    ASSERT_NE (processor.GetModule(), nullptr);
    ASSERT_TRUE (openEditor (processor));
    auto& window = gui (processor);
    auto* strip = dynamic_cast<WebStatusNoticeWindow*> (window.GetNoticeWindow());
    ASSERT_NE (strip, nullptr) << "the plug-in's options make the product's strip";

    const auto bottom = [&window] { return juce::Rectangle<int> (0, window.getHeight() - 16, window.getWidth(), 16); };
    EXPECT_EQ (strip->getBounds(), bottom());
    ASSERT_FALSE (strip->isVisible()) << strip->GetDisplayLine();

    PresetInfo info;
    info.collection = PresetManager::userPresetsName;
    info.category = "Leads";
    info.name = info.displayName = "Strip";
    auto& presets = *dynamic_cast<PresetManager*> (window.GetPresetService());
    info.location = presets.GetUserPresetFile (info.collection, info.category, info.name, false);

    // It fades in: it turns visible while still transparent. The window grows while it fades (in
    // the first message after the fade started, so that no frame of the fade has run yet, however
    // busy the machine): the strip takes the new bottom at full strength.
    struct FadeWatch : juce::ComponentListener
    {
        explicit FadeWatch (juce::Component& c) : watched (&c) { c.addComponentListener (this); }

        ~FadeWatch() override
        {
            if (watched != nullptr)
                watched->removeComponentListener (this);
        }

        void componentVisibilityChanged (juce::Component& component) override
        {
            if (component.isVisible() && onShown != nullptr)
                std::exchange (onShown, nullptr)();
        }

        juce::Component::SafePointer<juce::Component> watched;
        std::function<void()> onShown;
    };

    // What the strip was at each step; shared with the message, which outlives the test if the
    // test fails before it is delivered.
    struct Seen
    {
        float alphaWhenShown = -1.0f, alphaAfterGrowing = -1.0f;
        bool fadingWhenGrown = false, fadingAfterGrowing = true, grown = false;
        juce::Rectangle<int> boundsAfterGrowing, bottomAfterGrowing;
    };
    auto seen = std::make_shared<Seen>();
    juce::Component::SafePointer<juce::Component> safeWindow (&window), container (processor.GetCore()->GetContainer());
    juce::Component::SafePointer<WebStatusNoticeWindow> safeStrip (strip);
    FadeWatch watch (*strip);
    watch.onShown = [seen, safeWindow, safeStrip, container]
    {
        seen->alphaWhenShown = safeStrip->getAlpha();
        juce::MessageManager::callAsync ([seen, safeWindow, safeStrip, container]
        {
            auto* grownWindow = dynamic_cast<GuiManager*> (safeWindow.getComponent());

            if (grownWindow == nullptr || safeStrip == nullptr || container == nullptr)
                return;

            seen->fadingWhenGrown = safeStrip->isAnimating();
            grownWindow->SetContainerSize (container->getWidth() + 100, container->getHeight() + 60);
            seen->boundsAfterGrowing = safeStrip->getBounds();
            seen->bottomAfterGrowing = { 0, grownWindow->getHeight() - 16, grownWindow->getWidth(), 16 };
            seen->fadingAfterGrowing = safeStrip->isAnimating();
            seen->alphaAfterGrowing = safeStrip->getAlpha();
            seen->grown = true;
        });
    };
    ASSERT_TRUE (presets.SavePreset (info, true, true));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return seen->grown && strip->isVisible() && strip->GetDisplayLine().startsWith ("Saved"); }))
        << strip->GetDisplayLine();

    EXPECT_EQ (seen->alphaWhenShown, 0.0f) << "it fades in";
    EXPECT_TRUE (seen->fadingWhenGrown);
    EXPECT_EQ (seen->boundsAfterGrowing, seen->bottomAfterGrowing);
    EXPECT_FALSE (seen->fadingAfterGrowing);
    EXPECT_EQ (seen->alphaAfterGrowing, 1.0f);
    EventRecorder::pump (WebStatusNoticeWindow::fadeInMs + 100);
    EXPECT_EQ (strip->getBounds(), bottom());

    // In the window's picture its 16 rows lie over the module, dark with the text in its colour.
    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
    savePng (picture, juce::File (OLVANE_SCREENSHOT_DIR).getChildFile ("plugin-status-strip.png"));
    const auto area = editor->getLocalArea (strip, strip->getLocalBounds());
    ASSERT_EQ (area.getBottom(), editor->getHeight());
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (area.getCentreX(), area.getCentreY()), juce::Colour (0xff141414)));
    bool textShown = false;

    for (int x = area.getX(); x < area.getX() + 80 && ! textShown; ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            textShown = textShown || picture.getPixelAt (x, y).getGreen() > 0x80;

    EXPECT_TRUE (textShown);
}

TEST_F (PluginOptionsTest, APresetSaveThatFailedSaysSoInTheStripAndNeverSaved)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    useTestModule();
    auto& processor = start();
    ASSERT_NE (processor.GetModule(), nullptr);
    ASSERT_TRUE (openEditor (processor));
    auto& window = gui (processor);
    auto* strip = dynamic_cast<WebStatusNoticeWindow*> (window.GetNoticeWindow());
    ASSERT_NE (strip, nullptr);
    ASSERT_FALSE (strip->isVisible()) << strip->GetDisplayLine();

    // The category's folder cannot be made: a file has its name.
    PresetInfo info;
    info.collection = PresetManager::userPresetsName;
    info.category = "Blocked";
    info.name = info.displayName = "Nowhere";
    auto& presets = *dynamic_cast<PresetManager*> (window.GetPresetService());
    info.location = presets.GetUserPresetFile (info.collection, info.category, info.name, false);
    const auto folder = juce::File (info.location).getParentDirectory();
    ASSERT_TRUE (folder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    EventRecorder store;
    ZTInternet::getInstance()->addActionListener (&store);
    EXPECT_FALSE (presets.SavePreset (info, true, true));
    ASSERT_TRUE (store.waitFor ("preset_not_saved"));
    ZTInternet::getInstance()->removeActionListener (&store);
    EXPECT_EQ (store.count ("saved_preset"), 0);

    ASSERT_TRUE (EventRecorder::pumpUntil ([strip] { return strip->isVisible() && strip->GetDisplayLine().startsWith ("Preset Not Saved"); }))
        << strip->GetDisplayLine();
    EXPECT_FALSE (strip->isTimerRunning (WebStatusNoticeWindow::dotsTimer)) << "no work goes on";
    EXPECT_FALSE (juce::File (info.location).exists());
}
TEST_F (PluginOptionsTest, ProductDownloadsTheStoreRefusesSayInTheStripThatTheyFailed)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    // The plug-in signs in as its own store client and fetches the products the account owns;
    // the store answers every download with 500.
    StoreServerFixture server;
    server.forceStatus ("GET", "/api/products/*/download*", 500);
    EventRecorder storeEvents;
    WebStatusNoticeWindow* strip = nullptr;
    ASSERT_NO_FATAL_FAILURE (signInOnTheStore (server, storeEvents, strip));
    auto* store = ZTInternet::getInstance();
    const bool failed = storeEvents.waitForPrefix ("download_failed_file_", 60000);
    store->removeActionListener (&storeEvents);
    ASSERT_TRUE (failed) << log.getLines().joinIntoString ("\n");
    const auto requests = server.requests();
    EXPECT_TRUE (std::any_of (requests.begin(), requests.end(), [] (auto& r) { return r.path.endsWith ("/download"); }));

    // The strip names the product at once and keeps it in sight while the other downloads go on.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return strip->isVisible() && strip->GetDisplayLine().startsWith ("Failed To Download "); }, 10000))
        << strip->GetDisplayLine();
    const auto failedName = strip->GetDisplayLine().fromFirstOccurrenceOf ("Failed To Download ", false, false);
    EXPECT_TRUE (failedName.isNotEmpty() && ! failedName.containsOnly ("0123456789")) << "the product's name, not its ID";
    EXPECT_FALSE (strip->isTimerRunning (WebStatusNoticeWindow::dotsTimer)) << "no work is shown as going on";

    store->sendActionMessage ("downloading_item");
    EventRecorder::pump (100);
    EXPECT_TRUE (strip->GetDisplayLine().startsWith ("Failed To Download ")) << strip->GetDisplayLine();
}
TEST_F (PluginOptionsTest, ASignedInStartOnTheDemoStoreImportsItsPresetPackAndTellsNoFailure)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    // The demo's road: the plug-in signs in to the demo store and fetches what the account owns,
    // the preset pack "Glasswing Spaces" among it.
    StoreServerFixture server;
    EventRecorder storeEvents;
    WebStatusNoticeWindow* strip = nullptr;
    ASSERT_NO_FATAL_FAILURE (signInOnTheStore (server, storeEvents, strip));
    auto* store = ZTInternet::getInstance();
    const bool arrived = storeEvents.waitFor ("downloaded_file_2002", 60000);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! store->IsDownloading(); }, 60000));
    EventRecorder::pump (100);
    store->removeActionListener (&storeEvents);
    ASSERT_TRUE (arrived) << storeEvents.getMessages().joinIntoString (", ");

    for (const auto& message : storeEvents.getMessages())
        EXPECT_FALSE (message.startsWith ("download_failed_file_") || message.startsWith ("download_not_stored_file_")) << message;

    const auto line = strip->GetDisplayLine();
    EXPECT_FALSE (line.startsWith ("Failed To Download") || line.startsWith ("Unable To Import")) << line;
}
} // namespace olvane::test

// The plug-in editor around the real test module: its opening size from the module, the zoom and
// the screen, the scaled window root and the size the module hears, the side panel's messages, an
// OpenGL failure, and a second editor of the same instance.
#include "framework/plugin/PluginFixture.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/plugin/ZtpluginAudioProcessorEditor.h"
#include "ui/DrovixGLManager.h"

namespace olvane::test
{
// These editors are never put on the desktop; their sizes are read from the component itself. The
// test owns the editor and hands it back through closeEditor while its processor still exists.
struct EditorTest : PluginFixture
{
    /** An instance of the test module whose editor sees the given work area. */
    ZtpluginAudioProcessor& makeOnScreen (juce::Rectangle<int> area)
    {
        useTestModule();
        ZtpluginAudioProcessor::Options options;
        options.userArea = [area] { return area; };
        auto& processor = makeProcessor (std::move (options));
        // An expectation and not an assertion, because googletest's assertions return without a
        // value and this method returns a reference.
        EXPECT_NE (processor.GetModule(), nullptr) << log.getLines().joinIntoString ("\n");
        processor.prepareToPlay (48000.0, 64);
        return processor;
    }

    static GuiManager& guiOf (ZtpluginAudioProcessor& p)          { return *p.GetCore()->GetGuiManager(); }

    // The caller becomes the editor's owner. JUCE hands out the same editor again while one is
    // active, so closeEditor must come before a second call for the same processor. The result is
    // null if the editor is of another class.
    static std::unique_ptr<ZtpluginAudioProcessorEditor> openEditor (ZtpluginAudioProcessor& p)
    {
        return std::unique_ptr<ZtpluginAudioProcessorEditor> (
            dynamic_cast<ZtpluginAudioProcessorEditor*> (p.createEditorIfNeeded()));
    }

    // The processor is told first, so that it forgets its active editor before the object goes;
    // JUCE expects this order.
    static void closeEditor (ZtpluginAudioProcessor& p, std::unique_ptr<ZtpluginAudioProcessorEditor>& editor)
    {
        p.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Runs the message loop in steps of 5 ms until the condition holds, and gives up with false
    // after 5 seconds. Changes that reach the editor as posted messages need this.
    static bool pumpUntil (const std::function<bool()>& done)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }
};

TEST_F (EditorTest, OpensAtTheModulesSizeZoomedAndFittedToTheScreen)
{
    // The content size is what the module asks for, and width and height are what the window
    // should get. A null logged text means that no log line is checked.
    struct Case
    {
        const char* name;
        juce::Rectangle<int> area;
        int contentWidth, contentHeight;
        double zoom;
        int width, height;
        const char* logged;
    };

    // The window is 37 higher than the content, so 500 becomes 537 and 863 becomes 900. A zoom of
    // 1.5 makes 537 into 805.5, cut to 805. On the small screen the height of 690 gives a width of
    // 690 * 16 / 9 = 1226.7, cut to 1226. An empty area limits nothing.
    const Case cases[] = {
        { "module size", { 0, 0, 1920, 1080 }, 800, 500, 1.0, 800, 537, nullptr },
        { "host zoom", { 0, 0, 1920, 1080 }, 800, 500, 1.5, 1200, 805, "lastZoom = 1.5 adjusting width and height to (1200,805)" },
        // 1270 / (16 / 9) = 714 is above 720 - 30: the height limits and the width follows.
        { "fitted 16:9", { 0, 0, 1280, 720 }, 1600, 863, 1.0, 1226, 690, "bigger than screen -> resizing to 1226 x 690" },
        { "no display", {}, 1600, 863, 1.0, 1600, 900, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Drops the lines of the case before, so that an old message cannot satisfy this case's
        // check.
        log.clear();
        auto& processor = makeOnScreen (c.area);
        auto& gui = guiOf (processor);
        // Content size and zoom are set before the editor is made, because its opening size is
        // worked out from them.
        gui.GetZTContainer()->SetContentBounds ({ 0, 0, c.contentWidth, c.contentHeight });
        gui.SetZoomMember (c.zoom);

        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);

        if (c.logged != nullptr)
            EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains (c.logged)) << log.getLines().joinIntoString ("\n");

        // The window root keeps its own size and is scaled over the window; the module hears it.
        EXPECT_EQ (gui.getWidth(), gui.GetDefaultWidth());
        EXPECT_EQ (gui.getHeight(), gui.GetDefaultHeight());
        // getBoundsInParent includes the component's transform, whereas getWidth and getHeight do
        // not; this is therefore the scaled area, and it must cover the whole editor. Only sizes
        // are compared, as both origins are set to zero.
        EXPECT_EQ (gui.getBoundsInParent().withZeroOrigin(), editor->getLocalBounds().withZeroOrigin());
        // The module may hear several sizes while the editor opens, so the last one counts. The
        // host zoom case must end with ints=0,1200,805.
        const auto sizeEvents = module.linesContaining ("code=54");
        ASSERT_FALSE (sizeEvents.isEmpty());
        EXPECT_TRUE (sizeEvents[sizeEvents.size() - 1].contains ("ints=0," + juce::String (c.width) + "," + juce::String (c.height)))
            << sizeEvents.joinIntoString ("\n");

        closeEditor (processor, editor);
        // The next case needs a new instance with its own opening, and this one may go only after
        // its editor was closed.
        processors.clear();
    }
}

TEST_F (EditorTest, TheSidePanelWidensTheWindowAndASecondEditorFindsItAsTheFirstLeftIt)
{
    auto& processor = makeOnScreen ({ 0, 0, 1920, 1080 });
    auto& gui = guiOf (processor);
    gui.GetZTContainer()->SetContentBounds ({ 0, 0, 800, 500 });
    auto editor = openEditor (processor);
    ASSERT_EQ (editor->getWidth(), 800);

    // The panel opened and closed through the window root reaches the editor as its messages.
    gui.ShowTabWindow (true, 0, true);
    ASSERT_TRUE (gui.IsTabPanelShowing());
    // The panel adds 390 to the width, 800 becoming 1190, and leaves the height alone. The editor
    // changes only when the message is delivered, hence the wait.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1190; })) << editor->getWidth();
    EXPECT_EQ (editor->getHeight(), 537);

    gui.ShowTabWindow (false, 2, true);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 800; })) << editor->getWidth();

    gui.ShowTabWindow (true, 0, true);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1190; })) << editor->getWidth();
    closeEditor (processor, editor);
    // The open panel is remembered in the options, not in the editor. The window root belongs to
    // the instance, so it outlives the editor and is merely left without a parent.
    EXPECT_TRUE (ZTPrefs::GetInterfaceOptions()->showingTab);
    EXPECT_EQ (gui.getParentComponent(), nullptr);

    auto second = openEditor (processor);
    // The same window root is moved into the new editor, which opens at the wide size straight
    // away, without waiting for a message.
    EXPECT_EQ (gui.getParentComponent(), second.get());
    EXPECT_TRUE (gui.IsTabPanelShowing());
    EXPECT_EQ (second->getWidth(), 1190);
    EXPECT_EQ (second->getHeight(), 537);
    closeEditor (processor, second);
}

TEST_F (EditorTest, TheContainersSizeMessagesRefitTheWindowWithinItsLimits)
{
    auto& processor = makeOnScreen ({ 0, 0, 1280, 720 });
    auto& gui = guiOf (processor);
    auto& container = *gui.GetZTContainer();
    container.SetContentBounds ({ 0, 0, 800, 500 });
    auto editor = openEditor (processor);
    ASSERT_EQ (editor->getBounds().getWidth(), 800);

    // The limits come from the container's smallest and largest sizes, the ratio from its default.
    auto* constrainer = editor->getConstrainer();
    // The constrainer is dereferenced below, so the test ends here without one.
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), container.GetMinimumSize().getWidth());
    // The largest width leaves room for the side panel and the largest height for the toolbar,
    // while the smallest width is the container's alone.
    EXPECT_EQ (constrainer->getMaximumWidth(), container.GetMaximumSize().getWidth() + GuiManager::tabPanelWidth);
    EXPECT_EQ (constrainer->getMaximumHeight(), container.GetMaximumSize().getHeight() + GuiManager::toolbarHeight);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 800.0 / 537.0);

    // The module asked for a size larger than the screen.
    container.SetContentBounds ({ 0, 0, 1600, 863 });
    // Calling the handler directly applies the message at once, so the new size can be checked
    // without running the message loop.
    editor->HandleMessage ("Plugin_Initial_Resize");
    EXPECT_EQ (editor->getWidth(), 1226);
    EXPECT_EQ (editor->getHeight(), 690);
    // The ratio comes from the size that was asked for, 1600 by 900, and not from the fitted 1226
    // by 690, whose rounding would shift it slightly.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1600.0 / 900.0);

    // A layout's size at the window's present scale.
    container.SetContentBounds ({ 0, 0, 800, 500 });
    // Read before the message is handled, since the expected size is the new layout at the scale
    // in force at that moment.
    const double scale = gui.GetTransformScale();
    editor->HandleMessage ("changing_layout");
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (800 * scale));
    EXPECT_EQ (editor->getHeight(), juce::roundToInt (537 * scale));

    // A text the editor does not know must leave the size as it is.
    editor->HandleMessage ("some other text");
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (800 * scale));
    closeEditor (processor, editor);
}

TEST_F (EditorTest, AFailedOpenGLTestSwitchesOpenGLOff)
{
    auto& processor = makeOnScreen ({ 0, 0, 1920, 1080 });
    auto editor = openEditor (processor);
    // Set by hand after opening, so the option is on without an OpenGL context being attached; the
    // message alone has to switch it off.
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->useOpenGL = true;

    editor->HandleMessage ("OPENGL_UNSUPPORTED");

    EXPECT_FALSE (options->useOpenGL);
    EXPECT_FALSE (editor->IsOpenGLAttached());
    EXPECT_TRUE (log.getLines().contains ("Testing Open GL: FAILED!"));
    closeEditor (processor, editor);
}

TEST_F (EditorTest, AFailedOpenGLTestInAProductWithOpenGLDeletesTheInstancesOpenGLManager)
{
    // A product that offers OpenGL, and a user who chose it with its start-up test.
    useTestModule();
    // Holds the preferences while they are filled in and saved; the reference is given back before
    // the processor is made.
    ZTPrefs::Retain();
    auto* prefs = ZTPrefs::getInstance();
    prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", "ZTSEC", "0000", "ZTAUT", "0000", "", "");
    prefs->GetFrameworkSwitches().HasOpenGL = true;
    prefs->SetStorageOptions();
    prefs->LoadPrefs();
    // Set after LoadPrefs, which could otherwise replace the values with stored ones, and saved
    // next so that the new instance finds the user's choice.
    ZTPrefs::GetInterfaceOptions()->useOpenGL = ZTPrefs::GetInterfaceOptions()->doOpenGLCheck = true;
    prefs->SavePrefs();
    ZTPrefs::Release();

    ZtpluginAudioProcessor::Options options;
    options.usesOpenGL = true;
    options.userArea = [] { return juce::Rectangle<int> (0, 0, 1920, 1080); };
    auto& processor = makeProcessor (std::move (options));
    auto* core = processor.GetCore();
    auto* gl = core->GetGLManager();
    // The manager must exist at first, or its absence at the end would prove nothing.
    ASSERT_NE (gl, nullptr);

    auto editor = openEditor (processor);
    ASSERT_TRUE (editor->IsOpenGLAttached());
    // Shows that opening the editor started the test whose failure is then played.
    ASSERT_TRUE (log.getLines().contains ("Testing Open GL"));

    // What the manager broadcasts when the context it tests lacks buffer objects, which no
    // context of this machine does.
    gl->sendActionMessage ("OPENGL_UNSUPPORTED");

    // The broadcast is delivered later through the message loop. The core is asked anew each time,
    // because gl points to a deleted object once the manager has gone and must not be used after
    // this.
    EXPECT_TRUE (pumpUntil ([core] { return core->GetGLManager() == nullptr; }));
    EXPECT_FALSE (editor->IsOpenGLAttached());
    EXPECT_FALSE (ZTPrefs::GetInterfaceOptions()->useOpenGL);
    closeEditor (processor, editor);
}

TEST_F (EditorTest, WithoutAModuleTheWindowIsFixedAndUnscaled)
{
    // Neither path is meant to exist, so loading fails and the instance runs without a module; the
    // assertion below confirms it.
    writeModulePreferences ("/nowhere/module.so", "/nowhere/module.resource");
    auto& processor = makeProcessor();
    ASSERT_EQ (processor.GetModule(), nullptr);
    auto editor = openEditor (processor);

    EXPECT_EQ (editor->getWidth(), ZtpluginAudioProcessorEditor::noModuleWidth);
    EXPECT_EQ (editor->getHeight(), ZtpluginAudioProcessorEditor::noModuleHeight);
    // Without a module nothing is scaled: the window root fills the editor at its own size, unlike
    // the module cases, where a transform stretches it.
    EXPECT_TRUE (guiOf (processor).getTransform().isIdentity());
    EXPECT_EQ (guiOf (processor).getBounds(), editor->getLocalBounds());
    closeEditor (processor, editor);
}
} // namespace olvane::test

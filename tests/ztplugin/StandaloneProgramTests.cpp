// The standalone plug-in program itself, run as a user runs it: its window on the tests' display
// with the test module, the dummy audio device, the hand-over of a second launch's command line,
// the window's position from one start to the next, and the module's sound and side panel
// reached through real clicks.
#include "dialogs/WindowManagerCheck.h"
#include "support/StandaloneRun.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
// The editor's toolbar is 37 pixels high; the module's widgets sit below it at their own places.
constexpr int standaloneToolbarHeight = 37;

// The editor's resize corner, over the bottom right of the window.
constexpr int standaloneResizeCornerSize = 18;

// The test module's "playSound" button: 60 x 30 at (420, 380) in the module's area.
constexpr juce::Point<int> standalonePlayButton { 450, standaloneToolbarHeight + 395 };

struct StandaloneProgram : ::testing::Test
{
    StandaloneProgram()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home = juce::File (OLVANE_STANDALONE_WORK_DIR).getChildFile (info->name());
    }

    StandaloneRun::Options options (juce::StringPairArray environment = {}) const
    {
        StandaloneRun::Options o;
        o.program = juce::File (OLVANE_STANDALONE_PROGRAM);
        o.prefsWriter = juce::File (OLVANE_PLUGIN_HOST);
        o.moduleLibrary = juce::File (OLVANE_TEST_MODULE);
        o.moduleResource = juce::File (OLVANE_TEST_MODULE_RESOURCE);
        o.home = home;
        o.environment = environment;
        return o;
    }

    static bool skip()
    {
        return ! windowManagerIsRunning();
    }

    static juce::File screenshot (const juce::String& name)
    {
        return juce::File (OLVANE_SCREENSHOT_DIR).getChildFile (name);
    }

    /** Every line of the text that starts with the prefix. */
    static juce::StringArray linesStartingWith (const juce::String& text, const juce::String& prefix)
    {
        juce::StringArray found;

        for (auto& line : juce::StringArray::fromLines (text))
            if (line.fromFirstOccurrenceOf (" ", false, false).startsWith (prefix) || line.startsWith (prefix))
                found.add (line);

        return found;
    }

    juce::File home;
};

// The toolbar's MIDI item, which shows and hides the side panel.
constexpr juce::Point<int> standaloneMidiItem { 633, 18 };

/** The X server shows a window's new size before the program has painted it: waits until the
    window's picture looks as the predicate expects; the last picture taken. */
juce::Image waitForPicture (const StandaloneRun& run, const std::function<bool (const juce::Image&)>& looksRight,
                            int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        auto picture = run.Screenshot();

        if ((picture.isValid() && looksRight (picture)) || juce::Time::getMillisecondCounter() > end)
            return picture;

        juce::Thread::sleep (50);
    }
}

/** Whether the columns below the toolbar show something of the program: the screen behind a
    window not yet painted is black. */
bool isPainted (const juce::Image& picture, int fromX, int toX)
{
    if (! picture.isValid() || picture.getWidth() < toX)
        return false;

    for (int y = standaloneToolbarHeight; y < picture.getHeight(); y += 7)
        for (int x = fromX; x < toX; x += 7)
            if (picture.getPixelAt (x, y).getARGB() == juce::Colours::black.getARGB())
                return false;

    return true;
}

/** How many pixels of the module's area (below the toolbar, above the window's resize corner,
    which is drawn apart) differ from the same area moved right by the given distance in the later
    picture; -1 when the later picture is too small. */
int countMovedPixelsDiffering (const juce::Image& before, const juce::Image& after, int distance)
{
    if (! before.isValid() || ! after.isValid() || after.getWidth() < before.getWidth() + distance
        || after.getHeight() < before.getHeight())
        return -1;

    int differing = 0;

    for (int y = standaloneToolbarHeight; y < before.getHeight() - standaloneResizeCornerSize; ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x + distance, y))
                ++differing;

    return differing;
}

bool savePicture (const juce::Image& picture, const juce::File& png)
{
    png.getParentDirectory().createDirectory();
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat format;
    return ! out.failedToOpen() && format.writeImageToStream (picture, out);
}

constexpr const char* standaloneNeedsDisplay = "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

TEST_F (StandaloneProgram, AFirstStartCentresTheWindowPlaysTheDeviceAndQuitsCleanly)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    StandaloneRun run (options());
    ASSERT_TRUE (run.Start());
    ASSERT_NE (run.WaitForWindow(), 0u) << run.ReadOutput();
    ASSERT_TRUE (run.WaitForLog ("Standalone audio init")) << run.ReadLog();

    EXPECT_EQ (run.GetTitle(), "ZTPlugin 1.0.0");

    // The device opened without an error, and no MIDI input had been saved to hold back.
    const auto log = run.ReadLog();
    const auto init = linesStartingWith (log, "Audio/MIDI init result:");
    ASSERT_EQ (init.size(), 1) << log;
    EXPECT_TRUE (init[0].trimEnd().endsWith ("Audio/MIDI init result:")) << init[0];
    EXPECT_TRUE (log.contains ("Output device = Dummy Audio Device buffer size = 512 sample rate = 44100")) << log;

    // Centred on the 1600 x 1200 screen (the window manager's border moves it by a pixel).
    const auto bounds = run.GetBounds();
    EXPECT_EQ (bounds.getWidth(), 700);
    EXPECT_NEAR (bounds.getCentreX(), 800, 2) << bounds.toString();
    EXPECT_NEAR (bounds.getCentreY(), 600, 2) << bounds.toString();

    // The module's blocks reach the device: the device counts them until it closes.
    ASSERT_TRUE (run.WaitForReport ("open rate=44100 block=512"));
    const auto image = run.Screenshot (screenshot ("standalone-window.png"));
    EXPECT_EQ (image.getWidth(), bounds.getWidth());

    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
    const auto closes = linesStartingWith (run.ReadDeviceReport(), "close blocks=");
    ASSERT_FALSE (closes.isEmpty()) << run.ReadDeviceReport();
    EXPECT_GT (closes[closes.size() - 1].fromFirstOccurrenceOf ("=", false, false).getIntValue(), 10) << run.ReadDeviceReport();
    EXPECT_TRUE (run.ReadLog().contains ("~ZtpluginAudioProcessor EXIT"));

    // The position is kept for the next start.
    EXPECT_NEAR (run.GetPreference ("WindowX").getIntValue(), bounds.getX(), 2);
    EXPECT_NEAR (run.GetPreference ("WindowY").getIntValue(), bounds.getY(), 2);
}

TEST_F (StandaloneProgram, ASecondStartRestoresPositionAndDevicesAndShowsTheTestServer)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // A first run writes the preferences; the position the user left the window at is put there.
    StandaloneRun run (options());
    ASSERT_TRUE (run.Start());
    ASSERT_NE (run.WaitForWindow(), 0u) << run.ReadOutput();
    ASSERT_EQ (run.Quit(), 0);
    ASSERT_TRUE (run.SetPreference ("WindowX", "120"));
    ASSERT_TRUE (run.SetPreference ("WindowY", "90"));
    ASSERT_TRUE (run.SetPreference ("UseTestServer", "1"));

    // Saved device settings (the audio preference page writes them) are opened as they are.
    juce::XmlElement devices ("DEVICESETUP");
    devices.setAttribute ("deviceType", "Dummy Audio");
    devices.setAttribute ("audioOutputDeviceName", "Dummy Audio Device");
    devices.setAttribute ("audioInputDeviceName", "Dummy Audio Device");
    devices.setAttribute ("audioDeviceRate", 48000);
    devices.setAttribute ("audioDeviceBufferSize", 256);
    ASSERT_TRUE (run.SetPreference ("audioDeviceSettings", devices));

    ASSERT_TRUE (run.Start());
    ASSERT_NE (run.WaitForWindow(), 0u) << run.ReadOutput();
    EXPECT_TRUE (run.WaitForBounds ([&] (auto b) { return std::abs (b.getX() - 120) <= 2 && std::abs (b.getY() - 90) <= 2; }))
        << run.GetBounds().toString();
    EXPECT_EQ (run.GetTitle(), "ZTPlugin 1.0.0 (TEST SERVER!)");
    EXPECT_TRUE (run.WaitForReport ("open rate=48000 block=256")) << run.ReadDeviceReport();
    EXPECT_TRUE (run.WaitForLog ("Output device = Dummy Audio Device buffer size = 256 sample rate = 48000")) << run.ReadLog();
    EXPECT_EQ (run.Quit(), 0);

    // Stored again as it was at the quit.
    EXPECT_NEAR (run.GetPreference ("WindowX").getIntValue(), 120, 2);
    EXPECT_NEAR (run.GetPreference ("WindowY").getIntValue(), 90, 2);
}

TEST_F (StandaloneProgram, ASecondLaunchHandsItsCommandLineToTheRunningCopy)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    StandaloneRun run (options());
    ASSERT_TRUE (run.Start());
    ASSERT_NE (run.WaitForWindow(), 0u) << run.ReadOutput();

    // An empty command line hands nothing over; the launch still leaves at once.
    EXPECT_EQ (run.RunSecondLaunch ({}), 0);
    EXPECT_EQ (run.RunSecondLaunch ({ "-user", "Bob Smith", "-pass", "x" }), 0);

    // JUCE quotes an argument with a space; the quotes stay with the token.
    ASSERT_TRUE (run.WaitForLog ("new command line with")) << run.ReadLog();
    const auto received = linesStartingWith (run.ReadLog(), "ZTStandaloneFilterApp - new command line");
    ASSERT_EQ (received.size(), 1) << run.ReadLog();
    EXPECT_TRUE (received[0].endsWith ("4 parameter(s): -user|\"Bob Smith\"|-pass|x")) << received[0];

    // The running copy keeps its window: one window, the first one.
    EXPECT_NE (runXdotool ({ "search", "--onlyvisible", "--name", "^ZTPlugin" }), "");
    EXPECT_EQ (run.Quit(), 0);
}

TEST_F (StandaloneProgram, ThePlayButtonsSoundReachesTheAudioDevice)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    juce::StringPairArray environment;
    environment.set ("OLVANE_TEST_MODULE_soundWidgets", "on");
    StandaloneRun run (options (environment));
    ASSERT_TRUE (run.Start());
    ASSERT_NE (run.WaitForWindow(), 0u) << run.ReadOutput();
    ASSERT_TRUE (run.WaitForReport ("open rate="));

    // Silent until the button is pressed: the module plays nothing of its own.
    EXPECT_FALSE (run.ReadDeviceReport().contains ("sound block="));
    EXPECT_TRUE (run.Screenshot (screenshot ("standalone-sound-widgets.png")).isValid()) << run.GetBounds().toString() << " " << (juce::int64) run.GetWindow();
    ASSERT_TRUE (run.Click (standalonePlayButton));
    ASSERT_TRUE (run.WaitForReport ("sound block=")) << run.ReadDeviceReport();

    // The clip is 4410 samples of a sine at half scale: heard, then silence again.
    EXPECT_TRUE (run.WaitForReport ("silence block=")) << run.ReadDeviceReport();
    const auto sound = linesStartingWith (run.ReadDeviceReport(), "sound block=");
    ASSERT_FALSE (sound.isEmpty());
    EXPECT_GT (sound[0].fromFirstOccurrenceOf ("peak=", false, false).getFloatValue(), 0.1f) << sound[0];
    run.Screenshot (screenshot ("standalone-sound-button.png"));
    EXPECT_EQ (run.Quit(), 0);
}

TEST_F (StandaloneProgram, TheSidePanelOpensFromTheToolbar)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    StandaloneRun run (options());
    ASSERT_TRUE (run.Start());
    ASSERT_NE (run.WaitForWindow(), 0u) << run.ReadOutput();
    ASSERT_TRUE (run.WaitForBounds ([] (auto b) { return b.getWidth() == 700; })) << run.GetBounds().toString();

    const auto moduleAlone = waitForPicture (run, [] (const juce::Image& p) { return isPainted (p, 0, 700); });
    ASSERT_TRUE (isPainted (moduleAlone, 0, 700));

    // The side panel (390 pixels) opens beside the module and widens the window.
    ASSERT_TRUE (run.Click (standaloneMidiItem));
    EXPECT_TRUE (run.WaitForBounds ([] (auto b) { return b.getWidth() == 1090; })) << run.GetBounds().toString();

    // The window root fills the wider window at its own scale: the module's area, moved right by
    // the panel, shows as it did, up to the window's right edge.
    const auto withPanel = waitForPicture (run, [&] (const juce::Image& p)
                                           { return countMovedPixelsDiffering (moduleAlone, p, 390) == 0; });
    EXPECT_TRUE (savePicture (withPanel, screenshot ("standalone-side-panel.png")));
    EXPECT_EQ (countMovedPixelsDiffering (moduleAlone, withPanel, 390), 0) << "see standalone-side-panel.png";
    EXPECT_EQ (run.Quit(), 0);
}
} // namespace
} // namespace olvane::test

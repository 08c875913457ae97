// The standalone plug-in program itself, run as a user runs it: its window on the tests' display
// with the test module, the dummy audio device, the hand-over of a second launch's command line,
// the window's position from one start to the next, the module's sound and side panel, the
// settings, the save window and the store's notification reached through real clicks and keys.
#include "dialogs/WindowManagerCheck.h"
#include "framework/presets/OtherLockHolder.h"
#include "support/StandaloneRun.h"
#include "services/StringCipher.h"
#include "support/StoreServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <optional>

namespace olvane::test
{
namespace
{
// The editor's toolbar is 37 pixels high; the module's widgets sit below it at their own places.
constexpr int standaloneToolbarHeight = 37;

/** Waits for something the program does to a file or the store; looks again every 50 ms. */
bool standaloneRunWait (const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (50);
    }

    return true;
}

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

    juce::StringPairArray demoFolderStalledWhile (const juce::File& stall, const juce::File& held) const;

    static bool skip()
    {
        return ! windowManagerIsRunning();
    }

    static juce::File screenshot (const juce::String& name)
    {
        return juce::File (OLVANE_SCREENSHOT_DIR).getChildFile (name);
    }

    /** The share of the area's pixels that differ clearly between two screenshots of one window. */
    static double changedShare (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
    {
        area = area.getIntersection (before.getBounds()).getIntersection (after.getBounds());

        if (area.isEmpty())
            return 0.0;

        int changed = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = before.getPixelAt (x, y), b = after.getPixelAt (x, y);
                const int distance = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                                   + std::abs (a.getBlue() - b.getBlue());
                changed += distance > 24 ? 1 : 0;
            }

        return (double) changed / (double) (area.getWidth() * area.getHeight());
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

    /** Starts the program and waits for its window; on failure says what the program wrote. */
    static ::testing::AssertionResult startAndWaitForWindow (StandaloneRun& run)
    {
        if (! run.Start())
            return ::testing::AssertionFailure() << "the program did not start";

        if (run.WaitForWindow() == 0)
            return ::testing::AssertionFailure() << "no window; the program wrote:\n" << run.ReadOutput();

        return ::testing::AssertionSuccess();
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
    ASSERT_TRUE (startAndWaitForWindow (run));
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

TEST_F (StandaloneProgram, SigtermAndSigintEndTheSessionAsClosingTheWindowDoes)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    for (const int signalNumber : { SIGTERM, SIGINT })
    {
        // A first start each time: the window opens centred at the editor's width.
        StandaloneRun run (options());
        ASSERT_TRUE (startAndWaitForWindow (run));
        ASSERT_TRUE (run.WaitForReport ("open rate=44100 block=512")) << run.ReadDeviceReport();
        ASSERT_TRUE (run.WaitForBounds ([] (auto b) { return b.getWidth() == 700; })) << run.GetBounds().toString();
        const auto bounds = run.GetBounds();
        const auto closesBefore = linesStartingWith (run.ReadDeviceReport(), "close blocks=").size();

        EXPECT_EQ (run.QuitBySignal (signalNumber), 0) << signalNumber << run.ReadOutput();

        // The whole shutdown ran: the processor ended, the device closed, the window's size and
        // position were kept.
        EXPECT_TRUE (run.ReadLog().contains ("~ZtpluginAudioProcessor EXIT")) << signalNumber;
        EXPECT_EQ (linesStartingWith (run.ReadDeviceReport(), "close blocks=").size(), closesBefore + 1) << signalNumber;
        EXPECT_EQ (run.GetPreference ("WindowWidth").getIntValue(), bounds.getWidth()) << signalNumber;
        EXPECT_NEAR (run.GetPreference ("WindowX").getIntValue(), bounds.getX(), 2) << signalNumber;
    }
}

// The toolbar's Next item, right of the preset display and Previous.
constexpr juce::Point<int> standaloneNextItem { 443, 18 };

// The star at the left end of the toolbar's preset display.
constexpr juce::Point<int> standaloneFavouriteStar { 144, 18 };

TEST_F (StandaloneProgram, ASignalRightBehindTheFirstStillFindsTheLastPresetKept)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // Ctrl+C reaches every process of the terminal's group and a wrapper script passes its own
    // SIGTERM on at once (as scripts/demo.sh does): the second signal ends the program the plain
    // way, but what a window close keeps was kept at the first.
    for (const auto& [first, second] : { std::pair { SIGINT, SIGTERM }, std::pair { SIGTERM, SIGINT } })
    {
        juce::StringPairArray environment;
        environment.set ("OLVANE_TEST_MODULE_demo", "on");
        home = home.getSiblingFile (home.getFileName().upToFirstOccurrenceOf ("-", false, false) + "-" + juce::String (first));
        StandaloneRun run (options (environment));
        ASSERT_TRUE (run.Prepare());
        ASSERT_TRUE (run.InstallPresets (juce::File (OLVANE_DEMO_PRESETS).getChildFile ("Demo")));
        ASSERT_EQ (run.GetPreference ("LoadLastPresetStandalone"), "1");
        ASSERT_TRUE (startAndWaitForWindow (run));
        ASSERT_TRUE (run.WaitForLog ("Loud 2 preset(s) found")) << run.ReadLog();
        ASSERT_TRUE (run.WaitForLog ("Standalone audio init")) << run.ReadLog();
        ASSERT_TRUE (isPainted (waitForPicture (run, [] (const juce::Image& now) { return isPainted (now, 0, 700); }), 0, 700))
            << "the editor did not paint";

        // Next loads a preset of the demo collection.
        ASSERT_TRUE (run.Click (standaloneNextItem));
        ASSERT_TRUE (run.WaitForLog ("Loading preset with name ")) << run.ReadLog();
        const auto loadedLine = linesStartingWith (run.ReadLog(), "Loading preset file ");
        ASSERT_EQ (loadedLine.size(), 1) << run.ReadLog();
        const auto preset = loadedLine[0].fromFirstOccurrenceOf ("Loading preset file ", false, false).trim();
        ASSERT_TRUE (juce::File (preset).existsAsFile()) << preset;

        run.QuitBySignals (first, second);
        EXPECT_EQ (run.GetPreference ("LastPresetLoadedForStandalone"), preset) << first << run.ReadLog();

        // The next start shows it.
        ASSERT_TRUE (startAndWaitForWindow (run));
        EXPECT_TRUE (run.WaitForLog ("Loading preset file " + preset)) << first << run.ReadLog();
        EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
    }
}

TEST_F (StandaloneProgram, ASecondStartRestoresPositionAndDevicesAndShowsTheTestServer)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // A first run writes the preferences; the position the user left the window at is put there.
    StandaloneRun run (options());
    ASSERT_TRUE (startAndWaitForWindow (run));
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

    ASSERT_TRUE (startAndWaitForWindow (run));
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
    ASSERT_TRUE (startAndWaitForWindow (run));

    // An empty command line hands nothing over; the launch still leaves at once.
    EXPECT_EQ (run.RunSecondLaunch ({}), 0);
    EXPECT_EQ (run.RunSecondLaunch ({ "-user", "Bob Smith", "-pass", "x" }), 0);

    // JUCE quotes an argument with a space; the quotes stay with the token.
    ASSERT_TRUE (run.WaitForLog ("new command line with")) << run.ReadLog();
    const auto received = linesStartingWith (run.ReadLog(), "ZTStandaloneFilterApp - new command line");
    ASSERT_EQ (received.size(), 1) << run.ReadLog();
    // The password never reaches the log.
    EXPECT_TRUE (received[0].endsWith ("4 parameter(s): -user|\"Bob Smith\"|-pass|********")) << received[0];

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
    ASSERT_TRUE (startAndWaitForWindow (run));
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
    ASSERT_TRUE (startAndWaitForWindow (run));
    ASSERT_TRUE (run.WaitForBounds ([] (auto b) { return b.getWidth() == 700; })) << run.GetBounds().toString();

    const auto moduleAlone = waitForPicture (run, [] (const juce::Image& p) { return isPainted (p, 0, 700); });
    ASSERT_TRUE (isPainted (moduleAlone, 0, 700));

    // The side panel (390 pixels) opens beside the module and widens the window.
    ASSERT_TRUE (run.Click (standaloneMidiItem));
    EXPECT_TRUE (run.WaitForBounds ([] (auto b) { return b.getWidth() == 1090; })) << run.GetBounds().toString();

    // The button's tooltip, once the pointer rests on it, would cover part of the module.
    ASSERT_TRUE (run.MovePointerAway());

    // The window root fills the wider window at its own scale: the module's area, moved right by
    // the panel, shows as it did, up to the window's right edge.
    const auto withPanel = waitForPicture (run, [&] (const juce::Image& p)
                                           { return countMovedPixelsDiffering (moduleAlone, p, 390) == 0; });
    EXPECT_TRUE (savePicture (withPanel, screenshot ("standalone-side-panel.png")));
    EXPECT_EQ (countMovedPixelsDiffering (moduleAlone, withPanel, 390), 0) << "see standalone-side-panel.png";
    EXPECT_EQ (run.Quit(), 0);
}

TEST_F (StandaloneProgram, TheWindowStaysPutAsTheSidePanelWidensAndNarrowsIt)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    StandaloneRun run (options());
    ASSERT_TRUE (startAndWaitForWindow (run));
    ASSERT_TRUE (run.WaitForBounds ([] (auto b) { return b.getWidth() == 700; })) << run.GetBounds().toString();
    ASSERT_TRUE (isPainted (waitForPicture (run, [] (const juce::Image& p) { return isPainted (p, 0, 700); }), 0, 700));

    // Every change of the content's size asks the window manager for a new size only: the window
    // keeps its place on the screen, however often the panel opens and closes.
    const auto start = run.GetBounds().getPosition();

    for (int width : { 1090, 700, 1090, 700 })
    {
        // The item stays where it is: each press comes with the pointer already over it.
        ASSERT_TRUE (run.Click (standaloneMidiItem));
        EXPECT_TRUE (run.WaitForBounds ([&] (auto b) { return b.getWidth() == width && b.getPosition() == start; }))
            << "width " << width << ": " << run.GetBounds().toString() << ", started at " << start.toString();
    }

    EXPECT_EQ (run.Quit(), 0);
}

// The toolbar's "Settings" item, after New, Save, the preset display, Previous, Next, Undo and Redo.
constexpr juce::Point<int> standaloneSettingsItem { 558, 18 };

// The settings frame: 500 x 400 of pages under a 29-pixel title bar inside a 1-pixel outline,
// centred in the window; the page buttons (64 x 64) run along the top of the pages.
juce::Rectangle<int> standaloneSettingsPanel (juce::Rectangle<int> window)
{
    const juce::Rectangle<int> frame (502, 431);
    const auto placed = frame.withCentre ({ window.getWidth() / 2, window.getHeight() / 2 });
    return { placed.getX() + 1, placed.getY() + 30, 500, 400 };
}

TEST_F (StandaloneProgram, SettingsOpensFromTheToolbarWithEveryPageAndKeepsThePageClicked)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    StandaloneRun run (options());
    ASSERT_TRUE (startAndWaitForWindow (run));
    ASSERT_TRUE (run.WaitForLog ("Standalone audio init")) << run.ReadLog();

    const auto panel = standaloneSettingsPanel (run.GetBounds());
    const auto pages = panel.withTrimmedTop (69);
    const auto closed = waitForPicture (run, [] (const juce::Image& now) { return isPainted (now, 0, 700); });
    ASSERT_TRUE (isPainted (closed, 0, 700)) << "the editor did not paint";

    // No cables in this program: the three framework pages and the devices of the standalone.
    ASSERT_TRUE (run.Click (standaloneSettingsItem));
    auto shown = run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (closed, now, panel) > 0.3; });
    ASSERT_TRUE (shown.isValid()) << "the settings did not open";

    const auto firstOpening = shown;
    const char* const names[] = { "General", "Interface", "Account", "Audio-MIDI" };
    juce::Image pageImages[4];

    for (int index : { 1, 2, 3, 0 })
    {
        const auto previous = shown;
        ASSERT_TRUE (run.Click (panel.getPosition() + juce::Point<int> (index * 64 + 32, 32)));
        shown = run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (previous, now, pages) > 0.05; });
        ASSERT_TRUE (shown.isValid()) << names[index] << " did not show";
        pageImages[index] = run.Screenshot (screenshot (juce::String ("standalone-settings-") + names[index] + ".png"));
    }

    // The first opening showed "General"; each page shows its own controls.
    EXPECT_LT (changedShare (firstOpening, pageImages[0], pages), 0.01);

    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_GT (changedShare (pageImages[a], pageImages[b], pages), 0.05) << names[a] << " / " << names[b];

    // Closed on "Interface": the preferences written at the close open it next time.
    ASSERT_TRUE (run.Click (panel.getPosition() + juce::Point<int> (64 + 32, 32)));
    ASSERT_TRUE (run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (pageImages[1], now, pages) < 0.01; }).isValid());
    ASSERT_TRUE (run.Key ("Escape"));
    EXPECT_TRUE (run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (closed, now, panel) < 0.05; }).isValid())
        << "the settings did not close";
    EXPECT_TRUE (standaloneRunWait ([&] { return run.GetPreference ("lastPrefPage") == "Interface"; }));

    ASSERT_TRUE (run.Click (standaloneSettingsItem));
    EXPECT_TRUE (run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (pageImages[1], now, pages) < 0.01; }).isValid())
        << "the next opening did not show the page last closed on";
    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
}

// The demo module's "gain" knob: 40 x 40 at (10, 10) in the module's area.
constexpr juce::Point<int> standaloneGainKnob { 30, standaloneToolbarHeight + 30 };

// The toolbar's Undo item, after New, Save, the preset display, Previous and Next.
const juce::Rectangle<int> standaloneUndoItem { 463, 0, 38, standaloneToolbarHeight };

// The save window: 425 x 310 under its title bar, placed at (115, 40) in the window.
const juce::Rectangle<int> standaloneSaveWindow { 116, 70, 425, 310 };

TEST_F (StandaloneProgram, AKnobTurnedInANewPresetIsSavedThroughTheSaveWindow)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    juce::StringPairArray environment;
    environment.set ("OLVANE_TEST_MODULE_demo", "on");
    StandaloneRun run (options (environment));
    ASSERT_TRUE (startAndWaitForWindow (run));
    ASSERT_TRUE (run.WaitForLog ("Standalone audio init")) << run.ReadLog();

    // The window shows before the program has painted it; keys and drags wait for the picture.
    const auto painted = waitForPicture (run, [] (const juce::Image& now) { return isPainted (now, 0, 700); });

    if (! isPainted (painted, 0, 700))
    {
        savePicture (painted, screenshot ("standalone-knob-not-painted.png"));
        FAIL() << "the editor did not paint: see standalone-knob-not-painted.png";
    }

    // Saving a clean sound does nothing; the new preset and the turned knob make it one to save,
    // and the toolbar's Undo lights up.
    ASSERT_TRUE (run.Key ("ctrl+n"));
    const auto before = run.Screenshot();
    ASSERT_TRUE (run.Drag (standaloneGainKnob, standaloneGainKnob - juce::Point<int> (0, 30)));
    const auto turned = run.WaitForScreen ([&] (const juce::Image& now)
    {
        return changedShare (before, now, standaloneUndoItem) > 0.05;
    });
    ASSERT_TRUE (turned.isValid()) << "the knob turn left nothing to undo";

    ASSERT_TRUE (run.Key ("ctrl+s"));
    ASSERT_TRUE (run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (turned, now, standaloneSaveWindow) > 0.3; }).isValid())
        << "the save window did not open";
    run.Screenshot (screenshot ("standalone-save-preset.png"));

    // The empty category has the keys first; a category, a name typed into its field and Return
    // save the preset as a file of the user's.
    ASSERT_TRUE (run.Type ("Leads"));
    ASSERT_TRUE (run.Click (standaloneSaveWindow.getPosition() + juce::Point<int> (200, 148)));
    ASSERT_TRUE (run.Key ("ctrl+a"));
    ASSERT_TRUE (run.Type ("Turned Gain"));
    ASSERT_TRUE (run.Key ("Return"));
    EXPECT_TRUE (standaloneRunWait ([&]
    {
        const auto saved = home.findChildFiles (juce::File::findFiles, true, "Turned Gain.preset");
        return saved.size() == 1 && saved[0].getParentDirectory().getFileName() == "Leads";
    })) << run.ReadLog();
    EXPECT_TRUE (run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (turned, now, standaloneSaveWindow) < 0.05; }).isValid())
        << "the save window stayed open";
    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
}

/** How many pixels of the area the test accepts. */
int standaloneCountPixels (const juce::Image& picture, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& accepted)
{
    area = area.getIntersection (picture.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += accepted (picture.getPixelAt (x, y)) ? 1 : 0;

    return count;
}

TEST_F (StandaloneProgram, TheDemoShowsItsKnobAndItsSoundsWaveform)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // The module as scripts/demo.sh --plugin starts it.
    juce::StringPairArray environment;
    environment.set ("OLVANE_TEST_MODULE_demo", "on");
    environment.set ("OLVANE_TEST_MODULE_soundWidgets", "on");
    StandaloneRun run (options (environment));
    ASSERT_TRUE (startAndWaitForWindow (run));

    // The gain knob (40 x 40 at 10, 10) and the sound view (400 x 60 at 10, 380) of the module.
    const juce::Rectangle<int> knob { 10, standaloneToolbarHeight + 10, 40, 40 };
    const juce::Rectangle<int> view { 10, standaloneToolbarHeight + 380, 400, 60 };
    const auto pointer = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 100 && c.getGreen() < 210 && c.getBlue() < 110; };
    const auto waveform = [] (juce::Colour c)
    {
        return std::abs (c.getRed() - 0xA6) + std::abs (c.getGreen() - 0xA6) + std::abs (c.getBlue() - 0xA6) <= 30;
    };

    // How many of the view's columns show some of the waveform.
    const auto waveformColumns = [&] (const juce::Image& p)
    {
        int columns = 0;

        for (int x = view.getX(); x < view.getRight(); ++x)
            columns += standaloneCountPixels (p, { x, view.getY(), 1, view.getHeight() }, waveform) > 0 ? 1 : 0;

        return columns;
    };

    // The skin's pointer shows on the knob, and the whole view once its thumbnail is read.
    const int filled = view.getWidth() * 9 / 10;
    const auto picture = waitForPicture (run, [&] (const juce::Image& p)
    {
        return standaloneCountPixels (p, knob, pointer) >= 4 && waveformColumns (p) >= filled;
    });

    EXPECT_TRUE (savePicture (picture, screenshot ("standalone-demo.png")));
    EXPECT_GE (standaloneCountPixels (picture, knob, pointer), 4) << "see standalone-demo.png";
    EXPECT_GE (waveformColumns (picture), filled) << "see standalone-demo.png";
    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
}

/** Whether the screen holds the picture at its own size: a strip across its middle is looked for
    everywhere, with a little room for the colour depth. */
bool standaloneShowsPicture (const juce::Image& screen, const juce::Image& picture)
{
    constexpr int stripWidth = 48;
    const juce::Point<int> stripStart { picture.getWidth() / 2 - stripWidth / 2, picture.getHeight() / 2 };

    const auto close = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) <= 12;
    };

    for (int y = 0; y < screen.getHeight(); ++y)
        for (int x = 0; x + stripWidth <= screen.getWidth(); ++x)
        {
            int matched = 0;

            while (matched < stripWidth
                   && close (screen.getPixelAt (x + matched, y), picture.getPixelAt (stripStart.x + matched, stripStart.y)))
                ++matched;

            if (matched == stripWidth)
                return true;
        }

    return false;
}

TEST_F (StandaloneProgram, TheStoresUnreadNotificationOpensOverTheWindowOnceSignedIn)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // A returning user's start: the account's access token saved in the preferences as the
    // program stores it.
    StoreServerFixture store;
    const auto token = store.signIn();
    ASSERT_TRUE (token.isNotEmpty());

    juce::StringPairArray environment;
    environment.set ("OLVANE_STORE_URL", store.baseUrl());
    StandaloneRun run (options (environment));
    ASSERT_TRUE (run.Prepare());
    ASSERT_TRUE (run.SetPreference ("username", StoreServerFixture::demoEmail));
    ASSERT_TRUE (run.SetPreference ("accessToken", EncryptString (token, GetTokenCipherKey())));
    ASSERT_TRUE (startAndWaitForWindow (run));

    // The first unread notification opens with its picture, fetched from the store, and is marked
    // read.
    const auto picture = juce::ImageFileFormat::loadFrom (StoreServerFixture::demoStoreFolder().getChildFile ("images/9101.png"));
    ASSERT_TRUE (picture.isValid());
    const auto withDialog = run.WaitForScreen ([&] (const juce::Image& now) { return standaloneShowsPicture (now, picture); }, 60000);
    ASSERT_TRUE (withDialog.isValid()) << run.ReadLog();
    run.Screenshot (screenshot ("standalone-notification.png"));
    EXPECT_FALSE (store.requestsTo ("GET", "/api/images/9101").empty());
    EXPECT_TRUE (standaloneRunWait ([&] { return ! store.requestsTo ("POST", "/api/notifications/501/read").empty(); }));

    // Escape closes it.
    ASSERT_TRUE (run.Key ("Escape"));
    EXPECT_TRUE (run.WaitForScreen ([&] (const juce::Image& now) { return ! standaloneShowsPicture (now, picture); }).isValid())
        << "the notification did not close";
    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
}

// The sign-in window's content (400 x 360, plain dark grey round its picture, inside a grey
// outline): its fields, relative to the content's top left.
constexpr juce::Point<int> standaloneSignInEmail { 256, 246 };
constexpr juce::Point<int> standaloneSignInPassword { 256, 278 };

// The Account page's "Update Login Info" button and its e-mail field, below the page buttons.
constexpr juce::Point<int> standaloneAccountLoginButton { 172, 69 + 60 };
const juce::Rectangle<int> standaloneAccountEmail { 108, 69 + 18, 288, 20 };

/** The top left of a framework dialog's content on the screen, found by its outline's corner and
    right edge (the content is exactly that wide) and the plain dark grey at its top right (the
    settings' selected page button lights the top left); nothing when no such dialog shows. */
std::optional<juce::Point<int>> standaloneFindDialogContent (const juce::Image& screen, juce::Rectangle<int> content)
{
    if (! screen.isValid())
        return std::nullopt;

    const juce::Image::BitmapData pixels (screen, juce::Image::BitmapData::readOnly);
    const auto is = [&] (int x, int y, int grey)
    {
        const auto c = pixels.getPixelColour (x, y);
        return std::abs (c.getRed() - grey) <= 3 && std::abs (c.getGreen() - grey) <= 3 && std::abs (c.getBlue() - grey) <= 3;
    };

    for (int y = 1; y + content.getHeight() <= screen.getHeight(); ++y)
        for (int x = 1; x + content.getWidth() < screen.getWidth(); ++x)
        {
            if (! (is (x, y, 0x28) && is (x - 1, y, 0x80) && is (x, y - 1, 0x80) && is (x + content.getWidth(), y + 8, 0x80)))
                continue;

            bool plain = true;

            for (int dy = 0; dy < 8 && plain; ++dy)
                for (int dx = 0; dx < 16 && plain; ++dx)
                    plain = is (x + content.getWidth() - 16 + dx, y + dy, 0x28);

            if (plain)
                return juce::Point<int> { x, y };
        }

    return std::nullopt;
}

std::optional<juce::Point<int>> standaloneFindSignIn (const juce::Image& screen)
{
    return standaloneFindDialogContent (screen, { 400, 360 });
}

TEST_F (StandaloneProgram, SignedOutTheAccountPageSignsInAndTheStoresNotificationOpens)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // The very first start: no session, the stand-in as the store, which knows the plug-in's client.
    StoreServerFixture store;
    juce::StringPairArray environment;
    environment.set ("OLVANE_STORE_URL", store.baseUrl());
    auto o = options (environment);
    o.savedSession = false;
    StandaloneRun run (o);
    ASSERT_TRUE (startAndWaitForWindow (run));
    ASSERT_TRUE (run.WaitForLog ("Standalone audio init")) << run.ReadLog();

    // Signed out, the sign-in window asks at once; the user puts it off for now.
    const auto asked = run.WaitForScreen ([&] (const juce::Image& now) { return standaloneFindSignIn (now).has_value(); }, 30000);
    run.Screenshot (screenshot ("standalone-sign-in.png"));
    ASSERT_TRUE (asked.isValid())
        << "no sign-in window at the start; see standalone-sign-in.png";
    ASSERT_TRUE (run.Key ("Escape"));
    const auto closed = run.WaitForScreen ([&] (const juce::Image& now) { return ! standaloneFindSignIn (now).has_value(); });
    ASSERT_TRUE (closed.isValid()) << "the sign-in window did not close";

    // Settings, then the Account page: no e-mail yet.
    ASSERT_TRUE (run.Click (standaloneSettingsItem));
    auto shown = run.WaitForScreen ([&] (const juce::Image& now) { return standaloneFindDialogContent (now, { 500, 400 }).has_value(); });
    ASSERT_TRUE (shown.isValid()) << "the settings did not open";
    const auto panel = juce::Rectangle<int> (500, 400).withPosition (*standaloneFindDialogContent (shown, { 500, 400 }));
    ASSERT_TRUE (run.Click (panel.getPosition() + juce::Point<int> (2 * 64 + 32, 32)));
    const auto previous = shown;
    const auto signedOut = run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (previous, now, panel.withTrimmedTop (69)) > 0.05; });
    ASSERT_TRUE (signedOut.isValid()) << "the Account page did not show";
    run.Screenshot (screenshot ("standalone-account-signed-out.png"));

    // Its login button brings the sign-in window back; the demo account's e-mail and password,
    // typed, sign in.
    ASSERT_TRUE (run.Click (panel.getPosition() + standaloneAccountLoginButton));
    const auto again = run.WaitForScreen ([&] (const juce::Image& now) { return standaloneFindSignIn (now).has_value(); });
    run.Screenshot (screenshot ("standalone-sign-in-from-account.png"));
    ASSERT_TRUE (again.isValid()) << "the Account page's login button did not open the sign-in window";
    const auto signIn = *standaloneFindSignIn (again);
    ASSERT_TRUE (run.Click (signIn + standaloneSignInEmail));
    ASSERT_TRUE (run.Type (StoreServerFixture::demoEmail));
    ASSERT_TRUE (run.Click (signIn + standaloneSignInPassword));
    ASSERT_TRUE (run.Type (StoreServerFixture::demoPassword));
    run.Screenshot (screenshot ("standalone-sign-in-typed.png"));
    ASSERT_TRUE (run.Key ("Return"));
    ASSERT_TRUE (standaloneRunWait ([&] { return ! store.requestsTo ("POST", "/oauth/token").empty(); })) << run.ReadLog();
    ASSERT_TRUE (run.WaitForLog ("Logged in: User " + juce::String (StoreServerFixture::demoEmail))) << run.ReadLog();

    // Signed in: the store's unread notification opens over the window with its picture.
    const auto picture = juce::ImageFileFormat::loadFrom (StoreServerFixture::demoStoreFolder().getChildFile ("images/9101.png"));
    ASSERT_TRUE (picture.isValid());
    ASSERT_TRUE (run.WaitForScreen ([&] (const juce::Image& now) { return standaloneShowsPicture (now, picture); }, 60000).isValid())
        << run.ReadLog();
    run.Screenshot (screenshot ("standalone-signed-in-notification.png"));
    EXPECT_TRUE (standaloneRunWait ([&] { return ! store.requestsTo ("POST", "/api/notifications/501/read").empty(); }));

    // Closed, it shows the Account page beneath with the account's e-mail.
    ASSERT_TRUE (run.Key ("Escape"));
    const auto signedIn = run.WaitForScreen ([&] (const juce::Image& now) { return ! standaloneShowsPicture (now, picture); });
    ASSERT_TRUE (signedIn.isValid()) << "the notification did not close";
    run.Screenshot (screenshot ("standalone-account-signed-in.png"));
    EXPECT_GT (changedShare (signedOut, signedIn, standaloneAccountEmail + panel.getPosition()), 0.03)
        << "no e-mail on the Account page; see standalone-account-signed-in.png";
    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
}

// The toolbar's preset display, between its star and the arrow of its menu.
const juce::Rectangle<int> standalonePresetDisplay { 151, 7, 233, 23 };

// The browser under the display: the categories' list (22-pixel rows: all, favourites, recent,
// then the collection's categories) on its left under the search header, which shows no preset
// types in this product, the category's presets in columns of 24-pixel rows to their right.
const juce::Rectangle<int> standaloneBrowserArea { 136, 38, 560, 420 };
const juce::Rectangle<int> standalonePresetColumn { 296, 38, 225, 120 };
constexpr juce::Point<int> standaloneLoudCategory { 170, 158 };
constexpr juce::Point<int> standaloneFullPreset { 400, 73 };

TEST_F (StandaloneProgram, TheBrowserOfTheDemoCollectionLoadsAPresetAndClosesOnAClickOutside)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // The demo sound with its collection installed as the demo installs it.
    juce::StringPairArray environment;
    environment.set ("OLVANE_TEST_MODULE_demo", "on");
    StandaloneRun run (options (environment));
    ASSERT_TRUE (run.Prepare());
    ASSERT_TRUE (run.InstallPresets (juce::File (OLVANE_DEMO_PRESETS).getChildFile ("Demo")));
    ASSERT_TRUE (startAndWaitForWindow (run));
    ASSERT_TRUE (run.WaitForLog ("Loud 2 preset(s) found")) << run.ReadLog();
    ASSERT_TRUE (run.WaitForLog ("Standalone audio init")) << run.ReadLog();

    // The first screenshots may come before the editor paints: the light display box on the dark
    // toolbar shows it has.
    const auto brightness = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getPerceivedBrightness();

        return sum / (double) juce::jmax (1, area.getWidth() * area.getHeight());
    };
    const auto closed = run.WaitForScreen ([&] (const juce::Image& now)
    {
        return brightness (now, standalonePresetDisplay.reduced (4)) > brightness (now, { 0, 0, 130, standaloneToolbarHeight }) + 0.2;
    });
    ASSERT_TRUE (closed.isValid()) << "the editor did not paint";
    const auto opened = [&] (const juce::Image& before)
    {
        return run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (before, now, standaloneBrowserArea) > 0.3; });
    };
    const auto closedAgain = [&] (const juce::Image& before)
    {
        return run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (before, now, standaloneBrowserArea) < 0.02; });
    };

    ASSERT_TRUE (run.Click (standalonePresetDisplay.getCentre()));
    const auto open = opened (closed);
    ASSERT_TRUE (open.isValid()) << "the browser did not open";
    run.Screenshot (screenshot ("standalone-presets-browser.png"));

    // A category lists its presets; a click on one loads it from its file, the display shows its
    // name and the browser closes.
    ASSERT_TRUE (run.Click (standaloneLoudCategory));
    ASSERT_TRUE (run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (open, now, standalonePresetColumn) > 0.02; }).isValid())
        << "the category's presets did not show";
    run.Screenshot (screenshot ("standalone-presets-loud.png"));

    ASSERT_TRUE (run.Click (standaloneFullPreset));
    EXPECT_TRUE (run.WaitForLog ("Loading preset with name Full")) << run.ReadLog();
    EXPECT_TRUE (run.ReadLog().contains (juce::File::getSeparatorString() + "Loud" + juce::File::getSeparatorString() + "Full.preset"))
        << run.ReadLog();
    const auto loaded = run.WaitForScreen ([&] (const juce::Image& now)
    {
        return changedShare (closed, now, standalonePresetDisplay) > 0.02 && changedShare (closed, now, standaloneBrowserArea) < 0.02;
    });
    if (! loaded.isValid())
    {
        const auto now = run.Screenshot (screenshot ("standalone-presets-not-loaded.png"));
        FAIL() << "the display did not change or the browser stayed open: display " << changedShare (closed, now, standalonePresetDisplay)
               << ", browser " << changedShare (closed, now, standaloneBrowserArea);
    }

    run.Screenshot (screenshot ("standalone-presets-loaded.png"));
    EXPECT_FALSE (run.ReadLog().contains ("Loading preset with name Bold"));

    // Opened again, a click outside closes it. (xdotool waits for the pointer to move, so the
    // display is pressed at another point than before.)
    ASSERT_TRUE (run.Click (standalonePresetDisplay.getCentre() + juce::Point<int> (40, 0)));
    ASSERT_TRUE (opened (loaded).isValid()) << "the browser did not open again";
    ASSERT_TRUE (run.Click ({ 60, 400 }));
    EXPECT_TRUE (closedAgain (loaded).isValid()) << "a click outside left the browser open";
    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
}

TEST_F (StandaloneProgram, APresetFileFromOutsideTheLibraryOnTheCommandLineIsOfferedASave)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // A preset somewhere else, in a folder whose name has a space, as a file manager opens it.
    juce::StringPairArray environment;
    environment.set ("OLVANE_TEST_MODULE_demo", "on");
    auto o = options (environment);
    const auto foreign = home.getChildFile ("My Downloads/Bold.preset");
    o.arguments = { foreign.getFullPathName() };
    StandaloneRun run (o);
    ASSERT_TRUE (run.Prepare());
    ASSERT_TRUE (foreign.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (OLVANE_DEMO_PRESETS).getChildFile ("Demo/Loud/Bold.preset").copyFileTo (foreign));
    ASSERT_TRUE (startAndWaitForWindow (run));
    ASSERT_TRUE (run.WaitForLog ("Loading preset with name Bold")) << run.ReadLog();
    ASSERT_TRUE (run.WaitForLog ("Standalone audio init")) << run.ReadLog();

    // The save window is open over the editor (the columns left of it show the editor painted)
    // and holds the preset's name: a category typed into its field and Save store the preset in
    // the user's library.
    ASSERT_TRUE (isPainted (waitForPicture (run, [] (const juce::Image& now) { return isPainted (now, 0, 100); }), 0, 100))
        << "the editor did not paint";
    run.Screenshot (screenshot ("standalone-command-line-save.png"));
    ASSERT_TRUE (run.Click (standaloneSaveWindow.getPosition() + juce::Point<int> (150, 100)));
    ASSERT_TRUE (run.Type ("Imported"));
    ASSERT_TRUE (run.Click (standaloneSaveWindow.getPosition() + juce::Point<int> (250, 275)));
    EXPECT_TRUE (standaloneRunWait ([&]
    {
        const auto saved = run.GetUserPresetFolder().findChildFiles (juce::File::findFiles, true, "Bold.preset");
        return saved.size() == 1 && saved[0].getParentDirectory().getFileName() == "Imported";
    })) << run.ReadLog();
    EXPECT_TRUE (foreign.existsAsFile());
    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
}

/** The program's environment with the interposer preloaded: every system call below the demo
    collection's folder is held while `stall` exists, as a hung network mount holds it, and `held`
    is made once a call is held. The sanitizers' runtime then no longer comes first among the
    libraries, which it allows. */
juce::StringPairArray StandaloneProgram::demoFolderStalledWhile (const juce::File& stall, const juce::File& held) const
{
    juce::StringPairArray environment;
    environment.set ("OLVANE_TEST_MODULE_demo", "on");
    environment.set ("LD_PRELOAD", OLVANE_STALLED_PATHS_PRELOAD);
    environment.set ("ASAN_OPTIONS", juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {}) + ":verify_asan_link_order=0");
    environment.set ("OLVANE_STALLED_FOLDER", home.getChildFile (".config/VaskelAudio/ZTPlugin/Presets/Demo").getFullPathName());
    environment.set ("OLVANE_STALLED_WHILE", stall.getFullPathName());
    environment.set ("OLVANE_STALLED_HELD", held.getFullPathName());
    return environment;
}

TEST_F (StandaloneProgram, APresetInAStalledFolderIsWaitedForTheWindowSaysTheFolderIsSlowAndItLoadsOnceItAnswers)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // The program runs with the interposer preloaded: every system call below the demo
    // collection's folder is held while the stall file exists, as a hung network mount holds it.
    // The sanitizers' runtime then no longer comes first among the libraries, which it allows.
    const auto stall = home.getSiblingFile (home.getFileName() + "-stall");
    const auto held = home.getSiblingFile (home.getFileName() + "-held");
    stall.deleteFile();
    held.deleteFile();

    StandaloneRun run (options (demoFolderStalledWhile (stall, held)));
    ASSERT_TRUE (run.Prepare());
    ASSERT_TRUE (run.InstallPresets (juce::File (OLVANE_DEMO_PRESETS).getChildFile ("Demo")));
    ASSERT_TRUE (startAndWaitForWindow (run));
    ASSERT_TRUE (run.WaitForLog ("Loud 2 preset(s) found")) << run.ReadLog();
    ASSERT_TRUE (isPainted (waitForPicture (run, [] (const juce::Image& now) { return isPainted (now, 0, 700); }), 0, 700))
        << "the editor did not paint";

    // Next loads a preset of the stalled collection: past its bound the strip says the folder is
    // slow and the click waits, while the read is held.
    const juce::Rectangle<int> strip { 0, 470, 300, 17 };
    const auto before = run.Screenshot();
    ASSERT_TRUE (stall.create().wasOk());
    ASSERT_TRUE (run.Click (standaloneNextItem));
    ASSERT_TRUE (run.WaitForLog ("PresetManager - the preset folder is slow; the click waits for it")) << run.ReadLog();
    EXPECT_TRUE (held.existsAsFile()) << "the stall was met";
    EXPECT_TRUE (linesStartingWith (run.ReadLog(), "Loading preset with name ").isEmpty()) << run.ReadLog();
    EXPECT_FALSE (run.ReadLog().contains ("LoadPreset() - the preset's folder does not answer")) << run.ReadLog();
    const auto told = waitForPicture (run, [&] (const juce::Image& now) { return changedShare (before, now, strip) > 0.05; });
    EXPECT_GT (changedShare (before, told, strip), 0.05) << "the strip says nothing";
    run.Screenshot (screenshot ("standalone-preset-folder-slow.png"));
    EXPECT_TRUE (stall.existsAsFile());

    // The folder answers again: the preset clicked loads.
    ASSERT_TRUE (stall.deleteFile());
    ASSERT_TRUE (run.WaitForLog ("Loading preset with name ")) << run.ReadLog();

    // The window quits as usual.
    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
    held.deleteFile();
}

TEST_F (StandaloneProgram, AQuitWhileASaveIsHeldAndAFavouriteWaitsForTheLockEndsAtOnceAndTheNextStartHasBoth)
{
    if (skip())
        GTEST_SKIP() << standaloneNeedsDisplay;

    // The demo collection's folder hangs while the stall file exists, as a dead network share
    // does; the favourites file's folder answers, but another copy holds its lock.
    const auto stall = home.getSiblingFile (home.getFileName() + "-stall");
    const auto held = home.getSiblingFile (home.getFileName() + "-held");
    stall.deleteFile();
    held.deleteFile();

    StandaloneRun run (options (demoFolderStalledWhile (stall, held)));
    ASSERT_TRUE (run.Prepare());
    ASSERT_TRUE (run.InstallPresets (juce::File (OLVANE_DEMO_PRESETS).getChildFile ("Demo")));
    ASSERT_TRUE (startAndWaitForWindow (run));
    ASSERT_TRUE (run.WaitForLog ("Loud 2 preset(s) found")) << run.ReadLog();
    ASSERT_TRUE (run.WaitForLog ("Standalone audio init")) << run.ReadLog();
    ASSERT_TRUE (isPainted (waitForPicture (run, [] (const juce::Image& now) { return isPainted (now, 0, 700); }), 0, 700))
        << "the editor did not paint";

    // Next loads a preset of the collection.
    ASSERT_TRUE (run.Click (standaloneNextItem));
    ASSERT_TRUE (run.WaitForLog ("Loading preset with name ")) << run.ReadLog();
    const auto loadedLine = linesStartingWith (run.ReadLog(), "Loading preset file ");
    ASSERT_EQ (loadedLine.size(), 1) << run.ReadLog();
    const juce::File preset (loadedLine[0].fromFirstOccurrenceOf ("Loading preset file ", false, false).trim());
    ASSERT_TRUE (preset.existsAsFile()) << preset.getFullPathName();
    juce::MemoryBlock original, saved;
    ASSERT_TRUE (preset.loadFileAsData (original));
    const auto favourites = run.GetUserPresetFolder().getChildFile ("Favorites-And-Recents.xml");

    // Another copy holds the folder's lock: the star's write waits for it.
    OtherLockHolder other (run.GetUserPresetFolder());
    ASSERT_TRUE (other.isHolding());
    const auto shown = run.Screenshot();
    ASSERT_TRUE (run.Click (standaloneFavouriteStar));
    ASSERT_TRUE (run.WaitForLog (favourites.getFullPathName() + " waits: another copy holds the folder's lock")) << run.ReadLog();

    // A turn of the knob and Ctrl+S: the save's first call on the folder is held.
    ASSERT_TRUE (run.Drag (standaloneGainKnob, standaloneGainKnob - juce::Point<int> (0, 30)));
    ASSERT_TRUE (run.WaitForScreen ([&] (const juce::Image& now) { return changedShare (shown, now, standaloneUndoItem) > 0.05; }).isValid())
        << "the knob turn left nothing to undo";
    ASSERT_TRUE (stall.create().wasOk());
    ASSERT_TRUE (run.Key ("ctrl+s"));
    ASSERT_TRUE (standaloneRunWait ([&] { return held.existsAsFile(); })) << run.ReadLog();

    // The quit ends the program while the folder and the lock still hold: its end waits for
    // neither (a program that did would outlive the wait here, as the stall holds a minute).
    EXPECT_EQ (run.Quit (30000), 0) << run.ReadOutput();
    EXPECT_TRUE (stall.existsAsFile());
    EXPECT_TRUE (other.isHolding());
    const auto log = run.ReadLog();
    const auto keptLine = "the preset is kept and written at the next start: " + preset.getFullPathName();
    EXPECT_TRUE (log.contains ("PresetDB - the favourites and recents were not written to " + favourites.getFullPathName()
                               + " when the database ended; they are kept and merged into it at the next start")) << log;

    // The save's look at the folder has a bound of its own, which a loaded machine may use up
    // before the quit reaches the program: then the save was given up and said so, and nothing of
    // it is kept. Which came first is what the program logged, not a time taken here.
    const bool givenUpFirst = log.contains ("SavePreset() - the preset's folder did not answer; not saved: " + preset.getFullPathName());

    if (givenUpFirst)
    {
        std::cout << "[ NOTE ] the save was given up before the quit reached the program; checked that it said so and kept nothing\n";
        EXPECT_FALSE (log.contains (keptLine)) << log;
    }
    else
    {
        EXPECT_TRUE (log.contains (keptLine)) << log;
    }

    // Both land at the next start, once the folder answers and the lock is let go.
    ASSERT_TRUE (stall.deleteFile());
    other.letGo();
    ASSERT_TRUE (startAndWaitForWindow (run));

    if (! givenUpFirst)
    {
        EXPECT_TRUE (run.WaitForLog ("a preset kept when the last session ended is written now: " + preset.getFullPathName())) << run.ReadLog();
    }

    EXPECT_TRUE (run.WaitForLog ("the favourites and recents kept when the last session ended are merged into "
                                 + favourites.getFullPathName())) << run.ReadLog();
    EXPECT_TRUE (preset.loadFileAsData (saved));
    EXPECT_EQ (saved != original, ! givenUpFirst);
    const auto isStarred = [&]
    {
        const auto lists = juce::parseXML (favourites);
        const auto* starred = lists != nullptr ? lists->getChildByName ("Favorites") : nullptr;
        return starred != nullptr && starred->getChildByAttribute ("name", preset.getFileNameWithoutExtension()) != nullptr;
    };
    EXPECT_TRUE (isStarred()) << favourites.loadFileAsString();
    EXPECT_EQ (run.Quit(), 0) << run.ReadOutput();
    held.deleteFile();
}
} // namespace
} // namespace olvane::test

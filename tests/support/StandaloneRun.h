#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace olvane::test
{
/** The real standalone plug-in program as a child process on the tests' display (Xvfb with a
    window manager): a home of its own with the test module named in its preferences, the dummy
    audio device reporting what reaches its output, and a clean quit through the program's test
    quit switch. Clicks and keys go to its window through xdotool; screenshots come from the X
    server.

    Typical use:
        StandaloneRun run ({ .program = ..., .home = ..., .moduleLibrary = ..., .moduleResource = ... });
        ASSERT_TRUE (run.Start());
        ASSERT_TRUE (run.WaitForWindow());
        run.Click ({ 450, 420 });
        EXPECT_TRUE (run.WaitForReport ("sound block="));
        EXPECT_EQ (run.Quit(), 0);

    Used from the test's thread only; the program runs in its own process. */
class StandaloneRun
{
public:
    struct Options
    {
        juce::File program;                  ///< the standalone program
        juce::File home;                     ///< its HOME; made when missing
        juce::File moduleLibrary;            ///< named in the preferences when not empty
        juce::File moduleResource;
        juce::File prefsWriter;              ///< olvane-plugin-host, which writes those preferences
        juce::StringArray arguments;         ///< the program's command line
        juce::StringPairArray environment;   ///< more variables, e.g. OLVANE_TEST_MODULE_soundWidgets=on
        juce::String dummyAudio { "realtime" };
        bool freshHome = true;               ///< empty the home before the preferences are written

        /** A session saved by an earlier sign-in, as a returning user has, so the store's sign-in
            window does not open over the window at the start; the default store address refuses
            every connection, so the session is never confirmed. Off: the program starts signed
            out, as at its very first start. */
        bool savedSession = true;
    };

    explicit StandaloneRun (Options options);

    /** Quits the program when it still runs (killed when it does not quit in time). */
    ~StandaloneRun();

    /** Prepares the home (first start only, with freshHome) and starts the program. */
    bool Start();

    /** Prepares the home as the first start does, without starting: the preferences file then
        exists, so values can be put in it before the program first reads it. */
    bool Prepare();

    /** Waits for the program's visible window; its X id, 0 on time-out. */
    juce::uint64 WaitForWindow (int timeoutMs = 60000);

    /** The window's title and its client area on the screen, as the X server sees them. */
    juce::String GetTitle() const;
    juce::Rectangle<int> GetBounds() const;

    /** Waits until the window's bounds satisfy the predicate. */
    bool WaitForBounds (const std::function<bool (juce::Rectangle<int>)>& predicate, int timeoutMs = 20000) const;

    /** A left click, a key (xdotool's names: "ctrl+k", "Escape") or a move of the window. The
        position is in the window's client area. */
    bool Click (juce::Point<int> inWindow) const;
    bool Key (const juce::String& keys) const;
    bool Move (juce::Point<int> topLeftOnScreen) const;

    /** Moves the pointer to a corner of the screen outside the window, where no tooltip of the
        program can come up over what a test compares. */
    bool MovePointerAway() const;

    /** A left-button drag from one point of the client area to another, in a few steps, as a hand
        turns a knob. */
    bool Drag (juce::Point<int> from, juce::Point<int> to) const;

    /** Types text into the window that has the focus after the window itself is focused. */
    bool Type (const juce::String& text) const;

    /** What the X server shows of the window, saved as a PNG when a file is given. */
    juce::Image Screenshot (const juce::File& png = {}) const;

    /** Waits until a screenshot satisfies the predicate; that screenshot, or an invalid image on
        time-out. */
    juce::Image WaitForScreen (const std::function<bool (const juce::Image&)>& predicate, int timeoutMs = 20000) const;

    /** The log file of the program's latest start (the preferences' logging is on by default):
        the one that appeared in its home after that start, which neither the preferences
        writer's log nor an earlier start's can be, however close in time. None before the
        program has opened it. */
    juce::File GetLogFile() const;

    /** That log's text, and the program's own standard output and error. */
    juce::String ReadLog() const;
    juce::String ReadOutput() const;

    /** The dummy device's report: "open ...", "sound block=N peak=P", "silence block=N",
        "close blocks=N", one per line, appended by every run of this home. */
    juce::String ReadDeviceReport() const;

    bool WaitForLog (const juce::String& text, int timeoutMs = 30000) const;
    bool WaitForReport (const juce::String& text, int timeoutMs = 30000) const;

    /** Asks the program to quit as a system quit does and waits for it; its exit code, or -1
        when it had to be killed. */
    int Quit (int timeoutMs = 60000);

    /** Sends the program a signal (SIGTERM, SIGINT), as a logout or Ctrl+C does, and waits for
        it to end; its exit code, or -1 when it had to be killed. */
    int QuitBySignal (int signalNumber, int timeoutMs = 60000);

    /** Sends the first signal and, the moment the program has taken it (it no longer catches the
        second kind), the second, as a wrapper script passes its own SIGTERM on after a terminal's
        Ctrl+C; then waits for the end. Its exit code, or -1 when it had to be killed or the
        program never took the first signal. */
    int QuitBySignals (int firstSignal, int secondSignal, int timeoutMs = 60000);

    /** Runs the program once more with these arguments while this one runs (a second launch);
        its exit code, -1 when it did not end in time. */
    int RunSecondLaunch (const juce::StringArray& arguments, int timeoutMs = 60000) const;

    /** The preferences file of the home, and one value in it written as the program would read
        it. Call them while the program is not running. */
    juce::File GetPreferencesFile() const;
    bool SetPreference (const juce::String& name, const juce::String& value) const;
    bool SetPreference (const juce::String& name, const juce::XmlElement& value) const;
    juce::String GetPreference (const juce::String& name) const;

    /** The folder of the user's presets in the home, where the demo installs its collection. */
    juce::File GetUserPresetFolder() const  { return options.home.getChildFile (".config/VaskelAudio/ZTPlugin/Presets"); }

    /** Copies a preset collection (a folder of category folders) into the user's presets, as the
        demo installs it; call after Prepare, before Start. */
    bool InstallPresets (const juce::File& collection) const
    {
        return collection.isDirectory()
            && collection.copyDirectoryTo (GetUserPresetFolder().getChildFile (collection.getFileName()));
    }

    juce::File GetQuitFile() const          { return options.home.getChildFile ("quit-request"); }
    juce::File GetOutputFile() const        { return options.home.getChildFile ("program-output.txt"); }
    juce::File GetReportFile() const        { return options.home.getChildFile ("dummy-audio-report.txt"); }

    bool IsRunning() const;
    juce::uint64 GetWindow() const          { return currentWindow(); }

private:
    bool writeModulePreferences() const;
    bool movePointer (juce::Point<int> inWindow) const;
    juce::uint64 findWindow() const;
    juce::uint64 currentWindow() const;
    std::unique_ptr<juce::ChildProcess> launch (const juce::StringArray& arguments, const juce::File& output,
                                                const juce::File& pidFile) const;
    void reportWhereItHangs() const;
    int waitForEnd (int timeoutMs);

    Options options;
    std::unique_ptr<juce::ChildProcess> process;
    juce::uint64 window = 0;
    bool prepared = false;
    juce::StringArray logsBeforeStart;     // full paths, as the latest Start found them
};

/** Runs xdotool with these arguments; its output, trimmed, or nothing when it failed. */
juce::String runXdotool (const juce::StringArray& arguments);

/** Runs xdotool with these arguments, its output unread; whether it ended well in time. */
bool runXdotoolToEnd (const juce::StringArray& arguments, int timeoutMs = 10000);
} // namespace olvane::test

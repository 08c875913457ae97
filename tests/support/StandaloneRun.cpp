/*
 * Runs the standalone program as a child process in a home folder of its own, drives its window as
 * a user would and reads back what it leaves there. Start prepares the home and launches the
 * program through a shell that records its process id, which the window search, the signals and
 * the stack dump read. Clicks, keys and screenshots need WaitForWindow first, because they begin
 * from the window id it stores. A quit that reaches the program ends in waitForEnd, which clears
 * process and window so that Start can run again.
 */
#include "support/StandaloneRun.h"

#include "plugin-host/ScreenGrab.h"
#include "services/StringCipher.h"

#include <X11/Xlib.h>

#include <iostream>

#include <signal.h>
#include <sys/stat.h>

namespace olvane::test
{
namespace
{
// How often the waits look again: each look runs a short child process or reads a small file.
constexpr int standaloneRunPollMs = 50;

// Asks the predicate before looking at the clock, so it runs at least once even with a time-out of
// 0. With 120 ms and an instant predicate the looks fall near 0, 50, 100 and 150 ms, and the last
// one still counts if it succeeds. A slow predicate is not cut short.
bool standaloneRunPoll (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (done())
            return true;

        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (standaloneRunPollMs);
    }
}

juce::Array<juce::File> standaloneRunLogs (const juce::File& home)
{
    juce::Array<juce::File> logs;

    for (auto& log : home.findChildFiles (juce::File::findFiles, true, "Log*.txt"))
        if (log.getParentDirectory().getFileName() == "Logs")
            logs.add (log);

    return logs;
}

/** The file system's own modification time in nanoseconds. JUCE's is whole seconds, and an
    optimised build writes the preferences writer's log and the program's within one. */
juce::int64 standaloneRunModifiedNs (const juce::File& file)
{
    struct stat info;

    // 0 makes an unreadable file the oldest; GetLogFile still takes it when it is the first
    // candidate.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    // Widened before the multiplication: 3 s and 250 ns give 3000000250, already more than 32 bits
    // hold.
    return (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
}
} // namespace

// For queries. Empty text stands alike for a failed start, a failing exit code and no output, and
// callers read it as "nothing found". There is no time-out: it reads until xdotool closes its
// output.
juce::String runXdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess xdotool;

    if (! xdotool.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = xdotool.readAllProcessOutput();
    return xdotool.getExitCode() == 0 ? output.trim() : juce::String();
}

// For actions. No output is captured, so there is no pipe to drain, and the exit code is asked for
// only once the child has finished in time.
bool runXdotoolToEnd (const juce::StringArray& arguments, int timeoutMs)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess xdotool;
    return xdotool.start (command, 0) && xdotool.waitForProcessToFinish (timeoutMs) && xdotool.getExitCode() == 0;
}

//==============================================================================
StandaloneRun::StandaloneRun (Options runOptions)
    : options (std::move (runOptions))
{
}

StandaloneRun::~StandaloneRun()
{
    if (IsRunning())
        Quit();
}

bool StandaloneRun::writeModulePreferences() const
{
    // Without a module there is nothing to write, which counts as success.
    if (options.moduleLibrary == juce::File())
        return true;

    juce::ChildProcess writer;

    if (! writer.start (juce::StringArray { options.prefsWriter.getFullPathName(), "--home", options.home.getFullPathName(),
                                            "prefs", options.moduleLibrary.getFullPathName(),
                                            options.moduleResource.getFullPathName() },
                        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    // Reading to the end waits for the writer and keeps its captured pipe from filling up, which
    // would block it.
    writer.readAllProcessOutput();
    return writer.getExitCode() == 0;
}

std::unique_ptr<juce::ChildProcess> StandaloneRun::launch (const juce::StringArray& arguments, const juce::File& output,
                                                           const juce::File& pidFile) const
{
    // Without the XDG variables, a program that follows that convention falls back to folders
    // below HOME, here the run's own. The output and id paths travel as variables, so spaces or
    // quotes in them need no escaping in the shell's script.
    juce::StringArray command { "/usr/bin/env", "-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME",
                                "HOME=" + options.home.getFullPathName(),
                                "OLVANE_DUMMY_AUDIO=" + options.dummyAudio,
                                "OLVANE_DUMMY_AUDIO_REPORT=" + GetReportFile().getFullPathName(),
                                "OLVANE_STANDALONE_QUIT_FILE=" + GetQuitFile().getFullPathName(),
                                "STANDALONE_RUN_OUTPUT=" + output.getFullPathName(),
                                "STANDALONE_RUN_PID=" + pidFile.getFullPathName() };

    // Nothing of the tester's own store: a loopback address that refuses, unless the test names one.
    if (! options.environment.containsKey ("OLVANE_STORE_URL"))
        command.add ("OLVANE_STORE_URL=http://127.0.0.1:1");

    // Added after the fixed entries: env lets the later assignment of a name win, so a test can
    // replace any of them.
    for (auto& key : options.environment.getAllKeys())
        command.add (key + "=" + options.environment[key]);

    // The shell becomes the program (exec), so the program's output lands in the file and its
    // process id is the one the shell wrote.
    command.addArray ({ "/bin/sh", "-c", "echo $$ > \"$STANDALONE_RUN_PID\"; exec \"$0\" \"$@\" >>\"$STANDALONE_RUN_OUTPUT\" 2>&1",
                        options.program.getFullPathName() });
    // The shell takes the first word after its script as $0, the program, and the rest as "$@", so
    // an argument with spaces stays one argument.
    command.addArray (arguments);

    auto child = std::make_unique<juce::ChildProcess>();
    // A pointer says only that the child was started. A program the shell cannot run shows later,
    // as an early end with a failing exit code.
    return child->start (command, 0) ? std::move (child) : nullptr;
}

bool StandaloneRun::Start()
{
    if (IsRunning())
        return false;

    if (! Prepare())
        return false;

    // A quit file left by an earlier run could end the new program at once.
    GetQuitFile().deleteFile();
    window = 0;
    // While this file is missing, findWindow reports no window instead of searching by the earlier
    // process's id.
    options.home.getChildFile ("program.pid").deleteFile();

    // Whatever log is there now is another's: the preferences writer's, or an earlier start's.
    logsBeforeStart.clear();

    // Taken after Prepare, which may run the preferences writer, and before the launch. GetLogFile
    // skips these paths, so only a log with a new path counts as this start's.
    for (auto& log : standaloneRunLogs (options.home))
        logsBeforeStart.add (log.getFullPathName());

    process = launch (options.arguments, GetOutputFile(), options.home.getChildFile ("program.pid"));
    return process != nullptr;
}

// Does its work once per object, so a second Start finds the home as the program left it. After a
// failure the next call begins again from the top.
bool StandaloneRun::Prepare()
{
    if (prepared)
        return true;

    if (options.freshHome)
        options.home.deleteRecursively();

    if (! options.home.createDirectory() || ! writeModulePreferences())
        return false;

    // Must follow the writer, whose file it may edit. With no preferences file the session is left
    // out and preparation still succeeds; with one, both entries have to be written.
    if (options.savedSession && GetPreferencesFile().existsAsFile()
        && ! (SetPreference ("username", "returning-user@vaskel.test")
              && SetPreference ("accessToken", EncryptString ("saved-session-token", GetTokenCipherKey()))))
        return false;

    prepared = true;
    return true;
}

bool StandaloneRun::IsRunning() const
{
    return process != nullptr && process->isRunning();
}

juce::uint64 StandaloneRun::findWindow() const
{
    const auto pid = options.home.getChildFile ("program.pid").loadFileAsString().trim();

    if (pid.isEmpty() || ! IsRunning())
        return 0;

    // JUCE makes the window's peer again as the window takes its native title bar: the newest
    // visible one is the window.
    const auto found = juce::StringArray::fromLines (runXdotool ({ "search", "--onlyvisible", "--pid", pid }));
    // xdotool prints one id per line, and runXdotool has trimmed the text, so the last line is an
    // id: 41 and 57 on two lines give 57.
    return found.isEmpty() ? 0 : (juce::uint64) found[found.size() - 1].getLargeIntValue();
}

// Stops early, with 0, when the program ends. Finds of 0, 41, 57 and 57 settle on the fourth look,
// if the window has a size by then. After a time-out the last id found is returned, settled or
// not.
juce::uint64 StandaloneRun::WaitForWindow (int timeoutMs)
{
    // The same window found twice in a row, with a size: the start-up has settled.
    juce::uint64 previous = 0;

    standaloneRunPoll ([&]
    {
        if (! IsRunning())
            return true;

        // Stored before GetBounds is asked, which gives an empty area as long as window is 0.
        window = findWindow();
        const bool settled = window != 0 && window == previous && ! GetBounds().isEmpty();
        previous = window;
        return settled;
    }, timeoutMs);

    return IsRunning() ? window : 0;
}

juce::String StandaloneRun::GetTitle() const
{
    const auto id = currentWindow();
    return id != 0 ? runXdotool ({ "getwindowname", juce::String (id) }) : juce::String();
}

// Searches again at each call, since the program may have made its window anew, and falls back on
// the stored id while none is visible. It stays 0 until WaitForWindow has found a window.
juce::uint64 StandaloneRun::currentWindow() const
{
    if (window == 0)
        return 0;

    const auto found = findWindow();
    return found != 0 ? found : window;
}

juce::Rectangle<int> StandaloneRun::GetBounds() const
{
    const auto id = currentWindow();

    if (id == 0)
        return {};

    juce::StringPairArray values;

    // Each line has the form NAME=value, so "WIDTH=640" stores 640 under WIDTH, in whatever order
    // they come. If the window is gone there are no lines, the missing values read as 0, and the
    // area is empty.
    for (auto& line : juce::StringArray::fromLines (runXdotool ({ "getwindowgeometry", "--shell", juce::String (id) })))
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
}

// The predicate is also given the empty rectangle while no window is found, so it has to cope with
// that.
bool StandaloneRun::WaitForBounds (const std::function<bool (juce::Rectangle<int>)>& predicate, int timeoutMs) const
{
    return standaloneRunPoll ([&] { return predicate (GetBounds()); }, timeoutMs);
}

bool StandaloneRun::Click (juce::Point<int> inWindow) const
{
    return movePointer (inWindow) && runXdotoolToEnd ({ "click", "1" });
}

namespace
{
/** Waits until the server has the pointer at the point of the screen: xdotool's own --sync waits
    for the pointer to move at all, for ever when it is there already. */
bool standaloneRunPointerReaches (Display* display, ::Window root, juce::Point<int> onScreen)
{
    return standaloneRunPoll ([&]
    {
        ::Window pointerRoot = 0, pointerChild = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        // The coordinates mean something only when the call gives True, which it does not while
        // the pointer is on another screen. The remaining results are required by the call but not
        // used.
        return XQueryPointer (display, root, &pointerRoot, &pointerChild, &rootX, &rootY, &windowX, &windowY, &mask)
            && rootX == onScreen.x && rootY == onScreen.y;
    }, 10000);
}
} // namespace

// Tries the bottom right corner, then the top left, and takes the first that lies outside the
// window and a margin of 64 pixels. On a 1280x800 screen a 250x150 window at 1000,600 grows to
// 936..1314 by 536..814, which covers 1279,799, so the pointer goes to 0,0. If both corners are
// covered it fails without moving.
bool StandaloneRun::MovePointerAway() const
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr)
        return false;

    const auto screen = DefaultScreen (display.get());
    const auto root = RootWindow (display.get(), screen);
    const auto window = GetBounds().expanded (64);

    for (auto corner : { juce::Point<int> (DisplayWidth (display.get(), screen) - 1, DisplayHeight (display.get(), screen) - 1), juce::Point<int>() })
    {
        if (window.contains (corner))
            continue;

        if (! runXdotoolToEnd ({ "mousemove", juce::String (corner.x), juce::String (corner.y) }))
            return false;

        return standaloneRunPointerReaches (display.get(), root, corner);
    }

    return false;
}

bool StandaloneRun::movePointer (juce::Point<int> inWindow) const
{
    const auto id = currentWindow();
    // The deleter closes the connection on every way out and is not called for a null display.
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (id == 0 || display == nullptr)
        return false;

    const auto root = DefaultRootWindow (display.get());
    int x = 0, y = 0;
    ::Window child = 0;

    // The window may be gone by now (the program quit or made its window again): Xlib's own
    // handler would end the test process over it.
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // xdotool is given screen coordinates: 10,20 in a window whose origin is at 100,50 becomes
    // 110,70.
    const bool translated = XTranslateCoordinates (display.get(), (::Window) id, root, inWindow.x, inWindow.y, &x, &y, &child);
    // Waits until the server has handled all requests, so a late error still meets the quiet
    // handler. That handler applies to the whole process, hence it is put back straight after.
    XSync (display.get(), False);
    XSetErrorHandler (previousHandler);

    if (! translated)
        return false;

    if (! runXdotoolToEnd ({ "mousemove", juce::String (x), juce::String (y) }))
        return false;

    return standaloneRunPointerReaches (display.get(), root, { x, y });
}

// One xdotool run does both steps, so the keys follow only after the focus has arrived; they name
// no window and go to whichever has the focus.
bool StandaloneRun::Key (const juce::String& keys) const
{
    const auto id = currentWindow();

    if (id == 0)
        return false;

    juce::ChildProcess xdotool;
    return xdotool.start (juce::StringArray { "xdotool", "windowfocus", "--sync", juce::String (id),
                                              "key", "--clearmodifiers", keys }, 0)
        && xdotool.waitForProcessToFinish (10000) && xdotool.getExitCode() == 0;
}

// True means the request was sent, not that the window is there yet; WaitForBounds can tell when
// it is.
bool StandaloneRun::Move (juce::Point<int> topLeft) const
{
    const auto id = currentWindow();

    if (id == 0)
        return false;

    juce::ChildProcess xdotool;
    return xdotool.start (juce::StringArray { "xdotool", "windowmove", juce::String (id),
                                              juce::String (topLeft.x), juce::String (topLeft.y) }, 0)
        && xdotool.waitForProcessToFinish (10000) && xdotool.getExitCode() == 0;
}

bool StandaloneRun::Drag (juce::Point<int> from, juce::Point<int> to) const
{
    if (! movePointer (from) || ! runXdotoolToEnd ({ "mousedown", "1" }))
        return false;

    // JUCE sees a drag only once the pointer moves with the button held: several steps, each
    // waited for, so the widget gets every move between press and release.
    constexpr int steps = 5;
    bool moved = true;

    // Multiplied before divided, so the last step lands exactly on the target: for a distance of
    // 7, 7 * 5 / 5 is 7, whereas 7 / 5 * 5 would stop at 5.
    for (int step = 1; step <= steps && moved; ++step)
        moved = movePointer (from + (to - from) * step / steps);

    // Released even when a step failed, so no button stays held for the next test.
    return runXdotoolToEnd ({ "mouseup", "1" }) && moved;
}

bool StandaloneRun::Type (const juce::String& text) const
{
    const auto id = currentWindow();

    if (id == 0)
        return false;

    juce::ChildProcess xdotool;
    // The pause of 20 ms per key is why the limit is longer than Key's: 100 characters take about
    // 2 s.
    return xdotool.start (juce::StringArray { "xdotool", "windowfocus", "--sync", juce::String (id),
                                              "type", "--clearmodifiers", "--delay", "20", text }, 0)
        && xdotool.waitForProcessToFinish (20000) && xdotool.getExitCode() == 0;
}

// Returns the very image the predicate accepted, or an invalid one after the time-out. Screenshot
// has a wait of its own, so a look can outlast timeoutMs.
juce::Image StandaloneRun::WaitForScreen (const std::function<bool (const juce::Image&)>& predicate, int timeoutMs) const
{
    juce::Image shown;
    const bool seen = standaloneRunPoll ([&]
    {
        shown = Screenshot();
        return shown.isValid() && predicate (shown);
    }, timeoutMs);

    return seen ? shown : juce::Image();
}

juce::Image StandaloneRun::Screenshot (const juce::File& png) const
{
    // While JUCE makes the window's peer again, no window of the program is visible for a moment
    // and the last one found has no size: wait for the current one.
    juce::Rectangle<int> area;
    // An ended program stops the wait too, so it does not cost the full 10 s.
    standaloneRunPoll ([&] { area = GetBounds(); return ! area.isEmpty() || ! IsRunning(); }, 10000);

    if (area.isEmpty())
        return {};

    auto image = ScreenGrab::grab (area);

    if (! image.isValid())
        return {};

    if (png != juce::File())
    {
        png.getParentDirectory().createDirectory();
        // JUCE's FileOutputStream writes on at the end of an existing file, so an old picture has
        // to go first.
        png.deleteFile();
        juce::FileOutputStream out (png);
        juce::PNGImageFormat format;

        if (out.failedToOpen() || ! format.writeImageToStream (image, out))
            return {};
    }

    return image;
}

juce::File StandaloneRun::GetLogFile() const
{
    juce::File newest;
    juce::int64 newestTime = 0;

    for (auto& log : standaloneRunLogs (options.home))
    {
        if (logsBeforeStart.contains (log.getFullPathName()))
            continue;

        // The first candidate is taken whatever its time; after that only a strictly later one
        // replaces it.
        if (const auto time = standaloneRunModifiedNs (log); newest == juce::File() || time > newestTime)
        {
            newest = log;
            newestTime = time;
        }
    }

    return newest;
}

juce::String StandaloneRun::ReadLog() const
{
    return GetLogFile().loadFileAsString();
}

juce::String StandaloneRun::ReadOutput() const
{
    return GetOutputFile().loadFileAsString();
}

juce::String StandaloneRun::ReadDeviceReport() const
{
    return GetReportFile().loadFileAsString();
}

// Reads the whole log at each look, so text written before the call counts as well.
bool StandaloneRun::WaitForLog (const juce::String& text, int timeoutMs) const
{
    return standaloneRunPoll ([&] { return ReadLog().contains (text); }, timeoutMs);
}

bool StandaloneRun::WaitForReport (const juce::String& text, int timeoutMs) const
{
    return standaloneRunPoll ([&] { return ReadDeviceReport().contains (text); }, timeoutMs);
}

// Gives the program's exit code, or -1 when there is no process or it had to be killed.
int StandaloneRun::Quit (int timeoutMs)
{
    if (process == nullptr)
        return -1;

    GetQuitFile().create();
    return waitForEnd (timeoutMs);
}

int StandaloneRun::QuitBySignal (int signalNumber, int timeoutMs)
{
    const auto pid = options.home.getChildFile ("program.pid").loadFileAsString().trim().getIntValue();

    // A missing id file reads as 0, and kill with 0 would signal the test's own process group. On
    // failure the process is kept, so Quit can still end it.
    if (process == nullptr || pid <= 0 || ::kill ((pid_t) pid, signalNumber) != 0)
        return -1;

    return waitForEnd (timeoutMs);
}

int StandaloneRun::QuitBySignals (int firstSignal, int secondSignal, int timeoutMs)
{
    const auto pid = options.home.getChildFile ("program.pid").loadFileAsString().trim().getIntValue();

    if (process == nullptr || pid <= 0 || ::kill ((pid_t) pid, firstSignal) != 0)
        return -1;

    // The kernel's mask of the signals the process catches: once the second is not among them,
    // the program has taken the first.
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status");
    const auto catchesSecond = [&]
    {
        // The mask is hexadecimal, with signal n at bit n - 1. For 4002 and signal 15, shifting
        // right by 14 leaves 1: still caught.
        for (const auto& line : juce::StringArray::fromLines (status.loadFileAsString()))
            if (line.startsWith ("SigCgt:"))
                return ((line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64() >> (secondSignal - 1)) & 1) != 0;

        return false;
    };

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    // Looks again without sleeping, because the program may end soon after taking the first
    // signal.
    while (catchesSecond() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::yield();

    // The first signal is already out, so the program is still waited for, but its exit code is
    // dropped: the sequence asked for did not take place.
    if (catchesSecond() || ::kill ((pid_t) pid, secondSignal) != 0)
    {
        waitForEnd (timeoutMs);
        return -1;
    }

    return waitForEnd (timeoutMs);
}

// Needs a process; the callers check for it.
int StandaloneRun::waitForEnd (int timeoutMs)
{
    int code = -1;

    if (process->waitForProcessToFinish (timeoutMs))
    {
        code = (int) process->getExitCode();
    }
    else
    {
        // Before the kill, since the debugger needs the threads alive.
        reportWhereItHangs();
        process->kill();
    }

    process = nullptr;
    window = 0;
    return code;
}

void StandaloneRun::reportWhereItHangs() const
{
    // Every thread's stack, so that a hang at exit says where it waits. Best effort: without a
    // debugger, or where attaching is not allowed, the test reports the time-out alone.
    const auto pid = options.home.getChildFile ("program.pid").loadFileAsString().trim();
    const juce::File debugger ("/usr/bin/gdb");

    if (pid.getIntValue() <= 0 || ! debugger.existsAsFile())
        return;

    juce::ChildProcess gdb;

    // -batch ends gdb after the command and -nx skips its start-up files, so neither a prompt nor
    // the tester's settings get in the way.
    if (! gdb.start (juce::StringArray { debugger.getFullPathName(), "-p", pid, "-batch", "-nx",
                                         "-ex", "thread apply all bt" }))
        return;

    const auto stacks = gdb.readAllProcessOutput();
    std::cerr << "The program did not quit in time; its threads:\n" << stacks << std::endl;
    // Kept in the output file too, so ReadOutput shows the stacks.
    GetOutputFile().appendText ("\n[not quit in time]\n" + stacks);
}

int StandaloneRun::RunSecondLaunch (const juce::StringArray& arguments, int timeoutMs) const
{
    auto second = launch (arguments, options.home.getChildFile ("second-launch-output.txt"),
                          options.home.getChildFile ("second-launch.pid"));

    if (second == nullptr)
        return -1;

    if (! second->waitForProcessToFinish (timeoutMs))
    {
        second->kill();
        return -1;
    }

    return (int) second->getExitCode();
}

//==============================================================================
juce::File StandaloneRun::GetPreferencesFile() const
{
    const auto found = options.home.findChildFiles (juce::File::findFiles, true, "ZTPlugin.settings");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

bool StandaloneRun::SetPreference (const juce::String& name, const juce::String& value) const
{
    const auto file = GetPreferencesFile();
    auto xml = juce::parseXML (file);

    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;

    // An existing entry is changed in place, so the name does not get a second one.
    auto* entry = xml->getChildByAttribute ("name", name);

    if (entry == nullptr)
    {
        entry = xml->createNewChildElement ("VALUE");
        entry->setAttribute ("name", name);
    }

    entry->setAttribute ("val", value);
    return xml->writeTo (file);
}

bool StandaloneRun::SetPreference (const juce::String& name, const juce::XmlElement& value) const
{
    const auto file = GetPreferencesFile();
    auto xml = juce::parseXML (file);

    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;

    // Removed whole rather than edited, so no earlier text value or child remains beside the new
    // one.
    if (auto* old = xml->getChildByAttribute ("name", name))
        xml->removeChildElement (old, true);

    // An XML value is the entry's child, as JUCE's properties file keeps it.
    auto* entry = xml->createNewChildElement ("VALUE");
    entry->setAttribute ("name", name);
    // The entry takes ownership of this copy; the caller keeps its own element.
    entry->addChildElement (new juce::XmlElement (value));
    return xml->writeTo (file);
}

// Empty text stands alike for no file, no entry, an empty value and an entry that holds XML
// instead of "val".
juce::String StandaloneRun::GetPreference (const juce::String& name) const
{
    if (auto xml = juce::parseXML (GetPreferencesFile()))
        if (auto* entry = xml->getChildByAttribute ("name", name))
            return entry->getStringAttribute ("val");

    return {};
}
} // namespace olvane::test

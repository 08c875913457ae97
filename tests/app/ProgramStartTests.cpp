// The real program, started as separate processes under the tests' virtual display: without a
// display, as a second copy, and as a user without administrator rights whose elevation command
// declines or starts the copy without giving it root.
#include "platform/AtomicFile.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramCopy.h"
#include "platform/UserFiles.h"
#include "services/StringCipher.h"
#include "DisplayShot.h"
#include "SessionHostRun.h"
#include "support/OtherUser.h"
#include "support/ReachableCopy.h"
#include "support/StoreServer.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdlib>

namespace
{
const juce::String title = "Vaskel Audio Olvane";

/** Polls until the condition holds; gives up early once the process it waits on has ended, so a
    program that could not start costs no time-out. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs, const juce::ChildProcess* whileRunning = nullptr)
{
    for (auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
         juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep (20))
    {
        if (condition())
            return true;

        if (whileRunning != nullptr && ! whileRunning->isRunning())
            break;
    }

    return condition();
}

/** The top-level windows on the display that carry the program's title. */
int countProgramWindows()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return -1;

    // Windows of other processes come and go while the tree is read: errors about a window that
    // just went are no failure of the test.
    auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    std::function<int (Window, int)> count = [&] (Window window, int depth)
    {
        int found = 0;
        XTextProperty name {};

        if (XGetWMName (display, window, &name) != 0 && name.value != nullptr)
        {
            // The main window is named once it is built ("... 1.0.24"); the licence window is not it.
            auto text = juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems);
            found += text.startsWith (title) && ! text.endsWith ("EULA") ? 1 : 0;
            XFree (name.value);
        }

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;

        if (depth < 3 && XQueryTree (display, window, &root, &parent, &children, &n) != 0)
        {
            for (unsigned int i = 0; i < n; ++i)
                found += count (children[i], depth + 1);

            if (children != nullptr)
                XFree (children);
        }

        return found;
    };

    auto result = count (DefaultRootWindow (display), 0);
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return result;
}

/** What an earlier run leaves once the licence was accepted, so that the window opens at once. */
void agreeToLicence (const juce::File& home)
{
    auto settings = home.getChildFile (".config/VaskelAudio/Olvane/Settings/OlvanePrefs.xml");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DMPrefs AgreedToEULA=\"1\"/>\r\n");
}

/** Kills the processes whose parent is pid, as /proc lists them. */
void killChildrenOf (pid_t pid)
{
    if (pid <= 0)
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto child = entry.getFile().getFileName().getIntValue();
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();

        // "pid (name) state ppid ...": the name may hold spaces and brackets, so read after its last ')'.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

        if (child > 0 && fields.size() > 1 && fields[1].getIntValue() == (int) pid)
            ::kill (child, SIGKILL);
    }
}

juce::String shellQuoted (const juce::String& text)
{
    return "'" + text.replace ("'", "'\\''") + "'";
}

/** One start of the program, through a small launcher script so that the environment, the user
    and the arguments (empty ones too) are exactly as given; its output goes to a file. */
class ProgramRun
{
public:
    ProgramRun (const juce::File& program, const juce::File& folder, const juce::StringPairArray& environment,
                const juce::StringArray& arguments, bool unprivileged)
        : output (folder.getNonexistentChildFile ("output", ".txt")),
          pidFile (output.withFileExtension (".pid"))
    {
        juce::StringArray command;

        if (unprivileged && ::geteuid() == 0)
        {
            auto [uid, gid] = olvane::test::unprivilegedUser();
            command.addArray ({ "setpriv", "--reuid=" + juce::String (uid), "--regid=" + juce::String (gid),
                                "--clear-groups", "--" });
        }

        command.add ("env");
        for (auto& key : environment.getAllKeys())
            command.add (key + "=" + environment[key]);

        command.add (program.getFullPathName());
        command.addArray (arguments);

        juce::StringArray quoted;
        for (auto& part : command)
            quoted.add (shellQuoted (part));

        auto launcher = folder.getNonexistentChildFile ("launch", ".sh");
        // Every exec keeps the shell's process id: it is the program's.
        launcher.replaceWithText ("#!/bin/sh\necho $$ >" + shellQuoted (pidFile.getFullPathName()) + "\nexec " + quoted.joinIntoString (" ") + " >" + shellQuoted (output.getFullPathName())
                                  + " 2>&1\n", false, false, "\n");
        started = process.start (juce::StringArray { "/bin/sh", launcher.getFullPathName() });
    }

    ~ProgramRun()
    {
        if (started && process.isRunning())
        {
            // A child the program forked and that never came to its exec (a fork beside another
            // thread's allocation can leave a sanitizer build's child spinning) holds the
            // program's display connection open, and with it the program's windows, long after
            // the program went: it goes first, so that no later test on this display counts them.
            killChildrenOf (pid());
            process.kill();
        }
    }

    juce::String getOutput() const { return output.loadFileAsString(); }

    /** The program's process id, once the launcher has written it; 0 before. */
    pid_t pid() const { return (pid_t) pidFile.loadFileAsString().trim().getIntValue(); }

    juce::ChildProcess process;
    const juce::File output, pidFile;
    bool started = false;
};

/** A temporary machine whose home belongs to the user the program runs as, with the display's
    key readable by that user, and a copy of the program that user can run wherever the build
    tree lives. */
struct ProgramStart : ::testing::Test
{
    ProgramStart()
    {
        program = programCopy.add (juce::File (OLVANE_PROGRAM_PATH));
        sanitizerOptions = programCopy.sanitizerOptions();

        home.createDirectory();
        temporary.createDirectory();
        agreeToLicence (home);

        if (auto authority = juce::SystemStats::getEnvironmentVariable ("XAUTHORITY", {}); authority.isNotEmpty())
            juce::File (authority).copyFileTo (home.getChildFile (".Xauthority"));

        olvane::test::handToUnprivilegedUser (root.root(), root.home());
    }

    juce::StringPairArray environment (const juce::String& display, const juce::String& elevateCommand = {}) const
    {
        auto env = sanitizerOptions;
        env.set ("HOME", home.getFullPathName());
        env.set ("DISPLAY", display);
        env.set ("XAUTHORITY", home.getChildFile (".Xauthority").getFullPathName());
        env.set ("OLVANE_SYSTEM_ROOT", root.systemRoot().getFullPathName());
        env.set ("OLVANE_ELEVATE_COMMAND", elevateCommand);
        env.set ("TMPDIR", temporary.getFullPathName());     // the machine's own stays untouched
        return env;
    }

    static juce::String currentDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}); }

    /** Empty when the program can be started as the unprivileged user; otherwise why not. */
    juce::String whyNotAsAnotherUser() const
    {
        if (::geteuid() == 0 && ! hasSetpriv())
            return "setpriv is not installed";

        return programCopy.whyUnreachable();
    }

    static bool hasSetpriv()
    {
        for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (folder.isNotEmpty() && ::access (juce::File (folder).getChildFile ("setpriv").getFullPathName().toRawUTF8(), X_OK) == 0)
                return true;

        return false;
    }

    /** Has the program's calls below folder held while stall exists (the interposer marks held
        once it holds one). */
    void holdCallsBelow (juce::StringPairArray& env, const juce::File& folder, const juce::File& stall, const juce::File& held)
    {
        const auto interposer = programCopy.add (juce::File (OLVANE_STALLED_PATHS_PRELOAD));
        ASSERT_TRUE (interposer.existsAsFile());
        env.set ("LD_PRELOAD", interposer.getFullPathName());
        env.set ("ASAN_OPTIONS", env["ASAN_OPTIONS"] + ":verify_asan_link_order=0");
        env.set ("OLVANE_STALLED_FOLDER", folder.getFullPathName());
        env.set ("OLVANE_STALLED_WHILE", stall.getFullPathName());
        env.set ("OLVANE_STALLED_HELD", held.getFullPathName());
    }

    juce::File lockFile() const { return home.getChildFile (".config/VaskelAudio/Olvane/Olvane.lock"); }

    bool lockHeld() const
    {
        olvane::platform::InstanceLock probe (lockFile());
        return lockFile().existsAsFile() && probe.isHeldElsewhere();
    }

    /** A script that stands in for pkexec, handed to the program as its elevation command. */
    juce::File elevationCommand (const juce::String& body) const
    {
        auto script = home.getChildFile ("elevate.sh");
        script.replaceWithText ("#!/bin/sh\necho $$ >> \"$HOME/elevations.txt\"\n"
                                "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> \"$HOME/arguments.txt\"\n" + body,
                                false, false, "\n");
        script.setExecutePermission (true);
        olvane::test::handToUnprivilegedUser (root.root(), home);
        return script;
    }

    juce::StringArray elevations() const
    {
        return juce::StringArray::fromLines (home.getChildFile ("elevations.txt").loadFileAsString().trimEnd());
    }

    olvane::test::TemporarySystemRoot root;
    const juce::File home { root.home() };
    const juce::File temporary { home.getChildFile ("tmp") };
    olvane::test::ReachableCopy programCopy;
    juce::File program;
    juce::StringPairArray sanitizerOptions;
};

bool needsDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty();
}
} // namespace

TEST_F (ProgramStart, WithoutADisplayItSaysSoAndFails)
{
    ProgramRun run (program, root.root(), environment (":9876"), {}, false);
    ASSERT_TRUE (run.started);
    ASSERT_TRUE (run.process.waitForProcessToFinish (30000));

    EXPECT_EQ (run.process.getExitCode(), 1u);
    EXPECT_TRUE (run.getOutput().contains ("cannot open display :9876")) << run.getOutput() << run.process.readAllProcessOutput();
}

TEST_F (ProgramStart, OneCopyRunsPerUserAndTheStartTidiesTheUsersFolders)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display";
    if (auto reason = whyNotAsAnotherUser(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    // What an earlier run left: a maker's folder others could enter, and the temporary of a
    // catalog save whose process was killed (its writer's id is that of a process that ended).
    auto maker = home.getChildFile (".config/VaskelAudio");
    auto ended = ::fork();
    if (ended == 0)
        ::_exit (0);
    ::waitpid (ended, nullptr, 0);
    auto stale = maker.getChildFile ("Olvane/Cache/.catalog.json.tmp-" + juce::String ((int) ended) + "-5f3a");
    auto kept = maker.getChildFile ("Olvane/Cache/catalog.json");
    stale.create();
    kept.create();
    maker.getChildFile ("Olvane/Settings").createDirectory();
    for (auto* folder : { "", "Olvane", "Olvane/Settings" })
        ::chmod (maker.getChildFile (folder).getFullPathName().toRawUTF8(), 0755);
    olvane::test::handToUnprivilegedUser (root.root(), home);

    ProgramRun first (program, root.root(), environment (currentDisplay()), {}, true);
    ASSERT_TRUE (first.started);
    ASSERT_TRUE (waitUntil ([this] { return lockHeld(); }, 30000, &first.process)) << first.getOutput();
    ASSERT_TRUE (waitUntil ([] { return countProgramWindows() == 1; }, 30000, &first.process)) << countProgramWindows();

    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (kept.exists());
    for (auto* folder : { "", "Olvane", "Olvane/Settings" })
    {
        struct stat info {};
        ::stat (maker.getChildFile (folder).getFullPathName().toRawUTF8(), &info);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << folder;
    }

    // A second start of the same user hands over and ends at once.
    ProgramRun second (program, root.root(), environment (currentDisplay()), {}, true);
    ASSERT_TRUE (second.process.waitForProcessToFinish (20000));
    EXPECT_EQ (second.process.getExitCode(), 0u);
    EXPECT_TRUE (first.process.isRunning());

    // Another user's copy, with its own home, runs beside it and leaves it running.
    if (::geteuid() == 0)
    {
        olvane::test::TemporarySystemRoot otherMachine;
        agreeToLicence (otherMachine.home());
        auto env = environment (currentDisplay());
        env.set ("HOME", otherMachine.home().getFullPathName());
        ProgramRun other (program, otherMachine.root(), env, {}, false);

        EXPECT_TRUE (waitUntil ([] { return countProgramWindows() == 2; }, 30000, &other.process)) << other.getOutput();
        EXPECT_TRUE (first.process.isRunning());
        EXPECT_TRUE (other.process.isRunning());
    }

    EXPECT_FALSE (first.getOutput().contains ("Elevating to admin"));
}

TEST_F (ProgramStart, AStartRemovesWhatKilledWritersOfTheSettingsLeftAndKeepsTheFoldersPrivate)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display";
    if (auto reason = whyNotAsAnotherUser(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    auto maker = home.getChildFile (".config/VaskelAudio");
    auto settings = maker.getChildFile ("Olvane/Settings");
    auto temporaries = [&settings]
    {
        juce::StringArray names;
        for (auto& f : settings.findChildFiles (juce::File::findFiles, false, ".*.tmp-*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    };

    // Real writers of the program's two settings files, killed while writing. Half are reaped at
    // once; the other half are not yet when the program starts (their ids still answer).
    std::vector<pid_t> writers;

    for (int i = 0; i < 6; ++i)
    {
        auto target = settings.getChildFile (i % 2 == 0 ? "OlvanePrefs.xml" : "Vaskel Audio Olvane.settings");
        auto pid = ::fork();

        if (pid == 0)
        {
            olvane::platform::writeFileAtomically (target, [] (juce::OutputStream& out)
            {
                out.writeText ("<DMPrefs", false, false, nullptr);
                out.flush();
                for (;;)
                    ::pause();
                return true;
            });
            ::_exit (0);
        }

        writers.push_back (pid);
    }

    ASSERT_TRUE (waitUntil ([&] { return temporaries().size() == 6; }, 20000)) << temporaries().joinIntoString (", ");

    for (size_t i = 0; i < writers.size(); ++i)
    {
        ::kill (writers[i], SIGKILL);
        if (i < writers.size() / 2)
            ::waitpid (writers[i], nullptr, 0);
    }

    // Another program's settings, whose writer (this test) still runs, and the folders an earlier
    // version made open to everyone.
    const auto foreign = ".Vaskel Audio Other.settings.tmp-" + juce::String ((int) ::getpid()) + "-ab12";
    settings.getChildFile (foreign).create();

    for (auto* folder : { "Olvane/Cache", "Olvane/Cache/Images", "Olvane/Cache/Sounds", "Olvane/Plugin" })
    {
        maker.getChildFile (folder).createDirectory();
        ::chmod (maker.getChildFile (folder).getFullPathName().toRawUTF8(), 0755);
    }

    olvane::test::handToUnprivilegedUser (root.root(), home);

    ProgramRun run (program, root.root(), environment (currentDisplay()), {}, true);
    ASSERT_TRUE (run.started);
    ASSERT_TRUE (waitUntil ([] { return countProgramWindows() == 1; }, 30000, &run.process)) << run.getOutput();

    EXPECT_EQ (temporaries().joinIntoString (", "), foreign);

    for (auto* folder : { "Olvane/Cache", "Olvane/Cache/Images", "Olvane/Cache/Sounds", "Olvane/Plugin" })
    {
        struct stat info {};
        ::stat (maker.getChildFile (folder).getFullPathName().toRawUTF8(), &info);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << folder;
    }

    for (size_t i = writers.size() / 2; i < writers.size(); ++i)
        ::waitpid (writers[i], nullptr, 0);
}

TEST_F (ProgramStart, WithoutRightsADeclinedOrMissingElevationCarriesOn)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display";
    if (auto reason = whyNotAsAnotherUser(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    struct Case { const char* name; bool withCommand; };
    for (auto c : { Case { "the command exits 1", true }, Case { "no elevation command", false } })
    {
        SCOPED_TRACE (c.name);
        home.getChildFile ("elevations.txt").deleteFile();
        auto command = c.withCommand ? elevationCommand ("exit 1\n").getFullPathName() : juce::String();

        ProgramRun run (program, root.root(), environment (currentDisplay(), command), {}, true);
        ASSERT_TRUE (run.started);

        EXPECT_TRUE (waitUntil ([this] { return lockHeld() && countProgramWindows() == 1; }, 30000, &run.process)) << run.getOutput();
        EXPECT_TRUE (run.process.isRunning());
        EXPECT_EQ (elevations().size(), c.withCommand ? 1 : 0);
        EXPECT_EQ (run.getOutput().contains ("Elevating to admin with command line"), c.withCommand) << run.getOutput();

        run.process.kill();
        run.process.waitForProcessToFinish (10000);
        waitUntil ([] { return countProgramWindows() == 0; }, 10000);
    }
}

TEST_F (ProgramStart, ACopyStartedWithoutRootNeverElevatesAgainAndGetsTheArgumentsUnchanged)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display";
    if (auto reason = whyNotAsAnotherUser(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    auto command = elevationCommand ("exec \"$@\"\n");
    ProgramRun first (program, root.root(), environment (currentDisplay(), command.getFullPathName()),
                      { "-x", "a\tb", "", "with space" }, true);
    ASSERT_TRUE (first.started);

    // The first copy learns that the copy runs and ends; it never opened a window.
    ASSERT_TRUE (first.process.waitForProcessToFinish (60000)) << first.getOutput();
    EXPECT_EQ (first.process.getExitCode(), 0u);

    auto pids = elevations();
    ASSERT_EQ (pids.size(), 1) << "the copy elevated again";
    auto copyPid = pids[0].getIntValue();

    EXPECT_TRUE (waitUntil ([this] { return lockHeld() && countProgramWindows() == 1; }, 30000));
    EXPECT_EQ (::kill (copyPid, 0), 0) << "the copy is not running";

    juce::StringArray expected { "[" + program.getFullPathName() + "]", "[-x]", "[a\tb]", "[]", "[with space]", "[-appdatapath]" };
    expected.add ("[" + home.getChildFile (".config").getFullPathName() + "]");
    EXPECT_EQ (juce::StringArray::fromLines (home.getChildFile ("arguments.txt").loadFileAsString().trimEnd()), expected);
    EXPECT_EQ (elevations().size(), 1);

    ::kill (copyPid, SIGKILL);
    waitUntil ([copyPid] { return ::kill (copyPid, 0) != 0; }, 10000);
}

TEST_F (ProgramStart, TheElevatedCopyWorksInTheUsersFolderAndLeavesWhatItWritesTheirs)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display";
    if (::geteuid() != 0)
        GTEST_SKIP() << "the elevated copy runs as root";

    // Started as the relaunch starts it: as root, handed the user's folder.
    auto userFolder = home.getChildFile (".config");
    userFolder.createDirectory();
    olvane::test::handToUnprivilegedUser (root.root(), home);

    auto env = environment (currentDisplay());
    env.set ("HOME", root.root().getChildFile ("root-home").getFullPathName());
    ProgramRun copy (program, root.root(), env, { "-appdatapath", userFolder.getFullPathName() }, false);
    ASSERT_TRUE (copy.started);

    // The window opens once the folders are ready.
    ASSERT_TRUE (waitUntil ([this] { return lockHeld() && countProgramWindows() == 1; }, 30000, &copy.process)) << copy.getOutput();
    EXPECT_TRUE (copy.getOutput().contains ("Setting app data path to " + userFolder.getFullPathName()));

    auto user = olvane::test::unprivilegedUser();
    for (auto& f : { lockFile(), lockFile().getParentDirectory(), userFolder.getChildFile ("VaskelAudio") })
        EXPECT_EQ (olvane::platform::getOwner (f), user) << f.getFullPathName();
}

namespace
{
/** Runs xdotool to its end; its output, or empty when it failed. */
juce::String xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess run;

    if (! run.start (command, juce::ChildProcess::wantStdOut))
        return {};

    auto output = run.readAllProcessOutput();
    return run.waitForProcessToFinish (10000) && run.getExitCode() == 0 ? output.trim() : juce::String();
}

/** Clicks the licence's Accept as the user clicks it (the button lies 26 pixels above the
    window's lower edge) once the licence shows; true once the program shows its one window. A
    click that comes before the window takes input is lost, as a user's would be: it clicks again
    while the licence is there. */
bool acceptLicenceAsTheUserDoes (const juce::ChildProcess& program)
{
    juce::String licence;
    int height = 0;

    const auto shown = waitUntil ([&]
    {
        licence = xdotool ({ "search", "--onlyvisible", "--name", "EULA$" }).upToFirstOccurrenceOf ("\n", false, false);

        for (auto& line : juce::StringArray::fromLines (licence.isEmpty() ? juce::String() : xdotool ({ "getwindowgeometry", "--shell", licence })))
            if (line.startsWith ("HEIGHT="))
                height = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();

        return height > 26;
    }, 30000, &program);

    return shown && waitUntil ([&]
    {
        if (xdotool ({ "search", "--onlyvisible", "--name", "EULA$" }).isNotEmpty())
            xdotool ({ "mousemove", "--window", licence, "540", juce::String (height - 26), "click", "1" });

        return countProgramWindows() == 1;
    }, 30000, &program);
}
} // namespace

TEST_F (ProgramStart, SigtermQuitsTheNormalWayKeepingTheLicenceAndTheCatalog)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display";
    if (auto reason = whyNotAsAnotherUser(); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    if (xdotool ({ "version" }).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";

    // A first start: no licence accepted yet, and a session an earlier sign-in left, so the
    // library and the catalog come from the store stand-in without the login window.
    olvane::test::StoreServerFixture server;
    auto settings = home.getChildFile (".config/VaskelAudio/Olvane/Settings");
    settings.getChildFile ("OlvanePrefs.xml").deleteFile();
    settings.getChildFile ("Vaskel Audio Olvane.settings").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"accessToken\" val=\""
        + EncryptString (server.signIn(), GetTokenCipherKey()) + "\"/>\n</PROPERTIES>\n");
    olvane::test::handToUnprivilegedUser (root.root(), home);

    auto env = environment (currentDisplay());
    env.set ("OLVANE_STORE_URL", server.baseUrl());
    ProgramRun run (program, root.root(), env, {}, true);
    ASSERT_TRUE (run.started);

    ASSERT_TRUE (acceptLicenceAsTheUserDoes (run.process)) << run.getOutput();

    // The start-up's last request: the library and the catalog are in.
    ASSERT_TRUE (waitUntil ([&] { return ! server.requestsTo ("GET", "/api/notifications").empty(); }, 60000, &run.process))
        << run.getOutput();

    ASSERT_GT (run.pid(), 0);
    ASSERT_EQ (::kill (run.pid(), SIGTERM), 0);
    ASSERT_TRUE (run.process.waitForProcessToFinish (30000));
    EXPECT_EQ (run.process.getExitCode(), 0u) << run.getOutput();

    auto agreed = juce::parseXML (settings.getChildFile ("OlvanePrefs.xml"));
    ASSERT_NE (agreed, nullptr);
    EXPECT_EQ (agreed->getStringAttribute ("AgreedToEULA"), "1");

    juce::MemoryBlock catalog;
    auto cache = home.getChildFile (".config/VaskelAudio/Olvane/Cache");
    ASSERT_TRUE (cache.getChildFile ("Catalog.db").loadFileAsData (catalog));
    const std::string bytes (static_cast<const char*> (catalog.getData()), catalog.getSize());
    EXPECT_NE (bytes.find ("Glasswing Reverb"), std::string::npos) << "the catalog fetched in this run";
    EXPECT_TRUE (cache.getChildFile ("VaskelProducts.xml").existsAsFile());
}

TEST_F (ProgramStart, AStartRemovesTheInstallerCopyAKilledInstallLeftAndKeepsTheOnesInUse)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display";
    if (::geteuid() != 0)
        GTEST_SKIP() << "installers run from a private copy only with administrator rights";

    // A store whose Glasswing installer runs until the program that started it is gone.
    auto data = root.root().getChildFile ("store-data");
    ASSERT_TRUE (olvane::test::StoreServerFixture::demoStoreFolder().copyDirectoryTo (data));
    data.getChildFile ("files/hold.sh").replaceWithText ("#!/bin/sh\nwhile kill -0 $PPID 2>/dev/null; do sleep 0.1; done\n", false, false, "\n");
    auto manifestFile = data.getChildFile ("files/manifest.json");
    auto files = juce::JSON::parse (manifestFile);
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("file", "hold.sh");
    entry->setProperty ("file_name", "GlasswingReverbSetup.exe");
    entry->setProperty ("content_type", "application/x-dosexec");
    files.getDynamicObject()->setProperty ("3101", juce::var (entry));
    ASSERT_TRUE (manifestFile.replaceWithText (juce::JSON::toString (files)));

    olvane::test::StoreServerFixture server;
    server.loadData (data);
    olvane::test::SessionHostRun::LeaveEarlierSession (home.getChildFile (".config/VaskelAudio/Olvane"), server.signIn());

    // The main window in a process of its own starts the install, and is killed while it runs.
    juce::File leftover;
    {
        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        olvane::test::SessionHostRun host (root.root(), temporary, { "5001" });
        ::unsetenv ("OLVANE_STORE_URL");

        ASSERT_TRUE (olvane::test::SessionHostRun::PollUntil ([&]
        {
            leftover = temporary.findChildFiles (juce::File::findDirectories, false, "olvane-run-*").getFirst();
            return leftover.getChildFile ("setupvars.ini").existsAsFile();
        }, 120000)) << host.Describe();
        ASSERT_TRUE (host.Kill());
    }

    // A copy a running program uses (this one), and folders that are not this program's copies.
    std::unique_ptr<olvane::platform::ProgramCopy> inUse;
    {
        const auto previous = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
        ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
        auto source = root.makeFile ("setup.bin", "#!/bin/sh\n");
        juce::String error;
        inUse = olvane::platform::ProgramCopy::make (source, "setup.exe", source.getSize(), error);
        previous.isEmpty() ? ::unsetenv ("TMPDIR") : ::setenv ("TMPDIR", previous.toRawUTF8(), 1);
        ASSERT_NE (inUse, nullptr) << error;
    }

    auto othersCopy = temporary.getChildFile ("olvane-run-Ab12Cd");
    auto otherName = temporary.getChildFile ("olvane-run-of-a-user");
    for (auto& folder : { othersCopy, otherName })
    {
        ASSERT_TRUE (folder.getChildFile ("setupvars.ini").create());
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    }
    auto [uid, gid] = olvane::test::unprivilegedUser();
    ::chown (othersCopy.getFullPathName().toRawUTF8(), (uid_t) uid, (gid_t) gid);

    ProgramRun run (program, root.root(), environment (currentDisplay()), {}, false);
    ASSERT_TRUE (run.started);
    ASSERT_TRUE (waitUntil ([] { return countProgramWindows() == 1; }, 30000, &run.process)) << run.getOutput();

    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (inUse->getFile().existsAsFile());
    EXPECT_TRUE (othersCopy.isDirectory());
    EXPECT_TRUE (otherName.isDirectory());
}

namespace
{
/** The main window's place and size on the display, from xdotool; empty when there is none. */
juce::Rectangle<int> mainWindowArea (juce::String& id)
{
    id = {};

    for (auto& candidate : juce::StringArray::fromLines (xdotool ({ "search", "--onlyvisible", "--name", "^" + title })))
        if (! xdotool ({ "getwindowname", candidate }).endsWith ("EULA"))
            id = candidate;

    if (id.isEmpty())
        return {};

    juce::StringPairArray values;
    for (auto& line : juce::StringArray::fromLines (xdotool ({ "getwindowgeometry", "--shell", id })))
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
}

/** The share of an area's pixels that differ between two grabs of the display. */
float changedShare (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
{
    int changed = 0, all = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++all)
            if (! before.isValid() || ! after.isValid() || before.getPixelAt (x, y) != after.getPixelAt (x, y))
                ++changed;

    return all > 0 ? (float) changed / (float) all : 0.0f;
}

/** Waits until the main window has taken its place and painted its content over bare (a grab
    of the display before the start). */
void expectWindowPainted (const juce::Image& bare, juce::String& window, const juce::ChildProcess& process)
{
    juce::Rectangle<int> area;
    ASSERT_TRUE (waitUntil ([&]
    {
        const auto before = area;
        area = mainWindowArea (window);
        return ! area.isEmpty() && area == before;
    }, 30000, &process));
    EXPECT_TRUE (waitUntil ([&] { return changedShare (bare, olvane::test::grabDisplay(), area) > 0.5f; }, 30000, &process))
        << "the window at " << area.toString() << " was not painted";
}
} // namespace

TEST_F (ProgramStart, WithTheDownloadsFolderHeldTheWindowComesAnswersAndAQuitEndsTheProgram)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display";
    if (auto reason = whyNotAsAnotherUser(); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    if (xdotool ({ "version" }).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";

    // A first start (the licence is asked) whose downloads folder holds a product's download and
    // the temporary a killed writer left there.
    home.getChildFile (".config/VaskelAudio/Olvane/Settings/OlvanePrefs.xml").deleteFile();
    auto downloads = home.getChildFile (".config/VaskelAudio/Olvane/Cache/Downloads");
    auto ended = ::fork();
    if (ended == 0)
        ::_exit (0);
    ::waitpid (ended, nullptr, 0);
    ASSERT_TRUE (downloads.getChildFile ("1001/1001-5.unfinished").create().wasOk());
    ASSERT_TRUE (downloads.getChildFile ("1001/.setupvars.ini.tmp-" + juce::String ((int) ended) + "-5f3a").create().wasOk());
    olvane::test::handToUnprivilegedUser (root.root(), home);

    // Every call below the downloads folder is held, as a hung home share holds it, while the
    // stall file exists (a held call goes on by itself after a minute).
    const auto stall = root.root().getChildFile ("downloads-stall");
    const auto held = temporary.getChildFile ("downloads-held");
    ASSERT_TRUE (stall.create().wasOk());
    auto env = environment (currentDisplay());
    ASSERT_NO_FATAL_FAILURE (holdCallsBelow (env, downloads, stall, held));

    enum class End { terminationSignal, closeButton };

    for (auto end : { End::terminationSignal, End::closeButton })
    {
        SCOPED_TRACE (end == End::closeButton ? "closed" : "SIGTERM");
        held.deleteFile();
        const auto bare = olvane::test::grabDisplay();
        ASSERT_TRUE (bare.isValid());
        ProgramRun run (program, root.root(), env, {}, true);
        ASSERT_TRUE (run.started);

        // The window comes, and the licence's Accept is clicked while the folder is held.
        if (end == End::terminationSignal)
        {
            ASSERT_TRUE (acceptLicenceAsTheUserDoes (run.process)) << run.getOutput();
        }

        juce::String window;
        ASSERT_TRUE (waitUntil ([&] { return ! mainWindowArea (window).isEmpty(); }, 30000, &run.process)) << run.getOutput();
        EXPECT_TRUE (waitUntil ([&] { return held.existsAsFile(); }, 30000, &run.process)) << "the stall was never met";

        // The window has painted its content over the bare display (once it has taken its place).
        ASSERT_NO_FATAL_FAILURE (expectWindowPainted (bare, window, run.process));

        // A quit ends the program at once, with the folder still held.
        ASSERT_TRUE (stall.existsAsFile());
        ASSERT_GT (run.pid(), 0);

        if (end == End::terminationSignal)
            ASSERT_EQ (::kill (run.pid(), SIGTERM), 0);
        else
            ASSERT_TRUE (olvane::test::sendCloseRequest ((unsigned long) window.getLargeIntValue()));

        ASSERT_TRUE (run.process.waitForProcessToFinish (10000)) << "the program did not end";
        EXPECT_EQ (run.process.getExitCode(), 0u) << run.getOutput();
    }

    // Once the folder answers, a start sweeps the killed writer's temporary away and keeps the
    // download.
    ASSERT_TRUE (stall.deleteFile());
    ProgramRun run (program, root.root(), env, {}, true);
    ASSERT_TRUE (run.started);
    EXPECT_TRUE (waitUntil ([&] { return ! downloads.getChildFile ("1001/.setupvars.ini.tmp-" + juce::String ((int) ended) + "-5f3a").exists(); },
                            30000, &run.process)) << run.getOutput();
    EXPECT_TRUE (downloads.getChildFile ("1001/1001-5.unfinished").existsAsFile());
}

TEST_F (ProgramStart, WithTheSystemRootHeldTheWindowComesWithItsProductsAndAnswersAClickAndAQuit)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display";
    if (auto reason = whyNotAsAnotherUser(); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    if (xdotool ({ "version" }).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";

    // A signed-in run leaves the catalog and the product database; the registry holds a key, and
    // one product is installed, so the next start has its folders to sweep and its products to
    // detect.
    olvane::test::StoreServerFixture server;
    auto settings = home.getChildFile (".config/VaskelAudio/Olvane/Settings");
    settings.getChildFile ("Vaskel Audio Olvane.settings").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"accessToken\" val=\""
        + EncryptString (server.signIn(), GetTokenCipherKey()) + "\"/>\n</PROPERTIES>\n");
    auto installed = root.systemRoot().getChildFile ("Program Files/Vaskel Audio/Glasswing Reverb/Glasswing Reverb.exe");
    ASSERT_TRUE (installed.create().wasOk());
    ASSERT_TRUE (root.systemRoot().getChildFile ("Registry/HKLM/SOFTWARE/Other Maker/notes").create().wasOk());
    olvane::test::handToUnprivilegedUser (root.root(), root.home());
    olvane::test::handToUnprivilegedUser (root.root(), root.systemRoot());

    auto env = environment (currentDisplay());
    env.set ("OLVANE_STORE_URL", server.baseUrl());

    {
        ProgramRun first (program, root.root(), env, {}, true);
        ASSERT_TRUE (first.started);
        ASSERT_TRUE (waitUntil ([&] { return ! server.requestsTo ("GET", "/api/notifications").empty(); }, 60000, &first.process))
            << first.getOutput();
        ASSERT_GT (first.pid(), 0);
        ASSERT_EQ (::kill (first.pid(), SIGTERM), 0);
        ASSERT_TRUE (first.process.waitForProcessToFinish (30000));
        ASSERT_TRUE (home.getChildFile (".config/VaskelAudio/Olvane/Cache/VaskelProducts.xml").existsAsFile());
    }

    // The licence is asked again, so that the start has a click to answer. Every call below the
    // system root is held, as a hung home share holds it.
    settings.getChildFile ("OlvanePrefs.xml").deleteFile();
    olvane::test::handToUnprivilegedUser (root.root(), root.home());
    const auto stall = root.root().getChildFile ("root-stall");
    const auto held = temporary.getChildFile ("root-held");
    ASSERT_TRUE (stall.create().wasOk());
    ASSERT_NO_FATAL_FAILURE (holdCallsBelow (env, root.systemRoot(), stall, held));

    const auto bare = olvane::test::grabDisplay();
    ASSERT_TRUE (bare.isValid());
    ProgramRun run (program, root.root(), env, {}, true);
    ASSERT_TRUE (run.started);
    ASSERT_TRUE (acceptLicenceAsTheUserDoes (run.process)) << run.getOutput();

    juce::String window;
    ASSERT_TRUE (waitUntil ([&] { return ! mainWindowArea (window).isEmpty(); }, 30000, &run.process)) << run.getOutput();
    EXPECT_TRUE (waitUntil ([&] { return held.existsAsFile(); }, 30000, &run.process)) << "the stall was never met";

    // The window paints its products while the system root is held.
    ASSERT_NO_FATAL_FAILURE (expectWindowPainted (bare, window, run.process));

    // A SIGTERM is answered at once: the window goes, with the system root still held.
    ASSERT_TRUE (stall.existsAsFile());
    ASSERT_GT (run.pid(), 0);
    ASSERT_EQ (::kill (run.pid(), SIGTERM), 0);
    EXPECT_TRUE (waitUntil ([&] { return mainWindowArea (window).isEmpty(); }, 2000, &run.process)) << "the window stayed";

    // And the process ends the normal way with the system root still held: the scanner's held
    // detection is left to the disk.
    ASSERT_TRUE (run.process.waitForProcessToFinish (30000)) << "the program waited for the held disk";
    EXPECT_EQ (run.process.getExitCode(), 0u) << run.getOutput();
    ASSERT_TRUE (stall.existsAsFile());

    // A new start, the folder still hanging, comes with its window and ends at a SIGTERM.
    ProgramRun next (program, root.root(), env, {}, true);
    ASSERT_TRUE (next.started);
    EXPECT_TRUE (waitUntil ([&] { return ! mainWindowArea (window).isEmpty(); }, 30000, &next.process)) << next.getOutput();
    ASSERT_GT (next.pid(), 0);
    ASSERT_EQ (::kill (next.pid(), SIGTERM), 0);
    ASSERT_TRUE (next.process.waitForProcessToFinish (30000)) << "the next start waited for the held disk";
    EXPECT_EQ (next.process.getExitCode(), 0u) << next.getOutput();
    ASSERT_TRUE (stall.deleteFile());
}

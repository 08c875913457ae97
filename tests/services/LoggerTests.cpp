/*
 * Takes the program's log through its life on disk: started, kept, pruned, deleted and ended. The
 * tests drive it through SetLogging, DeleteLogFiles and ZTPrefs::Release, then mostly read the log
 * folder and its files back to see what happened. LoggerTest adds the folder and line helpers that
 * these checks share and switches logging off when a test ends. The two LogFiles tests at the end
 * need no fixture, because they only check how lines, file names, displays and computer names are
 * formatted.
 */
#include "PrefsFixture.h"

#include "services/CleanComputerName.h"
#include "services/UserDataFolder.h"
#include "services/LogFiles.h"
#include "services/TimeStampLogger.h"
#include "support/CapturingLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <regex>
#include <sys/stat.h>
#include <thread>

using olvane::test::PrefsFixture;

namespace
{
// The destructor of this part runs before that of PrefsFixture, so logging ends before the fixture
// takes its own state down.
struct LoggerTest : PrefsFixture
{
    ~LoggerTest() override
    {
        // A test that has released the last user leaves nothing to switch off, so the count is
        // checked before prefs() is used.
        if (ZTPrefs::GetUserCount() > 0)
            prefs().SetLogging (false, false);
    }

    // Looks only at .txt files directly in the folder: notes.log, stray.bin and older/Log0.txt in
    // the tests below are not counted.
    juce::Array<juce::File> logs() const
    {
        return logFolder.findChildFiles (juce::File::findFiles, false, "*.txt");
    }

    // Read once at construction, while the preferences exist, so that logs() still works after a
    // test has called ZTPrefs::Release().
    const juce::File logFolder { prefs().GetLogFolder() };

    static juce::StringArray linesOf (const juce::File& file)
    {
        // fromLines takes "\r\n" as one line end, so no carriage return is left in the compared
        // lines. A line end that closes the file yields one more line, an empty one.
        return juce::StringArray::fromLines (file.loadFileAsString());
    }

    // Wants two digits each for hour, minute and second, three for the milliseconds, then a space:
    // "09:05:07.042 hello" passes, "9:05:07.042 hello" does not.
    static bool hasTimePrefix (const juce::String& line)
    {
        return std::regex_search (line.toStdString(), std::regex (R"(^\d\d:\d\d:\d\d\.\d{3} )"));
    }
};
} // namespace

TEST_F (LoggerTest, ARunWritesADatedLogWithTheOpeningBlockAndTheHeader)
{
    EXPECT_EQ (logFolder, juce::File (GetUserDataFolder (false, true)).getChildFile ("Olvane/Logs"));

    prefs().SetLogging (true, true);
    juce::Logger::writeToLog ("MainComponent::Initialize - a line of the program");
    ASSERT_EQ (logs().size(), 1);
    // Kept in a local because the file is examined after the release below, when the preferences
    // can no longer be asked for it.
    auto file = logs().getFirst();
    EXPECT_EQ (prefs().GetLogFile(), file);
    ZTPrefs::Release();  // the last user: "~ZTPrefs() Final exit" ends the log

    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    ASSERT_EQ (logs().size(), 1);
    EXPECT_TRUE (std::regex_match (file.getFileName().toStdString(),
                                   std::regex (R"(Log\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt)")));

    // Logs hold whole replies of the store: only their owner may read them.
    auto mode = [] (const juce::File& f)
    {
        struct stat info {};
        // A failed stat gives -1, which no mode masked with 0777 can equal, so a missing file
        // fails the check too.
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    };
    EXPECT_EQ (mode (file), 0600);
    EXPECT_EQ (mode (logFolder), 0700);
    EXPECT_EQ (mode (logFolder.getParentDirectory()), 0700);

    auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    auto lines = linesOf (file);

    // The opening block carries no time.
    ASSERT_GE (lines.size(), 5);
    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], juce::String::repeatedString ("*", 58));
    EXPECT_EQ (lines[2], "Vaskel Audio Olvane 1.0.24 firing up - caution!");
    EXPECT_TRUE (lines[3].startsWith ("Log started: "));

    // Sorts the lines in two: timed ones lose everything up to the first space and are collected,
    // untimed ones must belong to the first five. indexOf finds the first equal line, so an empty
    // last line is found at index 0 and passes.
    juce::StringArray messages;
    for (auto& line : lines)
    {
        if (hasTimePrefix (line))
            messages.add (line.fromFirstOccurrenceOf (" ", false, false));
        else
            EXPECT_TRUE (lines.indexOf (line) < 5) << line;
    }

    // Only the starts are compared, since most values depend on the machine. The order is part of
    // the check, and the indexes 5 and 8 used further down are the places of the display language
    // and the RAM in this list.
    const juce::String expectedStarts[] = {
        "Vaskel Audio Olvane version = 1.0.24",
        "O/S = " + juce::SystemStats::getOperatingSystemName() + " (64 bits)",
        "Actual Computer Name = " + juce::SystemStats::getComputerName(),
        "Clean Computer Name = ",
        "Host Name = " + juce::SystemStats::getComputerName(),
        "Display Language = ",
        "Num CPUS = ",
        "CPU Speed = ",
        "RAM = ",
        "CPU Model = ",
        "CPU Vendor = ",
        "SSE: ",
        "Build = Linux",
        "Display 0 DPI = ",
        "Display 0  Size = ",
    };

    int index = 0;
    for (auto& start : expectedStarts)
    {
        ASSERT_LT (index, messages.size());
        EXPECT_TRUE (messages[index].startsWith (start)) << messages[index] << " <> " << start;
        ++index;
    }

    // Then, after any further displays, the program's own lines and the last one.
    EXPECT_TRUE (std::regex_match (messages[8].toStdString(), std::regex (R"(RAM = [1-9]\d* MB)")));
    // Read from a locale object of the logger's own, to the same text as JUCE's reading gives.
    EXPECT_EQ (messages[5], "Display Language = " + juce::SystemStats::getDisplayLanguage());
    EXPECT_TRUE (messages.contains ("MainComponent::Initialize - a line of the program"));
    EXPECT_EQ (messages[messages.size() - 1], "~ZTPrefs() Final exit");
}

// Starting a log removes the oldest until 19 are left, then adds its own. With 19 present none
// goes, with 25 the six oldest go, and both cases end with 20 files.
TEST_F (LoggerTest, OldLogsArePrunedToNineteenByAge)
{
    for (int present : { 19, 25 })
    {
        SCOPED_TRACE (present);
        prefs().GetLogFolder().deleteRecursively();
        prefs().GetLogFolder().createDirectory();

        // The names run the other way from the ages: age alone decides.
        auto now = juce::Time::getCurrentTime();
        for (int i = 0; i < present; ++i)
        {
            auto f = prefs().GetLogFolder().getChildFile ("Log" + juce::String (100 - i) + ".txt");
            ASSERT_TRUE (f.replaceWithText ("old"));
            // File i is i + 1 hours old, so the ages differ clearly and each old file is older
            // than the log started below.
            f.setLastModificationTime (now - juce::RelativeTime::hours (i + 1));
        }

        auto other = prefs().GetLogFolder().getChildFile ("notes.log");
        auto nested = prefs().GetLogFolder().getChildFile ("older/Log0.txt");
        other.replaceWithText ("x");
        nested.create();
        // At 400 days these two would be the first to go if pruning looked at other extensions or
        // into subfolders.
        other.setLastModificationTime (now - juce::RelativeTime::days (400));
        nested.setLastModificationTime (now - juce::RelativeTime::days (400));

        prefs().SetLogging (true, false);
        prefs().SetLogging (false, false);

        EXPECT_EQ (logs().size(), juce::jmin (present, 19) + 1);

        // The 19 youngest are i = 0 to 18, which are Log100.txt down to Log82.txt. With 25
        // present, Log81.txt to Log76.txt must be gone.
        for (int i = 0; i < present; ++i)
            EXPECT_EQ (prefs().GetLogFolder().getChildFile ("Log" + juce::String (100 - i) + ".txt").exists(), i < 19) << i;

        EXPECT_TRUE (other.exists());
        EXPECT_TRUE (nested.exists());
    }
}

TEST_F (LoggerTest, AnInstalledLogFileIsKeptAndANewOneNeverReplacesAnOldOne)
{
    prefs().SetLogging (true, false);
    ASSERT_EQ (logs().size(), 1);
    auto first = logs().getFirst();
    auto before = first.loadFileAsString();

    // Switching on what is already on must neither open a second file nor write the opening block
    // again.
    prefs().SetLogging (true, false);
    EXPECT_EQ (logs().size(), 1);
    EXPECT_EQ (first.loadFileAsString(), before);
    EXPECT_EQ (prefs().GetLogFile(), first);

    // Started again within the same second, the next log takes a numbered name.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        prefs().SetLogging (false, false);
        prefs().GetLogFolder().deleteRecursively();

        auto start = juce::Time::getCurrentTime();
        prefs().SetLogging (true, false);
        prefs().SetLogging (false, false);
        prefs().SetLogging (true, false);

        // The names hold whole seconds. If the second changed during the attempt, the two logs may
        // have got different names without a number, so the attempt proves nothing and is
        // repeated.
        if ((juce::Time::getCurrentTime().toMilliseconds() / 1000) != start.toMilliseconds() / 1000)
            continue;

        juce::StringArray names;
        for (auto& f : logs())
            names.add (f.getFileName());

        auto first = olvane::logfiles::makeLogFileName (start);
        // Cutting at the last dot puts the number before the extension: Log2024-01-31_09-05-07.txt
        // is followed by Log2024-01-31_09-05-07(2).txt.
        auto second = first.upToLastOccurrenceOf (".", false, false) + "(2).txt";
        EXPECT_EQ (names.size(), 2);
        EXPECT_TRUE (names.contains (first)) << names.joinIntoString (", ");
        EXPECT_TRUE (names.contains (second)) << names.joinIntoString (", ");
        return;
    }

    GTEST_SKIP() << "never started twice within one second";
}

TEST_F (LoggerTest, DeletingTheLogsStartsAFreshOneOnlyWhenLoggingIsOn)
{
    prefs().SetLogging (true, true);
    juce::Logger::writeToLog ("before the deletion");
    // A file that is no log shows that the deletion empties the whole folder. For the same reason
    // the search below takes no name pattern.
    prefs().GetLogFolder().getChildFile ("stray.bin").create();

    prefs().DeleteLogFiles();

    auto all = prefs().GetLogFolder().findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (all.size(), 1);
    auto lines = linesOf (all.getFirst());
    EXPECT_EQ (lines[1], juce::String::repeatedString ("*", 58));
    EXPECT_FALSE (all.getFirst().loadFileAsString().contains ("before the deletion"));
    EXPECT_TRUE (all.getFirst().loadFileAsString().contains ("Vaskel Audio Olvane version = 1.0.24"));

    prefs().SetLogging (false, true);
    prefs().DeleteLogFiles();

    // With logging off nothing is started afterwards, so the folder itself stays away and there is
    // no current log file.
    EXPECT_FALSE (prefs().GetLogFolder().exists());
    EXPECT_EQ (prefs().GetLogFile(), juce::File());
    EXPECT_FALSE (options().loggingOn);
}

// While another logger is the current one, switching on creates neither a folder nor a file, and
// switching off does not remove that logger.
TEST_F (LoggerTest, ALoggerInstalledBySomeoneElseIsLeftAlone)
{
    olvane::test::CapturingLogger capture;

    prefs().SetLogging (true, true);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &capture);
    EXPECT_FALSE (prefs().GetLogFolder().exists());
    EXPECT_EQ (prefs().GetLogFile(), juce::File());

    prefs().SetLogging (false, true);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &capture);
    EXPECT_FALSE (options().loggingOn);
}

TEST_F (LoggerTest, OtherThreadsMayLogWhileLoggingIsSwitched)
{
    // JUCE reads its logger pointer without a lock: switching must leave it alone.
    auto* installed = juce::Logger::getCurrentLogger();
    ASSERT_NE (installed, nullptr);

    // JUCE forks a child when it first measures the displays, which the log's header lists;
    // ThreadSanitizer takes that fork's descriptors, beside the writer's file calls, for a race
    // that is not the switching this test is about: the displays are measured first.
    juce::Desktop::getInstance().getDisplays();

    std::atomic<bool> running { true };
    std::atomic<int> written { 0 };

    // The thread uses locals by reference, so it must be joined before they go. No ASSERT may
    // stand between here and the join: its early return would destroy a running std::thread, which
    // ends the program.
    std::thread writer ([&]
    {
        while (running)
        {
            juce::Logger::writeToLog ("Internet Monitor - a line");
            ++written;
        }
    });

    // A file switched off while the thread writes to it must still be there.
    for (int i = 0; i < 30 || written < 100; ++i)
    {
        // At least 30 switches are made, and more until 100 lines are written, so a slow start of
        // the thread cannot leave the switching untested.
        prefs().SetLogging (true, false);
        prefs().SetLogging (false, false);
    }

    running = false;
    writer.join();
    // However many logs the switching started, pruning leaves 19 older ones beside the newest.
    EXPECT_LE (logs().size(), 20);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), installed);
}

TEST (LogFiles, LinesAndDisplaysAreFormattedAsTheHeaderNeedsThem)
{
    // juce::Time counts months from 0, so (2024, 0, 31) is 31 January. The single digits and the
    // 42 milliseconds show the padding with zeros.
    EXPECT_EQ (TimeStampLogger::formatLine (juce::Time (2024, 0, 31, 9, 5, 7, 42), "hello"), "09:05:07.042 hello");
    EXPECT_EQ (olvane::logfiles::makeLogFileName (juce::Time (2024, 0, 31, 9, 5, 7)), "Log2024-01-31_09-05-07.txt");

    juce::Displays::Display main {}, second {};
    main.isMain = true;
    main.totalArea = { 0, 0, 1920, 1080 };
    main.dpi = 96.0;
    main.scale = 1.5;
    second.isMain = false;
    // A screen above the main one has a negative top, which must be written with its sign.
    second.totalArea = { 1920, -200, 2560, 1440 };
    second.dpi = 144.0;
    second.scale = 2.0;

    EXPECT_EQ (olvane::logfiles::makeDisplayLines ({ main, second }).joinIntoString ("\n"),
               "Display 0 DPI = 96 & scale = 1.5\n"
               "Display 0  Size = 0 0 1920 1080 (MAIN)\n"
               "Display 1 DPI = 144 & scale = 2\n"
               "Display 1  Size = 1920 -200 2560 1440");

    // Without a screen there is no display to describe, and nothing to dereference.
    EXPECT_EQ (olvane::logfiles::makeDisplayLines ({}).joinIntoString ("\n"),
               "Display 0 DPI = none & scale = none\nDisplay 0  Size = none");
}

TEST (LogFiles, TheCleanComputerNameDropsAOneCharacterMarker)
{
    // A marker is one character in brackets at the very end, with at least two characters before
    // it: "ab(x)" loses it, "a(x)" and "name(12)" do not. Spaces are trimmed only after the marker
    // was looked for, so "box (3) " keeps its number.
    const std::pair<const char*, const char*> cases[] = {
        { "STUDIO-PC(2)", "STUDIO-PC" }, { "ab(x)", "ab" }, { "a(x)", "a(x)" }, { "(1)", "(1)" },
        { "name(12)", "name(12)" }, { "  box (3)", "box" }, { "box (3) ", "box (3)" }, { "", "" },
    };

    for (auto& [name, clean] : cases)
        EXPECT_EQ (CleanComputerName (name), clean) << name;
}

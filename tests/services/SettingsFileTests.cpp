/*
 * Drives the saving and loading of the settings record against real files. A test fills a
 * DMSettings, saves it to the path the fixture gives or plants text there by hand, then compares
 * the raw text or a second, loaded record with what is expected. The cases run from the exact
 * format and the round trip to damaged, oversized and forbidden files, where the points at stake
 * are that the record stays untouched and the user's old file survives. Saves under a file size
 * limit or as another user run in a child process, which reports through its exit status.
 */
#include "PrefsFixture.h"

#include "services/SettingsFile.h"
#include "support/CapturingLogger.h"
#include "support/OtherUser.h"

#include <sys/resource.h>

using olvane::test::runInChild;

namespace
{
struct SettingsFileTest : ::testing::Test
{
    juce::File file() const { return GetSettingsFile (root.root().getChildFile ("VaskelAudio")); }

    // Plants text where the settings file belongs without going through SaveSettingsFile, so the
    // loader can be given input the saver would not produce. The ASSERT leaves only this helper:
    // after a failed write the test is marked as failed, but the caller runs on.
    void write (const juce::String& text) const
    {
        // Nothing may have been saved yet, and replaceWithText does not create missing parent
        // folders.
        file().getParentDirectory().createDirectory();
        ASSERT_TRUE (file().replaceWithText (text));
    }

    olvane::test::TemporarySystemRoot root;
};

// Compares field by field, so that a failure names the field, and with EXPECT, so that one run
// reports all differences. A field added to DMSettings has to be added here as well, or the tests
// built on this helper will not notice when it gets lost or changed.
void expectSame (const DMSettings& a, const DMSettings& b)
{
    EXPECT_EQ (a.ShowedFirstInstallOptionsDialog, b.ShowedFirstInstallOptionsDialog);
    EXPECT_EQ (a.UseCustomVST2Folder, b.UseCustomVST2Folder);
    EXPECT_EQ (a.CustomVST2Folder, b.CustomVST2Folder);
    EXPECT_EQ (a.ShowHighlitedProducts, b.ShowHighlitedProducts);
    EXPECT_EQ (a.UseCustomEXEFolder, b.UseCustomEXEFolder);
    EXPECT_EQ (a.InstallApp, b.InstallApp);
    EXPECT_EQ (a.InstallVST2, b.InstallVST2);
    EXPECT_EQ (a.InstallVST3, b.InstallVST3);
    EXPECT_EQ (a.InstallAAX, b.InstallAAX);
    EXPECT_EQ (a.InstallAU, b.InstallAU);
    EXPECT_EQ (a.CreateShortcut, b.CreateShortcut);
    EXPECT_EQ (a.CustomEXEFolder, b.CustomEXEFolder);
    EXPECT_EQ (a.AgreedToEULA, b.AgreedToEULA);
}
} // namespace

// Pins the text byte for byte: attribute order, CRLF line ends, the indentation of the wrapped
// lines and the closing line break.
TEST_F (SettingsFileTest, TheDefaultsAreWrittenInTheFixedOrderAndFormat)
{
    EXPECT_TRUE (file().getFullPathName().endsWith ("/VaskelAudio/Olvane/Settings/OlvanePrefs.xml"));

    DMSettings settings;
    // The folder is set while UseCustomVST2Folder keeps its default of false, so the expected text
    // has no CustomVST2Folder attribute.
    settings.CustomVST2Folder = "/not/written";
    settings.AgreedToEULA = true;
    ASSERT_TRUE (SaveSettingsFile (settings, file()));

    EXPECT_EQ (file().loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<DMPrefs UseCustomVST2Folder=\"0\" UseCustomEXEFolder=\"0\" ShowHighlitedProducts=\"1\"\r\n"
               "         CreateShortcut=\"1\" InstallAAX=\"1\" InstallVST2=\"1\" InstallVST3=\"1\"\r\n"
               "         InstallAU=\"1\" InstallApp=\"1\" AgreedToEULA=\"1\" ShowedFirstInstallOptionsDialog=\"0\"/>\r\n");
}

TEST_F (SettingsFileTest, EveryFieldRoundTrips)
{
    // Each switch is set to the opposite of its default. A switch that was neither written nor
    // read would otherwise still compare equal. Both folder switches are on because the folders
    // are not saved without them.
    DMSettings saved;
    saved.ShowedFirstInstallOptionsDialog = true;
    saved.UseCustomVST2Folder = true;
    // The ampersand, the quotes and the angle brackets need escaping in an XML attribute, and the
    // umlaut lies outside ASCII. The path survives only if writer and reader agree on both.
    saved.CustomVST2Folder = "/plug-ins/VST & \"more\" <ü>";
    saved.ShowHighlitedProducts = false;
    saved.UseCustomEXEFolder = true;
    saved.CustomEXEFolder = "/apps";
    saved.InstallApp = false;
    saved.InstallVST2 = false;
    saved.InstallVST3 = false;
    saved.InstallAAX = false;
    saved.InstallAU = false;
    saved.CreateShortcut = false;
    saved.AgreedToEULA = true;

    ASSERT_TRUE (SaveSettingsFile (saved, file()));

    DMSettings loaded;
    ASSERT_TRUE (LoadSettingsFile (loaded, file()));
    expectSame (loaded, saved);
}

TEST_F (SettingsFileTest, FoldersTravelOnlyWhileTheirSwitchIsOn)
{
    DMSettings saved;
    saved.CustomVST2Folder = "/vst2";
    saved.UseCustomEXEFolder = true;
    saved.CustomEXEFolder = "/apps";
    ASSERT_TRUE (SaveSettingsFile (saved, file()));

    auto text = file().loadFileAsString();
    // The leading blank is needed: without it the search would also hit the end of
    // "UseCustomVST2Folder=", which is in the file.
    EXPECT_FALSE (text.contains (" CustomVST2Folder="));
    EXPECT_TRUE (text.contains ("CustomEXEFolder=\"/apps\""));

    // A folder in the file is not read while its switch is off; the field keeps its value.
    write ("<DMPrefs UseCustomVST2Folder=\"0\" CustomVST2Folder=\"/from/file\""
           " UseCustomEXEFolder=\"1\" CustomEXEFolder=\"/exe/from/file\"/>");
    DMSettings loaded;
    loaded.CustomVST2Folder = "/in/memory";
    ASSERT_TRUE (LoadSettingsFile (loaded, file()));
    EXPECT_EQ (loaded.CustomVST2Folder, "/in/memory");
    EXPECT_EQ (loaded.CustomEXEFolder, "/exe/from/file");
}

TEST_F (SettingsFileTest, BooleansReadAsJuceReadsText)
{
    // Taken together the cases give this rule: a text is true if it is a non-zero integer or,
    // ignoring case and surrounding blanks, the word "true" or "yes". Everything else here is
    // false, the empty text and "on" included.
    const std::pair<const char*, bool> cases[] = {
        { "1", true }, { "2", true }, { "-1", true }, { "true", true }, { "TRUE", true }, { " yes ", true },
        { "Yes", true }, { "0", false }, { "false", false }, { "no", false }, { "", false }, { "on", false },
    };

    for (auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        // The root element is called Other on purpose: the loader does not insist on DMPrefs. One
        // of the two fields is false by default and the other true.
        write (juce::String ("<Other AgreedToEULA=\"") + text + "\" InstallAU=\"" + text + "\"/>");

        DMSettings loaded;
        // Starting from the wrong value shows that the attribute was really read; a loader that
        // skipped it could otherwise pass on the default alone.
        loaded.AgreedToEULA = ! expected;
        loaded.InstallAU = ! expected;
        ASSERT_TRUE (LoadSettingsFile (loaded, file()));
        EXPECT_EQ (loaded.AgreedToEULA, expected);
        EXPECT_EQ (loaded.InstallAU, expected);
        EXPECT_TRUE (loaded.InstallApp);  // absent: the default stays
    }
}

TEST_F (SettingsFileTest, AnUnreadableFileLeavesTheRecordAlone)
{
    DMSettings reference;
    // The record differs from the defaults, and two of the cut texts carry InstallVST2="1" against
    // the false here. So the comparison catches both a loader that resets the record on failure
    // and one that applies attributes before it meets the error.
    reference.InstallVST2 = false;
    reference.CustomEXEFolder = "/kept";

    // Among them the shapes a write cut short used to leave.
    const char* contents[] = { "", "not xml at all", "<DMPrefs InstallVST2=\"1\" Insta", "<DMPrefs InstallVST2=\"1",
                               "<?xml version=\"1.0\"?>", "\xff\xfe\x00garbage" };

    for (auto* text : contents)
    {
        SCOPED_TRACE (text);
        write (text);
        auto loaded = reference;
        EXPECT_FALSE (LoadSettingsFile (loaded, file()));
        expectSame (loaded, reference);
    }

    // Now the paths without a readable file: deleted, an empty juce::File, and a folder standing
    // in the file's place. The same record goes through all three loads and is compared once at
    // the end, as none of them may touch it.
    file().deleteFile();
    auto loaded = reference;
    EXPECT_FALSE (LoadSettingsFile (loaded, file()));
    EXPECT_FALSE (LoadSettingsFile (loaded, juce::File()));

    file().createDirectory();
    EXPECT_FALSE (LoadSettingsFile (loaded, file()));
    expectSame (loaded, reference);
}

TEST_F (SettingsFileTest, AFailedOrInterruptedWriteLeavesThePreviousFile)
{
    DMSettings previous;
    previous.AgreedToEULA = true;
    ASSERT_TRUE (SaveSettingsFile (previous, file()));
    const auto before = file().loadFileAsString();

    DMSettings next;
    next.UseCustomVST2Folder = true;
    // 200 times 17 characters make a folder of 3400, so the new text is certain to run past the
    // 512 bytes allowed below.
    next.CustomVST2Folder = juce::String::repeatedString ("/very/long/folder", 200);

    // Counts whatever lies in the settings folder besides the file itself, so leftovers of a save
    // are seen under any name.
    auto countTemporaries = [this]
    {
        int count = 0;
        for (auto& f : file().getParentDirectory().findChildFiles (juce::File::findFiles, false))
            count += f != file() ? 1 : 0;
        return count;
    };

    struct Case { const char* name; rlim_t limit; bool ignoreSignal; };
    const Case cases[] = {
        { "stream fails half-way", 512, true },        // the write comes up short and fails
        { "killed at the first byte", 0, false },      // SIGXFSZ ends the process mid-write
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Counted afresh for each case, so that the check below sees only what this case's child
        // left behind.
        const auto temporariesBefore = countTemporaries();

        // The size limit holds for the whole process and, with the hard limit lowered too, an
        // ordinary process cannot raise it again. It is therefore set in a child, whose exit code
        // carries the result: 0 for saved, 1 for a reported failure.
        auto status = runInChild ([&]
        {
            // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends a process by default. With the
            // signal ignored, the write call returns short or with an error instead, and the save
            // gets the chance to notice and clean up.
            if (c.ignoreSignal)
                ::signal (SIGXFSZ, SIG_IGN);

            rlimit limit { c.limit, c.limit };
            ::setrlimit (RLIMIT_FSIZE, &limit);
            return SaveSettingsFile (next, file()) ? 0 : 1;
        });

        if (c.ignoreSignal)
        {
            ASSERT_TRUE (WIFEXITED (status));
            EXPECT_EQ (WEXITSTATUS (status), 1);                   // reported as a failure
            EXPECT_EQ (countTemporaries(), temporariesBefore);     // and cleaned up
        }
        else
        {
            // Temporaries are not counted here: a process killed in the middle of a write cannot
            // remove what it had begun.
            ASSERT_TRUE (WIFSIGNALED (status));
            EXPECT_EQ (WTERMSIG (status), SIGXFSZ);
        }

        // Holds for both endings, and rules out a save that empties the settings file first and
        // then writes into it.
        EXPECT_EQ (file().loadFileAsString(), before);
    }

    // The next normal save still works.
    ASSERT_TRUE (SaveSettingsFile (next, file()));
    DMSettings loaded;
    ASSERT_TRUE (LoadSettingsFile (loaded, file()));
    EXPECT_EQ (loaded.CustomVST2Folder, next.CustomVST2Folder);
}

TEST_F (SettingsFileTest, ADamagedOrHugeFileIsKeptAsideBeforeTheDefaultsAreWritten)
{
    const juce::String cut = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DMPrefs UseCustomVST2Folder=\"1\" CustomVST2Folder=\"/mus";
    // Well-formed XML, but the padding alone is maxSettingsFileSize characters long, so the whole
    // file exceeds the limit. It must be refused for its size, and its AgreedToEULA="1" must not
    // reach the record.
    const auto huge = "<DMPrefs AgreedToEULA=\"1\" Pad=\"" + juce::String::repeatedString ("x", (int) maxSettingsFileSize) + "\"/>";

    // The three rounds share one folder, so the copies kept aside pile up; the last check relies
    // on cut being the first.
    for (auto& text : { cut, juce::String ("\x01\x02 garbage"), huge })
    {
        write (text);
        olvane::test::CapturingLogger log;

        DMSettings settings;
        EXPECT_FALSE (LoadSettingsFile (settings, file()));
        EXPECT_FALSE (settings.AgreedToEULA);
        EXPECT_TRUE (log.containsSubstring ("The settings file " + file().getFullPathName() + " is damaged"));

        // What the products manager does at exit.
        settings.AgreedToEULA = true;
        ASSERT_TRUE (SaveSettingsFile (settings, file()));

        // The plain .bad name holds the newest damaged text, byte for byte, even though the save
        // has since put a good file in its old place.
        EXPECT_EQ (file().getSiblingFile ("OlvanePrefs.xml.bad").loadFileAsString(), text);
        DMSettings reloaded;
        EXPECT_TRUE (LoadSettingsFile (reloaded, file()));
        EXPECT_TRUE (reloaded.AgreedToEULA);
    }

    // The oldest copy: it was .bad after the first round, and the two rounds after it moved it
    // back to .bad.2 instead of overwriting it.
    EXPECT_EQ (file().getSiblingFile ("OlvanePrefs.xml.bad.2").loadFileAsString(), cut);
}

TEST_F (SettingsFileTest, BytesJuceCannotParseSafelyAreADamagedFile)
{
    const char fuzzedSettings[] = R"XML(<?yml version=i< oo="1.0" encoding-8""1?>
<DMPre>mre	 vlxsi< on=,%?xml0" e<?xm'''/?0" encodi#########ng-8""1?>
n=i< oo="1.<DMP				re>xml versi< >8
?"
</>x/>
")XML";

    // The tags are never closed; what counts is the depth of 20000 levels.
    juce::MemoryOutputStream deep;
    for (int i = 0; i < 20000; ++i)
        deep << "<a>";

    // The bytes come with explicit lengths, because a zero byte would end a C string early and
    // invalid UTF-8 has no place in a juce::String. The problem text is the part of the log line
    // that tells why the file was refused.
    struct Case { const char* name; juce::MemoryBlock bytes; const char* problem; };
    const Case cases[] = {
        // Sequences that run past the end of the bytes: read as text, the parser walked off the buffer.
        { "not UTF-8", juce::MemoryBlock ("<?x\xff\xff\xef\xef\r\xff\r\n\n?>\xff", 15), "not UTF-8 text" },
        // JUCE's parser went round this for ever.
        { "processing instruction before text", juce::MemoryBlock ("<DMPrefs> <?p?>x</DMPrefs>", 26), "cannot take safely" },
        // and recursed once per level.
        { "nested deep", deep.getMemoryBlock(), "cannot take safely" },
        // A "<" inside a tag, where the parser finds the processing instruction that a walk
        // stepping over quoted values would miss (as found by fuzzing).
        { "a tag holding \"<\"", juce::MemoryBlock (fuzzedSettings, sizeof (fuzzedSettings) - 1), "cannot take safely" },
        // After a broken character reference the parser stepped over the next character: the
        // text's end, or a zero byte with more behind it.
        { "a character reference cut short", juce::MemoryBlock ("<DMPrefs>x&#x1", 14), "cannot take safely" },
        { "a zero byte inside", juce::MemoryBlock ("<DMPrefs>&#x1\0<?p?>x</DMPrefs>", 30), "not UTF-8 text" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file().getParentDirectory().createDirectory();
        // Removes the copy kept by the previous case, so the one compared below can only come from
        // this load.
        file().getSiblingFile ("OlvanePrefs.xml.bad").deleteFile();
        ASSERT_TRUE (file().replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        olvane::test::CapturingLogger log;

        DMSettings settings;
        EXPECT_FALSE (LoadSettingsFile (settings, file()));
        EXPECT_TRUE (log.containsSubstring ("is damaged (")) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (log.containsSubstring (c.problem)) << log.getLines().joinIntoString ("\n");

        // Nothing is saved in this test, so the copy must be the work of LoadSettingsFile alone.
        juce::MemoryBlock kept;
        ASSERT_TRUE (file().getSiblingFile ("OlvanePrefs.xml.bad").loadFileAsData (kept));
        EXPECT_EQ (kept, c.bytes);
    }
}

TEST_F (SettingsFileTest, AFileThisUserMayNotReadIsNeverWrittenOver)
{
    DMSettings previous;
    previous.UseCustomEXEFolder = true;
    previous.CustomEXEFolder = "/opt/my apps";
    ASSERT_TRUE (SaveSettingsFile (previous, file()));
    const auto before = file().loadFileAsString();

    olvane::test::handToUnprivilegedUser (root.root(), root.root().getChildFile ("VaskelAudio"));
    // If the other user cannot even reach the folder, the load would fail for that reason and the
    // test would prove nothing about the file's own mode.
    if (auto reason = olvane::test::whyUnprivilegedUserCannotEnter (root.root()); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    // Mode 0 forbids reading, but replacing a file by renaming another over it needs rights on the
    // folder only. The refusal therefore has to come from SaveSettingsFile itself.
    ASSERT_EQ (::chmod (file().getFullPathName().toRawUTF8(), 0), 0);

    auto status = olvane::test::runUnprivileged ([this]
    {
        olvane::test::CapturingLogger log;
        DMSettings settings;
        auto loaded = LoadSettingsFile (settings, file());
        auto saved = SaveSettingsFile (settings, file());
        auto logged = log.containsSubstring ("Cannot read the settings file") && log.containsSubstring ("never written over");
        // Expectations that fail in a child process do not reach the parent's results, so all
        // conditions are folded into the exit code: 0 only if load and save both refused and both
        // messages were logged.
        return ! loaded && ! saved && logged ? 0 : 1;
    });

    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    ::chmod (file().getFullPathName().toRawUTF8(), 0600);
    EXPECT_EQ (file().loadFileAsString(), before);
    // Only the settings file may be there: the refused save leaves no temporary, and an unreadable
    // file is not treated as damaged, so there is no .bad copy.
    EXPECT_EQ (file().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

/*
 * Checks the preferences by comparing three places where a setting lives: the options in memory,
 * the settings file on disk and the account held by a store client. A typical test sets the
 * product identity, calls SetStorageOptions, changes options or writes a file by hand, then calls
 * SavePrefs or LoadPrefs and looks at the other side. The preferences are one shared instance per
 * process, so a test that needs a new start calls Release and Retain and sets the identity and
 * storage options again. Whatever would spoil the process, such as a forced folder, a file size
 * limit or other user rights, happens in a child process whose exit status carries the verdict.
 */
#include "PrefsFixture.h"

#include "services/StringCipher.h"
#include "services/UserDataFolder.h"
#include "support/CapturingLogger.h"
#include "support/OtherUser.h"

#include <atomic>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using olvane::test::PrefsFixture;
using olvane::test::runInChild;

namespace
{
using KeyList = std::vector<std::pair<juce::String, juce::String>>;

/** The file's keys in order, each with its stored text (an XML value as one line). */
KeyList readKeys (const juce::File& file)
{
    // A file that does not parse gives an empty list, so a comparison against expected keys fails
    // without a null access.
    KeyList keys;

    if (auto xml = juce::parseXML (file))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            keys.emplace_back (e->getStringAttribute ("name"),
                               e->getFirstChildElement() != nullptr
                                   ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                   : e->getStringAttribute ("val"));

    return keys;
}

/** Writes a preferences file as JUCE writes one. */
void writeKeys (const juce::File& file, const KeyList& keys)
{
    juce::XmlElement doc ("PROPERTIES");

    // Walking the list backwards and prepending leaves the elements in the list's order. Appending
    // would walk the siblings to the end for each key, which gets slow with the 40000 keys one
    // test writes.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    {
        auto& [name, value] = *it;
        // The document takes ownership with prependChildElement, so nothing deletes the element
        // here.
        auto* e = new juce::XmlElement ("VALUE");
        doc.prependChildElement (e);
        e->setAttribute ("name", name);
        e->setAttribute ("val", value);
    }

    // Tests write files before any save has made the settings folder, so it is created here.
    file.getParentDirectory().createDirectory();
    // A failed ASSERT returns from this helper only: the test is marked as failed, but its caller
    // runs on.
    ASSERT_TRUE (doc.writeTo (file));
}

// Gives the nine permission bits, so a file its owner alone may read and write yields 0600. If
// stat fails the result is -1, which equals no real mode.
int modeOf (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

/** Stands in for the store client, which owns the live account. */
struct FakeStoreClient : StoreAccountLink
{
    AccountRecord GetAccount() override       { return account; }
    bool IsUsingTestServer() override         { return testServer; }
    void SetAccount (const AccountRecord& a) override { received = a; ++handedOver; }

    // The test fills in account, which a save takes; received is what a load handed over. Keeping
    // them apart shows the direction in which the data went.
    AccountRecord account, received;
    bool testServer = false;
    // Tells an empty account that was handed over from no hand-over, which would both leave
    // received empty.
    int handedOver = 0;
};
} // namespace

//==============================================================================
TEST_F (PrefsFixture, SavingTheDefaultsWritesEveryKeyInOrder)
{
    prefs().SetStorageOptions();
    prefs().SavePrefs();

    // Time zero is formatted at run time because JUCE writes local time with its offset, so the
    // text depends on the machine's time zone.
    const auto timeZero = juce::Time().toISO8601 (false);
    // Compared as an ordered list, so a missing, additional or moved key fails the test. The
    // transparency level reads 0.300000011920929 because it is a float: 0.3f widened to double is
    // not quite 0.3. Keys that depend on a product flag, such as UseOpenGL and bMPEMode, are
    // absent because those flags start as false.
    const KeyList expected {
        { "WindowWidth", "-1" }, { "WindowHeight", "-1" }, { "WindowX", "-1" }, { "WindowY", "-1" },
        { "WindowZoom", "1.0" },
        { "bShowingTab", "0" }, { "lastTabShowing", "0" }, { "LastStandaloneTempo", "120.0" },
        { "LastStandaloneQuality", "1" }, { "TransparencyLevel", "0.300000011920929" },
        { "Antensity", "0.5" }, { "3DCables", "1" }, { "CableShadows", "1" }, { "TransButCurJack", "1" },
        { "CablesMoveAway", "0" },
        { "CableColor", "fff0eb26" },
        { "AnimateCables", "1" }, { "RandomCableColor", "1" }, { "CableThickness", "1.0" },
        { "bDoJackPlatterAnimations", "1" }, { "ShowingCables", "1" }, { "AddUndoForControls", "1" },
        { "DoubleClickToEdit", "1" }, { "LoggingOn", "1" }, { "tooltipDelayMils", "700" },
        { "bMouseWheelingOverControlsAdjustsValue", "0" },
        { "bProgramChangesChangePresets", "1" }, { "LoadLastPresetStandalone", "0" },
        { "LastPresetLoadedForStandalone", "" },
        { "last-preset-collection", "" }, { "last-preset-category", "" }, { "last-preset-name", "" },
        { "last-preset-displayName", "" }, { "last-preset-location", "" }, { "last-preset-keywords", "" },
        { "last-preset-presetID", "" }, { "last-preset-bIsEditedFactoryPreset", "0" },
        { "last-preset-bIsDeletedFactoryPreset", "0" }, { "last-preset-presetType", "0" },
        { "bLastStandaloneShowTab", "0" }, { "UpdateMode", "0" }, { "bShouldShowUpdatesOnToolbar", "1" },
        { "lastInstallerBuildWeAskedAbout", "-1" }, { "lastPluginBuildNumWeAskedAbout", "-1" },
        { "lastPrefPage", "" }, { "lastPluginZoom", "1.0" }, { "bRememberLastPluginControllerInfo", "1" },
        { "activeTheme", "" },
        { "bAskToSave", "0" }, { "bLocalWantsNotifications", "1" }, { "bAwaitingMessageFromServer", "0" },
        { "bShowTooltipsWhenAdjustingAControl", "0" }, { "bAllowDraggingOfModulesFromAnySpot", "0" },
        { "bShowTooltipsOnMouseDown", "1" }, { "bPinPresetDrop", "0" },
        { "KnobStyle", "0" },
        { "bDoOpenGLCheck", "1" }, { "pluginFileLocation", "" }, { "pluginResourceFileLocation", "" },
        { "username", "" }, { "accessToken", "" }, { "lastCatalogCheck", timeZero },
        { "lastProductCheck", timeZero },
        { "bNewMappingsAreGlobal", "1" },
    };

    EXPECT_EQ (readKeys (prefsFile()), expected);

    // It holds the account: only its owner may read it.
    EXPECT_EQ (modeOf (prefsFile()), 0600);
    EXPECT_EQ (modeOf (prefsFile().getParentDirectory()), 0700);
}

TEST_F (PrefsFixture, OfferedOptionsAndTheAudioDeviceSettingsAreStoredWhereTheyBelong)
{
    prefs().GetFrameworkSwitches().HasOpenGL = true;
    prefs().GetFrameworkSwitches().HasMPE = true;
    options().audioDeviceSettings = juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\"/>");
    prefs().SetStorageOptions();
    prefs().SavePrefs();

    juce::StringArray names;
    for (auto& [name, value] : readKeys (prefsFile()))
        names.add (name);

    // A missing key has index -1, which cannot equal its neighbour's index plus one, so these
    // comparisons also prove that the key is there.
    EXPECT_EQ (names.indexOf ("UseOpenGL"), names.indexOf ("bMouseWheelingOverControlsAdjustsValue") + 1);
    EXPECT_EQ (names.indexOf ("bMPEMode"), names.indexOf ("activeTheme") + 1);
    EXPECT_EQ (names.indexOf ("bDisplayMPEWarning"), names.indexOf ("bAskToSave") - 1);
    EXPECT_EQ (names.indexOf ("audioDeviceSettings"), names.indexOf ("bDoOpenGLCheck") + 1);

    // The XML value is the VALUE element's child, and comes back as an element.
    auto xml = juce::parseXML (prefsFile());
    auto* device = xml->getChildByAttribute ("name", "audioDeviceSettings");
    ASSERT_NE (device, nullptr);
    ASSERT_NE (device->getChildByName ("DEVICESETUP"), nullptr);

    // Emptied so that the element read next must come from the stored value. The read also fills
    // this field again, as the last check shows.
    options().audioDeviceSettings.reset();
    auto read = prefs().ReadAudioDeviceSettings();
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getStringAttribute ("deviceType"), "ALSA");
    ASSERT_NE (options().audioDeviceSettings, nullptr);
}

TEST_F (PrefsFixture, AnXmlValueWithAnElementAfterTextIsSavedAndReadBackWhole)
{
    // JUCE's single-line writer wrote a null line ending for an element that follows text.
    const char* const values[] {
        "<DEVICESETUP deviceType=\"ALSA\">text<a><b/></a></DEVICESETUP>",
        "<A><B>x<C><D e=\"1\"/>y</C>z</B><E/></A>",
    };

    for (auto* text : values)
    {
        SCOPED_TRACE (text);
        const auto written = juce::parseXML (text);
        ASSERT_NE (written, nullptr);
        // The options own their element, so they get a deep copy and the parsed one stays here for
        // the comparison after the reload.
        options().audioDeviceSettings = std::make_unique<juce::XmlElement> (*written);
        prefs().SetStorageOptions();
        prefs().SavePrefs();

        // Read by a fresh instance, as the next start reads it.
        ZTPrefs::Release();
        // The fixture holds the one user, so the Release before this deleted the instance. The new
        // one has no identity yet, and it is set before the storage options, in the same order as
        // for the first instance.
        ZTPrefs::Retain();
        prefs().SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "", "", "", "", "", "");
        prefs().SetStorageOptions();

        // Made before the load, since it has to be in place when a message about damage would be
        // logged.
        olvane::test::CapturingLogger log;
        prefs().LoadPrefs();
        EXPECT_FALSE (log.containsSubstring ("is damaged"));

        const auto read = prefs().ReadAudioDeviceSettings();
        ASSERT_NE (read, nullptr);
        // With false the order of attributes counts too, so the element must come back exactly as
        // it was parsed.
        EXPECT_TRUE (read->isEquivalentTo (written.get(), false)) << read->toString();
    }
}

TEST_F (PrefsFixture, ProductFlagsStartAsAProductWithoutCablesMpeOrOpenGL)
{
    const auto& s = prefs().GetFrameworkSwitches();
    // Runs parallel to the expected array, so both must change together. A failure names the
    // index: "flag 3" is HasOpenGL.
    const bool offered[] = { s.HasCables, s.HasMPE, s.HasMidiInput, s.HasOpenGL, s.HasQwertyKeyboard,
                             s.HasPresets, s.HasUndo, s.HasZoom, s.HasTempo, s.HasMidiLearn,
                             s.HasOversampling };
    const bool expected[] = { false, false, true, false, true, true, true, true, true, true, true };

    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (offered[i], expected[i]) << "flag " << i;

    EXPECT_TRUE (s.releaseHiddenImages);
}

// A value that cannot be used meets one of three reactions, depending on its key: it is replaced
// by a default, clamped to the range, or ignored so that the option keeps what it had in memory.
// The table holds examples of each.
TEST_F (PrefsFixture, StoredValuesAreCheckedAndMappedWhenLoaded)
{
    struct Case
    {
        const char* key;
        const char* stored;
        // Sets options just before the load, for cases where the old value must survive or must be
        // replaced. It is empty where the starting value does not matter.
        std::function<void()> before;
        std::function<void()> check;
    };

    // Tempo takes 1 to 450 with both ends included, so 450 stays and 451 becomes 120. Transparency
    // is clamped, 1.7 to 1.0, but nan and inf leave the 0.4 set beforehand. Knob styles are stored
    // under other numbers than in memory: 0, 1 and 2 load as 6, 5 and 4, while 7 and -1 change
    // nothing. Colours are hexadecimal with or without 0x. An unreadable date becomes time zero.
    // An update mode outside 0 to 2, or too large for an int, becomes 1.
    const Case cases[] = {
        { "LastStandaloneTempo", "0.5", {}, [] { EXPECT_EQ (options().lastStandaloneTempo, 120.0f); } },
        { "LastStandaloneTempo", "451", {}, [] { EXPECT_EQ (options().lastStandaloneTempo, 120.0f); } },
        { "LastStandaloneTempo", "450", {}, [] { EXPECT_EQ (options().lastStandaloneTempo, 450.0f); } },
        { "LastStandaloneTempo", "1", {}, [] { EXPECT_EQ (options().lastStandaloneTempo, 1.0f); } },
        { "TransparencyLevel", "-0.2", {}, [] { EXPECT_EQ (options().cables.transparencyLevel, 0.0f); } },
        { "TransparencyLevel", "1.7", {}, [] { EXPECT_EQ (options().cables.transparencyLevel, 1.0f); } },
        { "TransparencyLevel", "0.25", {}, [] { EXPECT_EQ (options().cables.transparencyLevel, 0.25f); } },
        { "LastStandaloneTempo", "nan", {}, [] { EXPECT_EQ (options().lastStandaloneTempo, 120.0f); } },
        { "LastStandaloneTempo", "-inf", {}, [] { EXPECT_EQ (options().lastStandaloneTempo, 120.0f); } },
        { "TransparencyLevel", "nan", [] { options().cables.transparencyLevel = 0.4f; },
          [] { EXPECT_EQ (options().cables.transparencyLevel, 0.4f); } },
        { "TransparencyLevel", "inf", [] { options().cables.transparencyLevel = 0.4f; },
          [] { EXPECT_EQ (options().cables.transparencyLevel, 0.4f); } },
        // The cable code casts these to pixels and milliseconds: what is not a number in range
        // reads as the default.
        { "CableThickness", "nan", {}, [] { EXPECT_EQ (options().cables.cableThickness, 1.0); } },
        { "CableThickness", "-inf", {}, [] { EXPECT_EQ (options().cables.cableThickness, 1.0); } },
        { "CableThickness", "0.05", {}, [] { EXPECT_EQ (options().cables.cableThickness, 1.0); } },
        { "CableThickness", "0.4", {}, [] { EXPECT_EQ (options().cables.cableThickness, 0.4); } },
        { "Antensity", "nan", {}, [] { EXPECT_EQ (options().cables.antensity, 0.5); } },
        { "Antensity", "inf", {}, [] { EXPECT_EQ (options().cables.antensity, 0.5); } },
        { "Antensity", "1.5", {}, [] { EXPECT_EQ (options().cables.antensity, 0.5); } },
        { "Antensity", "0.9", {}, [] { EXPECT_EQ (options().cables.antensity, 0.9); } },
        { "KnobStyle", "7", [] { options().knobStyle = 4; }, [] { EXPECT_EQ (options().knobStyle, 4); } },
        { "KnobStyle", "-1", [] { options().knobStyle = 5; }, [] { EXPECT_EQ (options().knobStyle, 5); } },
        { "KnobStyle", "1", {}, [] { EXPECT_EQ (options().knobStyle, 5); } },
        { "KnobStyle", "2", {}, [] { EXPECT_EQ (options().knobStyle, 4); } },
        { "KnobStyle", "0", [] { options().knobStyle = 4; }, [] { EXPECT_EQ (options().knobStyle, 6); } },
        { "CableColor", "ff00ff00", {}, [] { EXPECT_EQ (options().cables.cableColour, 0xFF00FF00u); } },
        { "CableColor", "0x10", {}, [] { EXPECT_EQ (options().cables.cableColour, 0x10u); } },
        { "lastCatalogCheck", "not a date", [] { options().account.lastCatalogCheck = juce::Time::getCurrentTime(); },
          [] { EXPECT_EQ (options().account.lastCatalogCheck.toMilliseconds(), 0); } },
        { "lastProductCheck", "2024-13", {}, [] { EXPECT_EQ (options().account.lastProductCheck.toMilliseconds(), 0); } },
        { "lastProductCheck", "20240131T120000.000Z", {},
          [] { EXPECT_EQ (options().account.lastProductCheck, juce::Time::fromISO8601 ("2024-01-31T12:00:00Z")); } },
        { "UseTestServer", "1", {}, [] { EXPECT_TRUE (options().useTestServer); } },
        { "bShowingTab", "yes", [] { options().showingTab = true; }, [] { EXPECT_FALSE (options().showingTab); } },
        { "WindowZoom", "1e300", {}, [] { EXPECT_EQ (options().windowZoom, 1.0); } },
        { "WindowZoom", "nan", {}, [] { EXPECT_EQ (options().windowZoom, 1.0); } },
        { "WindowZoom", "-inf", {}, [] { EXPECT_EQ (options().windowZoom, 1.0); } },
        { "WindowZoom", "0", {}, [] { EXPECT_EQ (options().windowZoom, 1.0); } },
        { "WindowZoom", "4.5", {}, [] { EXPECT_EQ (options().windowZoom, 1.0); } },
        { "WindowZoom", "1.3", {}, [] { EXPECT_EQ (options().windowZoom, 1.3); } },
        { "UpdateMode", "2", {}, [] { EXPECT_EQ (options().updateMode, 2); } },
        { "UpdateMode", "0", {}, [] { EXPECT_EQ (options().updateMode, 0); } },
        { "UpdateMode", "3", {}, [] { EXPECT_EQ (options().updateMode, 1); } },
        { "UpdateMode", "-1", {}, [] { EXPECT_EQ (options().updateMode, 1); } },
        { "UpdateMode", "99999999999", {}, [] { EXPECT_EQ (options().updateMode, 1); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.stored);
        // Each case gets its own instance, so that a value loaded by the case before cannot make
        // this one pass.
        ZTPrefs::Release();
        ZTPrefs::Retain();
        prefs().SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "", "", "", "", "", "");
        prefs().SetStorageOptions();
        options().loggingOn = false;

        // Written after SetStorageOptions, so the case relies on LoadPrefs reading the disk at the
        // time it is called. LoggingOn is stored as 0 to match the option set above, because its
        // default is 1.
        writeKeys (prefsFile(), { { "LoggingOn", "0" }, { c.key, c.stored } });

        if (c.before)
            c.before();

        prefs().LoadPrefs();
        c.check();
    }
}

TEST_F (PrefsFixture, AFirstStartKeepsTheDefaultsAndHandsTheEmptyAccountOver)
{
    FakeStoreClient client;
    // The link is a function that returns the client, not the client itself. It captures a local
    // by reference, so the client has to outlive each load and save that may call it.
    prefs().SetAccountLink ([&client] { return &client; });
    prefs().SetStorageOptions();
    options().loggingOn = false;
    // These values differ from what the load must produce. If the load skipped a missing key
    // instead of applying its default, the old value would show in the checks below.
    options().loadLastPresetStandalone = false;
    options().updateMode = 2;
    options().windowWidth = 900;
    options().useTestServer = true;

    writeKeys (prefsFile(), { { "LoggingOn", "0" } });
    prefs().LoadPrefs();

    // A missing key is not the same as a saved default: untouched options are saved with 0 here,
    // but a file without the key loads as true.
    EXPECT_TRUE (options().loadLastPresetStandalone);
    // Absent gives 0, whereas a stored number out of range gives 1.
    EXPECT_EQ (options().updateMode, 0);
    EXPECT_EQ (options().windowWidth, -1);
    EXPECT_FALSE (options().useTestServer);
    EXPECT_EQ (options().lastStandaloneTempo, 120.0f);
    EXPECT_EQ (options().cables.cableColour, 0xFFF0EB26u);
    EXPECT_EQ (options().knobStyle, 6);
    EXPECT_EQ (options().tooltipDelayMils, 700);

    // The hand-over happens once even though there is no account to pass on, so the client learns
    // that the stored account is empty.
    EXPECT_EQ (client.handedOver, 1);
    EXPECT_TRUE (client.received.userName.isEmpty());
    EXPECT_TRUE (client.received.accessToken.isEmpty());
    EXPECT_EQ (client.received.lastCatalogCheck.toMilliseconds(), 0);
}

TEST_F (PrefsFixture, TheAccountIsTakenFromTheStoreClientAndTheTokenNeverStoredInClear)
{
    FakeStoreClient client;
    client.account.userName = "ada@example.com";
    client.account.password = "hunter2-secret";
    // Ends in a character outside ASCII, so the token comes back equal only if encryption and
    // decryption keep its encoding.
    client.account.accessToken = "eyJ0eXAiOiJKV1QiLCJhbGciOi.token-ü";
    // JUCE counts months from 0, so this is noon on 31 January 2024, local time.
    client.account.lastCatalogCheck = juce::Time (2024, 0, 31, 12, 0, 0);
    client.testServer = true;

    prefs().SetAccountLink ([&client] { return &client; });
    prefs().SetStorageOptions();
    options().cables.cableColour = 0x00000010;
    // Has no stored number that leads back to it: it is saved as 0, which the next load turns into
    // 6.
    options().knobStyle = 3;
    prefs().SavePrefs();

    auto text = prefsFile().loadFileAsString();
    EXPECT_FALSE (text.contains ("eyJ0eXAi"));
    EXPECT_FALSE (text.contains ("hunter2"));
    // The save takes the server flag along with the account, and leaves the password empty even in
    // memory.
    EXPECT_TRUE (options().useTestServer);
    EXPECT_TRUE (options().account.password.isEmpty());

    std::map<juce::String, juce::String> stored;
    for (auto& [name, value] : readKeys (prefsFile()))
        stored[name] = value;

    EXPECT_EQ (stored["username"], "ada@example.com");
    // The same text and key give the same cipher text, so encrypting the token again is enough to
    // check what was stored.
    EXPECT_EQ (stored["accessToken"], EncryptString (client.account.accessToken, GetTokenCipherKey()));
    EXPECT_EQ (stored["lastCatalogCheck"], client.account.lastCatalogCheck.toISO8601 (false));
    // Written in hexadecimal without leading zeros. The later run must read this "10" as 0x10,
    // which is 16, and not as ten.
    EXPECT_EQ (stored["CableColor"], "10");
    EXPECT_EQ (stored["KnobStyle"], "0");
    // This key is honoured when a file contains it, but a save does not write it, not even with
    // the flag set as it is here.
    EXPECT_EQ (stored.count ("UseTestServer"), 0u);

    // A later run reads it all back and hands it to its store client, without a password.
    ZTPrefs::Release();
    ZTPrefs::Retain();
    // A second client with nothing in it, so whatever it has received after the load can have come
    // only from the file.
    FakeStoreClient next;
    prefs().SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "", "", "", "", "", "");
    prefs().SetAccountLink ([&next] { return &next; });
    prefs().SetStorageOptions();
    prefs().SetLogging (false, true);
    prefs().LoadPrefs();

    EXPECT_EQ (next.handedOver, 1);
    EXPECT_EQ (next.received.userName, "ada@example.com");
    EXPECT_EQ (next.received.accessToken, client.account.accessToken);
    EXPECT_TRUE (next.received.password.isEmpty());
    EXPECT_EQ (next.received.lastCatalogCheck, client.account.lastCatalogCheck);
    EXPECT_EQ (options().cables.cableColour, 0x10u);
    prefs().SetLogging (false, false);
}

TEST_F (PrefsFixture, WithoutStorageOptionsNothingIsReadOrWritten)
{
    FakeStoreClient client;
    prefs().SetAccountLink ([&client] { return &client; });

    EXPECT_EQ (prefs().GetApplicationProperties().getUserSettings(), nullptr);
    // A value that is no default. A load that applied defaults without a file behind it would
    // replace it.
    options().tooltipDelayMils = 123;
    prefs().SavePrefs();
    prefs().LoadPrefs();

    EXPECT_EQ (options().tooltipDelayMils, 123);
    // Without storage even the empty account is held back, unlike on a first start with a file.
    EXPECT_EQ (client.handedOver, 0);
    EXPECT_FALSE (root.applicationData().getChildFile ("VaskelAudio").exists());
}

TEST_F (PrefsFixture, AForcedUserFolderDoesNotMoveThePreferencesFile)
{
    // The forced folder lasts for the whole process, so it is forced in a copy of it.
    auto forced = root.root().getChildFile ("elevated");
    // The child's memory is its own, so the forced folder ends with it, while the files it writes
    // remain for the parent to look at.
    auto status = runInChild ([&]
    {
        ForceUserFolder (forced.getFullPathName());
        prefs().SetStorageOptions();
        prefs().SavePrefs();
        // Proves that the folder really was forced. Otherwise the file would be in its usual place
        // for a trivial reason.
        return IsUserFolderForced() ? 0 : 1;
    });

    // The exit status has a meaning only if the child ended by itself, so this is asserted before
    // the status is read.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    EXPECT_TRUE (prefsFile().existsAsFile());
    EXPECT_FALSE (forced.getChildFile ("VaskelAudio").exists());
}

TEST_F (PrefsFixture, ADeathDuringASaveLeavesThePreviousFile)
{
    prefs().SetStorageOptions();
    options().tooltipDelayMils = 111;
    prefs().SavePrefs();
    const auto before = prefsFile().loadFileAsString();

    // The copy may write no byte to any file: the first write kills it (SIGXFSZ), as a crash
    // in the middle of a save would.
    auto status = runInChild ([]
    {
        // Set in the child only, so the parent can go on writing files.
        rlimit limit { 0, 0 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        options().tooltipDelayMils = 222;
        prefs().SavePrefs();
        // Reached only if the save wrote nothing to any file. The child would then exit normally
        // and the check for a signal would fail.
        return 0;
    });

    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGXFSZ);
    // A save that opened the file itself would have emptied it before the first write. Equal text
    // shows that the old file stays untouched until the new content is complete.
    EXPECT_EQ (prefsFile().loadFileAsString(), before);
}

TEST_F (PrefsFixture, ADamagedOrHugeFileIsKeptAsideAndTheNextSaveWritesAGoodOne)
{
    juce::MemoryOutputStream huge;
    huge << "<?xml version=\"1.0\"?>\n<PROPERTIES>\n";
    // Stops with the first entry that passes the limit. The document is well-formed and the
    // growing size makes each name unique, so its size is the only thing wrong with it.
    while (huge.getDataSize() <= (size_t) olvane::PrivatePropertiesFile::maxFileSize)
        huge << "<VALUE name=\"k" << (int) huge.getDataSize() << "\" val=\"padding padding padding\"/>\n";
    huge << "</PROPERTIES>\n";

    const char fuzzedPrefs[] = R"XML(<?xml version="1.0" encoding="UTF-8&?>
<PROPERTIES>
  <VALUE name="LoggigOnn" val="0"l ve<?xml version="1.0" encoding="UTF-8&?>9<PROPERTIES>
  <VALUE name="LoggigOnn" val="0"/>
  <V>
    <DEVICESETfault"/>
  </VALUE>
</udioOutputDeviceName="default"/>
  </VALUE>
</PROPERTIES>
/PROPERTIES>
"/
 UA<V> EL <VALUE name="viceSettings">[    <DEVIES>
)XML";

    struct Case { const char* name; juce::MemoryBlock bytes; };
    // The lengths are explicit because some of the contents hold zero bytes, where a length taken
    // from the string would stop early. They also decide what is written: the first case ends
    // after 55 bytes, inside the name attribute, just after "usern".
    const Case cases[] = {
        { "cut short", juce::MemoryBlock ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"username\" val=\"ada@exa", 55) },
        { "garbled", juce::MemoryBlock ("\x1f\x8b\x08\x00garbage\xff\xfe", 14) },
        { "another document", juce::MemoryBlock ("<DMPrefs InstallVST2=\"1\"/>", 27) },
        // UTF-8 sequences that run past the end: read as text, the parser walked off the buffer.
        { "not UTF-8", juce::MemoryBlock ("<?x\xff\xff\xef\xef\r\xff\r\n\n?>\xff", 15) },
        // JUCE's parser went round a processing instruction followed by text for ever, in the
        // file or in a value holding XML (parsed again when read and when saved).
        { "processing instruction before text", juce::MemoryBlock ("<PROPERTIES> <?p?>x</PROPERTIES>", 32) },
        // A "<" inside a tag hid one from a walk that stepped over quoted values (found by fuzzing).
        { "a tag holding \"<\"", juce::MemoryBlock (fuzzedPrefs, sizeof (fuzzedPrefs) - 1) },
        // JUCE's binary form ("PROP", a count, then zero-ended keys and values) with a value that is no text.
        { "binary form, not UTF-8", juce::MemoryBlock ("PROP\x01\0\0\0key\0\xf0\x9f\0", 15) },
        { "a value holding such XML", juce::MemoryBlock ("<PROPERTIES><VALUE name=\"audioDeviceSettings\" val=\"&lt;a&gt; &lt;?p?&gt;x&lt;/a&gt;\"/></PROPERTIES>", 99) },
        { "huge", huge.getMemoryBlock() },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZTPrefs::Release();
        ZTPrefs::Retain();
        prefs().SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "", "", "", "", "", "");
        prefs().SetStorageOptions();
        options().loggingOn = false;
        options().tooltipDelayMils = 700;

        prefsFile().getParentDirectory().createDirectory();
        // The bytes go to the disk raw, since writeKeys can produce only well-formed documents.
        ASSERT_TRUE (prefsFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        olvane::test::CapturingLogger log;
        prefs().LoadPrefs();
        EXPECT_TRUE (log.containsSubstring ("The preferences file " + prefsFile().getFullPathName() + " is damaged"));

        // The user's bytes are kept as they were; the defaults are in force and saved in a good file.
        juce::MemoryBlock kept;
        prefsFile().getSiblingFile (prefsFile().getFileName() + ".bad").loadFileAsData (kept);
        EXPECT_TRUE (kept == c.bytes);
        EXPECT_EQ (options().tooltipDelayMils, 700);

        // Differs from the 700 in force, so finding it on disk proves that this save happened. A
        // damaged file may be replaced, because its bytes were moved aside first; a file that
        // cannot be read may not, as a later test checks.
        options().tooltipDelayMils = 321;
        prefs().SavePrefs();
        EXPECT_EQ (juce::parseXML (prefsFile())->getChildByAttribute ("name", "tooltipDelayMils")
                       ->getStringAttribute ("val"), "321");
    }

    // The three newest damaged files are kept, the newest under the plain name.
    auto folder = prefsFile().getParentDirectory();
    // Nine damaged files went through the loop, so six of them must have been dropped.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.bad*").size(), 3);
    // The huge file was the last case and hence the newest. A case added after it would have to be
    // reflected here.
    EXPECT_EQ (folder.getChildFile (prefsFile().getFileName() + ".bad").getSize(), huge.getDataSize());
    EXPECT_EQ (modeOf (prefsFile()), 0600);
}

TEST_F (PrefsFixture, AFileThisUserMayNotReadIsNeverWrittenOver)
{
    prefs().SetStorageOptions();
    writeKeys (prefsFile(), { { "username", "ada@example.com" }, { "LoggingOn", "0" } });
    // Taken while the file can still be read, before its rights are removed.
    const auto before = prefsFile().loadFileAsString();
    olvane::test::handToUnprivilegedUser (root.root(), root.home());
    if (auto reason = olvane::test::whyUnprivilegedUserCannotEnter (root.root()); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    // Mode 0 keeps out even the owner, but not root. That is why the load below runs as an
    // unprivileged user.
    ASSERT_EQ (::chmod (prefsFile().getFullPathName().toRawUTF8(), 0), 0);

    // As the program would run: load, change, save.
    auto status = olvane::test::runUnprivileged ([this]
    {
        olvane::test::CapturingLogger log;
        prefs().LoadPrefs();
        options().tooltipDelayMils = 222;
        prefs().SavePrefs();
        // The setter writes the file on its own, so it is a second way to overwrite it and has to
        // be held back as well.
        prefs().SetUserPresetFolder ("/elsewhere");

        auto loggedBoth = log.containsSubstring ("Cannot read the preferences file " + prefsFile().getFullPathName())
                          && log.containsSubstring ("never written over");
        // The stored user name must not have arrived, and both messages must have been logged, for
        // the child to report 0.
        return options().account.userName.isEmpty() && loggedBoth ? 0 : 1;
    });

    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);

    ::chmod (prefsFile().getFullPathName().toRawUTF8(), 0600);
    // The rights were put back first, because a test process that is not root could not read the
    // file to compare it.
    EXPECT_EQ (prefsFile().loadFileAsString(), before);
    // One file in the folder means that neither a ".bad" copy nor a half-written new file was
    // left: being unreadable is not treated as damage.
    EXPECT_EQ (prefsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PrefsFixture, ManyKeysLoadAndTheBinaryFormIsRead)
{
    // Tens of thousands of keys (a file grown by some other program) still load in one pass.
    KeyList keys;
    for (int i = 0; i < 40000; ++i)
        keys.emplace_back ("junk" + juce::String (i), juce::String (i));
    // Placed last, so it is found only if the whole file has been read.
    keys.emplace_back ("tooltipDelayMils", "456");
    writeKeys (prefsFile(), keys);

    prefs().SetStorageOptions();
    options().loggingOn = false;
    prefs().LoadPrefs();
    EXPECT_EQ (options().tooltipDelayMils, 456);
    // Keys that the program does not know stay in the store, from where the save below writes them
    // back.
    EXPECT_EQ (prefs().GetApplicationProperties().getUserSettings()->getValue ("junk39999"), "39999");

    // And are written back, in one pass too.
    prefs().SavePrefs();
    auto saved = readKeys (prefsFile());
    // A save writes 64 keys of its own with the default flags. One of them, tooltipDelayMils, is
    // already in the list, so 63 are added: 40001 + 63 = 40064.
    EXPECT_EQ (saved.size(), keys.size() + 63);
    EXPECT_NE (std::find (saved.begin(), saved.end(), std::make_pair (juce::String ("junk123"), juce::String ("123"))),
               saved.end());

    // JUCE's binary form, plain and compressed.
    for (bool compressed : { false, true })
    {
        // The layout both forms share: a count of 1, then the key and its value, each ended by a
        // zero byte. The two passes store different numbers, so the second cannot pass on what the
        // first one loaded.
        juce::MemoryOutputStream values;
        values.writeInt (1);
        values.writeString ("tooltipDelayMils");
        values.writeString (compressed ? "789" : "654");

        juce::MemoryOutputStream out;
        // makeInt puts the first letter in the lowest byte and writeInt writes that byte first, so
        // the file begins with the letters P, R, O, P in reading order.
        out.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
        out << values.getMemoryBlock();

        if (compressed)
        {
            // Drops the plain form. The four letters of the header stay uncompressed, and only the
            // values after them go through the compressor.
            out.reset();
            out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
            // Its destructor at the end of this block flushes the remaining compressed bytes into
            // out. The data is complete only after that, so the file must be written outside the
            // block.
            juce::GZIPCompressorOutputStream zipped (out);
            zipped << values.getMemoryBlock();
        }

        ASSERT_TRUE (prefsFile().replaceWithData (out.getData(), out.getDataSize()));
        ZTPrefs::Release();
        ZTPrefs::Retain();
        prefs().SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "", "", "", "", "", "");
        prefs().SetStorageOptions();
        prefs().LoadPrefs();
        EXPECT_EQ (options().tooltipDelayMils, compressed ? 789 : 654);
    }
}

TEST_F (PrefsFixture, OnlyTheSetterChangesTheUserPresetFolder)
{
    prefs().SetStorageOptions();
    EXPECT_EQ (prefs().GetUserPresetFolder(), "");

    prefs().SetUserPresetFolder ("/music/presets");
    EXPECT_EQ (prefs().GetUserPresetFolder(), "/music/presets");
    // No SavePrefs was called, so the setter itself must have stored the folder.
    EXPECT_TRUE (prefsFile().loadFileAsString().contains ("/music/presets"));
}

TEST_F (PrefsFixture, FoldersLieBelowTheMakersFolder)
{
    auto maker = juce::File (GetUserDataFolder (false, true));

    EXPECT_EQ (ZTPrefs::GetMakerDataFolder(), maker.getFullPathName());
    // An empty subfolder name gives the product's folder itself.
    EXPECT_EQ (prefs().GetProductFolder ({}, false), maker.getChildFile ("Olvane").getFullPathName());
    EXPECT_EQ (prefs().GetProductFolder ("Cache", false), maker.getChildFile ("Olvane/Cache").getFullPathName());
    // The second argument picks the base folder: it corresponds to the first argument of
    // GetUserDataFolder, and the path below that base stays the same.
    EXPECT_EQ (prefs().GetProductFolder ("Cache", true),
               juce::File (GetUserDataFolder (true, true)).getChildFile ("Olvane/Cache").getFullPathName());
    EXPECT_FALSE (ZTPrefs::IsSharedDataAtMachineLevel());
}

TEST_F (PrefsFixture, ASecondInstanceSettingTheSameIdentityFreesNothingAnotherThreadReads)
{
    // A preset scan of one plug-in instance resolves its folders while the next instance starts.
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    // Worked out before the threads start. Setting the same identity again must not change it, not
    // even for a moment.
    const auto expected = prefs().GetProductFolder ("Factory Presets", false);

    std::thread reader ([&]
    {
        while (! stop)
        {
            EXPECT_EQ (prefs().GetProductFolder ("Factory Presets", false), expected);
            ++reads;
        }
    });

    // Waits until the reader is demonstrably running. Otherwise the 2000 rounds could be over
    // before its first read, and nothing would have overlapped.
    while (reads < 10)
        std::this_thread::yield();

    for (int i = 0; i < 2000; ++i)
    {
        // Fresh texts each time, as a new instance builds them.
        prefs().SetProductInfo (juce::String ("Vaskel Audio ") + "Olvane", juce::String ("Olv") + "ane", "1.0.24",
                                "secret", "46", "basic", "0", "6648", "6649");
        prefs().SetProductID (juce::String ("66") + "47");
    }

    // The reader loops until this is set, so it must come before the join. Use no ASSERT while the
    // thread runs: an early return would destroy a joinable std::thread, which terminates the
    // process.
    stop = true;
    reader.join();
    EXPECT_EQ (prefs().GetShortProductName(), "Olvane");
}

// Does without the fixture, whose constructor would already have registered a user. It therefore
// depends on earlier tests having released theirs, which the first assertion checks.
TEST (ZTPrefsSingleton, IsCreatedOnceAndDeletedByTheLastRelease)
{
    ASSERT_EQ (ZTPrefs::GetUserCount(), 0);

    // Sized before the threads start and not resized afterwards, so the references they hold stay
    // valid and each thread writes a slot of its own.
    std::vector<ZTPrefs*> seen (8);
    {
        std::vector<std::thread> threads;

        for (auto& slot : seen)
            threads.emplace_back ([&slot] { slot = ZTPrefs::getInstance(); });

        // Joined before the slots are read, so the pointers are compared only after they have been
        // written.
        for (auto& t : threads)
            t.join();
    }

    for (auto* p : seen)
        EXPECT_EQ (p, seen.front());

    // The eight getInstance calls created the instance without registering a user. Two Retains
    // therefore give a count of 2, and they adopt the existing instance instead of making another.
    ZTPrefs::Retain();
    ZTPrefs::Retain();
    EXPECT_EQ (ZTPrefs::GetUserCount(), 2);
    EXPECT_EQ (ZTPrefs::getInstance(), seen.front());

    ZTPrefs::Release();
    EXPECT_EQ (ZTPrefs::GetUserCount(), 1);
    // Marks this instance. The address could not tell a new one from the old, since the allocator
    // may hand out the same memory again.
    ZTPrefs::getInstance()->SetProductID ("kept");

    ZTPrefs::Release();
    EXPECT_EQ (ZTPrefs::GetUserCount(), 0);

    // A new one starts from the defaults.
    ZTPrefs::Retain();
    EXPECT_EQ (ZTPrefs::getInstance()->GetProductID(), "");
    // Leaves the count at 0 again, as this test itself demands at its start.
    ZTPrefs::Release();
}

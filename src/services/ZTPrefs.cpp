/*
 * Keeps one preferences object per process: it is made under a lock on first request and deleted
 * when its user count falls to zero. The product identity comes first, since the settings file,
 * the log folder and the product folders all take their names from it; then the storage options,
 * then loading. Values travel between the option record and the properties file under fixed text
 * keys, so the loading and saving halves must agree on each key and each encoding. The account
 * passes through an optional link to the store client, and logging goes through one long-lived
 * logger whose target file is swapped.
 */
#include "services/ZTPrefs.h"

#include "platform/SystemRoot.h"
#include "platform/UserFiles.h"
#include "services/CheckedNumber.h"
#include "services/LogFiles.h"
#include "services/StringCipher.h"
#include "services/TimeStampLogger.h"
#include "services/UserDataFolder.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace
{
// Guards instance and userCount together. It is not recursive and is held while the constructor
// runs, so nothing the constructor calls may go through getInstance, Retain or
// GetInterfaceOptions: that would lock the same mutex twice on one thread.
std::mutex instanceLock;
ZTPrefs* instance = nullptr;
int userCount = 0;
// Lives outside the object, so a reader needs no instance to exist. Until one is made, the answer
// is true.
std::atomic<bool> programChangesMirror { true };   // "bProgramChangesChangePresets" for the audio thread

// Shared by the writer and LoadPrefs, so that both build the same keys, for example
// "last-preset-name".
const juce::String lastPresetPrefix ("last-preset-");

/** "KnobStyle" stores the three rotary juce::Slider styles as 0, 1 and 2. */
int knobStyleToStored (int style)
{
    // The inverse of the KnobStyle switch in LoadPrefs: 5 is stored as 1 and read back as 5, 4 is
    // stored as 2, and 6 falls to the default and is stored as 0. Change both switches together,
    // or a saved style comes back as another one.
    switch (style)
    {
        case 5:  return 1;
        case 4:  return 2;
        default: return 0;
    }
}
} // namespace

//==============================================================================
ZTPrefs::ZTPrefs()
    : properties (std::make_unique<ApplicationProperties>())
{
    // Reads the member directly rather than through GetInterfaceOptions, because instanceLock is
    // already held here.
    programChangesMirror = options.programChangesChangePresets;
    installProgramLogger();
}

bool ZTPrefs::ProgramChangesChangePresets() noexcept
{
    // Relaxed order is enough: the flag stands alone and no other data is published along with it.
    return programChangesMirror.load (std::memory_order_relaxed);
}

void ZTPrefs::SetProgramChangesChangePresets (bool on)
{
    // Must come before the mirror is stored. This call may create the singleton, whose constructor
    // sets the mirror to the option's default and would overwrite a value stored earlier.
    GetInterfaceOptions()->programChangesChangePresets = on;
    programChangesMirror = on;
}

ZTPrefs::~ZTPrefs()
{
    // Closes the properties while the logger is still installed and its file still set. Members
    // would otherwise be destroyed after the destructor's body, when logging has already been
    // taken down.
    properties.reset();

    juce::Logger::writeToLog ("~ZTPrefs() Final exit");
    // Comes after the farewell line, which would otherwise have no log file to go to. The argument
    // true also takes the logger out of JUCE.
    stopLogFile (true);
}

ZTPrefs* ZTPrefs::getInstance()
{
    // Held across the test and the construction, so two threads asking at once get the same
    // object. The call does not raise the user count: the returned pointer is good only until the
    // Release that empties the count.
    std::lock_guard<std::mutex> guard (instanceLock);

    if (instance == nullptr)
        instance = new ZTPrefs();

    return instance;
}

void ZTPrefs::Retain()
{
    std::lock_guard<std::mutex> guard (instanceLock);

    if (instance == nullptr)
        instance = new ZTPrefs();

    // Raised under the same lock as the creation, so a Release on another thread cannot delete the
    // object between the two steps.
    ++userCount;
}

void ZTPrefs::Release()
{
    // Carries the object out of the locked block. A count of 2 drops to 1 and this stays null, so
    // the delete below does nothing; a count of 1 drops to 0 and the object moves here.
    ZTPrefs* toDelete = nullptr;

    {
        std::lock_guard<std::mutex> guard (instanceLock);
        jassert (userCount > 0);  // a Release without its Retain

        // An unbalanced Release must not leave a negative count that hides the next user.
        userCount = juce::jmax (0, userCount - 1);

        // Clears instance while the lock is still held, so no later caller can pick up the pointer
        // that is about to be deleted.
        if (userCount == 0)
            std::swap (toDelete, instance);
    }

    // Outside the lock: the destructor saves and logs.
    delete toDelete;
}

int ZTPrefs::GetUserCount()
{
    // The count is exact only at the moment of reading; another thread may change it as soon as
    // the lock is released.
    std::lock_guard<std::mutex> guard (instanceLock);
    return userCount;
}

namespace
{
void assignIfChanged (juce::String& field, const juce::String& value)
{
    // Assigning a juce::String takes over the other string's reference-counted buffer and lets go
    // of the old one, even when both hold the same characters. The comparison is what prevents
    // that.
    if (field != value)
        field = value;
}
} // namespace

//==============================================================================
void ZTPrefs::SetProductInfo (const juce::String& fullName, const juce::String& shortName,
                              const juce::String& versionText, const juce::String& secret,
                              const juce::String& id, const juce::String& authCode,
                              const juce::String& pluginId, const juce::String& macInstallerId,
                              const juce::String& winInstallerId)
{
    // Another instance's threads may be reading these texts (a preset scan resolves its folders
    // from them): an unchanged text keeps its storage, so a second instance's start-up frees
    // nothing a reader holds.
    assignIfChanged (fullProductName, fullName);
    assignIfChanged (shortProductName, shortName);
    assignIfChanged (version, versionText);
    assignIfChanged (clientSecret, secret);
    assignIfChanged (clientId, id);
    assignIfChanged (basicAuthCode, authCode);
    assignIfChanged (pluginProductId, pluginId);
    assignIfChanged (macInstallerProductId, macInstallerId);
    assignIfChanged (winInstallerProductId, winInstallerId);
}

void ZTPrefs::SetProductID (const juce::String& id)
{
    assignIfChanged (productId, id);
}

void ZTPrefs::SetEcosystemID (const juce::String& id)
{
    assignIfChanged (ecosystemId, id);
}

void ZTPrefs::SetStorageOptions()
{
    // The product names are copied into the options here, so a later SetProductInfo does not
    // rename the file by itself. With empty names the path would lack its product part.
    juce::PropertiesFile::Options storage;
    storage.applicationName = fullProductName;
    storage.filenameSuffix = ".settings";
    storage.folderName = "VaskelAudio/" + shortProductName + "/Settings";
    storage.osxLibrarySubFolder = "Application Support";
    storage.commonToAllUsers = false;
    // Keys are matched by exact case, so a key must be spelled the same way in LoadPrefs and
    // SavePrefs.
    storage.ignoreCaseOfKeyNames = false;
    storage.doNotSave = false;
    // In JUCE's properties file, 0 means saving straight after each change. That is why code
    // setting several values opens a ScopedBatch first, and why a single setValue, as in
    // SetUserPresetFolder, needs no explicit save.
    storage.millisecondsBeforeSaving = 0;
    storage.storageFormat = juce::PropertiesFile::storeAsXML;

    properties->setStorageParameters (storage);
}

void ZTPrefs::SetAccountLink (AccountLinkProvider provider)
{
    accountLinkProvider = std::move (provider);
}

StoreAccountLink* ZTPrefs::getAccountLink() const
{
    // Asks the provider afresh on each call and keeps no pointer. Null means either that no
    // provider was set or that it has no client to give, and callers treat both alike.
    return accountLinkProvider != nullptr ? accountLinkProvider() : nullptr;
}

//==============================================================================
namespace
{
void ztprefsWriteLastPreset (juce::PropertySet& file, const PresetInfo& preset)
{
    // LoadPrefs reads these ten entries back under the same names. A field added to the record
    // needs a line in both places.
    file.setValue (lastPresetPrefix + "collection", preset.collection);
    file.setValue (lastPresetPrefix + "category", preset.category);
    file.setValue (lastPresetPrefix + "name", preset.name);
    file.setValue (lastPresetPrefix + "displayName", preset.displayName);
    file.setValue (lastPresetPrefix + "location", preset.location);
    file.setValue (lastPresetPrefix + "keywords", preset.keywords);
    file.setValue (lastPresetPrefix + "presetID", preset.presetID);
    file.setValue (lastPresetPrefix + "bIsEditedFactoryPreset", preset.isEditedFactoryPreset);
    file.setValue (lastPresetPrefix + "bIsDeletedFactoryPreset", preset.isDeletedFactoryPreset);
    file.setValue (lastPresetPrefix + "presetType", preset.presetType);
}
} // namespace

void ZTPrefs::RememberLastPreset (const juce::String& path, const PresetInfo& record)
{
    // The record in memory is updated before the file is looked up, so it is right even when there
    // is no file, and a later SavePrefs writes the same pair.
    options.lastPresetLoadedForStandalone = path;
    options.lastPreset = record;

    auto* file = properties->getUserSettings();

    if (file == nullptr)
        return;

    // One write: a kill never leaves the path of one preset beside the record of another.
    const olvane::PrivatePropertiesFile::ScopedBatch batch (*file);
    file->setValue ("LastPresetLoadedForStandalone", path);
    ztprefsWriteLastPreset (*file, record);
}

void ZTPrefs::SavePrefs()
{
    auto* file = properties->getUserSettings();

    if (file == nullptr)
        return;

    // Must be declared before the first set and live to the end of the method, so that the many
    // values below make one write.
    const olvane::PrivatePropertiesFile::ScopedBatch batch (*file);
    auto set = [file] (const juce::String& key, const juce::var& value) { file->setValue (key, value); };
    auto& o = options;

    // Inside a plug-in the window entries are skipped, so whatever the file already holds for the
    // standalone window stays as it was.
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        set ("WindowWidth", o.windowWidth);
        set ("WindowHeight", o.windowHeight);
        set ("WindowX", o.windowX);
        set ("WindowY", o.windowY);
        set ("WindowZoom", o.windowZoom);
    }

    set ("bShowingTab", o.showingTab);
    set ("lastTabShowing", o.lastTabShowing);
    set ("LastStandaloneTempo", (double) o.lastStandaloneTempo);
    set ("LastStandaloneQuality", o.lastStandaloneQuality);
    set ("TransparencyLevel", (double) o.cables.transparencyLevel);
    set ("Antensity", o.cables.antensity);
    set ("3DCables", o.cables.cables3D);
    set ("CableShadows", o.cables.cableShadows);
    set ("TransButCurJack", o.cables.transButCurJack);
    set ("CablesMoveAway", o.cables.cablesMoveAway);

    // Stored as hexadecimal text. Widening to 64 bits keeps a colour with a high top byte
    // positive: 0xff336699 becomes "ff336699", which LoadPrefs turns back into the same 32 bits.
    set ("CableColor", juce::String::toHexString ((juce::int64) o.cables.cableColour));

    set ("AnimateCables", o.cables.animateCables);
    set ("RandomCableColor", o.cables.randomCableColour);
    set ("CableThickness", o.cables.cableThickness);
    set ("bDoJackPlatterAnimations", o.cables.doJackPlatterAnimations);
    set ("ShowingCables", o.cables.showingCables);
    set ("AddUndoForControls", o.addUndoForControls);
    set ("DoubleClickToEdit", o.doubleClickToEdit);
    set ("LoggingOn", o.loggingOn);
    set ("tooltipDelayMils", o.tooltipDelayMils);
    set ("bMouseWheelingOverControlsAdjustsValue", o.mouseWheelingOverControlsAdjustsValue);

    // When the product does not offer the option, its entry is neither written nor removed. The
    // MPE options below follow the same rule.
    if (switches.HasOpenGL)
        set ("UseOpenGL", o.useOpenGL);

    set ("bProgramChangesChangePresets", o.programChangesChangePresets);
    set ("LoadLastPresetStandalone", o.loadLastPresetStandalone);
    set ("LastPresetLoadedForStandalone", o.lastPresetLoadedForStandalone);

    ztprefsWriteLastPreset (*file, o.lastPreset);

    set ("bLastStandaloneShowTab", o.lastStandaloneShowTab);
    set ("UpdateMode", o.updateMode);
    set ("bShouldShowUpdatesOnToolbar", o.shouldShowUpdatesOnToolbar);
    set ("lastInstallerBuildWeAskedAbout", o.lastInstallerBuildWeAskedAbout);
    set ("lastPluginBuildNumWeAskedAbout", o.lastPluginBuildNumWeAskedAbout);
    set ("lastPrefPage", o.lastPrefPage);
    set ("lastPluginZoom", o.lastPluginZoom);
    set ("bRememberLastPluginControllerInfo", o.rememberLastPluginControllerInfo);
    set ("activeTheme", o.activeTheme);

    if (switches.HasMPE)
    {
        set ("bMPEMode", o.mpeMode);
        set ("bShowMPEHighlitedControls", o.showMPEHighlitedControls);
        set ("bDisplayMPEWarning", o.displayMPEWarning);
    }

    set ("bAskToSave", o.askToSave);
    set ("bLocalWantsNotifications", o.localWantsNotifications);
    set ("bAwaitingMessageFromServer", o.awaitingMessageFromServer);
    set ("bShowTooltipsWhenAdjustingAControl", o.showTooltipsWhenAdjustingAControl);
    set ("bAllowDraggingOfModulesFromAnySpot", o.allowDraggingOfModulesFromAnySpot);
    set ("bShowTooltipsOnMouseDown", o.showTooltipsOnMouseDown);
    set ("bPinPresetDrop", o.pinPresetDrop);

    set ("KnobStyle", knobStyleToStored (o.knobStyle));

    set ("bDoOpenGLCheck", o.doOpenGLCheck);

    // A null element writes nothing, so device settings stored earlier remain in the file rather
    // than being cleared.
    if (o.audioDeviceSettings != nullptr)
        file->setValue ("audioDeviceSettings", olvane::PrivatePropertiesFile::xmlValueText (*o.audioDeviceSettings));

    set ("pluginFileLocation", o.pluginFileLocation);
    set ("pluginResourceFileLocation", o.pluginResourceFileLocation);

    // With a linked store client, its account replaces the record's before anything is written.
    // Without one, the record is written as it stands.
    if (auto* link = getAccountLink())
    {
        o.account = link->GetAccount();
        // Copying the whole account brings the password along, so it is blanked in the record at
        // once. No entry below stores a password.
        o.account.password.clear();
        o.useTestServer = link->IsUsingTestServer();
    }

    set ("username", o.account.userName);
    // LoadPrefs decrypts with the key from the same function. Changing the cipher or the key on
    // one side alone would leave stored tokens unreadable.
    set ("accessToken", EncryptString (o.account.accessToken, GetTokenCipherKey()));
    set ("lastCatalogCheck", o.account.lastCatalogCheck.toISO8601 (false));
    set ("lastProductCheck", o.account.lastProductCheck.toISO8601 (false));

    set ("bNewMappingsAreGlobal", o.newMappingsAreGlobal);
}

void ZTPrefs::LoadPrefs()
{
    auto* file = properties->getUserSettings();

    if (file == nullptr)
        return;

    // The small readers below pass the field's present value as the fallback, so a missing entry
    // leaves the field alone. Lines that call the file directly with a fixed default behave
    // differently: there, a missing entry resets the field.
    auto& o = options;
    auto readBool = [file] (const char* key, bool& field) { field = file->getBoolValue (key, field); };
    auto readInt = [file] (const char* key, int& field) { field = file->getIntValue (key, field); };
    auto readDouble = [file] (const char* key, double& field) { field = file->getDoubleValue (key, field); };
    auto readText = [file] (const juce::String& key, juce::String& field) { field = file->getValue (key, field); };

    // SavePrefs has no matching line, so this switch is only ever taken from an entry already in
    // the file.
    switches.loadPluginLocally = file->getBoolValue ("LoadPluginLocally", false);

    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        // A missing entry gives -1 for size and position, not the value currently in the record.
        o.windowWidth = file->getIntValue ("WindowWidth", -1);
        o.windowHeight = file->getIntValue ("WindowHeight", -1);
        o.windowX = file->getIntValue ("WindowX", -1);
        o.windowY = file->getIntValue ("WindowY", -1);
        o.windowZoom = olvane::services::FiniteInRangeOr (file->getDoubleValue ("WindowZoom", 1.0), o.minWindowZoom,
                                                          o.maxWindowZoom, 1.0);
    }

    readBool ("bShowingTab", o.showingTab);
    readInt ("lastTabShowing", o.lastTabShowing);

    // Unlike the cable numbers below, an excessive level is pulled to the nearest limit: 1.5
    // becomes 1.0. A value that is not finite would pass through the limiter unpredictably, so it
    // is dropped and the present level stays.
    if (auto level = (float) file->getDoubleValue ("TransparencyLevel", o.cables.transparencyLevel); std::isfinite (level))
        o.cables.transparencyLevel = juce::jlimit (0.0f, 1.0f, level);
    // The cable code casts these to whole pixels and milliseconds.
    auto readCableNumber = [file] (const char* key, double& field, double minimum, double maximum, double fallback)
    { field = olvane::services::FiniteInRangeOr (file->getDoubleValue (key, field), minimum, maximum, fallback); };
    // A fresh set of defaults, because the fields in the record may already have been changed. An
    // Antensity of 1.5 therefore returns to its default instead of being clamped to 1.0.
    const CableSettings cableDefaults;
    readCableNumber ("Antensity", o.cables.antensity, 0.0, 1.0, cableDefaults.antensity);
    readBool ("3DCables", o.cables.cables3D);
    readBool ("CableShadows", o.cables.cableShadows);
    readBool ("TransButCurJack", o.cables.transButCurJack);
    readBool ("AnimateCables", o.cables.animateCables);
    readBool ("CablesMoveAway", o.cables.cablesMoveAway);

    // The fallback goes through the same hexadecimal text as a stored value, so a missing entry
    // gives back the present colour unchanged.
    o.cables.cableColour = (juce::uint32) file->getValue ("CableColor", juce::String::toHexString ((juce::int64) o.cables.cableColour))
                                       .getHexValue32();

    readBool ("RandomCableColor", o.cables.randomCableColour);
    readBool ("bDoJackPlatterAnimations", o.cables.doJackPlatterAnimations);
    readCableNumber ("CableThickness", o.cables.cableThickness, 0.1, 1.0, cableDefaults.cableThickness);
    readBool ("ShowingCables", o.cables.showingCables);

    // Text that is not a number parses as 0, which lies below the minimum of 1 and so yields 120.
    // A stored 500 also yields 120, not the upper limit of 450.
    auto tempo = file->getValue ("LastStandaloneTempo", "120.0").getFloatValue();
    o.lastStandaloneTempo = olvane::services::FiniteInRangeOr (tempo, 1.0f, 450.0f, 120.0f);

    o.lastStandaloneQuality = file->getValue ("LastStandaloneQuality", "1").getIntValue();

    readBool ("AddUndoForControls", o.addUndoForControls);
    readBool ("DoubleClickToEdit", o.doubleClickToEdit);
    readBool ("LoggingOn", o.loggingOn);

    if (switches.HasOpenGL)
        readBool ("UseOpenGL", o.useOpenGL);

    readBool ("bShowTooltipsOnMouseDown", o.showTooltipsOnMouseDown);
    // The bubbles' timer starts with it at every start: the Interface page's range, else the default.
    o.tooltipDelayMils = olvane::services::FiniteInRangeOr (file->getIntValue ("tooltipDelayMils", o.tooltipDelayMils),
                                                            o.minTooltipDelayMils, o.maxTooltipDelayMils,
                                                            o.defaultTooltipDelayMils);
    readBool ("bMouseWheelingOverControlsAdjustsValue", o.mouseWheelingOverControlsAdjustsValue);
    o.useTestServer = file->getBoolValue ("UseTestServer", false);
    o.pinPresetDrop = file->getBoolValue ("bPinPresetDrop", false);
    readBool ("bProgramChangesChangePresets", o.programChangesChangePresets);
    // Must follow the read above; otherwise the audio thread would keep acting on the value from
    // before loading.
    programChangesMirror = o.programChangesChangePresets;
    readBool ("bShowTooltipsWhenAdjustingAControl", o.showTooltipsWhenAdjustingAControl);
    readBool ("bAllowDraggingOfModulesFromAnySpot", o.allowDraggingOfModulesFromAnySpot);

    o.loadLastPresetStandalone = file->getBoolValue ("LoadLastPresetStandalone", true);
    o.lastPresetLoadedForStandalone = file->getValue ("LastPresetLoadedForStandalone", {});

    auto& preset = o.lastPreset;
    readText (lastPresetPrefix + "collection", preset.collection);
    readText (lastPresetPrefix + "category", preset.category);
    readText (lastPresetPrefix + "name", preset.name);
    readText (lastPresetPrefix + "displayName", preset.displayName);
    readText (lastPresetPrefix + "location", preset.location);
    readText (lastPresetPrefix + "keywords", preset.keywords);
    readText (lastPresetPrefix + "presetID", preset.presetID);
    // A missing flag means false here, not the previous record's flag, whereas the text fields
    // above keep their present value.
    preset.isEditedFactoryPreset = file->getBoolValue (lastPresetPrefix + "bIsEditedFactoryPreset", false);
    preset.isDeletedFactoryPreset = file->getBoolValue (lastPresetPrefix + "bIsDeletedFactoryPreset", false);
    preset.presetType = file->getIntValue (lastPresetPrefix + "presetType", 0);

    // A mode this program does not know must not download without asking.
    o.updateMode = olvane::services::FiniteInRangeOr (file->getIntValue ("UpdateMode", 0), 0, 2, 1);
    readBool ("bShouldShowUpdatesOnToolbar", o.shouldShowUpdatesOnToolbar);
    readInt ("lastInstallerBuildWeAskedAbout", o.lastInstallerBuildWeAskedAbout);
    readInt ("lastPluginBuildNumWeAskedAbout", o.lastPluginBuildNumWeAskedAbout);
    readBool ("bLastStandaloneShowTab", o.lastStandaloneShowTab);

    if (switches.HasMPE)
    {
        readBool ("bMPEMode", o.mpeMode);
        readBool ("bShowMPEHighlitedControls", o.showMPEHighlitedControls);
        readBool ("bDisplayMPEWarning", o.displayMPEWarning);
    }

    readBool ("bAskToSave", o.askToSave);
    readBool ("bLocalWantsNotifications", o.localWantsNotifications);
    readBool ("bAwaitingMessageFromServer", o.awaitingMessageFromServer);
    readText ("lastPrefPage", o.lastPrefPage);
    readDouble ("lastPluginZoom", o.lastPluginZoom);
    readBool ("bRememberLastPluginControllerInfo", o.rememberLastPluginControllerInfo);
    readText ("activeTheme", o.activeTheme);

    // A missing entry counts as 0 and selects style 6. An unknown number, such as 3, leaves the
    // present style in place.
    switch (file->getIntValue ("KnobStyle", 0))
    {
        case 0: o.knobStyle = 6; break;
        case 1: o.knobStyle = 5; break;
        case 2: o.knobStyle = 4; break;
        default: break;
    }

    readBool ("bDoOpenGLCheck", o.doOpenGLCheck);
    // Replaces the element held before, with null when nothing is stored. ReadAudioDeviceSettings
    // differs: it keeps the earlier copy in that case.
    o.audioDeviceSettings = file->getXmlValue ("audioDeviceSettings");

    o.pluginFileLocation = file->getValue ("pluginFileLocation", {});
    o.pluginResourceFileLocation = file->getValue ("pluginResourceFileLocation", {});

    // Passes false for remember because the option was just read. Turning logging on may create a
    // log file here, named after the product, so the identity must already be set.
    SetLogging (o.loggingOn, false);

    o.account.userName = file->getValue ("username", {});
    o.account.accessToken = DecryptString (file->getValue ("accessToken", {}), GetTokenCipherKey());
    // An empty or unreadable time parses to juce::Time's default, the epoch, which makes the check
    // look long overdue rather than recent.
    o.account.lastCatalogCheck = juce::Time::fromISO8601 (file->getValue ("lastCatalogCheck", {}));
    o.account.lastProductCheck = juce::Time::fromISO8601 (file->getValue ("lastProductCheck", {}));

    if (auto* link = getAccountLink())
    {
        // Works on a copy, so clearing the password for the store client leaves the record
        // untouched.
        auto account = o.account;
        account.password.clear();
        link->SetAccount (account);
    }

    readBool ("bNewMappingsAreGlobal", o.newMappingsAreGlobal);
}

ZTPrefsOptions* ZTPrefs::GetInterfaceOptions()
{
    // Points into the singleton itself, so the pointer must not be kept beyond the Release that
    // deletes it. The call also takes instanceLock.
    return &getInstance()->options;
}

std::unique_ptr<juce::XmlElement> ZTPrefs::ReadAudioDeviceSettings()
{
    auto* file = properties->getUserSettings();

    if (file == nullptr)
        return {};

    auto xml = file->getXmlValue ("audioDeviceSettings");

    // Copies the whole element tree, so the caller owns its result and the record owns a separate
    // one. Neither is affected when the other is changed or freed.
    if (xml != nullptr)
        options.audioDeviceSettings = std::make_unique<juce::XmlElement> (*xml);

    return xml;
}

bool ZTPrefs::ReadUseOpenGL (bool reRead)
{
    if (! switches.HasOpenGL)
        return false;

    if (reRead)
    {
        auto* file = properties->getUserSettings();
        // Here a missing file or entry turns the option off, whereas LoadPrefs would keep the
        // present value.
        options.useOpenGL = file != nullptr && file->getBoolValue ("UseOpenGL", false);
    }

    return options.useOpenGL;
}

void ZTPrefs::SetUserPresetFolder (const juce::String& folder)
{
    // The folder lives only in the file, not in the option record, so SavePrefs neither writes nor
    // overwrites it.
    if (auto* file = properties->getUserSettings())
        file->setValue ("UserPresetFolder", folder);
}

juce::String ZTPrefs::GetUserPresetFolder()
{
    auto* file = properties->getUserSettings();
    return file != nullptr ? file->getValue ("UserPresetFolder", {}) : juce::String();
}

//==============================================================================
namespace
{
/** Never destroyed: a thread still logging while the program exits finds it whole. It lives in
    the program or plug-in library that holds this code, as does JUCE's pointer to it (JUCE is
    linked into each, its symbols kept local), and it is taken out of JUCE at the final exit. */
SwitchedFileLogger& programLogger()
{
    // A union does not destroy its members by itself, and the empty destructor leaves it so. The
    // static object is built on first call, but the logger's own destructor is not run at exit.
    union Holder
    {
        Holder() : logger() {}
        ~Holder() {}
        SwitchedFileLogger logger;
    };

    static Holder holder;
    return holder.logger;
}
} // namespace

void ZTPrefs::installProgramLogger()
{
    // A logger that is already installed is left in place, and the methods below compare against
    // programLogger to find out whose it is.
    if (juce::Logger::getCurrentLogger() == nullptr)
        juce::Logger::setCurrentLogger (&programLogger());
}

void ZTPrefs::SetLogging (bool enable, bool remember)
{
    if (! enable)
    {
        stopLogFile();
    }
    else
    {
        // Only when a logger someone else installed has gone since the preferences were made.
        installProgramLogger();

        // The second test makes a repeated call with true harmless: while a file is set, no new
        // one is started. The first avoids opening a file that a foreign logger would not write
        // to.
        if (juce::Logger::getCurrentLogger() == &programLogger() && programLogger().getLogFile() == juce::File())
            startLogFile();
    }

    if (remember)
        options.loggingOn = enable;
}

juce::File ZTPrefs::GetLogFile() const
{
    return juce::Logger::getCurrentLogger() == &programLogger() ? programLogger().getLogFile() : juce::File();
}

bool ZTPrefs::ReadLoggingOn()
{
    // Looks in the file only if the files are open already; otherwise the option in memory is the
    // answer.
    if (properties->areFilesOpen())
        if (auto* file = properties->getUserSettings())
            options.loggingOn = file->getBoolValue ("LoggingOn", options.loggingOn);

    return options.loggingOn;
}

void ZTPrefs::DeleteLogFiles()
{
    // Must be saved first, because the next call overwrites the option with false. The last call
    // then restores both the option and the logging state.
    auto wasOn = options.loggingOn;

    // Lets go of the log file before its folder is deleted; Windows in particular may refuse to
    // delete a file that is still open.
    SetLogging (false, true);
    GetLogFolder().deleteRecursively();
    SetLogging (wasOn, true);
}

juce::File ZTPrefs::GetLogFolder() const
{
    return juce::File (GetUserDataFolder (false, true)).getChildFile (shortProductName).getChildFile ("Logs");
}

void ZTPrefs::startLogFile()
{
    auto folder = GetLogFolder();

    // Logs hold whole replies of the store (name, e-mail, library): for the user's eyes only.
    if (! olvane::platform::createPrivateFolder (folder))
    {
        using olvane::platform::SpecialFolder;
        folder = olvane::platform::getSpecialFolder (SpecialFolder::temporary)
                     .getChildFile (shortProductName).getChildFile ("Logs");
        olvane::platform::createPrivateFolder (folder);
    }

    // 19 old ones and the new one make 20.
    olvane::logfiles::pruneLogFolder (folder, 19);

    // If the name is already taken, JUCE picks a numbered sibling, so an existing log is not
    // continued or overwritten.
    auto file = folder.getChildFile (olvane::logfiles::makeLogFileName (juce::Time::getCurrentTime()))
                    .getNonexistentSibling();

    // The file must be set before the header lines are written, since they go through juce::Logger
    // like any other message.
    programLogger().setFile (std::make_shared<TimeStampLogger> (file, fullProductName + " " + version
                                                                          + " firing up - caution!"));

    for (auto& line : olvane::logfiles::makeLogHeader (fullProductName, version))
        juce::Logger::writeToLog (line);
}

void ZTPrefs::stopLogFile (bool finalExit)
{
    // Drops only the file. The logger stays installed on an ordinary stop, so other threads can go
    // on calling it and SetLogging can give it a new file later.
    programLogger().setFile (nullptr);

    // Every other thread has stopped by now, or was left by the program to end on its own and
    // logs only through the exit's gate, which the program's exit closed before (ExitGate).
    if (finalExit && juce::Logger::getCurrentLogger() == &programLogger())
        juce::Logger::setCurrentLogger (nullptr);
}

//==============================================================================
juce::String ZTPrefs::GetProductFolder (const juce::String& subFolder, bool machineLevel) const
{
    // The short product name is always part of the path. With "Presets" as subFolder the result is
    // the base folder, then the short name, then Presets; with an empty one it ends at the short
    // name.
    auto folder = juce::File (GetUserDataFolder (machineLevel, true)).getChildFile (shortProductName);

    if (subFolder.isNotEmpty())
        folder = folder.getChildFile (subFolder);

    return folder.getFullPathName();
}

juce::String ZTPrefs::GetMakerDataFolder()
{
    return GetUserDataFolder (false, true);
}

bool ZTPrefs::IsSharedDataAtMachineLevel()
{
    return getInstance()->switches.sharedDataAtMachineLevel;
}

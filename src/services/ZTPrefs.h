#pragma once

#include "services/AccountRecord.h"
#include "services/ApplicationProperties.h"
#include "services/ZTPrefsOptions.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** The process-wide preferences: the application's identity, the user's options, the signed-in
    account and the logging switch, stored in the properties file "<full name>.settings" below
    the user's application-data folder.

    Created on first use by getInstance (from any thread, once) and deleted by the Release that
    brings the user count to zero. The framework's preference pages announce "Prefs_Changed"
    through its broadcaster. Everything but getInstance and the user count runs on the message
    thread; the identity texts are set at start-up, before other threads read them. Every plug-in
    instance sets the same identity again: a text that does not change keeps its storage, so an
    instance starting while another instance's preset scan reads the folders frees nothing.
*/
class ZTPrefs : public juce::ActionBroadcaster
{
public:
    ~ZTPrefs() override;

    //==============================================================================
    /** The singleton, created with the defaults on first use. */
    static ZTPrefs* getInstance();

    /** Counts one more user, creating the singleton if needed. */
    static void Retain();

    /** Counts one user less; the last one deletes the singleton. */
    static void Release();

    static int GetUserCount();

    //==============================================================================
    void SetProductInfo (const juce::String& fullProductName, const juce::String& shortProductName,
                         const juce::String& version, const juce::String& clientSecret,
                         const juce::String& clientId, const juce::String& basicAuthCode,
                         const juce::String& pluginProductId, const juce::String& macInstallerProductId,
                         const juce::String& winInstallerProductId);

    /** The store product id of the running program. */
    void SetProductID (const juce::String& productId);

    /** The plugin framework's ecosystem id; the product manager leaves it empty. */
    void SetEcosystemID (const juce::String& ecosystemId);

    const juce::String& GetFullProductName() const noexcept        { return fullProductName; }
    const juce::String& GetShortProductName() const noexcept       { return shortProductName; }
    const juce::String& GetVersion() const noexcept                { return version; }
    const juce::String& GetClientSecret() const noexcept           { return clientSecret; }
    const juce::String& GetClientID() const noexcept               { return clientId; }
    const juce::String& GetBasicAuthCode() const noexcept          { return basicAuthCode; }
    const juce::String& GetPluginProductID() const noexcept        { return pluginProductId; }
    const juce::String& GetMacInstallerProductID() const noexcept  { return macInstallerProductId; }
    const juce::String& GetWinInstallerProductID() const noexcept  { return winInstallerProductId; }
    const juce::String& GetProductID() const noexcept              { return productId; }
    const juce::String& GetEcosystemID() const noexcept            { return ecosystemId; }

    //==============================================================================
    /** Names the preferences file after the identity: call it after SetProductInfo and before
        the file is first used. Until then the preferences operations do nothing. */
    void SetStorageOptions();

    /** The holder of the properties files (start-up opens them early). */
    ApplicationProperties& GetApplicationProperties() noexcept  { return *properties; }

    /** Writes every stored option, the account (from the store client when one is linked) and
        the times of the last checks. The file is written once, at the end. */
    void SavePrefs();

    /** Sets and writes at once the preset the standalone opens next time and the record that
        names it, so that after a kill the two still belong together. */
    void RememberLastPreset (const juce::String& path, const PresetInfo& record);

    /** Reads every stored option, switches logging as "LoggingOn" says, and hands the stored
        account to the store client when one is linked. */
    void LoadPrefs();

    /** The option record of the singleton, created on first use. */
    static ZTPrefsOptions* GetInterfaceOptions();

    /** "bProgramChangesChangePresets" as the audio thread reads it: an atomic mirror of the
        option, refreshed on the message thread when the option is read or set, so that a block
        neither takes the singleton's lock nor reads a field the message thread writes. Any
        thread. */
    static bool ProgramChangesChangePresets() noexcept;

    /** Sets the option and its mirror. Message thread. */
    static void SetProgramChangesChangePresets (bool on);

    /** Reads "audioDeviceSettings": when present, the record keeps a copy and the caller gets
        the element; otherwise nullptr and the record is left alone. */
    std::unique_ptr<juce::XmlElement> ReadAudioDeviceSettings();

    /** false when the OpenGL option is not offered; with reRead the stored value is read first. */
    bool ReadUseOpenGL (bool reRead);

    void SetUserPresetFolder (const juce::String& folder);
    juce::String GetUserPresetFolder();

    /** The preset file extension, without its dot. The plugin shell sets it at start-up, before
        any preset database exists, which reads it once; it is never stored. */
    juce::String presetFileExtension { "preset" };

    //==============================================================================
    /** The switches of the plugin framework that the product manager keeps at their defaults.

        The Has... flags tell what the product offers; a plugin's set-up writes them before any
        toolbar exists, and they are never saved. */
    struct FrameworkSwitches
    {
        bool HasCables = false;           ///< the module container makes its cable layer
        bool HasMPE = false;              ///< MPE offered: its options are saved and read
        bool HasMidiInput = true;
        bool HasOpenGL = false;           ///< OpenGL offered: "UseOpenGL" is saved and read
        bool HasQwertyKeyboard = true;
        bool HasPresets = true;
        bool HasUndo = true;
        bool HasZoom = true;
        bool HasTempo = true;
        bool HasMidiLearn = true;
        bool HasOversampling = true;

        /** Hidden widgets give their skins and images back while this holds. */
        bool releaseHiddenImages = true;

        bool sharedDataAtMachineLevel = false;
        bool loadPluginLocally = false;   ///< "LoadPluginLocally", read by LoadPrefs
    };

    FrameworkSwitches& GetFrameworkSwitches() noexcept  { return switches; }

    //==============================================================================
    /** The provider of the store client's account. SavePrefs asks it for the current account and
        test-server switch, LoadPrefs hands it the stored account. It may create the store client;
        it may return nullptr. Without one, the account lives in the option record only. */
    using AccountLinkProvider = std::function<StoreAccountLink*()>;
    void SetAccountLink (AccountLinkProvider provider);

    //==============================================================================
    /** Turns the dated log file on or off. The preferences install one logger of their own in
        JUCE when they are made (unless someone else's is installed) and take it out when they
        go; switching logging only changes the file it writes to, so threads may log meanwhile.
        Turning it on while someone else's logger is installed changes nothing. With remember,
        the "LoggingOn" option becomes enable. */
    void SetLogging (bool enable, bool remember);

    /** The file the log is written to: none while logging is off or while someone else's logger
        is installed. */
    juce::File GetLogFile() const;

    /** Re-reads "LoggingOn" from the file, when it is open, and returns the option. */
    bool ReadLoggingOn();

    /** Deletes the log folder and, when logging is on, starts a new log. */
    void DeleteLogFiles();

    /** The folder of the dated logs: Logs below the product folder of the per-user base. */
    juce::File GetLogFolder() const;

    //==============================================================================
    /** The product folder (the maker's data folder, then the short product name), with subFolder
        below it when that is not empty. */
    juce::String GetProductFolder (const juce::String& subFolder, bool machineLevel) const;

    /** The per-user maker's data folder. */
    static juce::String GetMakerDataFolder();

    /** Whether the shared data lives at machine level (creates the singleton when needed). */
    static bool IsSharedDataAtMachineLevel();

private:
    ZTPrefs();

    StoreAccountLink* getAccountLink() const;
    static void installProgramLogger();
    void startLogFile();
    void stopLogFile (bool finalExit = false);

    std::unique_ptr<ApplicationProperties> properties;
    ZTPrefsOptions options;

    juce::String version, fullProductName, shortProductName, clientSecret, basicAuthCode, clientId,
                 pluginProductId, macInstallerProductId, winInstallerProductId, productId, ecosystemId;

    FrameworkSwitches switches;
    AccountLinkProvider accountLinkProvider;

    JUCE_DECLARE_NON_COPYABLE (ZTPrefs)
};

#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace olvane::installer
{
/** What one copy of the stand-in program is and, for an installer, what it installs.

    It travels as JSON at the end of the program file (see PackedProgram): the build tool packs one
    per product from a description file, and the installer packs one into the standalone
    application it installs. Names that become file, folder or registry key names must be a single
    path component, so a served file cannot make its installer write outside its folders.

    JSON keys: "role" ("installer", "selfUpdate", "standalone"), "productId", "productName",
    "registryKey", "installFolder", "pluginName", "version", "formats" (any of "standalone",
    "vst2", "vst3", "aax"), "vst3Folder", "vst3Bundle", "shortcut", "parentWaitSeconds" and
    "test", an object of test switches: "exitCode", "hang", "hangSeconds", "ignoreTerminate", "outlastParent", "partialWrite",
    "keepOldVersion", "uninstallKeepsVersionFile".
*/
struct InstallerManifest
{
    enum class Role
    {
        installer,    ///< installs a product into the system root
        selfUpdate,   ///< the program's own installer: waits for the program to quit
        standalone    ///< an installed standalone application
    };

    enum Format
    {
        standaloneFormat = 1,
        vst2Format       = 2,
        vst3Format       = 4,
        aaxFormat        = 8,
        allFormats       = 15
    };

    /** Switches that make an installer misbehave in the ways the program must cope with. */
    struct TestSwitches
    {
        int exitCode = 0;                       ///< the code it exits with after its work
        bool hang = false;                      ///< never installs; waits until its parent quits
        int hangSeconds = 30;                   ///< ... or until this much time has passed
        bool ignoreTerminate = false;           ///< while hanging, a request to stop (SIGTERM) is ignored
        bool outlastParent = false;             ///< installs only once its parent has quit (or after hangSeconds)
        bool partialWrite = false;              ///< writes half of its first file, then stops
        bool keepOldVersion = false;            ///< writes nothing: what was installed stays
        bool uninstallKeepsVersionFile = false; ///< its uninstaller leaves the version file
    };

    Role role = Role::installer;
    juce::String productId;
    juce::String productName;      ///< for the log only
    juce::String registryKey;      ///< the product key below "SOFTWARE\Vaskel Audio"
    juce::String installFolder;    ///< the application folder's name when the registry names none
    juce::String pluginName;       ///< the installed files' name without extension
    juce::String version;          ///< written into every installed program and plug-in file
    int formats = allFormats;      ///< the formats it can install; the options pick among them
    juce::String vst3Folder { "Vaskel Audio" };
    bool vst3Bundle = false;       ///< a VST3 bundle folder instead of a single file
    juce::String shortcut;         ///< the desktop shortcut's name without ".lnk"
    int parentWaitSeconds = 30;    ///< how long the self-update waits for its parent to quit
    TestSwitches test;

    /** Reads a description, filling in the defaults (install folder, plug-in name and shortcut
        default to the registry key). Gives nothing, and the reason in error, when a value is
        missing, of the wrong type or unsafe. */
    static std::optional<InstallerManifest> fromJson (const juce::var& json, juce::String& error);
    static std::optional<InstallerManifest> parse (const juce::String& jsonText, juce::String& error);

    juce::var toJson() const;

    static juce::String getFormatName (Format format);
};

} // namespace olvane::installer

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace olvane::installer
{
/** "uninstall.xml": what an installer wrote, so that its uninstaller removes exactly that.

    <Uninstall productId="..." version="..." keepVersionFile="false">
      <File path="/abs/path" versionFile="true"/>   a file the installer wrote
      <Folder path="/abs/path"/>                     a folder it made, removed only when empty
      <RegistryValue hive="HKEY_USERS" key="S-1-...\SOFTWARE\Vaskel Audio\Key" name="..."/>
    </Uninstall>

    Entries are kept in the order they were added; folders come after the files inside them, so
    they are empty by the time their turn comes. Paths must be absolute.
*/
class UninstallList
{
public:
    struct Entry
    {
        enum class Kind { file, folder, registryValue };

        Kind kind = Kind::file;
        juce::File path;             ///< file and folder entries
        bool versionFile = false;    ///< the file the program reads the installed version from
        juce::String hive, key, name;   ///< registry entries
    };

    juce::String productId;
    juce::String version;
    bool keepVersionFile = false;   ///< a test switch: the uninstaller leaves the version file
    std::vector<Entry> entries;

    void addFile (const juce::File& file, bool isVersionFile = false);
    void addFolder (const juce::File& folder);
    void addRegistryValue (const juce::String& hive, const juce::String& key, const juce::String& name);

    /** The files and folders listed, in order. */
    juce::Array<juce::File> getPaths() const;

    std::unique_ptr<juce::XmlElement> toXml() const;
    bool write (const juce::File& file) const;

    /** Reads a list; gives nothing and the reason in error when the file is missing, is not such
        a list, or names a relative path. */
    static std::optional<UninstallList> read (const juce::File& file, juce::String& error);
};

} // namespace olvane::installer

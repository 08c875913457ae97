#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace olvane::platform
{
/** A file-backed stand-in for the Windows registry.

    Each key is a folder below <system root>/Registry/<hive>/, and holds its values in one small
    text file, "values.json". Key and value names are compared without regard to case, as Windows
    does: a key keeps the spelling it was created with, and looking it up under another spelling
    finds it. Sub-keys are enumerated in case-insensitive name order. Every write replaces the
    values file atomically.

    Only string and DWORD values exist here, which is all that the program reads and the stand-in
    installers write.
*/
class Registry
{
public:
    enum class Hive
    {
        localMachine,   ///< "HKEY_LOCAL_MACHINE"
        users,          ///< "HKEY_USERS"
        currentUser     ///< "HKEY_CURRENT_USER"
    };

    struct Value
    {
        enum class Type { string, dword };

        Type type = Type::string;
        juce::String text;       ///< the string, for string values
        juce::uint32 dword = 0;  ///< the number, for DWORD values

        /** A string value as it is, a DWORD value as its decimal text. */
        juce::String asText() const;
    };

    /** An open key: a handle to one folder of the store. */
    class Key
    {
    public:
        /** The name this key was created with. */
        juce::String getName() const;

        /** The sub-key at the given position of the case-insensitive order, or nothing when the
            index is past the last one. */
        std::optional<juce::String> getSubKeyName (int index) const;

        /** Opens an existing sub-key; the path may hold several components separated by
            backslashes. */
        std::optional<Key> openSubKey (const juce::String& path) const;

        /** Opens a sub-key, creating every missing component. */
        std::optional<Key> createSubKey (const juce::String& path) const;

        std::optional<Value> getValue (const juce::String& name) const;
        bool setString (const juce::String& name, const juce::String& text) const;
        bool setDword (const juce::String& name, juce::uint32 number) const;
        bool deleteValue (const juce::String& name) const;

        /** The folder that holds this key, for tests and diagnostics. */
        juce::File getFolder() const { return folder; }

    private:
        friend class Registry;
        explicit Key (juce::File keyFolder) : folder (std::move (keyFolder)) {}

        juce::Array<juce::var> readValues() const;
        bool writeValues (const juce::Array<juce::var>& values) const;
        bool setValue (const juce::String& name, const Value& value) const;

        juce::File folder;
    };

    /** Opens an existing key below a hive. */
    static std::optional<Key> openKey (Hive hive, const juce::String& path);

    /** Opens a key below a hive, creating it when it does not exist. */
    static std::optional<Key> createKey (Hive hive, const juce::String& path);

    /** Reads a value from a full path such as "HKEY_LOCAL_MACHINE\SOFTWARE\VST\VSTPluginsPath":
        the hive, the key path and the value name. A string value comes back as it is, a DWORD as
        its decimal text, a missing value or key as the empty text. */
    static juce::String getValueText (const juce::String& fullPath);

    /** The folder of a hive below the current system root. */
    static juce::File getHiveFolder (Hive hive);

    /** The hive named by a root text ("HKEY_LOCAL_MACHINE", "HKLM", ...), if any. */
    static std::optional<Hive> hiveFromName (const juce::String& name);
};

} // namespace olvane::platform

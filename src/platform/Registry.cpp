/*
 * Stores registry keys as nested folders and each key's values as one JSON array of objects with a
 * name, a type and data. A hive gives the top folder, and a key is reached from there one path
 * component at a time, each matched without regard to case. A Key keeps only its folder and caches
 * no values, so a lookup reads the file again, and a change reads the whole array, alters it in
 * memory and writes all of it back.
 */
#include "platform/Registry.h"

#include "platform/AtomicFile.h"
#include "platform/OutsideBytes.h"
#include "platform/SystemRoot.h"
#include "platform/UserFiles.h"

namespace olvane::platform
{
namespace
{
    constexpr const char* valuesFileName = "values.json";

    // A key holds a few values of at most 255 bytes each: a values file far beyond that is not
    // one the registry wrote, and installers and other users' programs write this folder too.
    constexpr juce::int64 maxValuesFileBytes = 1024 * 1024;

    /** A key folder's sub-folders, in case-insensitive name order. */
    juce::Array<juce::File> sortedSubFolders (const juce::File& folder)
    {
        auto children = folder.findChildFiles (juce::File::findDirectories, false, "*",
                                               juce::File::FollowSymlinks::no);
        // The file system lists folders in no set order, while getSubKeyName picks by position, so
        // the order has to be made here.
        std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
        });
        return children;
    }

    // The exact spelling is tried first, which spares listing the folder and makes it win over a
    // folder that differs only in case. "." and ".." are refused because getChildFile would
    // resolve them to the folder itself or its parent instead of a sub-key.
    std::optional<juce::File> findChildIgnoringCase (const juce::File& folder, const juce::String& name)
    {
        if (name == "." || name == "..")
            return std::nullopt;

        auto exact = folder.getChildFile (name);
        if (exact.isDirectory())
            return exact;

        for (auto& child : folder.findChildFiles (juce::File::findDirectories, false, "*",
                                                  juce::File::FollowSymlinks::no))
            if (child.getFileName().equalsIgnoreCase (name))
                return child;

        return std::nullopt;
    }

    // Leading, trailing and doubled backslashes add no component: "\SOFTWARE\\VST\" gives SOFTWARE
    // and VST. An empty path gives no parts, so openSubKey and createSubKey then return the key
    // they were called on.
    juce::StringArray splitKeyPath (const juce::String& path)
    {
        juce::StringArray parts;
        parts.addTokens (path, "\\", {});
        parts.removeEmptyStrings();
        return parts;
    }

    // A slash would turn one component into several nested folders on disk.
    bool isValidKeyName (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/');
    }

    juce::var makeEntry (const juce::String& name, const Registry::Value& value)
    {
        // The object is reference counted, and the var returned below takes hold of it, so nothing
        // here deletes it.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", name);

        if (value.type == Registry::Value::Type::dword)
        {
            entry->setProperty ("type", "dword");
            // A var has no unsigned 32-bit kind; as an int64, 4294967295 is written as that number
            // and not as -1.
            entry->setProperty ("data", (juce::int64) value.dword);
        }
        else
        {
            entry->setProperty ("type", "string");
            entry->setProperty ("data", value.text);
        }

        return juce::var (entry);
    }
} // namespace

//==============================================================================
juce::String Registry::Value::asText() const
{
    return type == Type::dword ? juce::String (dword) : text;
}

//==============================================================================
juce::String Registry::Key::getName() const
{
    return folder.getFileName();
}

std::optional<juce::String> Registry::Key::getSubKeyName (int index) const
{
    auto children = sortedSubFolders (folder);

    // Refuses negative indexes too. The list is made anew on each call, so an index names the same
    // sub-key only while none is added or removed in between.
    if (! juce::isPositiveAndBelow (index, children.size()))
        return std::nullopt;

    return children.getReference (index).getFileName();
}

std::optional<Registry::Key> Registry::Key::openSubKey (const juce::String& path) const
{
    auto current = folder;

    for (auto& part : splitKeyPath (path))
    {
        auto child = findChildIgnoringCase (current, part);
        if (! child)
            return std::nullopt;
        current = *child;
    }

    return Key (current);
}

// Components that exist under another spelling are reused: creating "software\New" where SOFTWARE
// exists adds only New. When a later component fails, the folders already made for earlier ones
// stay.
std::optional<Registry::Key> Registry::Key::createSubKey (const juce::String& path) const
{
    auto current = folder;

    for (auto& part : splitKeyPath (path))
    {
        if (auto child = findChildIgnoringCase (current, part))
        {
            current = *child;
            continue;
        }

        if (! isValidKeyName (part))
            return std::nullopt;

        current = current.getChildFile (part);
        if (! current.createDirectory())
            return std::nullopt;
    }

    return Key (current);
}

juce::Array<juce::var> Registry::Key::readValues() const
{
    auto read = readUserFile (folder.getChildFile (valuesFileName), maxValuesFileBytes);

    if (read.status != UserFileStatus::loaded)
        return {};

    auto parsed = ParseOutsideJson (read.bytes.getData(), read.bytes.getSize());

    // Bytes the parser refuses give a void var, which has no array, so they read as a key without
    // values. The pointer belongs to parsed, hence the copy.
    if (auto* array = parsed.getArray())
        return *array;

    return {};
}

// Replaces the whole file, so the array must hold every value the key is to keep, not only the
// changed one.
bool Registry::Key::writeValues (const juce::Array<juce::var>& values) const
{
    return writeFileAtomically (folder.getChildFile (valuesFileName),
                                juce::JSON::toString (juce::var (values)));
}

std::optional<Registry::Value> Registry::Key::getValue (const juce::String& name) const
{
    // The first entry with a matching name decides; later ones are not looked at.
    for (auto& entry : readValues())
    {
        if (! entry["name"].toString().equalsIgnoreCase (name))
            continue;

        Value value;

        if (entry["type"].toString() == "dword")
        {
            value.type = Value::Type::dword;
            // The registry writes whole numbers; a double's plain cast could overflow.
            const auto& data = entry["data"];
            // The parser hands back numbers above 31 bits as int64, so 3000000000 passes through
            // unchanged; 1.5 is a double and gives 0.
            value.dword = data.isDouble() ? 0u : (juce::uint32) (juce::int64) data;
        }
        else
        {
            value.text = entry["data"].toString();
        }

        return value;
    }

    return std::nullopt;
}

bool Registry::Key::setValue (const juce::String& name, const Value& value) const
{
    auto values = readValues();

    // The entry is a reference into values, so assigning to it changes the array that is then
    // written.
    for (auto& entry : values)
    {
        if (entry["name"].toString().equalsIgnoreCase (name))
        {
            // Windows keeps the spelling of the name the value was first created with.
            entry = makeEntry (entry["name"].toString(), value);
            return writeValues (values);
        }
    }

    values.add (makeEntry (name, value));
    return writeValues (values);
}

bool Registry::Key::setString (const juce::String& name, const juce::String& text) const
{
    Value value;
    value.text = text;
    return setValue (name, value);
}

bool Registry::Key::setDword (const juce::String& name, juce::uint32 number) const
{
    Value value;
    value.type = Value::Type::dword;
    value.dword = number;
    return setValue (name, value);
}

bool Registry::Key::deleteValue (const juce::String& name) const
{
    auto values = readValues();
    auto before = values.size();

    values.removeIf ([&] (const juce::var& entry) { return entry["name"].toString().equalsIgnoreCase (name); });

    // When nothing matched, the sizes are equal and the file is not written; false therefore means
    // either no such value or a write that failed.
    return values.size() != before && writeValues (values);
}

//==============================================================================
juce::File Registry::getHiveFolder (Hive hive)
{
    auto registry = getSystemRoot().getChildFile ("Registry");

    switch (hive)
    {
        case Hive::localMachine: return registry.getChildFile ("HKEY_LOCAL_MACHINE");
        case Hive::users:        return registry.getChildFile ("HKEY_USERS");
        case Hive::currentUser:  return registry.getChildFile ("HKEY_CURRENT_USER");
    }

    // Each enumerator returns above, so only a number cast to Hive gets here.
    jassertfalse;
    return registry;
}

std::optional<Registry::Hive> Registry::hiveFromName (const juce::String& name)
{
    if (name.equalsIgnoreCase ("HKEY_LOCAL_MACHINE") || name.equalsIgnoreCase ("HKLM"))
        return Hive::localMachine;
    if (name.equalsIgnoreCase ("HKEY_USERS") || name.equalsIgnoreCase ("HKU"))
        return Hive::users;
    if (name.equalsIgnoreCase ("HKEY_CURRENT_USER") || name.equalsIgnoreCase ("HKCU"))
        return Hive::currentUser;
    return std::nullopt;
}

std::optional<Registry::Key> Registry::openKey (Hive hive, const juce::String& path)
{
    auto hiveFolder = getHiveFolder (hive);

    // Opening creates nothing, not even the hive's folder, unlike createKey.
    if (! hiveFolder.isDirectory())
        return std::nullopt;

    return Key (hiveFolder).openSubKey (path);
}

std::optional<Registry::Key> Registry::createKey (Hive hive, const juce::String& path)
{
    auto hiveFolder = getHiveFolder (hive);

    // Succeeds as well when the folder already exists, and makes missing parent folders.
    if (! hiveFolder.createDirectory())
        return std::nullopt;

    return Key (hiveFolder).createSubKey (path);
}

juce::String Registry::getValueText (const juce::String& fullPath)
{
    // "HKLM\SOFTWARE\VST\VSTPluginsPath" splits into the root HKLM, the key path SOFTWARE\VST and
    // the value name VSTPluginsPath.
    auto rootName = fullPath.upToFirstOccurrenceOf ("\\", false, false);
    auto rest = fullPath.fromFirstOccurrenceOf ("\\", false, false);

    auto hive = hiveFromName (rootName);
    if (! hive)
        return {};

    auto keyPath = rest.upToLastOccurrenceOf ("\\", false, false);
    auto valueName = rest.fromLastOccurrenceOf ("\\", false, false);

    if (auto key = openKey (*hive, keyPath))
        if (auto value = key->getValue (valueName))
            return value->asText();

    // A value holding an empty string looks the same to the caller as a missing one.
    return {};
}

} // namespace olvane::platform

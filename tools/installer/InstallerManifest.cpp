/*
 * Turns a JSON description into a checked manifest and back again. Reading goes in stages: the
 * role first, since it decides which keys are required, then types and ranges, then defaults, and
 * last the rules for names and version that apply to that role. The first problem ends the reading
 * with its message in the caller's error text. Writing uses the same keys, so a description
 * survives being packed into a program and read out again.
 */
#include "InstallerManifest.h"

namespace olvane::installer
{
namespace
{
    constexpr InstallerManifest::Format everyFormat[] = { InstallerManifest::standaloneFormat,
                                                          InstallerManifest::vst2Format,
                                                          InstallerManifest::vst3Format,
                                                          InstallerManifest::aaxFormat };

    /** A name that stays inside the folder it is joined onto, on Linux and on Windows alike. */
    bool isSinglePathComponent (const juce::String& name)
    {
        // Only the whole names "." and ".." are refused, so "Delay..2" passes. An empty name is
        // refused because joining it would give the parent folder itself.
        if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\:"))
            return false;

        for (auto c : name)
            if (c < 0x20 || c == 0x7f)
                return false;

        return true;
    }

    bool isVersionText (const juce::String& version)
    {
        // The limit counts bytes, which equals characters here because the loop below admits only
        // ASCII. A space (0x20) is allowed, so "1.2 beta" passes.
        if (version.isEmpty() || version.getNumBytesAsUTF8() > 64)
            return false;

        for (auto c : version)
            if (c < 0x20 || c > 0x7e)
                return false;

        return true;
    }

    // Typed access to one JSON object. A missing optional key leaves the output variable as it
    // was, which is how the defaults in the manifest's member initialisers survive. It keeps
    // references to the object and the error text, so both must outlive it.
    class Reader
    {
    public:
        Reader (const juce::var& objectToRead, juce::String& errorText, juce::String pathPrefix = {})
            : object (objectToRead), error (errorText), prefix (std::move (pathPrefix)) {}

        bool text (const char* key, juce::String& out, bool required)
        {
            auto value = object.getProperty (key, {});

            if (value.isVoid())
                return required ? fail (key, "is missing") : true;

            if (! value.isString())
                return fail (key, "must be a text");

            out = value.toString();
            return true;
        }

        bool flag (const char* key, bool& out)
        {
            auto value = object.getProperty (key, {});

            if (value.isVoid())
                return true;

            // No conversion is attempted: 1 or "true" is refused, so a mistyped switch is reported
            // instead of being quietly interpreted.
            if (! value.isBool())
                return fail (key, "must be true or false");

            out = (bool) value;
            return true;
        }

        bool number (const char* key, int& out, int lowest, int highest)
        {
            auto value = object.getProperty (key, {});

            if (value.isVoid())
                return true;

            // The range is checked on the 64-bit value, before the narrowing to int. Otherwise
            // 4294967299 would shrink to 3 and pass as an exit code between 0 and 255.
            if (! (value.isInt() || value.isInt64()) || (juce::int64) value < lowest || (juce::int64) value > highest)
                return fail (key, "must be a whole number from " + juce::String (lowest) + " to " + juce::String (highest));

            out = (int) value;
            return true;
        }

        // Returns false so that callers can report and leave in one statement. With the prefix
        // "test." and the key "hang" the message starts with "test.hang" in quotes.
        bool fail (const char* key, const juce::String& problem)
        {
            error = "\"" + prefix + key + "\" " + problem;
            return false;
        }

    private:
        const juce::var& object;
        juce::String& error;
        juce::String prefix;
    };

    std::optional<InstallerManifest::Role> roleFromName (const juce::String& name)
    {
        if (name == "installer")  return InstallerManifest::Role::installer;
        if (name == "selfUpdate") return InstallerManifest::Role::selfUpdate;
        if (name == "standalone") return InstallerManifest::Role::standalone;
        return std::nullopt;
    }

    juce::String roleName (InstallerManifest::Role role)
    {
        switch (role)
        {
            case InstallerManifest::Role::installer:  return "installer";
            case InstallerManifest::Role::selfUpdate: return "selfUpdate";
            case InstallerManifest::Role::standalone: return "standalone";
        }

        return {};
    }

    bool readFormats (const juce::var& list, int& formats, juce::String& error)
    {
        // Without the key the mask stays at its default, all formats. An empty list is different:
        // it passes the loop untouched and leaves the mask at 0, no format at all.
        if (list.isVoid())
            return true;

        if (! list.isArray())
        {
            error = "\"formats\" must be a list";
            return false;
        }

        formats = 0;

        for (auto& entry : *list.getArray())
        {
            auto known = false;

            for (auto format : everyFormat)
                if (entry.toString() == InstallerManifest::getFormatName (format))
                {
                    // Bits are combined with OR, so the order and repeats in the list do not
                    // matter: "vst2", "aax", "vst2" gives 2 | 8 = 10.
                    formats |= format;
                    known = true;
                }

            if (! known)
            {
                error = "\"formats\" holds the unknown format \"" + entry.toString() + "\"";
                return false;
            }
        }

        return true;
    }
} // namespace

juce::String InstallerManifest::getFormatName (Format format)
{
    switch (format)
    {
        case standaloneFormat: return "standalone";
        case vst2Format:       return "vst2";
        case vst3Format:       return "vst3";
        case aaxFormat:        return "aax";
        // This value is a combination of the single formats and not one of them, so it has no name
        // and falls through to the empty text.
        case allFormats:       break;
    }

    return {};
}

std::optional<InstallerManifest> InstallerManifest::fromJson (const juce::var& json, juce::String& error)
{
    if (! json.isObject())
    {
        error = "the description is not a JSON object";
        return std::nullopt;
    }

    InstallerManifest manifest;
    Reader reader (json, error);

    juce::String role;
    if (! reader.text ("role", role, true))
        return std::nullopt;

    if (auto known = roleFromName (role))
        manifest.role = *known;
    else
    {
        reader.fail ("role", "must be \"installer\", \"selfUpdate\" or \"standalone\"");
        return std::nullopt;
    }

    // Only an installer must name a registry key; the other roles may leave it out.
    const auto installs = manifest.role == Role::installer;

    // The chain stops at the first reader that returns false, so the error text describes the
    // first bad key in this order. A self-update may omit its version, while the other two roles
    // need one.
    if (! reader.text ("productId", manifest.productId, true)
        || ! reader.text ("productName", manifest.productName, false)
        || ! reader.text ("registryKey", manifest.registryKey, installs)
        || ! reader.text ("installFolder", manifest.installFolder, false)
        || ! reader.text ("pluginName", manifest.pluginName, false)
        || ! reader.text ("version", manifest.version, manifest.role != Role::selfUpdate)
        || ! reader.text ("vst3Folder", manifest.vst3Folder, false)
        || ! reader.flag ("vst3Bundle", manifest.vst3Bundle)
        || ! reader.text ("shortcut", manifest.shortcut, false)
        || ! reader.number ("parentWaitSeconds", manifest.parentWaitSeconds, 0, 3600)
        || ! readFormats (json.getProperty ("formats", {}), manifest.formats, error))
        return std::nullopt;

    if (auto test = json.getProperty ("test", {}); ! test.isVoid())
    {
        if (! test.isObject())
        {
            reader.fail ("test", "must be an object");
            return std::nullopt;
        }

        // A second reader over the nested object, writing to the same error text. The prefix makes
        // its messages name the full path of the key.
        Reader switches (test, error, "test.");

        if (! switches.number ("exitCode", manifest.test.exitCode, 0, 255)
            || ! switches.flag ("hang", manifest.test.hang)
            || ! switches.number ("hangSeconds", manifest.test.hangSeconds, 0, 3600)
            || ! switches.flag ("ignoreTerminate", manifest.test.ignoreTerminate)
            || ! switches.flag ("outlastParent", manifest.test.outlastParent)
            || ! switches.flag ("partialWrite", manifest.test.partialWrite)
            || ! switches.flag ("keepOldVersion", manifest.test.keepOldVersion)
            || ! switches.flag ("uninstallKeepsVersionFile", manifest.test.uninstallKeepsVersionFile))
            return std::nullopt;
    }

    // Defaults are filled in before the name checks, so a name taken over from the registry key is
    // checked like one that was given. An empty text counts as not given: with the key "Echo" and
    // an empty "pluginName", the plug-in is called "Echo".
    if (manifest.installFolder.isEmpty()) manifest.installFolder = manifest.registryKey;
    if (manifest.pluginName.isEmpty())    manifest.pluginName = manifest.registryKey;
    if (manifest.shortcut.isEmpty())      manifest.shortcut = manifest.registryKey;

    // A self-update leaves here, so its names and version have passed only the type checks. Code
    // that handles this role must not build paths from them on the assumption that they are single
    // path components.
    if (manifest.role == Role::selfUpdate)
        return manifest;

    if (! isVersionText (manifest.version))
    {
        reader.fail ("version", "must be 1 to 64 printable ASCII characters");
        return std::nullopt;
    }

    // For a standalone application only the plug-in name is checked. If it and the registry key
    // are both absent, the name is still empty here and is refused.
    if (! installs)
    {
        if (isSinglePathComponent (manifest.pluginName))
            return manifest;

        reader.fail ("pluginName", "must be a plain file name");
        return std::nullopt;
    }

    // An installer needs all five names to be valid. An explicitly empty "vst3Folder" fails here,
    // because only leaving the key out keeps its default.
    for (auto [key, value] : { std::pair { "registryKey", manifest.registryKey },
                               std::pair { "installFolder", manifest.installFolder },
                               std::pair { "pluginName", manifest.pluginName },
                               std::pair { "vst3Folder", manifest.vst3Folder },
                               std::pair { "shortcut", manifest.shortcut } })
    {
        if (! isSinglePathComponent (value))
        {
            reader.fail (key, "must be a plain file name");
            return std::nullopt;
        }
    }

    return manifest;
}

std::optional<InstallerManifest> InstallerManifest::parse (const juce::String& jsonText, juce::String& error)
{
    juce::var json;

    if (auto result = juce::JSON::parse (jsonText, json); result.failed())
    {
        error = "the description is not JSON: " + result.getErrorMessage();
        return std::nullopt;
    }

    return fromJson (json, error);
}

// Writes the effective values, including filled-in defaults and switches that are off, so a reader
// of the packed copy does not depend on its own defaults.
juce::var InstallerManifest::toJson() const
{
    auto* object = new juce::DynamicObject();
    juce::var json (object);

    object->setProperty ("role", roleName (role));
    object->setProperty ("productId", productId);
    object->setProperty ("productName", productName);
    object->setProperty ("registryKey", registryKey);
    object->setProperty ("installFolder", installFolder);
    object->setProperty ("pluginName", pluginName);
    object->setProperty ("version", version);

    juce::Array<juce::var> formatNames;
    // Expands the mask into names in the order of the table: 10 becomes "vst2", "aax". A mask of 0
    // gives an empty list, which reads back as 0 and not as the default.
    for (auto format : everyFormat)
        if ((formats & format) != 0)
            formatNames.add (getFormatName (format));
    object->setProperty ("formats", formatNames);

    object->setProperty ("vst3Folder", vst3Folder);
    object->setProperty ("vst3Bundle", vst3Bundle);
    object->setProperty ("shortcut", shortcut);
    object->setProperty ("parentWaitSeconds", parentWaitSeconds);

    auto* switches = new juce::DynamicObject();
    switches->setProperty ("exitCode", test.exitCode);
    switches->setProperty ("hang", test.hang);
    switches->setProperty ("hangSeconds", test.hangSeconds);
    switches->setProperty ("ignoreTerminate", test.ignoreTerminate);
    switches->setProperty ("outlastParent", test.outlastParent);
    switches->setProperty ("partialWrite", test.partialWrite);
    switches->setProperty ("keepOldVersion", test.keepOldVersion);
    switches->setProperty ("uninstallKeepsVersionFile", test.uninstallKeepsVersionFile);
    object->setProperty ("test", juce::var (switches));

    return json;
}

} // namespace olvane::installer

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class ZTComponent;

/** What a module's resource file gives its container: the module's API level, the uses it holds
    of the module's resources, the tables that turn a section and an item name into a resource id
    (and back), and the module's themes. The module container keeps one and forwards to it.

    The file is a value tree in JUCE's binary format with "apiVersion" (must be 9), "resources",
    "resourceLookup" and "info".

    Threads: message thread only. */
class ModuleResources
{
public:
    static constexpr int hostApiLevel = 9;

    /** `container` is the container's own component part: its skin's resources are held with
        the module's, and the "_MODULE_" theme skins are its. `createHost` asks the instance
        core for a host of the given API level and answers whether one exists. */
    ModuleResources (ZTComponent& container, std::function<bool (int apiLevel)> createHost);

    /** Gives back every resource use it still holds. */
    ~ModuleResources();

    /** Logs "Loading module from file: " and the path, then reads the file's tree; false when the
        file cannot be opened or holds no valid tree, otherwise ReadModuleInfo's answer. */
    bool LoadModuleFromFile (const juce::String& path);

    /** Checks the API level, has the host made, loads the resources, look-up tables and themes. */
    bool ReadModuleInfo (const juce::ValueTree& tree);

    /** Loads the resources into the registry and holds a use of each, and of the container
        skin's resources, every id once. */
    bool LoadModuleResources (const juce::ValueTree& resources);
    void ReleaseAllModuleResources();

    bool ReadResourceLookup (const juce::ValueTree& lookup);
    void AddLookup (const juce::String& idText, const juce::String& item, const juce::String& section);

    /** The id of an item in a section (item names ignore case); with an empty section, the first
        section that has the item. The null id when nothing matches. */
    juce::Uuid LookupResource (const juce::String& item, const juce::String& section) const;

    /** The item name under which a resource id appears in a section; empty when it does not. */
    juce::String LookupItemName (const juce::String& idText, const juce::String& section) const;

    bool ReadThemes (const juce::ValueTree& info);
    int GetThemeCount() const                              { return themeNames.size(); }
    juce::String GetThemeName (int index) const            { return themeNames[index]; }
    const juce::StringArray& GetThemeNames() const         { return themeNames; }
    const juce::String& GetDefaultTheme() const            { return defaultTheme; }
    const juce::ValueTree& GetControlThemes() const        { return controlThemes; }

    int GetModuleApiLevel() const noexcept                 { return moduleApiLevel; }
    const juce::Array<juce::Uuid>& GetModuleResourceIds() const { return moduleResourceIds; }

private:
    using Table = std::map<juce::String, juce::StringPairArray>;

    ZTComponent& container;
    std::function<bool (int)> createHost;

    juce::Array<juce::Uuid> moduleResourceIds;
    Table lookupTable, reverseTable;
    int moduleApiLevel = 0;
    juce::StringArray themeNames;
    juce::String defaultTheme;
    juce::ValueTree controlThemes;

    JUCE_DECLARE_NON_COPYABLE (ModuleResources)
};

/*
 * Reads a module's resource file and keeps what the container needs from it. LoadModuleFromFile
 * checks that the bytes form an undamaged tree and passes it to ReadModuleInfo, which checks the
 * API level, has the host made, and then reads resources, look-up tables and themes in that order.
 * Loaded resources are shared through ResourceManager, so the ids held here are a debt: each must
 * be released once, on a reload or at destruction.
 */
#include "framework/host/ModuleResources.h"

#include "framework/component/ZTComponent.h"
#include "ui/DrovResource.h"
#include "services/CheckedValueTree.h"
#include "ui/ResourceManager.h"

ModuleResources::ModuleResources (ZTComponent& c, std::function<bool (int)> hostFactory)
    : container (c), createHost (std::move (hostFactory))
{
}

ModuleResources::~ModuleResources()
{
    ReleaseAllModuleResources();
}

bool ModuleResources::LoadModuleFromFile (const juce::String& path)
{
    juce::Logger::writeToLog ("Loading module from file: " + path);

    // A relative path becomes an empty File, which does not exist, so the load fails instead of
    // depending on the working directory.
    const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::String());
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return false;

    const auto tree = olvane::services::ReadCheckedValueTree (bytes.getData(), bytes.getSize(), path);

    if (! tree.isValid())
        return false;

    // JUCE's reader keeps whatever it read before the data ran out; a damaged file shows when
    // the tree it gave does not write back to the same bytes.
    juce::MemoryOutputStream written (bytes.getSize());
    tree.writeToStream (written);

    // The comparison is byte for byte, so extra bytes after the end of the tree count as damage
    // too.
    if (written.getMemoryBlock() != bytes)
    {
        juce::Logger::writeToLog ("Module resource file is damaged: " + path);
        return false;
    }

    return ReadModuleInfo (tree);
}

bool ModuleResources::ReadModuleInfo (const juce::ValueTree& tree)
{
    const auto resources = tree.getChildWithName ("resources");
    // A missing property reads as 0 and fails the check below. The level is stored before that
    // check, so GetModuleApiLevel reports the file's level even after a refusal.
    moduleApiLevel = (int) tree.getProperty ("apiVersion", 0);

    if (moduleApiLevel != hostApiLevel)
    {
        juce::Logger::writeToLog ("Module API Level " + juce::String (moduleApiLevel)
                                  + " does not match Host API Level " + juce::String (hostApiLevel));
        return false;
    }

    // Placed before the resources are loaded, so a failure here leaves no new resource uses to
    // give back.
    if (createHost == nullptr || ! createHost (hostApiLevel))
        return false;

    // This section and the two after it are optional: a file without them still loads.
    if (resources.isValid())
        LoadModuleResources (resources);

    if (const auto lookup = tree.getChildWithName ("resourceLookup"); lookup.isValid())
        ReadResourceLookup (lookup);

    if (const auto info = tree.getChildWithName ("info"); info.isValid())
        ReadThemes (info);

    return true;
}

bool ModuleResources::LoadModuleResources (const juce::ValueTree& resources)
{
    // A second load must not leave the first one's uses behind.
    ReleaseAllModuleResources();
    ResourceManager::LoadModuleResources (resources);

    // The registry's own reference to each loaded resource is the use the module holds.
    auto hold = [this] (const juce::Uuid& id)
    {
        // An id found both in the container's skin and in the module's list is stored once, so
        // ReleaseAllModuleResources releases it once.
        if (! id.isNull())
            moduleResourceIds.addIfNotAlreadyThere (id);
    };

    juce::Array<DrovResource*> skinResources;
    container.CollectResources (skinResources);

    for (auto* resource : skinResources)
        if (resource != nullptr)
            hold (resource->GetId());

    for (const auto& resource : resources)
        hold (juce::Uuid (resource.getProperty ("id").toString()));

    return true;
}

void ModuleResources::ReleaseAllModuleResources()
{
    // Asks for the registry without creating it, so that a release during shutdown does not bring
    // it back to life.
    if (ResourceManager::GetInstanceWithoutCreating() != nullptr)
        for (const auto& id : moduleResourceIds)
            ResourceManager::ReleaseResource (id);

    // Emptying the list makes a second call harmless, as when the destructor follows an explicit
    // release.
    moduleResourceIds.clear();
}

// Replaces both tables; the answer is true only when at least one entry was added.
bool ModuleResources::ReadResourceLookup (const juce::ValueTree& lookup)
{
    lookupTable.clear();
    reverseTable.clear();
    bool added = false;

    for (const auto& section : lookup)
    {
        for (int i = 0; i < section.getNumProperties(); ++i)
        {
            // The node's type is the section, the property name the item and the property value
            // the id. A node "images" with a property "knob" is found by LookupResource ("knob",
            // "images").
            const auto item = section.getPropertyName (i);
            AddLookup (section.getProperty (item).toString(), item.toString(), section.getType().toString());
            added = true;
        }
    }

    return added;
}

void ModuleResources::AddLookup (const juce::String& idText, const juce::String& item, const juce::String& section)
{
    // Both tables must be filled together. If two items in a section share an id, both stay in the
    // forward table, but the reverse one keeps only the later name.
    lookupTable[section].set (item, idText);
    reverseTable[section].set (idText, item);
}

static juce::Uuid uuidFromText (const juce::String& text)
{
    // juce::Uuid reads any text, taking hex digits where it finds them; only a full id counts.
    const auto digits = text.removeCharacters ("-{}");

    // Hyphens and braces are gone by now, so exactly 32 hex digits must remain; "12AB" has 4 and
    // gives the null id.
    if (digits.length() != 32 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return juce::Uuid::null();

    return juce::Uuid (digits);
}

juce::Uuid ModuleResources::LookupResource (const juce::String& item, const juce::String& section) const
{
    if (section.isEmpty())
    {
        // Sections are tried in the map's sorted order, not the file's. The first non-empty text
        // ends the search, even if it turns out not to be a full id.
        for (const auto& [name, pairs] : lookupTable)
            if (const auto text = pairs[item]; text.isNotEmpty())
                return uuidFromText (text);

        return juce::Uuid::null();
    }

    // Section names are case-sensitive, unlike item names. Using find also avoids adding an empty
    // section for an unknown name.
    const auto found = lookupTable.find (section);
    return found != lookupTable.end() ? uuidFromText (found->second[item]) : juce::Uuid::null();
}

// The id is compared as text, ignoring case only, so its hyphens and braces must be written as in
// the file.
juce::String ModuleResources::LookupItemName (const juce::String& idText, const juce::String& section) const
{
    const auto found = reverseTable.find (section);
    return found != reverseTable.end() ? found->second[idText] : juce::String();
}

bool ModuleResources::ReadThemes (const juce::ValueTree& info)
{
    const auto names = info.getChildWithName ("themeNames");

    if (! names.isValid())
        return true;

    themeNames.clear();

    for (int i = 0;; ++i)
    {
        const juce::Identifier property ("name" + juce::String (i));

        // Names are numbered from name0 without gaps: name0, name1 and name3 give two themes.
        if (! names.hasProperty (property))
            break;

        themeNames.add (names.getProperty (property).toString());
    }

    // Blank names are dropped only after the scan, so they do not end it early. Going backwards
    // keeps a removal from shifting entries not yet visited. "A", "", "B" becomes "A", "B", and
    // B's index changes from 2 to 1.
    for (int i = themeNames.size(); --i >= 0;)
        if (themeNames[i].trim().isEmpty())
            themeNames.remove (i);

    defaultTheme = names.getProperty ("default_theme").toString();

    if (themeNames.isEmpty())
        return true;

    // Kept for ModuleState, which applies the skins of the individual controls; only the
    // container's own "_MODULE_" entry is used here.
    controlThemes = info.getChildWithName ("controlThemes");

    if (const auto moduleNode = controlThemes.getChildWithName ("_MODULE_"); moduleNode.isValid())
        for (const auto& theme : themeNames)
            if (const auto skin = moduleNode.getProperty (theme).toString(); skin.isNotEmpty())
                container.SetThemeSkin (theme, skin);

    return true;
}

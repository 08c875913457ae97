/*
 * Keeps the record of installed items in memory and carries it to and from XML. The add methods
 * append to one vector, toXml writes it out front to back, and read rebuilds it through the same
 * add methods, so the order of the original calls survives the round trip. Entries of every kind
 * share one struct, in which kind tells which fields have meaning.
 */
#include "UninstallList.h"

#include "platform/AtomicFile.h"

namespace olvane::installer
{
// Duplicates are not looked for: a file added twice gets two entries, and once the first has been
// deleted the uninstaller passes over the second.
void UninstallList::addFile (const juce::File& file, bool isVersionFile)
{
    Entry entry;
    entry.kind = Entry::Kind::file;
    entry.path = file;
    entry.versionFile = isVersionFile;
    entries.push_back (entry);
}

// Call this after adding what the folder holds, since the uninstaller works from front to back and
// keeps a folder that still has something in it. For /a/b, add the files in b, then b, then a.
void UninstallList::addFolder (const juce::File& folder)
{
    Entry entry;
    entry.kind = Entry::Kind::folder;
    entry.path = folder;
    entries.push_back (entry);
}

void UninstallList::addRegistryValue (const juce::String& hive, const juce::String& key, const juce::String& name)
{
    Entry entry;
    entry.kind = Entry::Kind::registryValue;
    entry.hive = hive;
    entry.key = key;
    entry.name = name;
    entries.push_back (entry);
}

// Registry entries have no path and are left out, so positions here can differ from those in
// entries: a file, a registry value and a folder give two paths, with the folder at 1 instead of
// 2.
juce::Array<juce::File> UninstallList::getPaths() const
{
    juce::Array<juce::File> paths;

    for (auto& entry : entries)
        if (entry.kind != Entry::Kind::registryValue)
            paths.add (entry.path);

    return paths;
}

std::unique_ptr<juce::XmlElement> UninstallList::toXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("Uninstall");
    xml->setAttribute ("productId", productId);
    xml->setAttribute ("version", version);
    xml->setAttribute ("keepVersionFile", keepVersionFile ? "true" : "false");

    for (auto& entry : entries)
    {
        switch (entry.kind)
        {
            case Entry::Kind::file:
            {
                auto* file = xml->createNewChildElement ("File");
                file->setAttribute ("path", entry.path.getFullPathName());
                // Other files go without the attribute, because a missing one reads back as false.
                if (entry.versionFile)
                    file->setAttribute ("versionFile", "true");
                break;
            }

            case Entry::Kind::folder:
                xml->createNewChildElement ("Folder")->setAttribute ("path", entry.path.getFullPathName());
                break;

            case Entry::Kind::registryValue:
            {
                auto* value = xml->createNewChildElement ("RegistryValue");
                value->setAttribute ("hive", entry.hive);
                value->setAttribute ("key", entry.key);
                value->setAttribute ("name", entry.name);
                break;
            }
        }
    }

    return xml;
}

bool UninstallList::write (const juce::File& file) const
{
    return platform::writeFileAtomically (file, toXml()->toString());
}

std::optional<UninstallList> UninstallList::read (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = file.getFullPathName() + " does not exist";
        return std::nullopt;
    }

    // Text that is not well-formed XML gives a null pointer, so that test has to come before the
    // one on the tag name.
    auto xml = juce::parseXML (file);

    if (xml == nullptr || ! xml->hasTagName ("Uninstall"))
    {
        error = file.getFullPathName() + " is not an uninstall list";
        return std::nullopt;
    }

    UninstallList list;
    list.productId = xml->getStringAttribute ("productId");
    list.version = xml->getStringAttribute ("version");
    list.keepVersionFile = xml->getBoolAttribute ("keepVersionFile");

    for (auto* child : xml->getChildIterator())
    {
        if (child->hasTagName ("RegistryValue"))
        {
            list.addRegistryValue (child->getStringAttribute ("hive"), child->getStringAttribute ("key"),
                                   child->getStringAttribute ("name"));
            continue;
        }

        auto isFile = child->hasTagName ("File");

        if (! isFile && ! child->hasTagName ("Folder"))
            continue;

        // A relative path would be taken from wherever the uninstaller happens to run.
        auto path = child->getStringAttribute ("path");

        // A missing path attribute reads as an empty string and is refused here too. One bad path
        // discards the whole list, so an uninstaller never works from a partly read one.
        if (! path.startsWithChar ('/'))
        {
            error = "the uninstall list names the relative path \"" + path + "\"";
            return std::nullopt;
        }

        if (isFile)
            list.addFile (juce::File (path), child->getBoolAttribute ("versionFile"));
        else
            list.addFolder (juce::File (path));
    }

    return list;
}

} // namespace olvane::installer

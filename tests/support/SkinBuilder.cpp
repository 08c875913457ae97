/*
 * Builds a skin description as a ValueTree together with the resources its items refer to. Items
 * sit in named sections under Sections, and those added with bytes also get an entry in resources
 * under the same ID. makeResourceList serializes the tree and lists it with these entries, and
 * registerResources hands that list to the ResourceManager, so items and properties must be added
 * before that call to be part of it.
 */
#include "support/SkinBuilder.h"

#include "ui/ResourceManager.h"

namespace olvane::test
{
// A default Uuid is random, so each builder with an ID describes a different skin; without one,
// the null id keeps the skin itself out of the resource list.
SkinBuilder::SkinBuilder (const juce::String& name, bool withId)
    : tree ("skin"),
      id (withId ? juce::Uuid() : juce::Uuid::null())
{
    if (withId)
        tree.setProperty ("ID", id.toString(), nullptr);

    tree.setProperty ("Name", name, nullptr);
    tree.appendChild (juce::ValueTree ("Sections"), nullptr);
}

juce::File SkinBuilder::testSkinFolder (const juce::String& skinName)
{
    return juce::File (OLVANE_RESOURCES_DIR).getChildFile ("test-skins").getChildFile (skinName);
}

SkinBuilder SkinBuilder::fromFolder (const juce::File& folder)
{
    auto xml = juce::parseXML (folder.getChildFile ("skin.xml"));
    jassert (xml != nullptr);

    auto description = juce::ValueTree::fromXml (*xml);
    SkinBuilder builder (description.getProperty ("Name").toString());

    // ID is left out because the builder already has a fresh one, under which makeResourceList
    // files the skin; the tree and id must agree.
    for (int i = 0; i < description.getNumProperties(); ++i)
    {
        const auto property = description.getPropertyName (i);

        if (property.toString() != "ID")
            builder.tree.setProperty (property, description.getProperty (property), nullptr);
    }

    for (const auto& section : description.getChildWithName ("Sections"))
    {
        for (const auto& item : section)
        {
            const auto sectionName = section.getType().toString();
            const auto itemName = item.getType().toString();
            const auto type = item.getProperty ("Type").toString();

            // An item with a file becomes a resource under a new ID; the others keep their value
            // in Data.
            if (item.hasProperty ("file"))
            {
                juce::MemoryBlock bytes;
                folder.getChildFile (item.getProperty ("file").toString()).loadFileAsData (bytes);
                builder.addItem (sectionName, itemName, type, bytes);
            }
            else
            {
                builder.addPlainItem (sectionName, itemName, type, item.getProperty ("Data"));
            }
        }
    }

    return builder;
}

SkinBuilder& SkinBuilder::setProperty (const juce::String& property, const juce::var& value)
{
    tree.setProperty (property, value, nullptr);
    return *this;
}

juce::ValueTree SkinBuilder::sectionNamed (const juce::String& section)
{
    auto sections = tree.getChildWithName ("Sections");
    auto child = sections.getChildWithName (section);

    // A section is created on first use and reused after that. A ValueTree refers to shared data,
    // so what callers append to the returned child lands in tree.
    if (! child.isValid())
    {
        child = juce::ValueTree (section);
        sections.appendChild (child, nullptr);
    }

    return child;
}

juce::Uuid SkinBuilder::addItem (const juce::String& section, const juce::String& item, const juce::String& type,
                                 const juce::MemoryBlock& bytes, int resourceType)
{
    const juce::Uuid itemId;
    juce::ValueTree child (item);
    child.setProperty ("ID", itemId.toString(), nullptr);
    child.setProperty ("Type", type, nullptr);
    sectionNamed (section).appendChild (child, nullptr);

    resources.push_back ({ itemId, resourceType, bytes });
    return itemId;
}

void SkinBuilder::addPlainItem (const juce::String& section, const juce::String& item, const juce::String& type,
                                const juce::var& data)
{
    juce::ValueTree child (item);
    child.setProperty ("Type", type, nullptr);
    child.setProperty ("Data", data, nullptr);
    sectionNamed (section).appendChild (child, nullptr);
}

juce::Uuid SkinBuilder::addUnregisteredItem (const juce::String& section, const juce::String& item)
{
    // This ID goes into the tree but not into resources, so the skin refers to a resource that the
    // list lacks.
    const juce::Uuid itemId;
    juce::ValueTree child (item);
    child.setProperty ("ID", itemId.toString(), nullptr);
    child.setProperty ("Type", "image", nullptr);
    sectionNamed (section).appendChild (child, nullptr);
    return itemId;
}

juce::MemoryBlock SkinBuilder::getSkinBytes() const
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::ValueTree SkinBuilder::makeResourceList() const
{
    juce::ValueTree list ("resources");

    auto add = [&list] (const juce::Uuid& resourceId, int type, const juce::MemoryBlock& bytes)
    {
        juce::ValueTree r ("resource");
        r.setProperty ("id", resourceId.toString(), nullptr);
        r.setProperty ("type", type, nullptr);
        r.setProperty ("data", bytes, nullptr);
        list.appendChild (r, nullptr);
    };

    // The skin is itself a resource, of type 4, and comes first. Its bytes are taken now, so later
    // changes to the builder need a new list.
    if (! id.isNull())
        add (id, 4, getSkinBytes());

    for (const auto& r : resources)
        add (r.id, r.type, r.bytes);

    return list;
}

juce::Uuid SkinBuilder::registerResources() const
{
    // Without an ID the items' resources are still handed over, and the returned id is null.
    ResourceManager::LoadModuleResources (makeResourceList());
    return id;
}

std::vector<juce::Uuid> SkinBuilder::getResourceIds() const
{
    // Same order as makeResourceList; IDs made by addUnregisteredItem do not appear.
    std::vector<juce::Uuid> ids;

    if (! id.isNull())
        ids.push_back (id);

    for (const auto& r : resources)
        ids.push_back (r.id);

    return ids;
}

} // namespace olvane::test

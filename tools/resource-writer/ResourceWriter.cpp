/*  olvane-resource-writer <manifest.xml> <output.resource>

    Writes a module's resource file from a manifest: the skins it names (folders with a
    "skin.xml", built by the framework's skin builder) with their resources, the look-up entry of
    each skin, the sound files it names (their bytes as they are, looked up under "audio"), the
    theme names and the per-control theme skins:

        <module apiVersion="9">
          <skin folder="relative/to/manifest" section="button" item="FlatButton"/>
          <audio file="relative/to/manifest.wav" item="Click"/>
          <themes default="Dark"><theme name="Dark"/></themes>
          <controlThemes><_MODULE_ Dark="FlatButton"/></controlThemes>
        </module>

    Resource ids are made new on every run. */

#include "support/SkinBuilder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

namespace
{
/** Sounds are plain bytes to the registry: the sound decodes them itself. */
constexpr int audioResourceType = 3;

juce::ValueTree buildResourceFile (const juce::XmlElement& manifest, const juce::File& base, juce::String& error)
{
    juce::ValueTree root ("module");
    juce::ValueTree resources ("resources"), lookup ("resourceLookup"), info ("info");

    if (manifest.hasAttribute ("apiVersion"))
        root.setProperty ("apiVersion", manifest.getIntAttribute ("apiVersion"), nullptr);

    for (auto* skin : manifest.getChildWithTagNameIterator ("skin"))
    {
        const auto folder = base.getChildFile (skin->getStringAttribute ("folder"));

        if (! folder.getChildFile ("skin.xml").existsAsFile())
        {
            error = "no skin.xml in " + folder.getFullPathName();
            return {};
        }

        const auto builder = olvane::test::SkinBuilder::fromFolder (folder);

        for (const auto& resource : builder.makeResourceList())
            resources.appendChild (resource.createCopy(), nullptr);

        const juce::Identifier section (skin->getStringAttribute ("section", "module"));
        auto sectionNode = lookup.getOrCreateChildWithName (section, nullptr);
        sectionNode.setProperty (skin->getStringAttribute ("item", folder.getFileName()),
                                 builder.getId().toString(), nullptr);
    }

    for (auto* audio : manifest.getChildWithTagNameIterator ("audio"))
    {
        const auto file = base.getChildFile (audio->getStringAttribute ("file"));
        juce::MemoryBlock bytes;

        if (! file.existsAsFile() || ! file.loadFileAsData (bytes) || bytes.isEmpty())
        {
            error = "cannot read the sound " + file.getFullPathName();
            return {};
        }

        const juce::Uuid id;
        juce::ValueTree resource ("resource");
        resource.setProperty ("id", id.toString(), nullptr);
        resource.setProperty ("type", audioResourceType, nullptr);
        resource.setProperty ("data", bytes, nullptr);
        resources.appendChild (resource, nullptr);

        lookup.getOrCreateChildWithName ("audio", nullptr)
            .setProperty (audio->getStringAttribute ("item", file.getFileNameWithoutExtension()), id.toString(), nullptr);
    }

    if (auto* themes = manifest.getChildByName ("themes"))
    {
        juce::ValueTree names ("themeNames");
        int index = 0;

        for (auto* theme : themes->getChildWithTagNameIterator ("theme"))
            names.setProperty ("name" + juce::String (index++), theme->getStringAttribute ("name"), nullptr);

        names.setProperty ("default_theme", themes->getStringAttribute ("default"), nullptr);
        info.appendChild (names, nullptr);
    }

    if (auto* controlThemes = manifest.getChildByName ("controlThemes"))
        info.appendChild (juce::ValueTree::fromXml (*controlThemes), nullptr);

    root.appendChild (resources, nullptr);
    root.appendChild (lookup, nullptr);
    root.appendChild (info, nullptr);
    return root;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: olvane-resource-writer <manifest.xml> <output.resource>\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto manifestFile = cwd.getChildFile (argv[1]);
    const auto output = cwd.getChildFile (argv[2]);
    const auto manifest = juce::parseXML (manifestFile);

    if (manifest == nullptr || ! manifest->hasTagName ("module"))
    {
        std::cerr << "olvane-resource-writer: " << manifestFile.getFullPathName() << " is not a module manifest\n";
        return 1;
    }

    juce::String error;
    const auto tree = buildResourceFile (*manifest, manifestFile.getParentDirectory(), error);

    if (! tree.isValid())
    {
        std::cerr << "olvane-resource-writer: " << error << "\n";
        return 1;
    }

    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);

    output.getParentDirectory().createDirectory();

    if (! output.replaceWithData (bytes.getData(), bytes.getDataSize()))
    {
        std::cerr << "olvane-resource-writer: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}

#include "DemoStore.h"

#include "InstallerManifest.h"
#include "PackedProgram.h"

#include "platform/AtomicFile.h"

namespace olvane::installer
{
bool DemoStore::build (const juce::File& program, const juce::File& source, const juce::Array<juce::File>& descriptions,
                       const juce::File& output, juce::String& error)
{
    juce::NamedValueSet installers;

    for (auto& file : descriptions)
    {
        auto parsed = juce::JSON::parse (file.loadFileAsString());

        if (! parsed.isObject())
        {
            error = "cannot read " + file.getFullPathName();
            return false;
        }

        for (auto& item : parsed.getDynamicObject()->getProperties())
            installers.set (item.name, item.value);
    }

    auto manifest = juce::JSON::parse (source.getChildFile ("files/manifest.json").loadFileAsString());
    auto products = juce::JSON::parse (source.getChildFile ("products.json").loadFileAsString());

    if (! manifest.isObject() || ! products.isArray())
    {
        error = "cannot read the demo store's files/manifest.json or products.json";
        return false;
    }

    // A fresh copy each time, so nothing of an earlier build lingers in what is served.
    if ((output.exists() && ! output.deleteRecursively()) || ! source.copyDirectoryTo (output))
    {
        error = "cannot copy " + source.getFullPathName() + " to " + output.getFullPathName();
        return false;
    }

    bool productsChanged = false;

    for (auto& item : installers)
    {
        auto* entry = manifest[item.name].getDynamicObject();
        auto fileName = entry != nullptr ? entry->getProperty ("file_name").toString() : juce::String();

        if (fileName.isEmpty() || fileName.containsAnyOf ("/\\") || fileName.startsWithChar ('.'))
        {
            error = "the demo store has no served file for item " + item.name.toString();
            return false;
        }

        auto description = InstallerManifest::fromJson (item.value, error);

        if (! description)
        {
            error = "item " + item.name.toString() + ": " + error;
            return false;
        }

        if (! PackedProgram::pack (program, *description, output.getChildFile ("files").getChildFile (fileName), error))
            return false;

        entry->removeProperty ("size");
        entry->setProperty ("file", fileName);

        for (auto& product : *products.getArray())
        {
            if (product["id"].toString() == item.name.toString() && product["release_build"].toString() != description->version)
            {
                product.getDynamicObject()->setProperty ("release_build", description->version);
                productsChanged = true;
            }
        }
    }

    // Rewritten only when a version moved, so the served catalog is otherwise the source's bytes.
    if (productsChanged && ! platform::writeFileAtomically (output.getChildFile ("products.json"), juce::JSON::toString (products)))
    {
        error = "cannot write " + output.getChildFile ("products.json").getFullPathName();
        return false;
    }

    if (! platform::writeFileAtomically (output.getChildFile ("files/manifest.json"), juce::JSON::toString (manifest)))
    {
        error = "cannot write " + output.getChildFile ("files/manifest.json").getFullPathName();
        return false;
    }

    return true;
}

} // namespace olvane::installer

#include "DemoStore.h"

#include "InstallerManifest.h"
#include "PackedProgram.h"

#include "platform/AtomicFile.h"

namespace olvane::installer
{
bool DemoStore::build (const juce::File& program, const juce::File& source, const juce::File& descriptions,
                       const juce::File& output, juce::String& error)
{
    auto installers = juce::JSON::parse (descriptions.loadFileAsString());
    auto manifest = juce::JSON::parse (source.getChildFile ("files/manifest.json").loadFileAsString());

    if (! installers.isObject() || ! manifest.isObject())
    {
        error = "cannot read " + descriptions.getFullPathName() + " or the demo store's files/manifest.json";
        return false;
    }

    // A fresh copy each time, so nothing of an earlier build lingers in what is served.
    if ((output.exists() && ! output.deleteRecursively()) || ! source.copyDirectoryTo (output))
    {
        error = "cannot copy " + source.getFullPathName() + " to " + output.getFullPathName();
        return false;
    }

    for (auto& item : installers.getDynamicObject()->getProperties())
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
    }

    if (! platform::writeFileAtomically (output.getChildFile ("files/manifest.json"), juce::JSON::toString (manifest)))
    {
        error = "cannot write " + output.getChildFile ("files/manifest.json").getFullPathName();
        return false;
    }

    return true;
}

} // namespace olvane::installer

/*
 * Builds the data folder a demo store is served from and fills it with real installers and preset
 * archives. build() copies a source folder afresh, packs an installer for each described item and
 * rewrites the copied manifest to match. addPresetPacks() works on that finished copy and rewrites
 * the same manifest, so it has to run second: build() deletes the output folder before copying.
 * Both edit the parsed JSON in place, save it at the end, and report failure by returning false
 * with a message in error.
 */
#include "DemoStore.h"

#include "InstallerManifest.h"
#include "PackedProgram.h"

#include "platform/AtomicFile.h"

namespace olvane::installer
{
bool DemoStore::build (const juce::File& program, const juce::File& source, const juce::Array<juce::File>& descriptions,
                       const juce::File& output, juce::String& error)
{
    // NamedValueSet::set overwrites a name it already holds, so with id "a" in the first and
    // second descriptions file only the second one's installer is packed.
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

    // Both files are parsed from the source before the output is touched, so an unreadable source
    // leaves the previous build in place.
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
        // The pointer refers to the object inside manifest, not to a copy, so changes made through
        // entry are what the final write saves. An id the manifest lacks ends up as an empty file
        // name.
        auto* entry = manifest[item.name].getDynamicObject();
        auto fileName = entry != nullptr ? entry->getProperty ("file_name").toString() : juce::String();

        // The name has to be a plain one directly under "files": "setup.exe" passes, while
        // "a/setup.exe" and ".hidden" stop the build.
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
            // Ids are compared as text, so a numeric id 12 in products.json matches the property
            // name "12". A release_build that already equals the version is left alone, which
            // keeps productsChanged false.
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

// Returns the preset in JUCE's binary ValueTree form, not as XML. The nullptr arguments mean that
// no undo history is kept.
juce::MemoryBlock DemoStore::presetFile (const juce::String& name, const juce::String& category, double gain)
{
    juce::ValueTree preset ("main");
    preset.setProperty ("preset_File_Version", 1, nullptr);
    preset.setProperty ("presetName", name, nullptr);
    preset.setProperty ("presetType", 2, nullptr);
    preset.setProperty ("optionalKeywords", category.toLowerCase(), nullptr);
    preset.setProperty ("standaloneTempo", 120.0, nullptr);

    juce::ValueTree knobs ("pd");
    knobs.setProperty ("gain", gain, nullptr);
    preset.appendChild (knobs, nullptr);
    preset.appendChild (juce::ValueTree ("mpe"), nullptr);
    preset.appendChild (juce::ValueTree ("mappings"), nullptr);

    juce::MemoryOutputStream out;
    preset.writeToStream (out);
    return out.getMemoryBlock();
}

// Saves the manifest only after the last pack. When a later pack fails, the archives written
// before it stay in the folder, but the manifest on disk is still as it was before the call.
bool DemoStore::addPresetPacks (const juce::File& packs, const juce::File& output, juce::String& error)
{
    auto described = juce::JSON::parse (packs.loadFileAsString());
    const auto manifestFile = output.getChildFile ("files/manifest.json");
    auto manifest = juce::JSON::parse (manifestFile.loadFileAsString());

    if (! described.isObject() || ! manifest.isObject())
    {
        error = "cannot read " + packs.getFullPathName() + " or " + manifestFile.getFullPathName();
        return false;
    }

    // The same archive for the same description, whenever it is built.
    const juce::Time madeAt (2024, 0, 1, 12, 0, 0, 0, false);

    for (auto& pack : described.getDynamicObject()->getProperties())
    {
        auto* entry = manifest[pack.name].getDynamicObject();
        auto fileName = entry != nullptr ? entry->getProperty ("file_name").toString() : juce::String();
        auto* categories = pack.value.getDynamicObject();

        if (fileName.isEmpty() || fileName.containsAnyOf ("/\\") || fileName.startsWithChar ('.') || categories == nullptr)
        {
            error = "the demo store has no served file, or the packs file no categories, for pack " + pack.name.toString();
            return false;
        }

        juce::ZipFile::Builder zip;
        int presets = 0;

        for (auto& category : categories->getProperties())
        {
            auto* names = category.value.getDynamicObject();

            // createLegalFileName drops characters such as slashes, so a name that comes back
            // changed is refused rather than packed under another one: "Lead/Soft" would become
            // "LeadSoft".
            if (names == nullptr || category.name.toString() != juce::File::createLegalFileName (category.name.toString()))
            {
                error = "pack " + pack.name.toString() + ": category " + category.name.toString().quoted() + " is not a folder name with presets";
                return false;
            }

            for (auto& preset : names->getProperties())
            {
                const auto name = preset.name.toString();

                // A gain of 1 is parsed as an int and 0.5 as a double, so both are accepted; a
                // quoted "0.5" is not.
                if (name != juce::File::createLegalFileName (name) || ! (preset.value.isDouble() || preset.value.isInt()))
                {
                    error = "pack " + pack.name.toString() + ": preset " + name.quoted() + " needs a file name and a gain";
                    return false;
                }

                // The builder owns the stream and reads it only in writeToStream, when the
                // temporary MemoryBlock is long gone, so the stream keeps its own copy (true).
                // Category "Bass" with preset "Deep" gives the entry "Bass/Deep.preset".
                zip.addEntry (new juce::MemoryInputStream (presetFile (name, category.name.toString(), (double) preset.value), true),
                              9, category.name.toString() + "/" + name + ".preset", madeAt);
                ++presets;
            }
        }

        // Counted over the whole pack, so an empty category is accepted beside a filled one.
        if (presets == 0)
        {
            error = "pack " + pack.name.toString() + " holds no presets";
            return false;
        }

        const auto target = output.getChildFile ("files").getChildFile (fileName);
        const auto written = platform::writeFileAtomically (target, [&zip] (juce::OutputStream& out)
        {
            return zip.writeToStream (out, nullptr);
        });

        if (! written)
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }

        entry->removeProperty ("size");
        entry->setProperty ("file", fileName);
        entry->setProperty ("content_type", "application/zip");
    }

    if (! platform::writeFileAtomically (manifestFile, juce::JSON::toString (manifest)))
    {
        error = "cannot write " + manifestFile.getFullPathName();
        return false;
    }

    return true;
}

} // namespace olvane::installer

// olvane-pack-installer: makes a product's installer file from a description, for the store
// stand-in to serve. The file is a copy of olvane-installer with the description packed behind it.
// With --demo-store it makes the demo store's data folder with every described installer in it,
// and with --preset-packs its preset packs as real archives of presets.
#include "DemoStore.h"
#include "InstallerManifest.h"
#include "PackedProgram.h"

#include <iostream>

using namespace olvane::installer;

int main (int argc, char** argv)
{
    juce::StringArray arguments (argv, argc);
    auto option = [&] (const char* name)
    {
        auto index = arguments.indexOf (name);
        return index > 0 ? arguments[index + 1] : juce::String();
    };

    auto program = option ("--program"), description = option ("--manifest"), output = option ("--output");
    auto demoStore = option ("--demo-store"), outputDir = option ("--output-dir"), presetPacks = option ("--preset-packs");
    auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::Array<juce::File> descriptions;

    for (int i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--descriptions")
            descriptions.add (cwd.getChildFile (arguments[i + 1]));

    if (program.isNotEmpty() && demoStore.isNotEmpty() && ! descriptions.isEmpty() && outputDir.isNotEmpty())
    {
        juce::String error;
        if (DemoStore::build (cwd.getChildFile (program), cwd.getChildFile (demoStore), descriptions,
                              cwd.getChildFile (outputDir), error)
            && (presetPacks.isEmpty() || DemoStore::addPresetPacks (cwd.getChildFile (presetPacks), cwd.getChildFile (outputDir), error)))
            return 0;

        std::cerr << "olvane-pack-installer: " << error << "\n";
        return 73;
    }

    if (program.isEmpty() || description.isEmpty() || output.isEmpty())
    {
        std::cerr << "usage: olvane-pack-installer --program <olvane-installer> --manifest <description.json> "
                     "--output <installer file>\n"
                     "       olvane-pack-installer --program <olvane-installer> --demo-store <data folder> "
                     "--descriptions <installers.json> [--descriptions <more.json>...] [--preset-packs <packs.json>] "
                     "--output-dir <folder>\n";
        return 64;
    }

    auto descriptionFile = cwd.getChildFile (description);
    juce::String error;
    auto manifest = InstallerManifest::parse (descriptionFile.loadFileAsString(), error);

    if (! manifest)
    {
        std::cerr << descriptionFile.getFullPathName() << ": " << error << "\n";
        return 65;
    }

    if (! PackedProgram::pack (cwd.getChildFile (program), *manifest, cwd.getChildFile (output), error))
    {
        std::cerr << "olvane-pack-installer: " << error << "\n";
        return 73;
    }

    return 0;
}

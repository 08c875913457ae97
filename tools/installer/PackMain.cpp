// olvane-pack-installer: makes a product's installer file from a description, for the store
// stand-in to serve. The file is a copy of olvane-installer with the description packed behind it.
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

    if (program.isEmpty() || description.isEmpty() || output.isEmpty())
    {
        std::cerr << "usage: olvane-pack-installer --program <olvane-installer> --manifest <description.json> "
                     "--output <installer file>\n";
        return 64;
    }

    auto cwd = juce::File::getCurrentWorkingDirectory();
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

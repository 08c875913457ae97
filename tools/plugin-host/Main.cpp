// olvane-plugin-host: a small host that loads the framework's plug-in bundles as a real host does.
//
//   olvane-plugin-host [--home DIR | --fresh-home DIR] prefs LIBRARY RESOURCE
//       writes the two module preferences of the plug-in into the home's preferences file
//   olvane-plugin-host [--home DIR | --fresh-home DIR] check vst3|lv2 BUNDLE [--editor PNG]
//       loads the bundle and checks name, buses, MIDI in and the sound of a note; with --editor
//       also opens and closes the editor and saves a screenshot of it
//   olvane-plugin-host [--home DIR | --fresh-home DIR] state vst3|lv2 BUNDLE
//       the state round trip: a block saved by one instance comes back from a second one, and
//       from an instance whose module is missing (the home's module preferences are pointed
//       away for that and put back after)
//
// --home makes DIR the home of this run (the plug-in's preferences and logs go below it);
// --fresh-home empties it first. Exit status 0 when every check passed, 1 otherwise, 2 on misuse.
#include "PluginCheck.h"

#include "services/ZTPrefs.h"

#include <cstdlib>
#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: olvane-plugin-host [--home DIR | --fresh-home DIR] prefs LIBRARY RESOURCE\n"
                 "       olvane-plugin-host [--home DIR | --fresh-home DIR] check vst3|lv2 BUNDLE [--editor PNG]\n"
                 "       olvane-plugin-host [--home DIR | --fresh-home DIR] state vst3|lv2 BUNDLE\n";
    return 2;
}

juce::File absoluteFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool useHome (const juce::File& home, bool fresh)
{
    if (fresh)
        home.deleteRecursively();

    if (! home.createDirectory())
        return false;

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // JUCE puts preferences below XDG_CONFIG_HOME when it is set: below HOME it must be.
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
    return true;
}

/** The two module preferences as the home's preferences file holds them. */
std::pair<juce::String, juce::String> readModulePreferences()
{
    ZTPrefs::Retain();
    auto* prefs = ZTPrefs::getInstance();
    // Only the names matter here: they name the file. The store identity is the plug-in's own.
    prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", {}, {}, {}, "0000", "", "");
    prefs->SetStorageOptions();
    prefs->LoadPrefs();
    auto* options = ZTPrefs::GetInterfaceOptions();
    std::pair<juce::String, juce::String> paths { options->pluginFileLocation, options->pluginResourceFileLocation };
    ZTPrefs::Release();
    return paths;
}

int writeModulePreferences (const juce::String& library, const juce::String& resource)
{
    ZTPrefs::Retain();
    auto* prefs = ZTPrefs::getInstance();
    // The names name the file; they are the ones the plug-in registers at its start.
    prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", {}, {}, {}, "0000", "", "");
    prefs->SetStorageOptions();
    prefs->LoadPrefs();
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->pluginFileLocation = absoluteFile (library).getFullPathName();
    options->pluginResourceFileLocation = absoluteFile (resource).getFullPathName();
    prefs->SavePrefs();
    ZTPrefs::Release();

    std::cout << "module preferences written: " << library << ", " << resource << std::endl;
    return 0;
}

int check (const juce::String& formatName, const juce::String& bundlePath, const juce::String& screenshotPath, bool withEditor)
{
    const auto format = formatName == "vst3" ? PluginCheck::Format::vst3 : PluginCheck::Format::lv2;
    PluginCheck plugin (format, absoluteFile (bundlePath));

    auto step = [&plugin, &formatName] (const char* what, bool passed)
    {
        if (passed)
            std::cout << formatName << ": " << what << ": ok" << std::endl;
        else
            std::cerr << formatName << ": " << what << ": FAILED: " << plugin.getError() << std::endl;

        return passed;
    };

    if (! step ("load", plugin.load()) || ! step ("identity", plugin.checkIdentity())
        || ! step ("note", plugin.checkNoteSounds()))
        return 1;

    if (! withEditor)
        return 0;

    // JUCE's LV2 host cannot make an editor without a display; its VST3 host can.
    if (format == PluginCheck::Format::lv2 && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cout << formatName << ": editor: skipped, no display" << std::endl;
        return 0;
    }

    return step ("editor", plugin.checkEditor (screenshotPath.isEmpty() ? juce::File() : absoluteFile (screenshotPath))) ? 0 : 1;
}
int state (const juce::String& formatName, const juce::String& bundlePath)
{
    const auto format = formatName == "vst3" ? PluginCheck::Format::vst3 : PluginCheck::Format::lv2;
    PluginCheck plugin (format, absoluteFile (bundlePath));

    auto step = [&plugin, &formatName] (const char* what, bool passed)
    {
        if (passed)
            std::cout << formatName << ": " << what << ": ok" << std::endl;
        else
            std::cerr << formatName << ": " << what << ": FAILED: " << plugin.getError() << std::endl;

        return passed;
    };

    juce::MemoryBlock saved;

    if (! step ("load", plugin.load()) || ! step ("state round trip", plugin.checkStateRoundTrip (saved)))
        return 1;

    // With every instance gone the plug-in reads its preferences again for the next one.
    plugin.unload();
    const auto [library, resource] = readModulePreferences();
    const auto missing = absoluteFile ("missing-module");
    writeModulePreferences (missing.getChildFile ("module.so").getFullPathName(),
                            missing.getChildFile ("module.resource").getFullPathName());

    const bool passed = step ("load without the module", plugin.load())
                        && step ("state kept without the module", plugin.checkStateKeptWithoutModule (saved));

    plugin.unload();
    writeModulePreferences (library, resource);
    return passed ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() >= 2 && (args[0] == "--home" || args[0] == "--fresh-home"))
    {
        if (! useHome (absoluteFile (args[1]), args[0] == "--fresh-home"))
        {
            std::cerr << "cannot make the home " << args[1] << std::endl;
            return 1;
        }

        args.removeRange (0, 2);
    }

    const juce::ScopedJuceInitialiser_GUI gui;

    if (args.size() == 3 && args[0] == "prefs")
        return writeModulePreferences (args[1], args[2]);

    if ((args.size() == 3 || (args.size() == 5 && args[3] == "--editor")) && args[0] == "check"
        && (args[1] == "vst3" || args[1] == "lv2"))
        return check (args[1], args[2], args.size() == 5 ? args[4] : juce::String(), args.size() == 5);

    if (args.size() == 3 && args[0] == "state" && (args[1] == "vst3" || args[1] == "lv2"))
        return state (args[1], args[2]);

    return usage();
}

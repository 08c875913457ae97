#include "services/SettingsFile.h"

#include "platform/AtomicFile.h"

#include <juce_data_structures/juce_data_structures.h>

juce::File GetSettingsFile (const juce::File& makerDataFolder)
{
    return makerDataFolder.getChildFile ("Olvane").getChildFile ("Settings").getChildFile ("OlvanePrefs.xml");
}

bool LoadSettingsFile (DMSettings& settings, const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    auto xml = juce::parseXML (file.loadFileAsString());

    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return false;

    auto readBool = [&tree] (const char* key, bool& field) { field = (bool) tree.getProperty (key, field); };
    auto readText = [&tree] (const char* key, juce::String& field) { field = tree.getProperty (key, field).toString(); };

    readBool ("UseCustomVST2Folder", settings.UseCustomVST2Folder);

    if (settings.UseCustomVST2Folder)
        readText ("CustomVST2Folder", settings.CustomVST2Folder);

    readBool ("ShowHighlitedProducts", settings.ShowHighlitedProducts);
    readBool ("UseCustomEXEFolder", settings.UseCustomEXEFolder);

    if (settings.UseCustomEXEFolder)
        readText ("CustomEXEFolder", settings.CustomEXEFolder);

    readBool ("CreateShortcut", settings.CreateShortcut);
    readBool ("InstallAAX", settings.InstallAAX);
    readBool ("InstallVST2", settings.InstallVST2);
    readBool ("InstallVST3", settings.InstallVST3);
    readBool ("InstallAU", settings.InstallAU);
    readBool ("InstallApp", settings.InstallApp);
    readBool ("AgreedToEULA", settings.AgreedToEULA);
    readBool ("ShowedFirstInstallOptionsDialog", settings.ShowedFirstInstallOptionsDialog);
    return true;
}

juce::String FormatSettingsFile (const DMSettings& settings)
{
    juce::ValueTree tree ("DMPrefs");
    auto set = [&tree] (const char* key, const juce::var& value) { tree.setProperty (key, value, nullptr); };

    set ("UseCustomVST2Folder", settings.UseCustomVST2Folder);

    if (settings.UseCustomVST2Folder)
        set ("CustomVST2Folder", settings.CustomVST2Folder);

    set ("UseCustomEXEFolder", settings.UseCustomEXEFolder);

    if (settings.UseCustomEXEFolder)
        set ("CustomEXEFolder", settings.CustomEXEFolder);

    set ("ShowHighlitedProducts", settings.ShowHighlitedProducts);
    set ("CreateShortcut", settings.CreateShortcut);
    set ("InstallAAX", settings.InstallAAX);
    set ("InstallVST2", settings.InstallVST2);
    set ("InstallVST3", settings.InstallVST3);
    set ("InstallAU", settings.InstallAU);
    set ("InstallApp", settings.InstallApp);
    set ("AgreedToEULA", settings.AgreedToEULA);
    set ("ShowedFirstInstallOptionsDialog", settings.ShowedFirstInstallOptionsDialog);

    return tree.createXml()->toString();
}

bool SaveSettingsFile (const DMSettings& settings, const juce::File& file)
{
    if (file == juce::File())
        return false;

    auto text = FormatSettingsFile (settings);

    return olvane::platform::writeFileAtomically (file, [&text] (juce::OutputStream& out)
    {
        return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    });
}

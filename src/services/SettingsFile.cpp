/*
 * Turns the settings record into a small XML document and back. Loading passes a size-limited read
 * through a UTF-8 check and a depth-limited parse into a ValueTree, and copies fields only once
 * that tree is valid, so each earlier return leaves the record untouched. Saving builds the same
 * kind of tree from the record and hands its text to an atomic write. The two directions share
 * nothing but the key strings, so a key renamed in one must be renamed in the other.
 */
#include "services/SettingsFile.h"
#include "services/OutsideText.h"

#include "platform/AtomicFile.h"
#include "platform/UserFiles.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
// One element with attributes: anything deeper is not a settings file.
constexpr int settingsFileXmlDepth = 4;
} // namespace

juce::File GetSettingsFile (const juce::File& makerDataFolder)
{
    return makerDataFolder.getChildFile ("Olvane").getChildFile ("Settings").getChildFile ("OlvanePrefs.xml");
}

bool LoadSettingsFile (DMSettings& settings, const juce::File& file)
{
    using olvane::platform::UserFileStatus;

    if (file == juce::File())
        return false;

    auto read = olvane::platform::readUserFile (file, maxSettingsFileSize);

    if (read.status == UserFileStatus::missing || read.status == UserFileStatus::failed)
        return false;

    if (read.status == UserFileStatus::noPermission)
    {
        juce::Logger::writeToLog ("Cannot read the settings file " + file.getFullPathName() + " (" + read.error
                                  + "); it is left as it is and not written");
        return false;
    }

    // An empty file holds nothing to lose: what a first save was cut short before.
    if (read.status == UserFileStatus::loaded && read.bytes.isEmpty())
        return false;

    std::unique_ptr<juce::XmlElement> xml;
    // Starts as the read's own error, so that a read that gave no bytes to parse, such as that of
    // an oversized file, still reaches the damaged branch below with a reason to log.
    juce::String problem = read.error;

    if (read.status == UserFileStatus::loaded)
    {
        if (const auto text = olvane::services::TextFromUTF8 (read.bytes.getData(), read.bytes.getSize()))
            xml = olvane::services::ParseOutsideXml (*text, settingsFileXmlDepth, problem);
        else
            problem = "not UTF-8 text";
    }

    if (xml == nullptr)
    {
        // Kept aside before the defaults are written over it at exit.
        auto kept = olvane::platform::keepAside (file);
        juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " is damaged (" + problem + "); "
                                  + (kept != juce::File() ? "it is kept as " + kept.getFullPathName()
                                                          : juce::String ("it cannot be moved aside")));
        return false;
    }

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return false;

    // The field's current value is passed as the default: with InstallAAX true and no such
    // attribute, getProperty hands back true and the field stays true.
    auto readBool = [&tree] (const char* key, bool& field) { field = (bool) tree.getProperty (key, field); };
    auto readText = [&tree] (const char* key, juce::String& field) { field = tree.getProperty (key, field).toString(); };

    // Each switch is read before its folder, because the test that follows uses the value just
    // loaded. With the switch off, the folder keeps what the record already held.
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

    // A folder whose switch is off is left out, so its path is gone from the file after the next
    // save.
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

    // The tree has a type name and is therefore valid, so createXml gives an element to
    // dereference.
    return tree.createXml()->toString();
}

bool SaveSettingsFile (const DMSettings& settings, const juce::File& file)
{
    if (file == juce::File())
        return false;

    // Tested before anything is created: loading left the record without this file's values, and a
    // rename can replace a file that its user may not read, so the write itself might not stop it.
    if (olvane::platform::existsButUnreadable (file))
    {
        juce::Logger::writeToLog ("The settings are not saved: " + file.getFullPathName()
                                  + " could not be read, and is never written over");
        return false;
    }

    // Must come before the write, whose temporary file is placed in this same folder.
    if (! olvane::platform::createPrivateFolder (file.getParentDirectory()))
        return false;

    auto text = FormatSettingsFile (settings);

    return olvane::platform::writeFileAtomically (file, [&text] (juce::OutputStream& out)
    {
        // The byte count leaves out the terminating zero, so none ends up in the file.
        return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    });
}

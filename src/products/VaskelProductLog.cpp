/*
 * Logs one product's state as a block of lines between two rows of asterisks. The records, the ID
 * and the list of found files are first copied under dataLock, and the text is then built from
 * those copies and from the product's own getters. Whether a file counts as present is decided by
 * looking its path up in the copied list.
 */
#include "products/VaskelProduct.h"

namespace
{
juce::String yesNo (bool value)
{
    return value ? "true" : "false";
}

// The lookup compares text exactly, case included: a path listed as "C:\A\x.dll" is not matched by
// "c:\a\x.dll". An empty path reads as not existing.
juce::String installedLine (const juce::String& label, const juce::String& path, const juce::StringArray& there)
{
    if (path.isNotEmpty() && there.contains (path))
        return "Installed " + label + " = " + path;

    return "Installed " + label + " does not exist";
}
} // namespace

void VaskelProduct::LogProductInfo()
{
    ProductRecord own, purchase, installer;
    juce::Array<ProductRecord> plugins;
    juce::String id;
    juce::StringArray there;

    // What the last detection found there (NoteFilesThere): a scan's log asks nothing of the disk
    // after the scan's disk stretch, where a quit would have to wait for it.
    {
        // Held only for the copying, so no other thread waits on dataLock while the lines are
        // built and logged.
        const juce::ScopedLock sl (dataLock);
        own = productRecord;
        purchase = purchaseRecord;
        installer = installerRecord;
        plugins = pluginRecords;
        id = ProductID;
        there = filesThere;
    }

    auto paths = GetInstalledPaths();
    // Rests on the version text alone, so this can be false while a format line below still shows
    // a file.
    auto installed = GetInstalledVersionText().isNotEmpty();    // what the scan logging it found
    const juce::String rule ("**************************************");

    log (rule);
    log ("Product Name: " + own.name + " (" + id + ")");
    log ("Purchase Product Name: " + purchase.name + " (" + purchase.productID + ")");
    log ("Owned: " + yesNo (own.bOwnedByUser));
    log ("In Cart: " + yesNo (IsInCart()));
    // Any answer other than Detected::yes is logged as false.
    log ("Has Update: " + yesNo (HasUpdate() == Detected::yes));
    log ("Is Installed: " + yesNo (installed));
    log ("Installed Product: " + installer.name);
    log ("Last Updated: " + paths.lastUpdated.toString (true, true, true, true));
    log ("Installer Server Version: " + installer.release_build);
    log (installed ? "Installed Version: " + GetInstalledVersionText() : juce::String ("Installed Version: ****Not Installed"));
    log ("Installed Version File = " + paths.versionFile);
    log (installedLine ("EXE", paths.exe, there));
    log (installedLine ("VST2", paths.vst2, there));
    log (installedLine ("VST3", paths.vst3, there));
    log (installedLine ("AAX", paths.aax, there));
    log ("Number of plugins: " + juce::String (plugins.size()));

    for (int i = 0; i < plugins.size(); ++i)
    {
        auto& plugin = plugins.getReference (i);
        // Numbering starts at 0, so two plugins show as "0)" and "1)". UninstallThreadRun sets
        // revisionNumber to 0.
        log (juce::String (i) + ") Plugin Name: " + plugin.name + " Build on computer=" + juce::String (plugin.revisionNumber)
             + " Build on server=" + juce::String (plugin.compatibleBuild));

        auto dataFile = GetPluginDataFile (plugin);
        log (dataFile != juce::File() && there.contains (dataFile.getFullPathName()) ? "Plugin location : " + dataFile.getFullPathName()
                                     : juce::String ("Plugin location : ****Not Installed"));
    }

    log (rule);
}

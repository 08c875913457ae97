/*
 * Copies the catalog's preferences into a plain value that no longer follows ZTPrefs, so a later
 * change counts only once a new snapshot is taken; the update mode comes from the interface
 * options.
 */
#include "catalog/CatalogSettings.h"

#include "services/ZTPrefs.h"

CatalogSettings CatalogSettings::FromPreferences()
{
    auto& prefs = *ZTPrefs::getInstance();
    auto& switches = prefs.GetFrameworkSwitches();

    CatalogSettings settings;
    settings.updateMode = ZTPrefs::GetInterfaceOptions()->updateMode;
    settings.pluginProductID = prefs.GetPluginProductID();
    settings.softwareProductID = prefs.GetWinInstallerProductID();
    settings.ownProductID = prefs.GetProductID();
    settings.loadPluginLocally = switches.loadPluginLocally;
    settings.sharedDataAtMachineLevel = switches.sharedDataAtMachineLevel;
    return settings;
}

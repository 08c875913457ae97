/*
 * Finds out whether the program's own library item leads to a newer installer, gets that installer
 * downloaded and later starts it. CheckForOlvaneUpdate compares versions, then either announces a
 * complete file through SetSelfUpdateReady or hands the download to the client. RunOlvaneInstaller
 * is a separate, later step that relies on the path the check left in mOlvaneInstallerPath.
 */
#include "products/ProductsManager.h"

#include "platform/StandaloneLauncher.h"
#include "products/DottedVersion.h"
#include "store/ZTInternet.h"

namespace
{
const juce::String windowsInstallerID ("6649");

void logSelfUpdate (const juce::String& text)
{
    olvane::services::ExitGate::log (text);
}

// A missing file gives -1, which keeps it apart from an empty file of size 0.
juce::int64 fileSizeOf (const juce::File& file)
{
    return file.existsAsFile() ? file.getSize() : -1;
}
} // namespace

void ProductsManager::CheckForOlvaneUpdate (const ProductRecord& ownItem)
{
    ProductRecord installer;
    bool found = false;

    for (auto& id : ownItem.relatedProducts)
    {
        ProductRecord related;

        if (catalog.FindProduct (id, related) >= 0 && related.productType == "software" && related.productID == windowsInstallerID)
        {
            installer = related;
            found = true;
            break;
        }
    }

    if (! found || installer.release_build.isEmpty())
    {
        logSelfUpdate ("Should not happen.  Could not find download manager installer in bundle!");
        return;
    }

    // An equal or newer ownVersion leaves the flag false, so the next library scan that meets the
    // own item checks again.
    mHasUpdateForOlvane = olvane::products::CompareDottedVersions (ownVersion, installer.release_build) < 0;

    if (! mHasUpdateForOlvane)
        return;

    auto download = catalog.GetUnfinishedDownloadFile (installer, true);
    mOlvaneInstallerPath = download == juce::File() ? juce::String() : download.getFullPathName();

    // A partial file differs in size and goes to the client, as does an empty path.
    if (mOlvaneInstallerPath.isNotEmpty() && fileSizeOf (download) == installer.download_size)
        SetSelfUpdateReady();
    else
        client.DownloadProduct (installer);
}

void ProductsManager::SetSelfUpdateReady()
{
    mSelfUpdateReady = true;
    sendActionMessage ("PM_DM_READY_TO_INSTALL");
}

bool ProductsManager::RunOlvaneInstaller()
{
    logSelfUpdate ("About to run installer: " + mOlvaneInstallerPath);

    // The file was judged complete when the update was found; it is checked again now, just
    // before it runs, since anything may have happened to it in between.
    ProductRecord installer;
    juce::File file (mOlvaneInstallerPath);
    auto downloads = catalog.GetCacheFolder ("Downloads");

    // The lookup comes before the size test because it fills installer, whose download_size is
    // compared last.
    if (mOlvaneInstallerPath.isEmpty() || catalog.FindProduct (windowsInstallerID, installer) < 0
        || downloads == juce::File() || ! file.isAChildOf (downloads) || file.isSymbolicLink()
        || fileSizeOf (file) != installer.download_size)
    {
        logSelfUpdate ("Installer file is missing or incomplete.");
        return false;
    }

    // Downloads arrive without the execute permission.
    if (! file.setExecutePermission (true) || ! olvane::platform::startDetachedProgram (file, {}))
    {
        logSelfUpdate ("Error starting installer process");
        return false;
    }

    // Reached only once the installer has started, so a failed start leaves this program running.
    if (quitRequest)
        quitRequest();

    return true;
}

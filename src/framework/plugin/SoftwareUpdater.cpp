/*
 * Compares the running version with the release named in the catalog's installer record, and uses
 * that record to judge whether a downloaded installer is still current. Each question looks the
 * record up afresh by installerProductID, so an empty id or an absent record answers no.
 * CheckDownloadedUpdate is the one method that writes the record back or deletes a file.
 */
#include "framework/plugin/SoftwareUpdater.h"

#include "catalog/Catalog.h"
#include "dialogs/SafeMsgDialog.h"
#include "platform/DesktopOpener.h"
#include "services/CheckedNumber.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <limits>

namespace softwareupdater
{
juce::String installerIdOfThisSystem()
{
    if (ZTPrefs::GetUserCount() < 1)
        return {};

    auto* prefs = ZTPrefs::getInstance();
    // MacOSX is a flag bit shared by the values of the single macOS releases, so it is tested with
    // a mask and not with ==.
    const bool mac = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0;
    return mac ? prefs->GetMacInstallerProductID() : prefs->GetWinInstallerProductID();
}

juce::String runningVersion()
{
    return ZTPrefs::GetUserCount() > 0 ? ZTPrefs::getInstance()->GetVersion() : juce::String();
}
} // namespace softwareupdater

SoftwareUpdater::SoftwareUpdater (ZTCore* owningCore, GuiManager* window, Catalog* catalogToUse)
    : installerProductID (softwareupdater::installerIdOfThisSystem()),
      core (owningCore), gui (window), ownCatalog (catalogToUse)
{
}

SoftwareUpdater::~SoftwareUpdater()
{
    // Makes WeakReference holders read null before the members and bases are taken apart.
    masterReference.clear();
}

// A catalog given to the constructor is not owned here and must outlive this object.
Catalog& SoftwareUpdater::catalog() const
{
    return ownCatalog != nullptr ? *ownCatalog : ZTInternet::getInstance()->GetCatalog();
}

// The first part that differs decides, from the left: 1.9.0 against 1.10.0 is newer because 10 > 9
// as numbers, while 2.0.0 against 1.9.9 is not, whatever follows the 2. Equal versions are not
// newer.
bool SoftwareUpdater::IsNewerVersion (const juce::String& running, const juce::String& server)
{
    juce::StringArray mine, theirs;
    mine.addTokens (running, ".", {});
    theirs.addTokens (server, ".", {});

    if (mine.size() != 3 || theirs.size() != 3)
        return false;

    for (int i = 0; i < 3; ++i)
    {
        // Leading digits only, as a C reader of numbers takes them, leading zeros and all; a part
        // past what an int holds is no version of ours.
        constexpr juce::int64 largest = std::numeric_limits<int>::max();
        const auto a = olvane::services::LeadingDigitsValue (mine[i], largest);
        const auto b = olvane::services::LeadingDigitsValue (theirs[i], largest);

        if (! a.has_value() || ! b.has_value())
            return false;

        if (*a != *b)
            return *b > *a;
    }

    return false;
}

bool SoftwareUpdater::IsNewerVersionAvailable() const
{
    ProductRecord record;

    if (installerProductID.isEmpty() || catalog().FindProduct (installerProductID, record) < 0)
        return false;

    if (record.release_build.isEmpty())
        return false;

    // Without preferences the running version is empty, which splits into no parts, so the
    // comparison answers false.
    const auto running = softwareupdater::runningVersion();
    juce::Logger::writeToLog ("Current version = " + running + " Server version = " + record.release_build);
    return IsNewerVersion (running, record.release_build);
}

bool SoftwareUpdater::CheckDownloadedUpdate()
{
    ProductRecord record;

    if (installerProductID.isEmpty() || catalog().FindProduct (installerProductID, record) < 0)
        return false;

    // Only an absolute path names a file of ours; anything else is treated as no file.
    const juce::File installer = juce::File::isAbsolutePath (record.filePath) ? juce::File (record.filePath) : juce::File();

    if (! IsNewerVersionAvailable())
    {
        // Writes only when there is something to tidy. Afterwards the path is empty and both
        // revision numbers agree, so the next call leaves the catalog alone.
        if (record.filePath.isNotEmpty() || record.revisionNumber != record.revisionNumberOnServer)
        {
            juce::Logger::writeToLog ("Clearing filepath and deleting file (if there) for old installer");

            if (installer != juce::File())
                installer.deleteFile();

            record.filePath.clear();
            record.revisionNumber = record.revisionNumberOnServer;
            catalog().AddOrUpdateProduct (record);
        }

        return false;
    }

    // Equal revision numbers mean the recorded download is of the server's revision; the answer
    // then depends only on whether the file is still there, and the record stays as it is.
    if (record.revisionNumber == record.revisionNumberOnServer)
    {
        if (record.filePath.isNotEmpty() && installer.existsAsFile())
        {
            juce::Logger::writeToLog ("An update was found on the hard drive.");
            return true;
        }

        return false;
    }

    juce::Logger::writeToLog ("Revision available...deleting old installer if there...");

    if (installer != juce::File())
        installer.deleteFile();

    // revisionNumber is left behind on purpose of the test above: with 4 here and 5 on the server,
    // the path is cleared but 4 stays, so the record still counts as outdated.
    record.filePath.clear();
    catalog().AddOrUpdateProduct (record);
    return false;
}

bool SoftwareUpdater::IsDownloadedUpdateReady() const
{
    ProductRecord record;

    if (installerProductID.isEmpty() || catalog().FindProduct (installerProductID, record) < 0)
        return false;

    // The path is tested before a juce::File is made from it, since that constructor expects an
    // absolute path. The version check comes last because it searches the catalog again and writes
    // to the log.
    return record.revisionNumber == record.revisionNumberOnServer && juce::File::isAbsolutePath (record.filePath)
        && juce::File (record.filePath).existsAsFile() && IsNewerVersionAvailable();
}

juce::String SoftwareUpdater::GetDownloadPageAddress() const
{
    ProductRecord record;
    const auto ownId = ZTPrefs::GetUserCount() > 0 ? ZTPrefs::getInstance()->GetProductID() : juce::String();

    if (ownId.isNotEmpty() && catalog().FindProduct (ownId, record) >= 0 && record.downloadURL.isNotEmpty())
        return record.downloadURL;

    const auto shortName = ZTPrefs::GetUserCount() > 0 ? ZTPrefs::getInstance()->GetShortProductName() : juce::String();
    // A short name of "My Synth" gives "/products/my-synth/download" after the maker's site.
    return StoreConfig::GetMakerWebSiteUrl() + "/products/" + shortName.replace (" ", "-").toLowerCase() + "/download";
}

void SoftwareUpdater::OpenDownloadPage() const
{
    // The address may come from the server: only a web address is handed to the browser.
    olvane::platform::openWebAddress (GetDownloadPageAddress());
}

bool SoftwareUpdater::IsDownloading() const
{
    return installerProductID.isNotEmpty() && ZTInternet::getInstance()->IsDownloadingProduct (installerProductID);
}

int SoftwareUpdater::GetDownloadProgress() const
{
    // 0 stands both for no download and for one that has just begun; IsDownloading tells them
    // apart.
    return IsDownloading() ? ZTInternet::getInstance()->GetDownloadProgress (installerProductID) : 0;
}

bool SoftwareUpdater::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    // Only remembers the yes for IsInstallRequested; no install starts here, and nothing in this
    // class sets the flag back.
    if (dialogId == "update" && result == SafeMsgDialog::yesResult)
        installRequested = true;

    return true;
}

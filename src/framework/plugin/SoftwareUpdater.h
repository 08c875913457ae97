#pragma once

#include "dialogs/SafeDialogListener.h"

#include <juce_events/juce_events.h>

class Catalog;
class GuiManager;
class ZTCore;

/** Tells whether the store offers a newer build of this program's installer than the one that
    runs, keeps the catalog's record of that installer tidy, and opens the program's download
    page. It works on the store client's local catalog only: it sends no request and shows no
    dialog of its own, so the window may ask it whenever it decides about an update prompt.

    Message thread only; the catalog guards its records with its own lock. */
class SoftwareUpdater : public SafeDialogListener,
                        public juce::ActionBroadcaster
{
public:
    /** The catalog is the store client's unless one is given. */
    SoftwareUpdater (ZTCore* core, GuiManager* gui, Catalog* catalogToUse = nullptr);
    ~SoftwareUpdater() override;

    /** True when the catalog's installer record names a newer release than the running version. */
    bool IsNewerVersionAvailable() const;

    /** Deletes an installer download that is not of the newest build and clears its record;
        true when the newest installer already lies on disk. */
    bool CheckDownloadedUpdate();

    /** What CheckDownloadedUpdate answers, without tidying: reads the record and writes nothing,
        so a caller that asks while the installer downloads never undoes the download's writes. */
    bool IsDownloadedUpdateReady() const;

    /** Opens the program's download page: its catalog record's download address, else the
        maker's site + "/products/<short-name>/download". */
    void OpenDownloadPage() const;

    /** The address OpenDownloadPage opens. */
    juce::String GetDownloadPageAddress() const;

    bool IsDownloading() const;
    int GetDownloadProgress() const;

    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;

    /** Compares two "a.b.c" versions by their numbers; anything but exactly three parts on either
        side is never newer. A part counts by its leading digits ("0b" is 0, "007" is 7); a part
        beyond an int makes the server's version never newer. */
    static bool IsNewerVersion (const juce::String& running, const juce::String& server);

    /** The installer product id of this operating system, read once from the preferences. */
    const juce::String installerProductID;

    bool IsInstallRequested() const noexcept { return installRequested; }

private:
    Catalog& catalog() const;

    ZTCore* core;
    GuiManager* gui;
    Catalog* ownCatalog;
    bool installRequested = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SoftwareUpdater)
    JUCE_DECLARE_NON_COPYABLE (SoftwareUpdater)
};

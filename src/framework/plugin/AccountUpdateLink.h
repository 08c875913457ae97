#pragma once

#include <juce_events/juce_events.h>

/** What the Account page asks of the framework's software updater. The updater implements it
    (or an adapter around it does); the page holds it weakly, since the updater may go while the
    page shows. Its broadcaster, when it has one, tells the page "update_downloaded".

    Message thread only. */
class AccountUpdateLink
{
public:
    virtual ~AccountUpdateLink() = default;

    /** The store product id of the framework's installer. */
    virtual juce::String GetInstallerProductID() = 0;

    /** A downloaded installer of the newest build waits to be run. Reads the installer's record
        and changes nothing: the store's download worker writes that record while the page asks. */
    virtual bool IsDownloadedUpdateReady() = 0;

    /** The store offers a newer framework than this one. */
    virtual bool IsNewerVersionAvailable() = 0;

    virtual juce::ActionBroadcaster* GetBroadcaster()       { return nullptr; }

    JUCE_DECLARE_WEAK_REFERENCEABLE (AccountUpdateLink)
};

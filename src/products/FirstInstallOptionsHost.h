#pragma once

class ProductsManager;

/** Asks the user for the install options before the first install. The dialogs implement it and
    the application registers it with the products manager; without one the manager starts the
    queued work at once.

    Called on the message thread. The dialog's Continue marks the options as chosen and calls
    ProductsManager::ShowFirstInstallOptionsIfNeeded again; its Cancel calls
    ProductsManager::StopAllActions. */
class FirstInstallOptionsHost
{
public:
    virtual ~FirstInstallOptionsHost() = default;

    /** Shows the options dialog (a new one, replacing any earlier) over the first top-level
        window, or over none. */
    virtual void ShowFirstInstallOptions (ProductsManager& manager) = 0;
};

/*
 * Turns the text of a broadcast message into the one reaction the main component should have to
 * it. GetHubEvents holds the rows and FindHubReaction walks them from the top, so the order of the
 * rows is part of the behaviour. The table is constant once built, and a lookup keeps no state
 * between calls.
 */
#include "app/EventTable.h"

const std::array<HubEvent, 31>& GetHubEvents()
{
    using R = HubReaction;

    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The 31 has to follow the number of rows, here and in the header: a missing row would
    // leave an entry with a null text, and an extra one does not compile. Exact matching keeps
    // "notifications_received" apart from "no_notifications_received", which contains it.
    static const std::array<HubEvent, 31> table {{
        { "full_user_catalog_received",                          false, R::fullCatalogReceived },
        { "full_user_view_received",                             false, R::fullUserViewReceived },
        { "PM_DM_READY_TO_INSTALL",                              false, R::updateQuestion },
        { "catalog_read_from_disk",                              false, R::catalogReadFromDisk },
        { "PM_DONE_INSTALLING",                                  false, R::refreshViews },
        { "PM_STARTING_INSTALLATION_OR_UNINSTALLATION",          false, R::refreshViews },
        { "PM_PLEASE_UPDATE_THE_MOTHERFUCKING_VIEW_EXCUSE_MOI",  false, R::refreshViews },
        { "Installing_",                                         true,  R::refreshViews },
        { "CP_Waiting_To_Download_",                             true,  R::refreshViews },
        { "CP_Downloading_",                                     true,  R::refreshViews },
        { "CP_Downloaded_",                                      true,  R::refreshViews },
        { "Installed_",                                          true,  R::refreshViews },
        { "PM_PRODUCT_VIEW_CHANGED",                             false, R::productViewChanged },
        { "PM_SEARCH_CHANGED",                                   false, R::searchChanged },
        { "PM_ACTION_QUEUE_CHANGED",                             false, R::actionQueueChanged },
        { "logging_in",                                          false, R::loggingIn },
        { "verifying_login",                                     false, R::loggingIn },
        { "login_failed",                                        false, R::loginFailed },
        { "user_getProducts_fail",                               false, R::libraryFetchFailed },
        { "user_getProducts",                                    false, R::libraryFetchStarted },
        { "logged_in",                                           false, R::loggedIn },
        { "BANNER_CLOSE",                                        false, R::bannerClose },
        { "PM_PREFERENCES_UPDATED",                              false, R::preferencesUpdated },
        { "notifications_received",                              false, R::notificationsReceived },
        { "no_notifications_received",                           false, R::noNotificationsReceived },
        { "cart_contents",                                       false, R::cartContents },
        { "PM_FINISHED_ALL_MY_PRODUCT_SCAN",                     false, R::productScanFinished },
        { "PM_LIBRARY_UPDATED",                                  false, R::libraryUpdated },
        { "Uninstall_Failed_",                                   true,  R::uninstallFailed },
        { "Install_Failed_",                                     true,  R::installFailed },
        { "CP_DownloadedFail_",                                  true,  R::downloadFailed },
    }};

    return table;
}

HubReaction FindHubReaction (const juce::String& message)
{
    // Both comparisons are case-sensitive. "CP_DownloadedFail_42" passes the "CP_Downloaded_" row,
    // because an F and not an underscore follows "Downloaded", and ends at the last row as
    // downloadFailed. "Uninstall_Failed_42" does not contain "Install_Failed_", because its i is
    // small. An empty message matches no row.
    for (auto& row : GetHubEvents())
        if (row.matchAnywhere ? message.contains (row.text) : message == row.text)
            return row.reaction;

    return HubReaction::none;
}

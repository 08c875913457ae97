/*
 * Feeds event messages to FindHubReaction one at a time and compares the reaction each gets with
 * the expected one, with no window or store running. A failed comparison prints its message and
 * the loop goes on, so one run reports every wrong row.
 */
#include "app/EventTable.h"

#include <gtest/gtest.h>

// Near-identical messages sit together because they catch a match that is too loose:
// "PM_DONE_INSTALLING" refreshes the views, but one more underscore must give none.
TEST (EventTable, TheFirstMatchingRowWinsAndFixedEventsMatchWhole)
{
    using R = HubReaction;
    struct Case { const char* message; R reaction; };

    // "CP_DownloadedFail_5001" also begins with "CP_Downloaded", so a lookup that tried the
    // shorter text first would answer refreshViews. "user_getProducts_success" must give none
    // although "user_getProducts" reacts, and "installed_5001" shows that case counts.
    for (auto c : { Case { "full_user_catalog_received", R::fullCatalogReceived },
                    Case { "full_catalog_received", R::none },
                    Case { "catalog_read_from_disk", R::catalogReadFromDisk },
                    Case { "PM_DONE_INSTALLING", R::refreshViews },
                    Case { "PM_DONE_INSTALLING_", R::none },
                    Case { "Installing_5001", R::refreshViews },
                    Case { "Installed_5001", R::refreshViews },
                    Case { "CP_Downloaded_5001", R::refreshViews },
                    Case { "CP_DownloadedFail_5001", R::downloadFailed },     // not a finished download
                    Case { "Install_Failed_5001", R::installFailed },
                    Case { "Uninstall_Failed_5001", R::uninstallFailed },     // not an install failure
                    Case { "logging_in", R::loggingIn },
                    Case { "verifying_login", R::loggingIn },
                    Case { "logged_in", R::loggedIn },
                    Case { "login_failed", R::loginFailed },
                    Case { "user_getProducts_fail", R::libraryFetchFailed },
                    Case { "user_getProducts", R::libraryFetchStarted },
                    Case { "user_getProducts_success", R::none },
                    Case { "notifications_received", R::notificationsReceived },
                    Case { "no_notifications_received", R::noNotificationsReceived },
                    Case { "BANNER_CLOSE", R::bannerClose },
                    Case { "cart_contents", R::cartContents },
                    Case { "PM_FINISHED_ALL_MY_PRODUCT_SCAN", R::productScanFinished },
                    Case { "PM_LIBRARY_UPDATED", R::libraryUpdated },
                    Case { "PM_DM_READY_TO_INSTALL", R::updateQuestion },
                    Case { "", R::none },
                    Case { "installed_5001", R::none } })
        EXPECT_EQ (FindHubReaction (c.message), c.reaction) << c.message;
}

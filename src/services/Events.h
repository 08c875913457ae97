#pragma once

/*  The event vocabulary.

    Components tell each other what happened through short texts sent with
    juce::ActionBroadcaster::sendActionMessage; listeners get them on the message thread. Fixed
    events are the whole text. Per-item events are a prefix followed directly by an ID in decimal
    (a product, image or sound ID, or for orders the ordered product IDs joined with ","); the ID is
    read back with IntValueAsString. Events carry nothing else: after one, the receiver reads the
    sender's state.

    The texts are case-sensitive and compared exactly, spaces included.
*/
namespace Events
{
// Store client: sign-in
inline constexpr const char* loggingIn              = "logging_in";
inline constexpr const char* verifyingLogin         = "verifying_login";
inline constexpr const char* loggedIn               = "logged_in";
inline constexpr const char* loginFailed            = "login_failed";
inline constexpr const char* noInternet             = "no_internet";

// Store client: user info, catalog, library and store view
inline constexpr const char* refreshingFromServer   = "refreshing_from_server";
inline constexpr const char* gotUserInfo            = "got_user_info";
inline constexpr const char* catalogGetInfo         = "catalog_getInfo";
inline constexpr const char* catalogGetInfoSuccess  = "catalog_getInfo_success";
inline constexpr const char* catalogGetInfoFail     = "catalog_getInfo_fail";
inline constexpr const char* userGetProducts        = "user_getProducts";
inline constexpr const char* userGetProductsSuccess = "user_getProducts_success";
inline constexpr const char* userGetProductsFail    = "user_getProducts_fail";
inline constexpr const char* userStoreViewGetInfo   = "userStoreView_getInfo";
inline constexpr const char* userGetStoreViewSuccess = "user_getStoreView_success";
inline constexpr const char* userGetStoreViewFail   = "user_getStoreView_fail";

// Store client: cart, orders and reviews
inline constexpr const char* cartContents           = "cart_contents";
inline constexpr const char* cartPriceUpdated       = "cart_price_updated";
inline constexpr const char* cartFail               = "cart_fail";
inline constexpr const char* buyingProductPrefix    = "buying_Product_";
inline constexpr const char* boughtProductPrefix    = "bought_Product_";
inline constexpr const char* failedToBuyProductPrefix = "failed_To_Buy_Product_";
inline constexpr const char* reviewProductPrefix    = "review_Product_";

// Store client: downloads
inline constexpr const char* preparingModulesPrefix = "preparing_Modules_";
inline constexpr const char* downloadStartedFilePrefix = "download_started_file_";
inline constexpr const char* downloadFailedFilePrefix  = "download_failed_file_";
inline constexpr const char* downloadingItem        = "downloading_item";
inline constexpr const char* done                   = "done";
inline constexpr const char* allProductDownloadsDone = "all_product_downloads_done";
inline constexpr const char* downloadingImage       = "downloading_image";
inline constexpr const char* downloadingSound       = "downloading_sound";
inline constexpr const char* downloadedImagePrefix  = "downloaded_image_";
inline constexpr const char* downloadedSoundPrefix  = "downloaded_sound_";
inline constexpr const char* downloadedFilePrefix   = "downloaded_file_";
inline constexpr const char* downloadNotStoredFilePrefix = "download_not_stored_file_";   // arrived whole, refused by the catalog
inline constexpr const char* productSavedPrefix     = "product_saved_";

// Store client: publishing and notifications
inline constexpr const char* publishStart           = "publish_start";
inline constexpr const char* publishSuccess         = "publish_success";
inline constexpr const char* publishFailed          = "publish_failed";
inline constexpr const char* notificationsReceived  = "notifications_received";
inline constexpr const char* noNotificationsReceived = "no_notifications_received";
inline constexpr const char* notificationsFail      = "notifications_fail";

// Catalog
inline constexpr const char* catalogReceived        = "catalog_received";
inline constexpr const char* fullCatalogReceived    = "full_catalog_received";
inline constexpr const char* userViewReceived       = "user_view_received";
inline constexpr const char* fullUserViewReceived   = "full_user_view_received";
inline constexpr const char* fullUserCatalogReceived = "full_user_catalog_received";
inline constexpr const char* catalogAndLibraryReceived = "catalog_and_library_received";
inline constexpr const char* catalogReady           = "catalog_ready";
inline constexpr const char* catalogReadFromDisk    = "catalog_read_from_disk";
inline constexpr const char* pluginDownloaded       = "plugin_downloaded";
inline constexpr const char* pluginUpdated          = "plugin_updated";
inline constexpr const char* installerDownloaded    = "installer_downloaded";

// Application core
inline constexpr const char* showingModalDialog     = "Showing_Modal_Dialog";
inline constexpr const char* closingModalDialog     = "Closing Modal Dialog";
inline constexpr const char* prefsChanged           = "Prefs_Changed";

// Preset database: the collections or favourites changed as a whole; the recent list grew
inline constexpr const char* pdbUpdateEverything    = "pdb_update_everything";
inline constexpr const char* pdbUpdateRecent        = "pdb_update_recent";

// Module sounds: a sound was handed to its instance's mixer, or taken out of it
inline constexpr const char* soundPlayed            = "sound_played";
inline constexpr const char* soundStopped           = "sound_stopped";

// Products manager, banner and preferences dialog
inline constexpr const char* pmDmReadyToInstall     = "PM_DM_READY_TO_INSTALL";
inline constexpr const char* pmDoneInstalling       = "PM_DONE_INSTALLING";
inline constexpr const char* pmStartingInstallationOrUninstallation = "PM_STARTING_INSTALLATION_OR_UNINSTALLATION";
inline constexpr const char* pmUpdateTheView        = "PM_PLEASE_UPDATE_THE_MOTHERFUCKING_VIEW_EXCUSE_MOI";
inline constexpr const char* pmProductViewChanged   = "PM_PRODUCT_VIEW_CHANGED";
inline constexpr const char* pmSearchChanged        = "PM_SEARCH_CHANGED";
inline constexpr const char* pmActionQueueChanged   = "PM_ACTION_QUEUE_CHANGED";
inline constexpr const char* pmFinishedAllMyProductScan = "PM_FINISHED_ALL_MY_PRODUCT_SCAN";
inline constexpr const char* pmPreferencesUpdated   = "PM_PREFERENCES_UPDATED";
inline constexpr const char* bannerClose            = "BANNER_CLOSE";

// Products, passed on by the products manager; each is followed by the product ID
inline constexpr const char* installingPrefix       = "Installing_";
inline constexpr const char* installedPrefix        = "Installed_";
inline constexpr const char* installFailedPrefix    = "Install_Failed_";
inline constexpr const char* uninstallFailedPrefix  = "Uninstall_Failed_";
inline constexpr const char* cpWaitingToDownloadPrefix = "CP_Waiting_To_Download_";
inline constexpr const char* cpDownloadingPrefix    = "CP_Downloading_";
inline constexpr const char* cpDownloadedPrefix     = "CP_Downloaded_";
inline constexpr const char* cpDownloadedFailPrefix = "CP_DownloadedFail_";
} // namespace Events

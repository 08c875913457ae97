#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** What the main component does with one event of the store client, its catalog, the products
    manager or the banner. Several events share a reaction. */
enum class HubReaction
{
    none,                       ///< not one of ours: ignored
    fullCatalogReceived,
    fullUserViewReceived,
    updateQuestion,
    catalogReadFromDisk,
    refreshViews,               ///< list toolbar, list, then scroll to the active product
    productViewChanged,
    searchChanged,
    actionQueueChanged,
    loggingIn,                  ///< also "verifying_login"
    loginFailed,
    libraryFetchFailed,         ///< the library did not arrive: no list comes, so the start-up scene goes
    libraryFetchStarted,
    loggedIn,
    bannerClose,
    preferencesUpdated,
    notificationsReceived,
    noNotificationsReceived,
    cartContents,
    productScanFinished,
    libraryUpdated,             ///< a library update in slices has ended: list, sales button, toolbar
    uninstallFailed,
    installFailed,
    downloadFailed
};

/** One row of the main component's event table: fixed events match the whole message, per-product
    events (which end in a product id) match anywhere in it. */
struct HubEvent
{
    const char* text;
    bool matchAnywhere;
    HubReaction reaction;
};

/** The table in the order it is tried; the first row that matches wins. The order matters where
    one event's text lies inside another's. */
const std::array<HubEvent, 31>& GetHubEvents();

/** The reaction of the first row that matches the message; none when no row does. */
HubReaction FindHubReaction (const juce::String& message);

#pragma once

#include <juce_core/juce_core.h>

/** A manufacturer linked to the signed-in account. */
struct ManufacturerInfo
{
    juce::String id, name, slug, website;
};

/** The account data of GET "/api/me". */
struct UserInfo
{
    bool loaded = false;
    juce::String id, name, email, username;
    juce::StringArray roles;
    bool allowNotifications = true;
    juce::Array<ManufacturerInfo> manufacturers;
};

/** One unread notification of the store. */
struct ServerNotification
{
    juce::String id, title, description, image_id, image_url, link, manufacturer_id, product_id;
    bool has_read = false;
};

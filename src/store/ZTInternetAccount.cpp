// The account's own data ("/api/me"), its notification setting, and the user's notifications.
#include "services/Events.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

namespace
{
/** The preferences' options while the preferences are in use; the notification setting is
    reconciled with them only then. */
ZTPrefsOptions* optionsInUse()
{
    return ZTPrefs::GetUserCount() > 0 ? ZTPrefs::GetInterfaceOptions() : nullptr;
}

// A missing key and a JSON null both give an empty string. Other values come back as text, so an
// ID sent as the number 42 reads as "42".
juce::String textOf (const juce::var& object, const char* key)
{
    auto value = object.getProperty (key, {});
    return value.isVoid() ? juce::String() : value.toString();
}

} // namespace

//==============================================================================
void ZTInternet::RequestUserInfo (juce::Component::SafePointer<juce::Component> newParent)
{
    auto kept = resolveParent (newParent);

    {
        const juce::ScopedLock sl (lock);

        // While an earlier request is still under way nothing is asked and the refreshing message
        // below is not sent either.
        if (account.accessToken.isEmpty() || ! userInfoRequest.isIdle())
            return;

        ask (userInfoRequest, juce::URL (getServerUrl() + "/api/me"), false, jsonHeadersWithToken(), kept);
    }

    sendActionMessage (Events::refreshingFromServer);
}

// Sends the wish to the server unless it already matches what the server last reported. On the
// sending path the preferences' localWantsNotifications is not written here, yet
// ReconcileNotificationSetting compares and re-sends that field, so the caller must have stored
// the wish there.
void ZTInternet::UpdateShowNotifications (bool show)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* prefs = optionsInUse();
    auto awaiting = prefs != nullptr && prefs->awaitingMessageFromServer;

    const juce::ScopedLock sl (lock);

    // Matching the last known value is not enough while an answer is awaited. If the server said
    // true, the user turns the setting off and then on again before the reply, show equals the old
    // value, but the "off" is already on its way and the "on" must follow it.
    if (show == userInfo.allowNotifications && ! awaiting)
    {
        if (prefs != nullptr)
            prefs->localWantsNotifications = show;

        return;
    }

    // Set before the token check, so a wish made without a token is remembered: the next user info
    // that disagrees with it makes ReconcileNotificationSetting send it.
    if (prefs != nullptr)
        prefs->awaitingMessageFromServer = true;

    juce::Logger::writeToLog ("Update Show Notifications to -> " + juce::String (show ? 1 : 0));

    if (account.accessToken.isEmpty())
        return;

    // The account request and the settings POST share this one request, so a change cannot be
    // asked for while either is under way.
    if (! userInfoRequest.isIdle())
    {
        // The reply being handled may be the very one that disagreed; send once it is done.
        notificationChangePending = true;
        return;
    }

    notificationChangePending = false;
    auto body = juce::String ("{\"notifications\": ") + (show ? "true" : "false") + "}";
    // The reply to this POST goes through Thread_Handle_UserInfo like that of "/api/me", and is
    // parsed as user info in the same way.
    ask (userInfoRequest, juce::URL (getServerUrl() + "/api/me/settings").withPOSTData (body),
                             true, jsonHeadersWithToken(), parent);
}

// Works in steps over several passes of the client's thread: one pass opens the request, a later
// one takes the reply, and a pass that finds no reply returns at once.
void ZTInternet::Thread_Handle_UserInfo()
{
    if (stateOf (userInfoRequest) == ServerRequest::asked)
    {
        if (openRequest (userInfoRequest, "Get User Info") == OpenResult::failed)
        {
            juce::Logger::writeToLog ("Bad request for Get User Info -> Possibly bad access token or no internet");
            runNextAction();   // the rest of the start-up does not depend on the account's data
        }

        return;
    }

    auto reply = takeReply (userInfoRequest);

    if (! reply)
        return;

    juce::Logger::writeToLog ("Get User info Status Code = " + juce::String (reply->status));
    // Read before the lock is taken, so that a slow server does not block callers such as
    // GetUserInfo. The request may be asked anew during the read, hence the isCurrent check once
    // the lock is held.
    readBody (*reply);
    juce::Logger::writeToLog (reply->text);

    const juce::ScopedLock sl (lock);

    if (! isCurrent (userInfoRequest, *reply))
        return;

    finishRequest (userInfoRequest);
    userInfoRequest.reply = reply->json;

    // With another status, or a body that is not a JSON object, the user info held so far stays
    // unchanged.
    if (reply->status == 200 && reply->isJsonObject())
    {
        ParseUserInfo (reply->json);
        queueEvent (Events::gotUserInfo);
    }
    else
    {
        userInfoRequest.setErrorFromReply();
    }

    if (reply->status == 401)
        handleAuthorisationFailure (reply->parent);
    else
        runNextAction();

    // The preferences belong to the message thread: the reply is reconciled with them there.
    if (userInfoToReconcile || notificationChangePending)
        triggerAsyncUpdate();
}

// Settles who wins after a reply. If the user's change is awaited and the server says otherwise,
// the wish is sent again: wish false, reply true, so false goes out. If nothing is awaited, the
// server's value overwrites the local one. When both agree, the wait ends.
void ZTInternet::ReconcileNotificationSetting()
{
    JUCE_ASSERT_MESSAGE_THREAD

    bool allowed = true, parsed = false, changePending = false;

    {
        const juce::ScopedLock sl (lock);
        allowed = userInfo.allowNotifications;
        // Taking the flag and clearing it in one step under the lock means a parsed reply is
        // reconciled once, even if this method runs again.
        parsed = std::exchange (userInfoToReconcile, false);
        // While the request is busy the pending flag stays set, and Thread_Handle_UserInfo
        // triggers another update after the reply.
        changePending = notificationChangePending && userInfoRequest.isIdle();
    }

    if (! parsed && ! changePending)
        return;

    auto* prefs = optionsInUse();

    if (prefs == nullptr)
        return;

    if (parsed)
    {
        if (prefs->awaitingMessageFromServer && allowed != prefs->localWantsNotifications)
        {
            // UpdateShowNotifications sends the wish again, and with it whatever change was pending.
            UpdateShowNotifications (prefs->localWantsNotifications);
            return;
        }

        prefs->awaitingMessageFromServer = false;
        prefs->localWantsNotifications = allowed;
    }

    if (changePending)
        UpdateShowNotifications (prefs->localWantsNotifications);
}

void ZTInternet::ParseUserInfo (const juce::var& reply)
{
    auto data = reply.getProperty ("data", {});

    // Thread_Handle_UserInfo already holds this lock when it calls here; JUCE's CriticalSection
    // may be entered again by the same thread.
    const juce::ScopedLock sl (lock);
    userInfo.id = textOf (data, "id");
    userInfo.name = textOf (data, "name");
    userInfo.email = textOf (data, "email");
    userInfo.username = textOf (data, "username");
    // A reply without the field counts as allowed, whereas an explicit null converts to false.
    userInfo.allowNotifications = data.hasProperty ("allow_notifications") ? (bool) data["allow_notifications"] : true;

    // Only a flag is set, because this runs on the client's thread and the preferences must not be
    // touched from it.
    userInfoToReconcile = true;

    userInfo.roles.clear();
    // getArray gives null for a missing or differently typed value, which leaves the list empty.
    if (auto* roles = data["roles"].getArray())
        for (auto& role : *roles)
            userInfo.roles.add (role.toString());

    userInfo.manufacturers.clear();
    if (auto* makers = data["manufacturers"].getArray())
        for (auto& maker : *makers)
            userInfo.manufacturers.add ({ textOf (maker, "id"), textOf (maker, "name"),
                                          textOf (maker, "slug"), textOf (maker, "website") });

    userInfo.loaded = true;
}

UserInfo ZTInternet::GetUserInfo() const
{
    const juce::ScopedLock sl (lock);
    // The caller gets a copy, which stays consistent while a later reply replaces the original.
    return userInfo;
}

bool ZTInternet::IsUserInfoLoaded() const
{
    const juce::ScopedLock sl (lock);
    return userInfo.loaded;
}

// The name must match exactly, including case. The first match is copied out; without one, result
// is left untouched.
bool ZTInternet::GetManufacturerInfo (const juce::String& name, ManufacturerInfo& result) const
{
    const juce::ScopedLock sl (lock);

    for (auto& maker : userInfo.manufacturers)
    {
        if (maker.name == name)
        {
            result = maker;
            return true;
        }
    }

    return false;
}

//==============================================================================
void ZTInternet::RequestNotifications()
{
    const juce::ScopedLock sl (lock);

    if (account.accessToken.isEmpty())
        return;

    // There is no idle check here: asking again replaces an earlier request, whose late reply then
    // fails isCurrent and is dropped.
    ask (getNotificationsRequest, juce::URL (getServerUrl() + "/api/notifications?has_read=false"),
                                     false, jsonHeadersWithToken(), parent);
}

void ZTInternet::MarkNotificationSeen (const juce::String& id)
{
    const juce::ScopedLock sl (lock);

    auto index = -1;
    for (int i = 0; i < notifications.size(); ++i)
    {
        if (notifications.getReference (i).id == id)
        {
            index = i;
            break;
        }
    }

    // An unknown ID ends here, and so does a second call for the same notification, since the
    // first removed it. No further POST is sent.
    if (index < 0 || notifications.getReference (index).has_read)
        return;

    notifications.getReference (index).has_read = true;
    // Removed without waiting for the server. A failed POST does not put it back, but the next
    // fetch does if the server still lists it as unread.
    notifications.remove (index);

    if (account.accessToken.isEmpty())
        return;

    // The body is empty, but it is a POST all the same.
    auto url = juce::URL (getServerUrl() + "/api/notifications/" + juce::URL::addEscapeChars (id, true) + "/read")
                   .withPOSTData (juce::MemoryBlock());
    ask (seenNotificationRequest, url, true, jsonHeadersWithToken(), parent);
}

juce::Array<ServerNotification> ZTInternet::GetNotifications() const
{
    const juce::ScopedLock sl (lock);
    return notifications;
}

// Serves two independent requests in one pass, the "seen" POST first and then the list. The first
// part does not return early, so the list gets its turn either way.
void ZTInternet::Thread_Handle_Notifications()
{
    if (stateOf (seenNotificationRequest) == ServerRequest::asked)
    {
        if (openRequest (seenNotificationRequest, "Seen Notification API") == OpenResult::failed)
            juce::Logger::writeToLog ("Bad request for seenNotificationRequest Thread_Handle_Notifications -> Possibly bad access token or no internet");
    }
    else if (auto reply = takeReply (seenNotificationRequest))
    {
        juce::Logger::writeToLog ("RequestSeen Notification API Result Code = " + juce::String (reply->status));

        const juce::ScopedLock sl (lock);

        // The body is not read, as the local list was updated when the POST was asked for. Of the
        // statuses only 401 has an effect.
        if (isCurrent (seenNotificationRequest, *reply))
        {
            finishRequest (seenNotificationRequest);

            if (reply->status == 401)
                handleAuthorisationFailure (reply->parent);
        }
    }

    if (stateOf (getNotificationsRequest) == ServerRequest::asked)
    {
        if (openRequest (getNotificationsRequest, "Get Notifications API") == OpenResult::failed)
        {
            juce::Logger::writeToLog ("Bad request for getNotificationsRequest Thread_Handle_Notifications -> Possibly bad access token or no internet");
            queueEvent (Events::notificationsFail);
        }
    }
    else if (auto reply = takeReply (getNotificationsRequest))
    {
        juce::Logger::writeToLog ("Get Notifications API Result Code = " + juce::String (reply->status));

        if (reply->status == 200)
            readBody (*reply);

        const juce::ScopedLock sl (lock);

        if (! isCurrent (getNotificationsRequest, *reply))
            return;

        finishRequest (getNotificationsRequest);
        getNotificationsRequest.reply = reply->json;

        if (reply->status == 401)
        {
            handleAuthorisationFailure (reply->parent);
        }
        else if (reply->status == 200 && reply->whole && reply->json.getProperty ("data", {}).isArray())
        {
            if (IsVerboseLogging())
                juce::Logger::writeToLog (reply->text);

            ParseNotifications (reply->json);
        }
        else
        {
            // Cut off, fallen silent, not the list, or another status.
            juce::Logger::writeToLog ("Get Notifications API: the reply could not be read as the notifications");
            // The notifications held so far are kept, since only a readable list reaches
            // ParseNotifications.
            queueEvent (Events::notificationsFail);
        }
    }
}

void ZTInternet::ParseNotifications (const juce::var& reply)
{
    // Without "data" the old list survives; with "data" that is not an array it is cleared and
    // reported as empty.
    if (! reply.isObject() || ! reply.hasProperty ("data"))
        return;

    const juce::ScopedLock sl (lock);
    notifications.clear();

    if (auto* items = reply["data"].getArray())
    {
        for (auto& item : *items)
        {
            if ((bool) item.getProperty ("has_read", false))
                continue;

            ServerNotification notification;
            notification.id = textOf (item, "id");
            notification.title = textOf (item, "title");
            notification.description = textOf (item, "description");
            notification.image_id = textOf (item, "image_id");
            notification.image_url = textOf (item, "image_url");
            // The maker's site stands in only when the key is absent. A link that is present but
            // null or empty stays empty, and the check below drops the notification.
            notification.link = item.hasProperty ("link") ? textOf (item, "link") : StoreConfig::GetMakerWebSiteUrl();
            notification.manufacturer_id = textOf (item, "manufacturer_id");
            notification.product_id = textOf (item, "product_id");

            // ID, image ID and link are required; a missing title or description does not keep an
            // item out.
            if (notification.id.isNotEmpty() && notification.image_id.isNotEmpty() && notification.link.isNotEmpty())
                notifications.add (notification);
        }
    }

    // Decided after filtering: of two items, one read and one without an image ID, none remains,
    // so listeners are told that there are no notifications.
    sendActionMessage (notifications.isEmpty() ? Events::noNotificationsReceived : Events::notificationsReceived);
}

// Signing in: the password login, the check of a stored token, and what follows a refused token.
#include "services/Events.h"
#include "store/ZTInternet.h"

namespace
{
// Signs a user in with two requests, a password login and a check of the stored token, and turns
// each outcome into session state and events. Login and VerifyAccessToken only hand a request to
// ask; the matching Thread_Handle method moves it on one step per call, first opening it, later
// taking its reply. A reply is applied under the lock, and only while it still belongs to the
// current request. A token refused with 401 goes through handleAuthorisationFailure to an async
// update, because the login window may only be opened on the message thread.
juce::String headerValues (const juce::StringPairArray& headers)
{
    return headers.getAllValues().joinIntoString (". ");
}

juce::String headerPairs (const juce::StringPairArray& headers)
{
    juce::StringArray pairs;

    for (auto& key : headers.getAllKeys())
        pairs.add (key + " = " + headers[key]);

    return pairs.joinIntoString (" ");
}
} // namespace

// Each field ends with the delimiter that introduces the next one, so addField needs no special
// first or last case. With formBoundary "X", the "os" field adds its Content-Disposition line, an
// empty line, "windows" and then "--X".
juce::String ZTInternet::buildLoginForm (const juce::String& userName, const juce::String& password) const
{
    const juce::String crlf ("\r\n");
    const juce::String delimiter = "--" + formBoundary + crlf;

    // The server's form parser expects two empty lines before the first delimiter and no closing
    // delimiter after the last field.
    juce::String body = crlf + crlf + delimiter;

    auto addField = [&] (const juce::String& name, const juce::String& value)
    {
        body << "Content-Disposition: form-data; name=\"" << name << "\"" << crlf << crlf
             << value << crlf << delimiter;
    };

    addField ("username", userName);
    addField ("password", password);
    addField ("machine_name", GetCleanComputerName());
    addField ("os", "windows");
    addField ("grant_type", "password");
    addField ("client_secret", clientSecret);
    addField ("client_id", clientId);
    addField ("scope", "*");
    return body;
}

void ZTInternet::Login (juce::Component::SafePointer<juce::Component> newParent,
                        const juce::String& userName, const juce::String& password)
{
    // One step: two callers racing here must not both send a login.
    if (loginInProgress.exchange (true))
        return;

    // Thread_Handle_Login later reads loggedIn to tell success from refusal, so a value left over
    // from an earlier session would make a refused login look accepted.
    loggedIn = false;
    auto kept = resolveParent (newParent);

    {
        // Stored before either path is chosen, since handleAsyncUpdate takes the window's parent
        // from here.
        const juce::ScopedLock sl (lock);
        loginRequest.parent = kept;
    }

    if (kept != nullptr && (userName.isEmpty() || password.isEmpty()))
    {
        // No request goes out on this path, so nothing else would release the flag and later calls
        // to Login would return at once.
        loginInProgress = false;

        // Off the message thread the window is left to handleAsyncUpdate. The exchange lets one
        // caller trigger the update while a window is already pending.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            ShowLoginWindow (kept, false);
        else if (! loginWindowPending.exchange (true))
            triggerAsyncUpdate();

        return;
    }

    juce::Logger::writeToLog ("Log In : " + userName);

    // Held until ask returns, so the stored name and password match the request that the handler
    // sees.
    const juce::ScopedLock sl (lock);
    loginUserName = userName;
    loginPassword = password;

    auto url = juce::URL (getServerUrl() + "/oauth/token").withPOSTData (buildLoginForm (userName, password));
    ask (loginRequest, url, true, formHeaders.replace (authCodePlaceholder, basicAuthCode), kept);
}

void ZTInternet::Thread_Handle_Login()
{
    auto state = stateOf (loginRequest);

    // An asked request is only opened in this pass. The reply is picked up by a later call, and a
    // pass without a reply changes nothing.
    if (state == ServerRequest::asked)
    {
        auto result = openRequest (loginRequest, {});

        if (result == OpenResult::failed)
        {
            const juce::ScopedLock sl (lock);
            loginInProgress = false;
            queueEvent (Events::noInternet);
            juce::Logger::writeToLog ("Login err status code: " + juce::String (loginRequest.statusCode));
            juce::Logger::writeToLog ("Login Check err response headers: " + headerPairs (loginRequest.responseHeaders));
        }
        else if (result == OpenResult::opened)
        {
            queueEvent (Events::loggingIn);
        }

        return;
    }

    auto reply = takeReply (loginRequest);

    if (! reply)
        return;

    auto status = reply->status;
    juce::Logger::writeToLog ("Login Status Code = " + juce::String (status));

    juce::String token;

    if (status == 200)
    {
        // Read before the lock is taken, so a slow server does not hold up other threads that need
        // the lock.
        readBody (*reply);
        token = reply->json.getProperty ("access_token", {}).toString();
    }

    const juce::ScopedLock sl (lock);

    // A new login asked meanwhile goes out on the next pass; this reply no longer counts.
    if (! isCurrent (loginRequest, *reply))
        return;

    loginRequest.reply = reply->json;

    // A reply that broke off or fell silent halfway is a lost connection, not a refusal: the
    // stored token stays, and the user hears that the store could not be reached.
    if (status == 200 && ! reply->whole)
    {
        juce::Logger::writeToLog ("Login reply was cut off or fell silent");
        queueEvent (Events::noInternet);
        finishRequest (loginRequest);
        loginPassword.clear();
        loginInProgress = false;
        return;
    }

    if (status == 200)
    {
        // A 200 reply without "access_token" stores an empty token and leaves loggedIn untouched,
        // so it is handled below as a failed login.
        account.accessToken = token;

        if (token.isNotEmpty())
        {
            // Name and password reach the account only once a token has arrived; a refused login
            // leaves the earlier ones in place.
            account.userName = loginUserName;
            account.password = loginPassword;
            accountDisplayName = loginUserName;
            loggedIn = true;
            tokenVerified = true;
            loginWindowPending = false;
        }
    }

    if (! loggedIn)
    {
        juce::Logger::writeToLog ("FAIL Login for User " + account.userName + " due to : "
                                  + headerValues (reply->headers));
        queueEvent (Events::loginFailed);
    }
    else
    {
        // The catalog's email marks whose products it holds. If it says "ann" and "bob" signs in,
        // downloads are cancelled and the last check goes back to the 1970 epoch; if "ann" signs
        // in again, all of that is kept.
        if (catalog.GetEmail() != account.userName)
        {
            juce::Logger::writeToLog ("New Login - cleared catalog of plugins");

            if (! allProductTypes)
                catalog.ClearProductsOfType ("plugins");

            CancelDownloads();
            catalog.SetEmail (account.userName);
            account.lastCatalogCheck = juce::Time();
        }

        queueEvent (Events::loggedIn);
        juce::Logger::writeToLog ("Logged in: User " + account.userName + " logged in!");
        Start (loginRequest.parent, fetchLibrary, fetchCatalog, false);
    }

    // Success and refusal both end here. The request is reset before loginInProgress is released,
    // so the next login starts from an idle request.
    loginRequest.state = ServerRequest::idle;
    loginRequest.stream.reset();
    loginPassword.clear();
    loginInProgress = false;
}

//==============================================================================
void ZTInternet::VerifyAccessToken()
{
    juce::Logger::writeToLog ("ZTInternet::VerifyAccessToken");

    const juce::ScopedLock sl (lock);
    // JSON::toString adds the quotes and escapes special characters, so a computer called STUDIO
    // gives {"machine_name": "STUDIO"}.
    auto body = "{\"machine_name\": " + juce::JSON::toString (GetCleanComputerName()) + "}";
    auto url = juce::URL (getServerUrl() + "/api/oauth/token/check").withPOSTData (body);
    ask (tokenCheckRequest, url, true, jsonHeadersWithToken(), parent);
}

void ZTInternet::Thread_Handle_TokenCheck()
{
    auto state = stateOf (tokenCheckRequest);

    if (state == ServerRequest::asked)
    {
        auto result = openRequest (tokenCheckRequest, {});

        // A failed connection says nothing about the token, so the token and loggedIn stay as they
        // are.
        if (result == OpenResult::failed)
        {
            const juce::ScopedLock sl (lock);
            queueEvent (Events::noInternet);
            juce::Logger::writeToLog ("Token Check err status code: " + juce::String (tokenCheckRequest.statusCode));
            juce::Logger::writeToLog ("Token Check err response headers: " + headerPairs (tokenCheckRequest.responseHeaders));
        }
        else if (result == OpenResult::opened)
        {
            queueEvent (Events::verifyingLogin);
        }

        return;
    }

    auto reply = takeReply (tokenCheckRequest);

    if (! reply)
        return;

    const juce::ScopedLock sl (lock);

    if (! isCurrent (tokenCheckRequest, *reply))
        return;

    auto status = reply->status;
    juce::Logger::writeToLog ("Check Token Status Code = " + juce::String (status));

    // Hand the request back before acting: the next action may start requests of its own.
    finishRequest (tokenCheckRequest);

    if (status == 200)
    {
        loggedIn = true;
        tokenVerified = true;
        catalog.SetEmail (account.userName);
        queueEvent (Events::loggedIn);
        juce::Logger::writeToLog ("Verified login for : User " + account.userName + " logged in!");
        runNextAction();
    }
    else if (status == 401)
    {
        juce::Logger::writeToLog ("FAIL to verify Login for User " + account.userName + " due to : "
                                  + headerValues (reply->headers));
        queueEvent (Events::loginFailed);
        CancelDownloads();

        if (! allProductTypes)
            catalog.ClearProductsOfType ("plugins");

        // With the email emptied, the next login differs from the catalog's owner and is treated
        // as a new user, even if the same person returns.
        catalog.SetEmail ({});
        handleAuthorisationFailure (reply->parent);
    }
    else
    {
        // Only 401 counts as a refusal. Any other status, such as 404, keeps the session and
        // continues with the next action, but queues no loggedIn event.
        loggedIn = true;
        tokenVerified = true;
        juce::Logger::writeToLog ("Going to next action...b/c we are on an old server.");
        runNextAction();
    }
}

//==============================================================================
void ZTInternet::handleAuthorisationFailure (juce::Component::SafePointer<juce::Component> newParent)
{
    // Thread_Handle_TokenCheck already holds this lock when it calls here; a juce::CriticalSection
    // can be taken again by the same thread.
    const juce::ScopedLock sl (lock);
    account.accessToken.clear();
    loggedIn = false;
    tokenVerified = false;

    auto kept = resolveParent (newParent);

    // Without a live parent no window is requested, though the session has still been cleared
    // above.
    if (kept != nullptr && ! loginWindowPending.exchange (true))
    {
        loginRequest.parent = kept;
        triggerAsyncUpdate();
    }
}

void ZTInternet::handleAsyncUpdate()
{
    ReconcileNotificationSetting();

    if (! loginWindowPending)
        return;

    juce::Component::SafePointer<juce::Component> target;

    {
        const juce::ScopedLock sl (lock);

        // The login's own parent wins and becomes the general one. If it has been deleted, its
        // SafePointer reads null and the general parent is used instead.
        if (loginRequest.parent != nullptr)
            parent = loginRequest.parent;
        else
            loginRequest.parent = parent;

        target = parent;
    }

    if (target != nullptr)
        ShowLoginWindow (target, false);

    // Cleared even when there was no target, so that a later failure can ask for a window again.
    loginWindowPending = false;
}

void ZTInternet::SetLoginWindowFactory (LoginWindowFactory factory)
{
    const juce::ScopedLock sl (lock);
    loginWindowFactory = std::move (factory);
}

// The window is created on first use and kept, so a factory set afterwards does not replace it.
// With force it is set up even for a signed-in user, but a window already showing is left alone,
// parent included.
void ZTInternet::ShowLoginWindow (juce::Component::SafePointer<juce::Component> newParent, bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (loginWindow == nullptr)
    {
        // Copied under the lock and called outside it, so the factory's own code does not run with
        // the lock held.
        LoginWindowFactory factory;

        {
            const juce::ScopedLock sl (lock);
            factory = loginWindowFactory;
        }

        if (factory == nullptr)
        {
            juce::Logger::writeToLog ("ZTInternet::ShowLoginWindow - no login window available");
            return;
        }

        loginWindow = factory();
    }

    if (loginWindow == nullptr || loginWindow->IsShowing())
        return;

    if (force || ! loggedIn)
    {
        {
            const juce::ScopedLock sl (lock);
            loginRequest.parent = newParent;
        }

        loginWindow->SetInstructions (newParent.getComponent());
    }
}

juce::String ZTInternet::GetProductPageURL()
{
    auto address = getServerUrl();

    // The product's own page is used only if the product is found and its url is filled in;
    // otherwise the server address is returned.
    ProductRecord record;
    if (catalog.FindProduct (ZTPrefs::getInstance()->GetProductID(), record) >= 0 && record.url.isNotEmpty())
        return record.url;

    return address;
}

// Publishing a module build: the product document, then the resource file, the two demo files
// when there are any, the Windows and the Mac file.
#include "services/Events.h"
#include "store/ZTInternet.h"

#include <utility>
#include <vector>

namespace
{
constexpr double progressPerStage = 0.16;

/** A JSON number as the server reads an ID: digits with an optional minus, no leading zero. */
bool isDecimalInteger (const juce::String& text)
{
    auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

    return digits.isNotEmpty()
        && digits.containsOnly ("0123456789")
        && (digits.length() == 1 || ! digits.startsWithChar ('0'));
}

juce::String quoted (const juce::String& text)
{
    return "\"" + juce::JSON::escapeString (text) + "\"";
}

/** The product document, one line in the server's own layout. */
juce::String productDocument (const PublishInfo& info)
{
    if (info.build <= 1)
        return "{\"name\": " + quoted (info.name)
             + ",\"manufacturer_id\": " + info.manufacturerID
             + ",\"build_comments\": " + quoted (info.buildComments)
             + ",\"api_version\": \"9\",\"product_type\": \"plugins\"}";

    return "{\"name\": " + quoted (info.name)
         + ",\"api_version\": \"9\",\"build_comments\": " + quoted (info.buildComments) + "}";
}

/** The files of a publishing in upload order, as (path, name on the server). Stage 1 is the
    product document; the file at index i goes up as stage i + 2. */
std::vector<std::pair<juce::String, juce::String>> publishUploads (const PublishInfo& info)
{
    std::vector<std::pair<juce::String, juce::String>> files { { info.resourceFile, "module.resource" } };

    if (info.hasDemo)
    {
        files.emplace_back (info.windowsDemoFile, "windows-demo.dll");
        files.emplace_back (info.macDemoFile, "mac-demo");
    }

    files.emplace_back (info.windowsFile, "windows.dll");
    files.emplace_back (info.macFile, "mac");
    return files;
}

// Four stages without demo files, six with them.
constexpr int lastPossibleStage = 6;
} // namespace

//==============================================================================
void ZTInternet::PublishProduct (juce::Component::SafePointer<juce::Component> requester, const PublishInfo& info)
{
    // The manufacturer goes into the document as a bare number: anything else would change the
    // document itself.
    if (info.build <= 1 && ! isDecimalInteger (info.manufacturerID))
    {
        {
            const juce::ScopedLock sl (lock);
            publishRequest.errorText = "Invalid manufacturer ID: " + info.manufacturerID.quoted();
        }

        juce::Logger::writeToLog ("Publish refused: the manufacturer ID is not a number");
        sendActionMessage (Events::publishFailed);
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        publishInfo = info;

        auto address = getServerUrl() + "/api/products";

        if (info.build > 1)
            address << "/" << juce::URL::addEscapeChars (info.productID, true);

        auto body = productDocument (info);
        ask (publishRequest, juce::URL (address).withPOSTData (body), true, jsonHeadersWithToken(), requester);
        publishGeneration = publishRequest.generation;
        publishEditURL.clear();
        publishStage = 1;
        publishFinished = false;
        publishProgress = 0.0;
        publishCancelled = false;

        juce::Logger::writeToLog ("Publish json " + body);
    }

    // An upload of the publishing this one replaces stops on the wire, not once its file is sent:
    // its progress callback sees the new generation, and a connection already waiting for the
    // server's answer is closed here.
    const std::lock_guard<std::mutex> guard (publishConnectionLock);

    if (publishConnection != nullptr && publishConnectionGeneration != publishGeneration)
        publishConnection->Cancel();
}

void ZTInternet::CancelPublish()
{
    publishCancelled = true;
    notify();

    const std::lock_guard<std::mutex> guard (publishConnectionLock);

    if (publishConnection != nullptr)
        publishConnection->Cancel();
}

juce::String ZTInternet::GetPublishError() const
{
    const juce::ScopedLock sl (lock);
    return publishRequest.errorText;
}

juce::String ZTInternet::GetPublishedProductID() const
{
    const juce::ScopedLock sl (lock);
    return publishedProductID;
}

juce::String ZTInternet::GetPublishEditURL() const
{
    const juce::ScopedLock sl (lock);
    return publishEditURL;
}

bool ZTInternet::PublishStageProgress (ZTInternet* client, juce::uint32 generation, int bytesSent, int totalBytes)
{
    if (client == nullptr)
        return true;

    auto stage = client->publishStage.load();

    if (stage >= 1 && stage <= lastPossibleStage)
    {
        auto fraction = totalBytes > 0 ? (double) bytesSent / (double) totalBytes : 0.0;
        client->publishProgress = (stage - 1) * progressPerStage + fraction * progressPerStage;
    }

    return ! client->publishCancelled && client->publishGeneration == generation && client->ContinueUnlessThreadExiting();
}

//==============================================================================
void ZTInternet::Thread_Handle_Publish()
{
    juce::uint32 generation;
    juce::int32 state;

    {
        const juce::ScopedLock sl (lock);
        state = publishRequest.state;
        generation = publishRequest.generation;

        if (state == ServerRequest::idle)
            return;

        if (publishCancelled)
        {
            queueEvent (Events::done, true);
            EndPublish();
            return;
        }
    }

    if (state == ServerRequest::asked)
    {
        queueEvent (Events::publishStart);

        // What a publishing that this one replaced left behind.
        publishFolder.remove();

        if (openPublishRequest ({}, generation) == OpenResult::failed)
        {
            const juce::ScopedLock sl (lock);

            if (publishCancelled)
                queueEvent (Events::done, true);
            else
                juce::Logger::writeToLog ("Bad request for publish -> Possibly bad access token or no internet");

            EndPublish();
        }

        return;
    }

    auto reply = takeReply (publishRequest);

    if (! reply)
        return;

    auto status = reply->status;
    readBody (*reply);

    NextUpload next;

    {
        const juce::ScopedLock sl (lock);

        // A new publishing took over while this reply was read.
        if (! isCurrent (publishRequest, *reply))
            return;

        generation = reply->generation;
        publishRequest.reply = reply->json;
        juce::Logger::writeToLog ("Publish Status Code = " + juce::String (status) + " for url => " + publishRequest.url.toString (true));

        if (status != 200 && status != 201)
        {
            publishRequest.setErrorFromReply();
            juce::Logger::writeToLog ("Publish error => " + reply->text);

            auto errors = reply->json.getProperty ("errors", {});

            for (auto* key : { "product_type", "product_type_id", "manufacturer_id", "name" })
                if (auto* entries = errors.getProperty (key, {}).getArray(); entries != nullptr && ! entries->isEmpty())
                    publishRequest.errorText << entries->getReference (0).toString();

            queueEvent (Events::publishFailed);
            EndPublish();

            if (status == 401)
                handleAuthorisationFailure (reply->parent);

            return;
        }

        if (! reply->isJsonObject())
        {
            PublishFailed ("Error code: " + juce::String (status) + ". The store's reply is not the JSON expected.");
            return;
        }

        if (publishStage.load() == 1)
        {
            auto data = reply->json.getProperty ("data", {});
            publishedProductID = data.getProperty ("id", {}).toString();
            publishEditURL = data.getProperty ("edit_url", {}).toString();

            if (publishedProductID.isEmpty())
            {
                PublishFailed ("Error code: " + juce::String (status) + ". The store's reply holds no product ID.");
                return;
            }

            catalog.UpdateProductFromJSON (data, true);
        }

        const auto files = publishUploads (publishInfo);
        const auto nextIndex = (size_t) juce::jmax (0, publishStage.load() - 1);

        if (nextIndex >= files.size())
        {
            publishFinished = true;
            queueEvent (Events::publishSuccess);
            EndPublish();
            RequestUserProducts (parent);
            return;
        }

        next = { files[nextIndex].first, files[nextIndex].second, (int) nextIndex + 2 };

        // The request stays running, with no reply to handle, while its next file is made ready.
    }

    PublishNextFile (next, generation);
}

void ZTInternet::PublishNextFile (const NextUpload& next, juce::uint32 generation)
{
    // Each file goes up from a copy of its own, in a folder no one else can reach. The copy is made
    // without the lock: the files may be large.
    if (! publishFolder.exists())
        publishFolder.create ("olvane-publish");

    auto copy = publishFolder.exists() ? publishFolder.get().getChildFile (next.fileName) : juce::File();
    auto copied = juce::File::isAbsolutePath (next.source) && copy != juce::File()
                  && juce::File (next.source).existsAsFile() && juce::File (next.source).copyFileTo (copy);

    {
        const juce::ScopedLock sl (lock);

        if (publishRequest.generation != generation)
            return;

        if (! copied)
        {
            PublishFailed (next.stage == 2 ? juce::String ("Failed to create temp file for resource")
                                           : "Failed to create temp file for " + copy.getFullPathName());
            return;
        }

        publishStage = next.stage;
        publishRequest.statusCode = 0;

        // The multipart upload brings its own Content-Type: the template's JSON one would contradict it.
        juce::StringArray headerLines;
        headerLines.addLines (publishRequest.headers);
        headerLines.removeEmptyStrings();

        for (int i = headerLines.size(); --i >= 0;)
            if (headerLines[i].startsWithIgnoreCase ("Content-Type:"))
                headerLines.remove (i);

        publishRequest.headers = headerLines.joinIntoString ("\r\n") + "\r\n";
        publishRequest.url = juce::URL (getServerUrl() + "/api/products/" + juce::URL::addEscapeChars (publishedProductID, true)
                                        + "/builds/" + juce::String (publishInfo.build) + "/files");
        publishRequest.upload = { "file", copy, "application/octet-stream" };
    }

    if (openPublishRequest ("Publish URL", generation) != OpenResult::failed)
        return;

    const juce::ScopedLock sl (lock);
    queueEvent (publishCancelled ? Events::done : Events::noInternet, true);
    EndPublish();
}

void ZTInternet::PublishFailed (const juce::String& error)
{
    const juce::ScopedLock sl (lock);
    publishRequest.errorText = error;
    queueEvent (Events::publishFailed);
    EndPublish();
}

void ZTInternet::EndPublish()
{
    const juce::ScopedLock sl (lock);
    finishRequest (publishRequest);
    publishFolder.remove();
}

ZTInternet::OpenResult ZTInternet::openPublishRequest (const juce::String& requestLine, juce::uint32 generation)
{
    OpenOptions options;
    options.expectedGeneration = generation;
    options.timeoutMs = uploadTimeoutMs;
    options.progress = [this, generation] (int sent, int total) { return PublishStageProgress (this, generation, sent, total); };

    // Once the body is sent no progress callback comes to ask while the server works, so the
    // connection is kept where CancelPublish can abort it.
    options.connecting = [this, generation] (HttpStream* stream)
    {
        const std::lock_guard<std::mutex> guard (publishConnectionLock);
        publishConnection = stream;
        publishConnectionGeneration = generation;

        if (stream != nullptr && (publishCancelled || publishGeneration != generation))
            stream->Cancel();
    };

    return openRequest (publishRequest, requestLine, options);
}

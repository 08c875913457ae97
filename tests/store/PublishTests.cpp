#include "StoreClientFixture.h"

using namespace olvane::test;

namespace
{
/** Publishing with three small build files, and a temporary folder of the test's own so that
    whatever the client leaves there can be seen. */
struct PublishTest : StoreClientTest
{
    PublishTest()
    {
        // The variable belongs to the whole process, so its old value is kept for the destructor
        // to put back; otherwise later tests would use a folder of this fixture.
        if (auto* previous = ::getenv ("TMPDIR"))
            previousTemp = previous;

        temporary = root.root().getChildFile ("tmp");
        temporary.createDirectory();
        ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);

        resource = root.makeFile ("build/module.res", "resource bytes");
        windows = root.makeFile ("build/Module.dll", "windows bytes");
        mac = root.makeFile ("build/Module", "mac bytes");

        useStoredToken (server.signIn());
        // Signing in leaves requests in the log; without this, a test that expects no request at
        // all would fail.
        server.clearRequests();
    }

    ~PublishTest() override
    {
        // An empty value stands for a variable that was not set before, so it is removed rather
        // than set to nothing.
        if (previousTemp.isNotEmpty())
            ::setenv ("TMPDIR", previousTemp.toRawUTF8(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    PublishInfo newProduct() const
    {
        PublishInfo info;
        // The quotes here and the line break in the build comments have to be escaped in the JSON
        // document, which the tests compare character by character.
        info.name = "Alpha \"Q\"";
        info.manufacturerID = "90";
        info.buildComments = "First\nbuild";
        info.build = 1;
        info.resourceFile = resource.getFullPathName();
        info.windowsFile = windows.getFullPathName();
        info.macFile = mac.getFullPathName();
        return info;
    }

    /** Publishes and waits for the outcome; true on success. */
    bool publish (const PublishInfo& info)
    {
        client->PublishProduct (&parent, info);
        // Waits for either outcome, so a failure ends the wait at once. A timeout also returns
        // false, and a success left over from an earlier call would end the wait too early.
        EventRecorder::pumpUntil ([this] { return events.count ("publish_success") + events.count ("publish_failed") > 0; }, 10000);
        return events.count ("publish_success") == 1;
    }

    std::vector<StoreRequest> uploads() const
    {
        std::vector<StoreRequest> found;

        for (auto& request : server.requests())
            if (request.path.endsWith ("/files"))
                found.push_back (request);

        return found;
    }

    bool temporaryIsEmpty() const
    {
        // Searches recursively and counts directories too, so even an empty folder left behind is
        // noticed.
        return temporary.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).isEmpty();
    }

    juce::String previousTemp;
    juce::File temporary, resource, windows, mac;
};
} // namespace

TEST_F (PublishTest, ANewProductIsCreatedAndItsThreeFilesUploaded)
{
    ASSERT_TRUE (publish (newProduct())) << client->GetPublishError();
    EXPECT_LT (events.getMessages().indexOf ("publish_start"), events.getMessages().indexOf ("publish_success"));

    auto documents = server.requestsTo ("POST", "/api/products");
    ASSERT_EQ (documents.size(), 1u);
    // In the raw string \" and \n are two characters each, as they travel in the JSON. The
    // manufacturer id goes out as a bare number, without quotes.
    EXPECT_EQ (documents.front().bodyText(),
               R"({"name": "Alpha \"Q\"","manufacturer_id": 90,"build_comments": "First\nbuild","api_version": "9","product_type": "plugins"})");
    EXPECT_EQ (documents.front().header ("Content-Type"), "application/json");

    auto id = client->GetPublishedProductID();
    ASSERT_TRUE (id.isNotEmpty());
    EXPECT_TRUE (client->GetPublishEditURL().endsWith ("/products/" + id + "/edit"));
    EXPECT_TRUE (client->IsPublishFinished());
    // Each step done adds 0.16: the document and three files make 4 x 0.16 = 0.64, so a finished
    // publishing need not stand at 1.
    EXPECT_NEAR (client->GetPublishProgress(), 0.64, 1e-9);

    // The three files in order, each as the one part of its form, with one Content-Type only.
    auto sent = uploads();
    ASSERT_EQ (sent.size(), 3u);
    const char* names[] = { "module.resource", "windows.dll", "mac" };
    const char* contents[] = { "resource bytes", "windows bytes", "mac bytes" };

    for (size_t i = 0; i < 3; ++i)
    {
        auto& upload = sent[i];
        EXPECT_EQ (upload.method, "POST");
        EXPECT_EQ (upload.path, "/api/products/" + id + "/builds/1/files");

        auto types = upload.headerValues ("Content-Type");
        ASSERT_EQ (types.size(), 1) << types.joinIntoString (" | ");
        EXPECT_TRUE (types[0].startsWith ("multipart/form-data; boundary="));
        EXPECT_EQ (upload.header ("Authorization"), "Bearer " + client->GetAccessToken());
        EXPECT_EQ (upload.header ("Accept"), "application/json");

        // The boundary is read from the request's own header, and the whole body is then compared
        // with it, so an additional form field or a missing line break would show.
        auto boundary = types[0].fromFirstOccurrenceOf ("boundary=", false, false);
        auto expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + names[i] + "\"\r\n"
                        "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n"
                        + contents[i] + "\r\n--" + boundary + "--\r\n";
        EXPECT_EQ (upload.bodyText(), expected);
    }

    // The product is the user's in the catalog, and nothing is left in the temporary folder.
    ProductRecord record;
    ASSERT_GE (client->GetCatalog().FindProduct (id, record), 0);
    EXPECT_TRUE (record.bOwnedByUser);
    EXPECT_EQ (record.name, "Alpha \"Q\"");
    EXPECT_TRUE (temporaryIsEmpty());
    // The client asks for the library again after a publishing. That request may arrive later than
    // the success event, so it is waited for.
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("GET", "/api/v3/library").empty(); }));

    // The next build of the same product updates it.
    server.clearRequests();
    events.clear();
    // A product id turns the publishing into an update, posted to the product's own address. The
    // manufacturer id is neither checked nor sent then, which is why text that is no number passes
    // here.
    auto update = newProduct();
    update.productID = id;
    update.build = 2;
    update.manufacturerID = "not used for updates";
    update.buildComments = "Second";
    ASSERT_TRUE (publish (update)) << client->GetPublishError();

    auto updates = server.requestsTo ("POST", "/api/products/" + id);
    ASSERT_EQ (updates.size(), 1u);
    EXPECT_EQ (updates.front().bodyText(), R"({"name": "Alpha \"Q\"","api_version": "9","build_comments": "Second"})");
    ASSERT_EQ (uploads().size(), 3u);
    EXPECT_EQ (uploads().front().path, "/api/products/" + id + "/builds/2/files");
    EXPECT_TRUE (temporaryIsEmpty());
}

TEST_F (PublishTest, DemoFilesGoUpAfterTheResourceOnlyWhenThereAreDemos)
{
    auto info = newProduct();
    info.windowsDemoFile = root.makeFile ("build/Demo.dll", "windows demo").getFullPathName();
    info.macDemoFile = root.makeFile ("build/Demo", "mac demo").getFullPathName();

    // Both cases carry the same demo file paths, so the flag alone decides whether they are sent.
    // With demos there are six steps, the document and five files: 6 x 0.16 = 0.96.
    struct Case { bool hasDemo; juce::StringArray names; double finalProgress; };
    const Case cases[] = {
        { true, { "module.resource", "windows-demo.dll", "mac-demo", "windows.dll", "mac" }, 0.96 },
        { false, { "module.resource", "windows.dll", "mac" }, 0.64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hasDemo ? "with demos" : "without demos");
        server.clearRequests();
        events.clear();
        info.hasDemo = c.hasDemo;
        ASSERT_TRUE (publish (info)) << client->GetPublishError();

        juce::StringArray sent;

        // The name is cut out of the multipart body, between filename=" and the next quote.
        for (auto& upload : uploads())
            sent.add (upload.bodyText().fromFirstOccurrenceOf ("filename=\"", false, false).upToFirstOccurrenceOf ("\"", false, false));

        EXPECT_EQ (sent, c.names);
        EXPECT_NEAR (client->GetPublishProgress(), c.finalProgress, 1e-9);
    }
}

TEST_F (PublishTest, ARefusedDocumentGivesTheServersErrorsAndUploadsNothing)
{
    server.forceStatus ("POST", "/api/products", 422, 1,
                        R"({"message": "The given data was invalid.", "errors": {"name": ["taken", "short"], "manufacturer_id": ["unknown"]}})");

    EXPECT_FALSE (publish (newProduct()));
    // The text is the status, the message and the first error of each field, joined without
    // separators: "unknown" for manufacturer_id, then "taken" for name. The second error of name,
    // "short", does not appear.
    EXPECT_EQ (client->GetPublishError(), "Error code: 422. The given data was invalid.unknowntaken");
    EXPECT_TRUE (uploads().empty());
    EXPECT_FALSE (client->IsPublishFinished());
    EXPECT_TRUE (log.containsSubstring ("Publish error => "));

    // The stand-in's own refusal of a manufacturer the account does not have.
    events.clear();
    auto info = newProduct();
    info.manufacturerID = "12";
    EXPECT_FALSE (publish (info));
    EXPECT_EQ (client->GetPublishError(), "Error code: 422. The given data was invalid.The selected manufacturer id is invalid.");
}

// The id is written into the JSON without quotes, so text such as "90}" or "012" would break the
// document, and the last entry would add a member to it. The check is stricter than JSON itself:
// "9e3" is a valid number there and is still refused.
TEST_F (PublishTest, AManufacturerIdThatIsNoNumberIsRefusedBeforeAnythingIsSent)
{
    for (auto* id : { "", "12abc", "1,2", "012", " 90", "90}", "9e3", "-", "90, \"x\": 1" })
    {
        events.clear();
        auto info = newProduct();
        info.manufacturerID = id;

        client->PublishProduct (&parent, info);
        ASSERT_TRUE (events.waitFor ("publish_failed")) << id;
        EXPECT_TRUE (client->GetPublishError().contains ("manufacturer")) << id;
    }

    // Leaves time for a late request to arrive. The log is not cleared inside the loop, so its
    // being empty covers all the ids.
    EventRecorder::pump (200);
    EXPECT_TRUE (server.requests().empty());
    EXPECT_EQ (events.count ("publish_start"), 0);
}

TEST_F (PublishTest, AFileThatCannotBeCopiedStopsThePublishing)
{
    auto info = newProduct();
    info.resourceFile = root.root().getChildFile ("missing.res").getFullPathName();
    EXPECT_FALSE (publish (info));
    EXPECT_EQ (client->GetPublishError(), "Failed to create temp file for resource");
    EXPECT_TRUE (uploads().empty());

    // A later file: its error names the copy it could not make; the earlier uploads stay done.
    events.clear();
    server.clearRequests();
    info = newProduct();
    // The Mac file is the last of the three, so the resource and the Windows file have already
    // gone up when its copy fails; hence two uploads below.
    info.macFile = "relative/path";
    EXPECT_FALSE (publish (info));
    EXPECT_TRUE (client->GetPublishError().startsWith ("Failed to create temp file for " + temporary.getFullPathName()));
    // The copy carries the name the file is uploaded under, not that of the build file.
    EXPECT_TRUE (client->GetPublishError().endsWith ("/mac"));
    EXPECT_EQ (uploads().size(), 2u);
    EXPECT_TRUE (temporaryIsEmpty());
}

TEST_F (PublishTest, CancellingDuringAnUploadStopsItAndSaysDone)
{
    // The server sits on the resource file once it has it all.
    server.forceDelay ("POST", "/api/products/*/builds/*/files", 30000, 1);

    client->PublishProduct (&parent, newProduct());
    // The server logs the request before its delay ends, so the upload is seen here while the
    // client still waits for the reply.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! uploads().empty(); }, 10000));

    // Its whole body went out: the progress stands at the end of the second stage.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return std::abs (client->GetPublishProgress() - 0.32) < 1e-9; }));

    auto started = juce::Time::getMillisecondCounter();
    client->CancelPublish();
    ASSERT_TRUE (events.waitFor ("done", 5000));
    // The held reply would take 30 seconds, so an end within 5 can only come from the cancelling.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);

    // Time enough for the next file to start if the cancelling had stopped only the current one.
    EventRecorder::pump (300);
    EXPECT_EQ (uploads().size(), 1u);
    EXPECT_EQ (events.count ("publish_success"), 0);
    EXPECT_EQ (events.count ("publish_failed"), 0);
    EXPECT_FALSE (client->IsPublishFinished());
    EXPECT_TRUE (temporaryIsEmpty());

    // A new publishing after a cancelled one runs to its end.
    events.clear();
    server.clearRules();
    EXPECT_TRUE (publish (newProduct())) << client->GetPublishError();
}

// Unlike the test before, nothing calls CancelPublish: starting another publishing must itself
// give up the running one.
TEST_F (PublishTest, ANewPublishingStopsAnUploadStillOnTheWire)
{
    // The server sits on the resource file once it has it all, far longer than the test waits.
    server.forceDelay ("POST", "/api/products/*/builds/*/files", 30000, 1);

    client->PublishProduct (&parent, newProduct());
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! uploads().empty(); }, 10000));
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return std::abs (client->GetPublishProgress() - 0.32) < 1e-9; }));

    events.clear();
    // publish() waits 10 seconds at most while the old reply is held for 30, so success here means
    // the new publishing did not wait for the old upload.
    EXPECT_TRUE (publish (newProduct())) << client->GetPublishError();
    // Exactly one success: the publishing that was given up reports none of its own.
    EXPECT_EQ (events.count ("publish_success"), 1);
    EXPECT_EQ (uploads().size(), 4u);   // the one given up, then the new publishing's three
    EXPECT_TRUE (temporaryIsEmpty());
}

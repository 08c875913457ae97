#pragma once

#include "StoreClientFixture.h"

namespace olvane::test
{
/** The signed-in store client against a copy of the demo store whose downloads the test knows
    byte for byte, with resuming on (as in the product manager):
    - 6647 (software, owned): a 300000-byte installer "OlvaneSetup.exe";
    - 6649 (software, reached through 6647): an installer the server calls "../../x";
    - 1001 (plugins, owned): a 200000-byte module;
    - 1003 (plugins, owned): served as an HTML page;
    - images 777 (GIF) and 778 (JPEG) besides the demo's PNG images, and the demo's sounds. */
struct DownloadTest : StoreClientTest
{
    DownloadTest()
    {
        auto data = root.home().getChildFile ("store-data");
        EXPECT_TRUE (StoreServerFixture::demoStoreFolder().copyDirectoryTo (data));

        installer = randomBytes (300000, 1);
        renamedInstaller = randomBytes (70000, 2);
        module = randomBytes (200000, 3);

        auto files = data.getChildFile ("files");
        files.getChildFile ("installer.bin").replaceWithData (installer.getData(), installer.getSize());
        files.getChildFile ("renamed.bin").replaceWithData (renamedInstaller.getData(), renamedInstaller.getSize());
        files.getChildFile ("module.bin").replaceWithData (module.getData(), module.getSize());
        files.getChildFile ("manifest.json").replaceWithText (R"({
            "6647": {"file": "installer.bin", "file_name": "OlvaneSetup.exe", "content_type": "application/x-dosexec"},
            "6649": {"file": "renamed.bin", "file_name": "../../x", "content_type": "application/x-dosexec"},
            "1001": {"file": "module.bin", "file_name": "Reverb.module", "content_type": "application/octet-stream"},
            "1003": {"size": 5000, "file_name": "page.html", "content_type": "text/html"}
        })");

        gif = juce::MemoryBlock (tinyGif, sizeof (tinyGif));
        data.getChildFile ("images/777.gif").replaceWithData (gif.getData(), gif.getSize());

        juce::Image picture (juce::Image::RGB, 8, 8, true);
        picture.clear (picture.getBounds(), juce::Colours::orange);
        juce::MemoryOutputStream jpegBytes (jpeg, false);
        juce::JPEGImageFormat().writeImageToStream (picture, jpegBytes);
        jpegBytes.flush();
        data.getChildFile ("images/778.jpg").replaceWithData (jpeg.getData(), jpeg.getSize());

        server.loadData (data);
        dataFolder = data;

        signInAsTheProductManager();
    }

    /** As in the product manager: resuming on, and nothing downloaded by itself after the library
        arrives. The start-up requests run to their end, so a test begins on a quiet client. */
    void signInAsTheProductManager()
    {
        client->SetResumeDownloads (true);
        auto settings = CatalogSettings::FromPreferences();
        settings.updateMode = CatalogSettings::neverUpdate;
        catalog().SetSettings (settings);

        events.clear();
        logIn();
        EXPECT_TRUE (client->IsLoggedIn());
        EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return events.count ("notifications_received") + events.count ("no_notifications_received") > 0; }, 10000));
        EXPECT_FALSE (client->IsDownloading());
        events.clear();
        server.clearRequests();
    }

    static juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
    {
        juce::MemoryBlock block (size);
        juce::Random (seed).fillBitsRandomly (block.getData(), block.getSize());
        return block;
    }

    /** A record as the catalog would hand it over, also put into the client's catalog. */
    ProductRecord product (const juce::String& id, const juce::String& type, int build, juce::int64 size)
    {
        ProductRecord record;
        record.productID = id;
        record.name = "Product " + id;
        record.productType = type;
        record.compatibleBuild = build;
        record.download_size = size;
        record.bOwnedByUser = true;
        catalog().AddOrUpdateProduct (record);
        return record;
    }

    /** The catalog's current copy of a record. */
    ProductRecord stored (const juce::String& id)
    {
        ProductRecord record;
        catalog().FindProduct (id, record);
        return record;
    }

    Catalog& catalog() { return client->GetCatalog(); }

    juce::File partialFile (const ProductRecord& record) { return catalog().GetUnfinishedDownloadFile (record, false); }

    static bool holds (const juce::File& file, const juce::MemoryBlock& expected)
    {
        juce::MemoryBlock content;
        return file.loadFileAsData (content) && content == expected;
    }

    std::vector<StoreRequest> downloadsOf (const juce::String& id)
    {
        std::vector<StoreRequest> result;

        for (auto& request : server.requests())
            if (request.path.startsWith ("/api/products/" + id + "/builds/") && request.path.endsWith ("/download"))
                result.push_back (request);

        return result;
    }

    static constexpr unsigned char tinyGif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0, 0x21, 0xf9, 4, 1, 0, 0, 0, 0,
        0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b
    };

    juce::File dataFolder;
    juce::MemoryBlock installer, renamedInstaller, module, gif, jpeg;
};

} // namespace olvane::test

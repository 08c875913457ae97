#pragma once

#include "catalog/Catalog.h"
#include "platform/FileVersion.h"
#include "platform/Registry.h"
#include "platform/SystemRoot.h"
#include "platform/UserIdentity.h"
#include "products/VaskelProduct.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

/** Failure messages name detection's answers. */
inline void PrintTo (Detected answer, std::ostream* out)
{
    *out << (answer == Detected::pending ? "pending" : (answer == Detected::yes ? "yes" : "no"));
}

namespace olvane::test
{
inline ProductRecord makeRecord (const juce::String& id, const juce::String& type, const juce::String& name,
                                 const juce::StringArray& related = {})
{
    ProductRecord r;
    r.productID = id;
    r.productType = type;
    r.name = name;
    r.relatedProducts = related;
    r.bOwnedByUser = type == "bundles";
    return r;
}

/** A product on a catalog of its own (no store client) in a temporary system root, with the
    log captured and the product's events recorded. */
struct ProductTest : ::testing::Test
{
    ProductTest()
    {
        ResetInstalledExeFolders();
    }

    ~ProductTest() override
    {
        for (auto& p : products)
            p->removeActionListener (&events);
    }

    VaskelProduct::Ptr makeProduct (const ProductRecord& library)
    {
        VaskelProduct::Ptr product (new VaskelProduct (&catalog, registry, nullptr, nullptr));
        product->addActionListener (&events);
        product->SetRecord (library);
        products.add (product);
        return product;
    }

    void add (const ProductRecord& r)     { catalog.AddOrUpdateProduct (r); }

    /** A product "Glasswing" (5001) with a Windows installer (3101) and one plug-in (1001). */
    VaskelProduct::Ptr glasswing (const juce::String& installerVersion = "2.1.0")
    {
        auto installer = makeRecord ("3101", "software", "Glasswing Installer (Windows)");
        installer.release_build = installerVersion;
        add (installer);
        add (makeRecord ("1001", "plugins", "Glasswing Reverb"));
        auto own = makeRecord ("5001", "bundles", "Glasswing", { "3101", "1001" });
        add (own);
        return makeProduct (own);
    }

    /** A file below the system root with a version record. */
    juce::File installFile (const juce::String& relativePath, const juce::String& version) const
    {
        auto file = platform::joinWindowsPath (root.systemRoot(), relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("payload");

        if (version.isNotEmpty())
            platform::writeFileVersion (file, version);

        return file;
    }

    juce::File programFiles() const
    {
        return platform::getSpecialFolder (platform::SpecialFolder::programFiles);
    }

    /** A product key of the maker below the user's hive, read back into the shared list. */
    void addRegistryKey (const juce::String& keyName, const juce::String& installPath, const juce::String& vst2Path = {})
    {
        auto users = platform::Registry::createKey (platform::Registry::Hive::users,
                                                    platform::getCurrentUserSid() + "\\SOFTWARE\\Vaskel Audio\\" + keyName);
        ASSERT_TRUE (users.has_value());
        users->setString ("ApplicationInstallPath", installPath);

        if (vst2Path.isNotEmpty())
            users->setString ("VST2InstallerPath", vst2Path);

        *registry = ReadMakerRegistryInstallPaths();
    }

    TemporarySystemRoot root;
    CapturingLogger log;
    EventRecorder events;
    Catalog catalog;
    VaskelProduct::RegistryInfos registry = std::make_shared<RegistryInstallInfoList>();
    juce::ReferenceCountedArray<VaskelProduct> products;
};

} // namespace olvane::test

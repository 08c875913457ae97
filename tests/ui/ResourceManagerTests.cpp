/*
 * Checks how ResourceManager's registry takes in resources from files and module trees, counts
 * their uses and lets them go. The helpers build what a module holds: a font or skin tree is
 * turned into bytes, those bytes become the data of a resource child, and the child goes to
 * LoadModuleResources or straight to a DrovResource. The fixture's tests then look at the shared
 * registry by id, by position or by font name. The last test does without the fixture, as it adds
 * and removes the registry's users itself.
 */
#include "ImageTestSupport.h"

#include "ui/ResourceManager.h"
#include "ui/ZTSkinInterface.h"
#include "support/CapturingLogger.h"
#include "support/HostileValueTrees.h"

using namespace olvane::test;

namespace
{
    using ResourceManagerTest = ImageServicesFixture;

    // The id goes in as text and the data as a binary property, the shape DrovResource's
    // constructor reads.
    juce::ValueTree resourceChild (const juce::Uuid& id, int type, const juce::MemoryBlock& data)
    {
        juce::ValueTree child ("resource");
        child.setProperty ("id", id.toString(), nullptr);
        child.setProperty ("type", type, nullptr);
        child.setProperty ("data", data, nullptr);
        return child;
    }

    juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
    {
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream stream (bytes, false);
        tree.writeToStream (stream);
        // The stream grows its block ahead of what it writes; flushing trims the block to the
        // bytes written, so no spare bytes end up in the resource's data.
        stream.flush();
        return bytes;
    }
} // namespace

TEST_F (ResourceManagerTest, PictureFilesAreChosenByExtensionBeforeTheDiskIsTouched)
{
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto png = makePng (4, 4, juce::Colours::red);

    // All four get the same valid PNG bytes, so "x.jpeg" and "plain" can be refused only for their
    // names.
    for (auto name : { "X.PNG", "x.jpeg", "empty.png", "plain" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (png.getData(), png.getSize()));

    folder.getChildFile ("empty.png").replaceWithText ({});
    // A folder with a picture's extension: taking everything after the last dot of the whole path
    // would give "png/plain" for the file inside it.
    ASSERT_TRUE (folder.getChildFile ("dotted.png").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("dotted.png/plain").replaceWithData (png.getData(), png.getSize()));

    struct Case { const char* name; bool accepted; };
    const Case cases[] = {
        { "X.PNG", true },                // the extension in any letter case
        { "x.jpeg", false },              // not one of the five, though the file is there
        { "plain", false },               // no extension at all
        { "dotted.png/plain", false },    // the last dot belongs to a folder
        { "empty.png", false },           // nothing to read
        { "missing.png", false },
    };

    for (const auto& c : cases)
    {
        // A new id for each case, so a lookup can't find what an earlier case registered.
        const juce::Uuid id;
        auto* resource = ResourceManager::LoadImageFile (folder.getChildFile (c.name).getFullPathName(), id);

        EXPECT_EQ (resource != nullptr, c.accepted) << c.name;
        // A refused file must leave nothing behind in the registry, besides giving null to the
        // caller.
        EXPECT_EQ (ResourceManager::FindResource (id, false) != nullptr, c.accepted) << c.name;

        if (resource != nullptr)
        {
            EXPECT_EQ (resource->GetType(), DrovResource::imageType);
            EXPECT_EQ (resource->GetData(), png);
            EXPECT_EQ (resource->GetName(), folder.getChildFile (c.name).getFullPathName());
        }
    }

    EXPECT_EQ (ResourceManager::GetInstance()->GetNumResources(), 1);
    folder.deleteRecursively();
}

// The results fit a count of uses, one for each load and one for a lookup with true: two loads
// make 2, a release leaves 1, the lookup makes 2 again, and the next two releases leave 1 and then
// 0.
TEST_F (ResourceManagerTest, AUsedFileResourceSurvivesOneReleaseNotTwo)
{
    const juce::TemporaryFile file (".svg");
    ASSERT_TRUE (file.getFile().replaceWithText ("<svg/>"));
    const juce::Uuid id;

    auto* loaded = ResourceManager::LoadImageFile (file.getFile().getFullPathName(), id);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (ResourceManager::LoadFile (id, DrovResource::imageType, "elsewhere.svg"), loaded)
        << "a registered id is found, not read again";
    ResourceManager::ReleaseResource (id);

    // Taken while the resource is still alive, because the plain pointer dangles after the last
    // release. The weak reference turning null shows that the object was destroyed, not just
    // dropped from the registry.
    juce::WeakReference<DrovResource> watch (loaded);
    ASSERT_EQ (ResourceManager::FindResource (id, true), loaded);

    ResourceManager::ReleaseResource (id);
    EXPECT_EQ (ResourceManager::FindResource (id, false), loaded);

    ResourceManager::ReleaseResource (id);
    EXPECT_EQ (ResourceManager::FindResource (id, false), nullptr);
    EXPECT_EQ (watch.get(), nullptr) << "the resource is gone";

    ResourceManager::ReleaseResource (id);   // no longer registered: nothing happens
}

TEST_F (ResourceManagerTest, ModuleResourcesAreRegisteredOnceAndKeptInIdOrder)
{
    juce::ValueTree module ("resources");
    juce::Array<juce::Uuid> ids;

    // Random ids, so the order of adding is almost surely not the id order. Each payload is its
    // own index, which later shows that an id leads to its own data.
    for (int i = 0; i < 12; ++i)
    {
        ids.add (juce::Uuid());
        module.appendChild (resourceChild (ids.getLast(), 1, juce::MemoryBlock (&i, sizeof (i))), nullptr);
    }

    ResourceManager::LoadModuleResources (module);
    ResourceManager::LoadModuleResources (module);

    auto* registry = ResourceManager::GetInstance();
    ASSERT_EQ (registry->GetNumResources(), 12);

    // Strictly less, so a duplicate id would fail here as well as a wrong order.
    for (int i = 1; i < registry->GetNumResources(); ++i)
        EXPECT_TRUE (registry->GetResource (i - 1)->GetId() < registry->GetResource (i)->GetId());

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* resource = ResourceManager::FindResource (ids[i], false);
        ASSERT_NE (resource, nullptr);
        EXPECT_EQ (*static_cast<const int*> (resource->GetData().getData()), i);
        EXPECT_EQ (resource->getReferenceCount(), 2) << "the second load is one more use";
    }

    // An id that differs in its last byte only is another id.
    auto bytes = juce::MemoryBlock (ids[0].getRawData(), 16);
    // Flips the lowest bit, so 0x3A becomes 0x3B. A search of the sorted ids that settled for the
    // nearest neighbour would return the wrong resource.
    bytes[15] = (char) (bytes[15] ^ 1);
    EXPECT_EQ (ResourceManager::FindResource (juce::Uuid (static_cast<const juce::uint8*> (bytes.getData())), false), nullptr);
}

TEST_F (ResourceManagerTest, ResourcesReadFromTrees)
{
    const juce::Uuid id;
    const juce::MemoryBlock data ("abc", 3);

    DrovResource full (resourceChild (id, 4, data));
    EXPECT_EQ (full.GetId(), id);
    EXPECT_EQ (full.GetType(), 4);
    EXPECT_EQ (full.GetData(), data);
    EXPECT_TRUE (full.GetName().isEmpty());

    // Without an id the rest is ignored too: type 1 and three bytes of data are given, yet the
    // type reads 0 and the data is empty.
    juce::ValueTree noId ("resource");
    noId.setProperty ("type", 1, nullptr);
    noId.setProperty ("data", data, nullptr);
    DrovResource empty (noId);
    EXPECT_TRUE (empty.GetId().isNull());
    EXPECT_EQ (empty.GetType(), 0);
    EXPECT_EQ (empty.GetData().getSize(), 0u);

    // Unlike a missing id, data of the wrong kind costs only the data; the type is still read.
    auto textData = resourceChild (id, 1, {});
    textData.setProperty ("data", "not binary", nullptr);
    DrovResource withText (textData);
    EXPECT_EQ (withText.GetType(), 1);
    EXPECT_EQ (withText.GetData().getSize(), 0u);
}

TEST_F (ResourceManagerTest, AFontResourceLeavesTheRegistryButItsFontStays)
{
    const juce::File fontFile ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE (fontFile.existsAsFile()) << "fonts-dejavu-core is installed with the build's packages";

    juce::MemoryBlock fontBytes;
    ASSERT_TRUE (fontFile.loadFileAsData (fontBytes));

    juce::ValueTree fontTree ("font");
    fontTree.setProperty ("extra font.windowsBuffer", fontBytes, nullptr);
    fontTree.setProperty ("extra font.fileName", "DejaVuSans.ttf", nullptr);

    juce::ValueTree noBuffer ("font");
    noBuffer.setProperty ("extra font.fileName", "Nothing.ttf", nullptr);

    const juce::Uuid fontId, emptyFontId;
    juce::ValueTree module ("resources");
    module.appendChild (resourceChild (fontId, DrovResource::fontType, treeBytes (fontTree)), nullptr);
    module.appendChild (resourceChild (emptyFontId, DrovResource::fontType, treeBytes (noBuffer)), nullptr);
    ResourceManager::LoadModuleResources (module);

    // Neither font stays as a resource, whether or not its bytes gave a usable font.
    EXPECT_EQ (ResourceManager::FindResource (fontId, false), nullptr);
    EXPECT_EQ (ResourceManager::FindResource (emptyFontId, false), nullptr);
    EXPECT_EQ (ResourceManager::GetInstance()->GetNumFonts(), 1) << "a tree without font bytes adds none";

    auto* font = ResourceManager::FindFont ("dejavusans.TTF");
    ASSERT_NE (font, nullptr);
    // The typeface name comes from the font's bytes, while lookups go by the stored file name in
    // any letter case.
    EXPECT_EQ (font->getTypefaceName(), "DejaVu Sans");
    EXPECT_GT (font->getStringWidthFloat ("Olvane"), 0.0f);
    EXPECT_EQ (ResourceManager::FindFont ("DejaVuSans.TTF"), font);
    EXPECT_EQ (ResourceManager::FindFont ({}), nullptr);
    EXPECT_EQ (ResourceManager::FindFont ("Nothing.ttf"), nullptr);
}

TEST_F (ResourceManagerTest, ASkinIsReadFromTheBytesOfAResource)
{
    struct RecordingSkin : public ZTSkinInterface
    {
        int FindSection (const juce::String&) const override                                  { return -1; }
        int GetSectionType (const juce::String&, const juce::String&) const override          { return 0; }
        juce::Uuid GetSectionId (const juce::String&, const juce::String&) const override     { return juce::Uuid::null(); }
        juce::var GetSectionData (const juce::String&, const juce::String&) const override    { return {}; }
        // Stores the tree before judging it, so any call leaves a trace in `loaded`, even one that
        // returns false.
        bool LoadFromValueTree (const juce::ValueTree& tree) override { loaded = tree; return tree.hasProperty ("ID"); }

        juce::ValueTree loaded;
    };

    juce::ValueTree skinTree ("skin");
    skinTree.setProperty ("ID", juce::Uuid().toString(), nullptr);
    skinTree.setProperty ("Name", "Dark", nullptr);

    const juce::Uuid id;
    DrovResource resource (resourceChild (id, DrovResource::skinType, treeBytes (skinTree)));
    RecordingSkin skin;

    EXPECT_TRUE (LoadSkinFromResource (&resource, &skin));
    // Compares contents, since the tree read back from bytes is a new object and == would compare
    // identity.
    EXPECT_TRUE (skin.loaded.isEquivalentTo (skinTree));
    EXPECT_FALSE (LoadSkinFromResource (nullptr, &skin));

    // Damaged bytes are refused before JUCE's reader sees them, and the skin is left alone.
    for (const auto& hostile : hostileValueTrees ("skin"))
    {
        SCOPED_TRACE (hostile.shape);
        CapturingLogger log;
        // The outer resource tree is intact; only the skin bytes inside it are damaged.
        DrovResource damaged (resourceChild (juce::Uuid(), DrovResource::skinType, hostile.bytes));

        EXPECT_FALSE (LoadSkinFromResource (&damaged, &skin));
        // Still the tree from the good load, so the damaged one never reached the skin.
        EXPECT_TRUE (skin.loaded.isEquivalentTo (skinTree));
        EXPECT_TRUE (log.contains ("Refused a damaged value tree: skin resource"));
    }
}

TEST (ResourceManagerLifetime, TheLastUserDestroysTheRegistry)
{
    ResourceManager::AddUser();
    ResourceManager::AddUser();
    // Looks without creating, so a registry found here was made by adding users.
    auto* registry = ResourceManager::GetInstanceWithoutCreating();
    ASSERT_NE (registry, nullptr);

    ResourceManager::RemoveUser();
    EXPECT_EQ (ResourceManager::GetInstanceWithoutCreating(), registry);

    ResourceManager::RemoveUser();
    EXPECT_EQ (ResourceManager::GetInstanceWithoutCreating(), nullptr);
    ResourceManager::ReleaseResource (juce::Uuid());   // no registry: nothing happens, none is made
    EXPECT_EQ (ResourceManager::GetInstanceWithoutCreating(), nullptr);
}

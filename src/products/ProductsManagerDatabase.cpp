#include "products/ProductsManager.h"

#include "catalog/CatalogCacheFormat.h"
#include "platform/AtomicFile.h"
#include "platform/UserFiles.h"
#include "products/InstallSearch.h"
#include "products/ProductDatabaseReadAhead.h"
#include "store/ZTInternet.h"

namespace
{
const juce::Identifier rootType ("VaskelProducts"), listType ("MyProducts"), hasUpdateKey ("HasUpdateForOlvane"),
    productIdKey ("ProductID");

void logDatabase (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}
} // namespace

juce::File ProductsManager::GetProductsFile() const
{
    auto cache = catalog.GetCacheFolder();
    return cache == juce::File() ? juce::File() : cache.getChildFile ("VaskelProducts.xml");
}

bool ProductsManager::SaveProducts()
{
    return databaseWriter->WriteNow();
}

void ProductsManager::SaveProductsSoon()
{
    databaseWriter->WriteSoon();
}

void ProductsManager::WaitUntilProductsSaved()
{
    databaseWriter->WaitUntilWritten();
}

bool ProductsManager::WriteProductDatabase() const
{
    juce::ValueTree root (rootType);
    root.setProperty (hasUpdateKey, mHasUpdateForOlvane.load(), nullptr);
    juce::ValueTree list (listType);
    root.appendChild (list, nullptr);

    for (auto& product : GetProducts())
    {
        auto name = product->GetName();

        if (name.isEmpty())
            continue;

        juce::ValueTree entry { juce::Identifier (name) };
        product->Save (entry);
        list.appendChild (entry, nullptr);
    }

    auto file = GetProductsFile();

    if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    // Written beside the old file and renamed over it: a shorter tree leaves no old tail, and a
    // failed write leaves the previous database.
    return olvane::platform::writeFileAtomically (file, [&] (juce::OutputStream& out)
    {
        root.writeToStream (out);
        return true;
    });
}

bool ProductsManager::LoadProducts (ProductDatabaseReadAhead* readAhead)
{
    auto file = GetProductsFile();

    if (file == juce::File())
        return false;

    auto root = readAhead != nullptr ? readAhead->TakeIfCurrent (file) : juce::ValueTree();

    if (! root.isValid())
    {
        // Read in one go, and walked with bounds before JUCE reads it: JUCE's reader trusts every
        // count, so a few damaged bytes could keep it busy for minutes or crash it.
        auto read = olvane::platform::readUserFile (file, ProductDatabaseReadAhead::maxFileBytes);

        if (read.status == olvane::platform::UserFileStatus::missing || read.status == olvane::platform::UserFileStatus::noPermission
            || read.status == olvane::platform::UserFileStatus::failed)
            return false;

        if (read.status == olvane::platform::UserFileStatus::tooLarge
            || ! olvane::catalog::IsWellFormedValueTreeData (read.bytes.getData(), read.bytes.getSize()))
        {
            auto kept = olvane::platform::keepAside (file);
            logDatabase ("ProductsManager::LoadProducts() - the product database " + file.getFullPathName() + " is damaged"
                 + (kept != juce::File() ? ", kept as " + kept.getFullPathName() : juce::String (" and could not be moved aside"))
                 + "; the products come from the next library scan");
            return false;
        }

        // Bytes after the tree are not part of it.
        root = juce::ValueTree::readFromData (read.bytes.getData(), read.bytes.getSize());

        if (! root.isValid())
            return false;
    }

    mHadUpdateForOlvaneAtStart = (bool) root[hasUpdateKey];

    // One search for the whole list: each folder a product could be installed in is asked for once.
    olvane::products::InstallSearch search;

    // Partial downloads lie in the cache's "Downloads" folder: without it there is none to delete.
    const auto downloadsFolderExists = catalog.GetCacheFolder ("Downloads").isDirectory();

    for (auto entry : root.getChildWithName (listType))
    {
        // One product per id: a second entry of the same id would show a second tile for it.
        if (auto id = entry[productIdKey].toString(); id.isNotEmpty() && FindProduct (id) != nullptr)
        {
            logDatabase ("ProductsManager::LoadProducts() - skipped a second entry of product " + id);
            continue;
        }

        auto product = NewProduct();

        if (! product->Load (entry, search, downloadsFolderExists))
            continue;

        product->addActionListener (this);
        AddToProducts (product.get(), false);
    }

    if (mProducts.isEmpty())
        return false;

    BuildCurrentView();
    SortCurrentView();
    return true;
}

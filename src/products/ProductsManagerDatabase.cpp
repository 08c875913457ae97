#include "products/ProductsManager.h"

#include "platform/AtomicFile.h"
#include "store/ZTInternet.h"

namespace
{
const juce::Identifier rootType ("VaskelProducts"), listType ("MyProducts"), hasUpdateKey ("HasUpdateForOlvane");
}

juce::File ProductsManager::GetProductsFile() const
{
    auto cache = catalog.GetCacheFolder();
    return cache == juce::File() ? juce::File() : cache.getChildFile ("VaskelProducts.xml");
}

bool ProductsManager::SaveProducts()
{
    juce::ValueTree root (rootType);
    root.setProperty (hasUpdateKey, mHasUpdateForOlvane, nullptr);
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

bool ProductsManager::LoadProducts()
{
    auto file = GetProductsFile();
    juce::MemoryBlock bytes;

    // Read in one go: the tree's reader asks for its strings a byte at a time, which straight from
    // the file costs a system call each.
    if (file == juce::File() || ! file.loadFileAsData (bytes))
        return false;

    // Bytes after the tree are not part of it.
    juce::MemoryInputStream in (bytes, false);
    auto root = juce::ValueTree::readFromStream (in);

    if (! root.isValid())
        return false;

    mHadUpdateForOlvaneAtStart = (bool) root[hasUpdateKey];

    for (auto entry : root.getChildWithName (listType))
    {
        auto product = NewProduct();

        if (! product->Load (entry))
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

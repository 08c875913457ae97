// Downloads of products, images and sounds, and their hand-over to the catalog.
#include "store/ZTInternet.h"

void ZTInternet::CancelDownloads()
{
}

void ZTInternet::DownloadProduct (const ProductRecord&)
{
}

void ZTInternet::DownloadProducts (const juce::Array<ProductRecord>&, int)
{
}

void ZTInternet::PrepareModulesForDownload (const juce::StringArray&, int)
{
}

void ZTInternet::DownloadImage (const juce::String&)
{
}

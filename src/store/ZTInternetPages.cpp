// The paged requests: the catalog, the user's library and the user's store view.
#include "store/ZTInternet.h"

void ZTInternet::RequestCatalog (juce::Component::SafePointer<juce::Component>, const juce::String&) {}
void ZTInternet::RequestUserProducts (juce::Component::SafePointer<juce::Component>) {}
void ZTInternet::RequestUserStoreView (juce::Component::SafePointer<juce::Component>) {}
bool ZTInternet::IsCatalogComplete() const { return false; }
bool ZTInternet::IsUserProductsComplete() const { return false; }
bool ZTInternet::IsStoreViewComplete() const { return false; }
juce::Array<juce::var> ZTInternet::TakeCatalogPages() { return {}; }
juce::Array<juce::var> ZTInternet::TakeUserProductsPages() { return {}; }
juce::Array<juce::var> ZTInternet::TakeStoreViewPages() { return {}; }
CatalogStoreLink::ReceivedPages ZTInternet::TakeReceivedPages (PageKind) { return {}; }

#pragma once

#include "services/DMSettings.h"

#include <juce_core/juce_core.h>

#include <functional>

/** What a product asks of the products manager that owns it. The manager implements it; a
    product holds it by a plain pointer that the manager clears (VaskelProduct::DetachFromOwner)
    before it goes, since tiles may keep products alive after the manager has been deleted. */
class ProductOwner
{
public:
    virtual ~ProductOwner() = default;

    /** A copy of the install options, for a product's install thread. */
    virtual DMSettings GetSettingsCopy() const = 0;

    /** A product tile or a product sent a cart request (so the new cart need not refresh the
        library). */
    virtual void NoteCartChangedByTile() = 0;

    /** The product's files and picture are now known by these ids: the owner delivers the store
        client's and the catalog's events that end in one of them to the product (an owned product
        does not listen to them itself). Ids a product no longer uses may stay routed: the product
        ignores events that are not its own. */
    virtual void RouteProductEvents (const juce::String& productID, const juce::StringArray& eventIDs) = 0;

    /** Writes the product database now, on the calling thread (a product's install thread): what
        an install changed must be on disk before its outcome is told, or a program ended right
        after (a crash, a kill) would forget it. True when written. */
    virtual bool SaveProducts() = 0;

    /** Counts the requests to detect every product again (any thread): a product whose last scan
        began before the latest request counts as not scanned. One counter instead of a mark on
        each product keeps such a request from growing with the number of products. */
    virtual juce::uint64 GetRescanGeneration() const = 0;

    /** What reads the registry's install entries that the products share, once, on the thread
        of the first detection that calls it (never the message thread's: the registry lies below
        the system root); a later caller waits for that read. It holds only what it shares with
        the owner, so a detection the disk holds may call it after the owner went. Empty: nothing
        to read. */
    virtual std::function<void()> RegistryRead() { return {}; }
};

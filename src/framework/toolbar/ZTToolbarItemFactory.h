#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTCore;

/** Makes the items of the plugin window's toolbar and says which ids exist, which the user may
    place and which make up the default layout. The lists follow the product flags of the
    framework preferences and whether this is the standalone application; the flags are read
    afresh on every request.

    Message thread only (items are components). */
class ZTToolbarItemFactory : public juce::ToolbarItemFactory
{
public:
    explicit ZTToolbarItemFactory (ZTCore* core);
    ~ZTToolbarItemFactory() override;

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;

    /** A new item for the id, owned by the caller; null for an id outside the table. */
    juce::ToolbarItemComponent* createItem (int itemId) override;

    /** The name an id's item carries (its button text); empty outside the table and for
        module items. */
    static juce::String GetItemName (int itemId);

    /** The id the next item a module adds will get. */
    int nextModuleItemId;

private:
    /** The tempo, transparency and cable colour items. */
    juce::ToolbarItemComponent* createValueItem (int itemId);

    ZTCore* core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTToolbarItemFactory)
};
